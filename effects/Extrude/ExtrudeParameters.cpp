/*
 * Turns a stored parameter map into the values an Extrude render uses, and those values into pixel
 * geometry. Settings::Read takes the values through the declaration table and itself limits the
 * extrusion distance, which sits inside a text. The geometry functions then build on each other up
 * to ExtrudeReach: lengths, vector, whole-pixel offset, grown and moved rectangles.
 */
#include "effects/Extrude/ExtrudeParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/SaturatedRect.h"
#include "image/core/Numeric.h"

#include <cmath>

namespace didora::extrude {

namespace {

QString DefaultInPreview()
{
    OffsetValue v;
    v.direction = 45.0;
    v.distance = MultiModeValue(kScalingModeAdaptive, 3.0);
    return v.ToString();
}

QString DefaultSideColor()
{
    LayerFillValue fill;
    fill.twoColors = true;
    fill.mode = kLayerFillMode2;
    fill.color0 = KWColor(0, 200, 200);
    fill.color1 = KWColor();
    return fill.ToString();
}

} // namespace

// Built on the first call, once even when several threads arrive together, and constant
// afterwards, so the returned reference stays valid.
const ParameterTable& Declarations()
{
    static const ParameterTable table = {
        TextParameter(kInPreview, "Extrude In-Preview", DefaultInPreview()),
        // The taper grows the front face and with it the render area (below 0
        // it would shrink it): the panel's ends.
        IntParameter(kTaper, "Taper", 10).Slider(0, 100).Clamped().InUnit(ParameterUnit::Percent),
        // 0 (below both sliders) switches the smoothing off.
        SizeParameter(kSmoothness, "Smoothness", 50.0)
            .Percent(5, 100)
            .Pixels(0.1, 5, 0, 0, 0.1)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 5)),
        TextParameter(kSideColor, "Color of Side Faces", DefaultSideColor()),
        AngleParameter(kLightDirection, "Light Direction", 45),
        // The shading keeps the highlight to 0..100 itself: read as stored.
        IntParameter(kHighlightBrightness, "Highlight Brightness", 50).Slider(0, 100),
        ColorParameter(kHighlightColor, "Highlight Color", KWColor(255, 255, 255)),
        IntParameter(kShadowing, "Shadowing", 50).Slider(0, 100),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.extrusion.FromString(in.Text(kInPreview));
    // The text's declaration carries no range, so the limit is chosen here from the mode
    // FromString has just parsed. A fixed 7000 becomes 5000, while 7000 in another mode becomes
    // 100.
    const ValueRange& distance = s.extrusion.distance.mode == kScalingModeFixed ? kDistancePixels : kDistancePercent;
    s.extrusion.distance.value = distance.Clamp(s.extrusion.distance.value);
    s.taper = in.Int(kTaper);
    s.smoothness = in.Size(kSmoothness);
    s.sideFill = LayerFillValue(in.Text(kSideColor), true);
    s.lightDirection = in.Int(kLightDirection);
    s.highlightBrightness = in.Int(kHighlightBrightness);
    s.highlightColor = in.Color(kHighlightColor);
    s.shadowing = in.Int(kShadowing);
    return s;
}

float SmoothingLength(const Settings& s, const Rect& reference, double scale)
{
    return MultiModeValueToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(kSmoothness), s.smoothness);
}

// An adaptive value follows the reference rectangle; a fixed one is divided by the scale, so 20 at
// scale 0.5 gives 40. The scale must not be 0.
float ExtrusionDistance(const Settings& s, const Rect& reference, double scale)
{
    const MultiModeValue& d = s.extrusion.distance;
    if (d.mode == kScalingModeAdaptive)
        return AdaptiveToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(kDistanceFactorKey), d.value);
    return static_cast<float>(d.value / scale);
}

Vector2<double> ExtrusionVector(const Settings& s, double distance)
{
    const double a = s.extrusion.angle * 0.017453292;
    // Rows count downward, so the sine is negated: 90 degrees and distance 100 give about (0,
    // -100).
    return Vector2<double>(std::cos(a) * distance, -std::sin(a) * distance);
}

IntPoint ExtrusionOffset(const Vector2<double>& vector)
{
    return IntPoint(FloorToInt(vector.x + 0.5), FloorToInt(vector.y + 0.5));
}

IntPoint TaperMargins(const Rect& r, int32_t taper)
{
    // Widened before subtracting, since the distance between far-apart edges can exceed 32 bits.
    // Each side gets half the percentage: width 200 with taper 10 gives a margin of 10 and a grown
    // width of 220.
    const double w = static_cast<double>(r.right) - r.left;
    const double h = static_cast<double>(r.bottom) - r.top;
    return IntPoint(CeilToInt(w * 0.5 * taper / 100), CeilToInt(h * 0.5 * taper / 100));
}

Rect GrownByTaper(const Rect& r, int32_t taper)
{
    const IntPoint m = TaperMargins(r, taper);
    return Rect(SaturateToInt32(static_cast<int64_t>(r.left) - m.x), SaturateToInt32(static_cast<int64_t>(r.top) - m.y),
                SaturateToInt32(static_cast<int64_t>(r.right) + m.x),
                SaturateToInt32(static_cast<int64_t>(r.bottom) + m.y));
}

Rect Moved(const Rect& r, const IntPoint& offset)
{
    return Rect(SaturateToInt32(static_cast<int64_t>(r.left) + offset.x),
                SaturateToInt32(static_cast<int64_t>(r.top) + offset.y),
                SaturateToInt32(static_cast<int64_t>(r.right) + offset.x),
                SaturateToInt32(static_cast<int64_t>(r.bottom) + offset.y));
}

// For selection (100, 200, 300, 400), taper 10, a smoothing length of 2 and a move of 20 to the
// right, the taper gives (90, 190, 310, 410), the margin of 6 gives (84, 184, 316, 416), the move
// (104, 184, 336, 416) and the union (100, 184, 336, 416).
Rect ExtrudeReach(const Settings& s, const Rect& selection, const Rect& reference, double scale)
{
    Rect g = GrownByTaper(selection, s.taper);
    g = InflatedSaturated(g, CeilToInt(3.0 * SmoothingLength(s, reference, scale)));
    g = Moved(g, ExtrusionOffset(ExtrusionVector(s, ExtrusionDistance(s, reference, scale))));
    return Rect::United(selection, g);
}

} // namespace didora::extrude
