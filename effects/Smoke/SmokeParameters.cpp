/*
 * Declares the smoke parameters, reads them into a Settings value, and works out from it how far
 * smoke can extend beyond its shape. The reach is measured in a rotated smoke frame, where smoke
 * rises towards smaller y: SmokeReachRect maps the rectangle there and grows it by length,
 * expansion, waver and base margin, and SmokeRenderArea maps the result back. Lengths are resolved
 * against a reference rectangle and a scale, so callers must pass the same pair wherever results
 * are to agree.
 */
#include "effects/Smoke/SmokeParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

#include <algorithm>
#include <cmath>

namespace didora::smoke {

const ParameterTable& Declarations()
{
    // Built on the first call and shared from then on; the language makes this initialisation safe
    // when several threads arrive at once.
    static const ParameterTable table = {
        ChoiceParameter(kSmokeType, "Smoke Type", kWispy, {kWispy, kBillowing}),
        AngleParameter(kDirection, "Smoke Direction", 84),
        // Length, puff size, expansion and waver set the smoke's reach (the
        // render area; below the panel the expansion would shrink it): the
        // panel's ends. The roughness shrinks the fields' cells (to 0 at 200)
        // and is their fractal gain, built for 0..100: the panel's ends.
        SizeParameter(kColumnLength, "Column Length", 50.0).Percent(3, 100).Pixels(5, 6000, 0.8, 600).Clamped(),
        SizeParameter(kPuffSize, "Puff Size", 50.0).Percent(5, 100).Pixels(5, 600, 0.8, 60).Clamped(),
        IntParameter(kExpansion, "Expansion", 25).Slider(-10, 100).Clamped(),
        IntParameter(kWaver, "Waver", 90).Slider(0, 100).Clamped(),
        IntParameter(kRoughness, "Roughness", 60).Slider(0, 100).Clamped(),
        IntParameter(kOpacity, "Overall Opacity", 90).Slider(0, 100),
        BoolParameter(kLayered, "Layered smoke", true),
        BoolParameter(kStartFromBottom, "Start from bottom", false),
        BoolParameter(kMaskSelection, "Mask selection", true),
        SeedParameter(kRandomSeed),
        ColorParameter(kSmokeColor, "Smoke Color", KWColor(252, 252, 252)),
        IntParameter(kSoot, "Soot", 60).Slider(0, 100),
        AngleParameter(kLightDirection, "Light Direction", 122),
        IntParameter(kLightStrength, "Light Strength", 20).Slider(0, 100),
        ColorParameter(kLightColor, "Light Color", KWColor(254, 228, 168)),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    // Any value other than kBillowing counts as wispy.
    s.billowing = in.Int(kSmokeType) == kBillowing;
    s.direction = in.Int(kDirection);
    s.columnLength = in.Size(kColumnLength);
    s.puffSize = in.Size(kPuffSize);
    s.expansion = in.Int(kExpansion);
    s.waver = in.Int(kWaver);
    s.roughness = in.Int(kRoughness);
    s.opacity = in.Int(kOpacity);
    s.layered = in.Bool(kLayered);
    s.startFromBottom = in.Bool(kStartFromBottom);
    s.maskSelection = in.Bool(kMaskSelection);
    s.seed = in.Int(kRandomSeed);
    s.smokeColor = in.Color(kSmokeColor);
    s.soot = in.Int(kSoot);
    s.lightDirection = in.Int(kLightDirection);
    s.lightStrength = in.Int(kLightStrength);
    s.lightColor = in.Color(kLightColor);
    return s;
}

Transform2D SmokeFrame(int32_t direction)
{
    Transform2D t;
    // In double: 90 - INT_MIN must not overflow.
    t.SetRotationDegrees(90.0 - static_cast<double>(direction));
    return t;
}

float ColumnLengthPixels(const Settings& s, const Rect& reference, double scale)
{
    return MultiModeValueToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(kColumnLength),
                                  s.columnLength);
}

float PuffSizePixels(const Settings& s, const Rect& reference, double scale)
{
    return MultiModeValueToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(kPuffSize), s.puffSize);
}

double SmokeExpansionReach(const Settings& s, const Rect& reference, double scale)
{
    const double Lc = ColumnLengthPixels(s, reference, scale);
    // Half the column length at expansion 100. With a length of 400 and expansion 25 this is 400 x
    // 0.5 x 0.25 = 50 pixels. A negative expansion would give a negative reach and shrink the
    // area, so the result stops at 0.
    const double E = Lc * 0.5 * (s.expansion / 100.0);
    return std::max(0.0, E);
}

double SmokeWaverReach(const Settings& s, const Rect& reference, double scale)
{
    const double Lc = ColumnLengthPixels(s, reference, scale);
    const double Lp = PuffSizePixels(s, reference, scale);
    // The puff size sets the waver until three column lengths cap it. For length 400, puff size 10
    // and waver 90, wispy smoke gives min(300, 1200) x 0.92 = 276, and billowing smoke min(1000,
    // 1200) x 0.92 = 920. The factor is still 0.2 at waver 0, so the sideways reach does not
    // vanish with the setting.
    const double t = (s.billowing ? 100.0 : 30.0) * Lp;
    return std::min(t, 3.0 * Lc) * (0.008 * s.waver + 0.2);
}

double SmokeBaseMargin(const Settings& s)
{
    // Room below the base edge, in pixels and independent of scale.
    if (!s.startFromBottom)
        return 5.0;
    return s.billowing ? 0.0 : 4.0;
}

Rect SmokeReachRect(const Rect& rect, const Settings& s, const Rect& reference, double scale)
{
    const Transform2D frame = SmokeFrame(s.direction);
    // These are the bounds of the rotated rectangle, so at oblique directions they are larger than
    // the shape itself before any growth.
    Rect b = frame.ForwardMapBounds(rect);
    const double E = SmokeExpansionReach(s, reference, scale);
    const double W = SmokeWaverReach(s, reference, scale);
    const float Lc = ColumnLengthPixels(s, reference, scale);
    // In 64 bits: the reaches are bounded, but the rectangle may lie anywhere.
    auto grow = [](int32_t v, int64_t by) {
        // Clamping after the 64-bit sum makes an edge near the integer limit stop there instead of
        // wrapping to the other side.
        return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) + by, INT32_MIN, INT32_MAX));
    };
    b.bottom = grow(b.bottom, CeilToInt(SmokeBaseMargin(s)));
    // Smoke rises towards the top, so the length is added only there, rounded up so that a partly
    // covered row is kept.
    b.top = grow(b.top, -static_cast<int64_t>(CeilToInt(std::ceil(Lc))));
    // Expansion and waver can add up on the same side, so they are summed before rounding, and
    // both sides get the full amount.
    const int64_t X = CeilToInt(E + W);
    b.left = grow(b.left, -X);
    b.right = grow(b.right, X);
    return b;
}

Rect SmokeRenderArea(const Rect& rect, const Settings& s, const Rect& reference, double scale)
{
    // The frame must come from the same direction as in SmokeReachRect, or the grown rectangle
    // would be turned back by the wrong angle. The result is again a bounding box, so it may
    // include corners no smoke reaches.
    return SmokeFrame(s.direction).InverseMapBounds(SmokeReachRect(rect, s, reference, scale));
}

} // namespace didora::smoke
