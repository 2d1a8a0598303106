/*
 * Declares the parameter table, turns a parameter map into Settings, and works out how far flames
 * spread from the area they start in. FlameBounds ties the reach functions together: it rotates
 * the area into the flame frame, where flames rise toward smaller Y, grows each side by its own
 * reach and rotates back. The functions share no mutable state.
 */
#include "effects/Fire/FireParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

#include <algorithm>
#include <cmath>

namespace didora::fire {

ColorGradientData BuiltInFlameGradient()
{
    ColorGradientData data;
    data.Clear();
    data.ParseColorStops(QStringLiteral("ColorStops: 4 0 32768 0 253 252 252 0 0 18688 32768 0 254 240 38 0 0 42111 "
                                        "48600 0 239 116 8 0 0 65280 32768 0 1 1 1 0 0"));
    data.ParseOpacityStops(QStringLiteral("OpacityStops: 3 0 40329 65536 43427 39321 65536 55535 32768 31457"));
    data.smoothness = 19661;
    return data;
}

const ParameterTable& Declarations()
{
    // Built once, on the first call, so the returned reference stays valid. The gradient row takes
    // its default text from BuiltInFlameGradient, which keeps the two in step.
    static const ParameterTable table = {
        AngleParameter(kDirection, "Fire Direction", 94),
        SizeParameter(kColumnLength, "Column Length", 30.0).Percent(5, 100).Pixels(20, 5000, 0.8, 850).Clamped(),
        // Flame width and turbulence size noise cells, which the fields keep
        // above 0. Length, expansion, waver and softening grow the flames'
        // reach: the panel's ends.
        IntParameter(kFlameWidth, "Flame Width", 34).Slider(0, 100),
        IntParameter(kExpansion, "Expansion", 30).Slider(-10, 100).Clamped(),
        IntParameter(kWaver, "Waver", 32).Slider(0, 100).Clamped(),
        IntParameter(kTurbulence, "Turbulence", 53).Slider(0, 100),
        IntParameter(kIntensity, "Flame Intensity", 100).Slider(0, 100),
        IntParameter(kSoftenEdges, "Soften Edges", 25).Slider(0, 50).Clamped(),
        BoolParameter(kStartFromBottom, "Start from bottom", false),
        BoolParameter(kMaskSelection, "Mask selection", true),
        SeedParameter(kRandomSeed),
        BoolParameter(kNaturalColors, "Natural flame colors", true),
        TextParameter(kGradient, "Gradient Editor", BuiltInFlameGradient().ToString()),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    // The reader applies the table's limits: a stored expansion of -50 reads as -10, while flame
    // width, whose row is not clamped, comes through as stored.
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.direction = in.Int(kDirection);
    s.columnLength = in.Size(kColumnLength);
    s.flameWidth = in.Int(kFlameWidth);
    s.expansion = in.Int(kExpansion);
    s.waver = in.Int(kWaver);
    s.turbulence = in.Int(kTurbulence);
    s.intensity = in.Int(kIntensity);
    s.softenEdges = in.Int(kSoftenEdges);
    s.startFromBottom = in.Bool(kStartFromBottom);
    s.maskSelection = in.Bool(kMaskSelection);
    s.seed = in.Int(kRandomSeed);
    s.naturalColors = in.Bool(kNaturalColors);
    s.gradient = in.Text(kGradient);
    return s;
}

Transform2D FlameFrame(int32_t direction)
{
    Transform2D t;
    // In double: 90 - INT_MIN must not overflow.
    t.SetRotationDegrees(90.0 - static_cast<double>(direction));
    return t;
}

float ColumnLength(const Settings& s, const Rect& reference, float scale)
{
    return MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kColumnLength), s.columnLength);
}

double WaverReach(const Settings& s, double columnLength)
{
    // Flame width is not clamped, so a negative one can make this negative; FlameBounds floors the
    // sum it enters.
    return columnLength * 12.0 * (0.001 * s.flameWidth + 0.035) * (0.009 * s.waver + 0.1);
}

int32_t BottomReach(const Settings& s, double columnLength)
{
    // Stays positive at e = 0 for a positive length: L = 100 gives 0.5 * 100 * 0.8 * 5 / 100 = 2.
    const double e = s.softenEdges;
    return CeilToInt(0.5 * columnLength * (0.012 * e + 0.8) * (e + 5.0) / 100.0);
}

Rect FlameBounds(const Rect& area, const Rect& reference, double scale, const Settings& s)
{
    const double L = ColumnLength(s, reference, static_cast<float>(scale));
    const Transform2D frame = FlameFrame(s.direction);
    Rect b = frame.ForwardMapBounds(area);
    // Negative expansion may outweigh the waver, so the sum stops at 0 and the box never shrinks.
    // With L = 100, expansion 30 and a waver reach of 32.13 it is ceil(47.13) = 48.
    const int32_t side = CeilToInt(std::max(0.0, 0.5 * L * s.expansion / 100.0 + WaverReach(s, L)));
    // In 64 bits: sizes are bounded, but the area may lie anywhere.
    auto grow = [](int32_t v, int64_t by) {
        // Saturates at the int32 limits, since a wrapped edge would turn the rectangle inside out.
        return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) + by, INT32_MIN, INT32_MAX));
    };
    b.bottom = grow(b.bottom, BottomReach(s, L));
    b.top = grow(b.top, -static_cast<int64_t>(CeilToInt(L)));
    b.left = grow(b.left, -static_cast<int64_t>(side));
    b.right = grow(b.right, side);
    return frame.InverseMapBounds(b);
}

} // namespace didora::fire
