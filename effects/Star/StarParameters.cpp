/*
 * Turns a stored parameter map into the settings of one render, and those settings into the
 * rectangle the star needs. Settings::Read looks up every value through a reader built on the
 * declaration table, so defaults and most limits are changed in the table and not in Read.
 * StarRenderArea relies on the limited side count, because it divides by a cosine that all but
 * vanishes at two sides.
 */
#include "effects/Star/StarParameters.h"

#include "engines/ColorGradient.h"
#include "engines/ColorGradientData.h"
#include "image/core/Numeric.h"

#include <cmath>

namespace didora::star {

QString DefaultGradientText()
{
    ColorGradient gradient;
    // Neighbouring stops of one colour hold flat bands with blends between them: red up to 23040,
    // white from 27136 to 43521, blue from 46337 on.
    const struct {
        int32_t location;
        unsigned char r, g, b;
        int32_t midpoint;
    } stops[] = {
        {0, 255, 0, 0, 38677},         {23040, 255, 0, 0, 32768},  {27136, 255, 255, 255, 32768},
        {43521, 255, 255, 255, 32768}, {46337, 0, 34, 255, 32768}, {65536, 0, 34, 255, 32768},
    };
    for (const auto& s : stops) {
        ColorStop stop;
        stop.color = KWColor(s.r, s.g, s.b);
        stop.midpoint = s.midpoint;
        gradient.SetColorStop(s.location, stop);
    }
    gradient.SetOpacityStop(0, OpacityStop());
    gradient.SetOpacityStop(65536, OpacityStop());
    ColorGradientData data;
    gradient.ToData(data);
    return data.ToString();
}

const ParameterTable& Declarations()
{
    // Built on the first call and shared afterwards. Overall Opacity has a slider but no Clamped,
    // so its stored value can lie outside 0..100 and the renderer must limit it.
    static const ParameterTable table = {
        ChoiceParameter(kStarType, "Star Type", kClassic, {kClassic, kCurvy, kIrregular}),
        TextParameter(kGeometry, "Star In-Preview", StarGeometry::DefaultText()),
        // The outline and its edge distance are worked out for the panel's
        // shapes (at least 3 sides; beyond the other ends an outline can cross
        // itself or fold its tips back): the panel's ends.
        IntParameter(kSides, "Number of Sides", 5).Slider(3, 50).Clamped(),
        IntParameter(kIndentation, "Indentation", 70).Slider(0, 100).Clamped(),
        IntParameter(kBulge, "Side Bulge", 0).Slider(-50, 50).Clamped(),
        IntParameter(kFlattenTips, "Flatten Tips", 0).Slider(0, 100).Clamped(),
        IntParameter(kGap, "Gap", 0).Slider(0, 100).Clamped(),
        IntParameter(kIrregularity, "Spike Irregularity", 0).Slider(0, 100).Clamped(),
        IntParameter(kAlternation, "Alternating Spikes", 0).Slider(0, 100).Clamped(),
        SeedParameter(kRandomSeed),
        BoolParameter(kSingleColor, "Single color", false),
        ColorParameter(kStarColor, "Star Color", KWColor(221, 180, 32)),
        TextParameter(kGradient, "Gradient Editor", DefaultGradientText()),
        BoolParameter(kRadiate, "Radiate from center", false),
        IntParameter(kOpacity, "Overall Opacity", 100).Slider(0, 100),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.starType = in.Int(kStarType);
    s.geometry.FromString(in.Text(kGeometry));
    // The table's limits do not reach inside the geometry text, so its sizes are limited here,
    // once parsed.
    s.geometry.ClampSizes();
    s.sides = in.Int(kSides);
    s.indentation = in.Int(kIndentation);
    s.bulge = in.Int(kBulge);
    s.flattenTips = in.Int(kFlattenTips);
    s.gap = in.Int(kGap);
    s.irregularity = in.Int(kIrregularity);
    s.alternation = in.Int(kAlternation);
    s.seed = in.Int(kRandomSeed);
    s.singleColor = in.Bool(kSingleColor);
    s.starColor = in.Color(kStarColor);
    s.gradient = in.Text(kGradient);
    s.radiate = in.Bool(kRadiate);
    s.opacity = in.Int(kOpacity);
    return s;
}

Rect StarRenderArea(const Settings& s, const Rect& selection, const Rect& reference, double scale)
{
    const int32_t n = s.sides;
    // With 5 sides the cosine is 0.809, so a radius of 100 gives a half side of 123.6.
    const double R = s.geometry.RadiusPixels(reference, scale) / std::cos(6.283185307 / (2 * n));
    // The 1 is taken off because right is exclusive: columns 0 to 99 have their centre at 49.5.
    const double cx = selection.left + (selection.right - selection.left - 1) * 0.5;
    const double cy = selection.top + (selection.bottom - selection.top - 1) * 0.5;
    Rect area(FloorToInt(cx - R + 0.5), FloorToInt(cy - R + 0.5), FloorToInt(cx + R + 0.5), FloorToInt(cy + R + 0.5));
    const double d = s.geometry.OffsetDistancePixels(reference, scale);
    const double a = s.geometry.offsetAngle * 0.017453292;
    // Truncation moves the area by whole pixels. The sine is negated because y grows downward:
    // 10.5 pixels at 90 degrees moves it up by 10.
    area.Offset(IntPoint(static_cast<int32_t>(std::trunc(std::cos(a) * d)),
                         static_cast<int32_t>(std::trunc(-std::sin(a) * d))));
    return area;
}

} // namespace didora::star
