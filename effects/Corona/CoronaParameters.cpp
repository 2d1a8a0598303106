/*
 * Holds the parameter table with its defaults and ranges, reads a parameter map through that table
 * into a plain Settings value, and turns the sizes in it into pixels. A render goes from map to
 * Settings::Read to MeasureCorona, while CoronaReach takes the same Settings to tell how much room
 * the light needs. Both take their blur from CoronaBlurRadius, so the drawn size and the reserved
 * room follow one formula.
 */
#include "effects/Corona/CoronaParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

#include <algorithm>
#include <cmath>

namespace didora::corona {

ColorGradientData BuiltInCoronaGradient()
{
    ColorGradientData data;
    data.Clear();
    data.ParseColorStops(
        QStringLiteral("ColorStops: 3 0 32768 0 253 2 2 0 0 22784 32768 0 254 135 0 0 0 40192 32768 0 246 254 0 0 0"));
    // Positions run from 0 to 65536, so the gradient is fully opaque over its first 61 percent
    // (40192 / 65536) and fades out over the rest.
    data.ParseOpacityStops(QStringLiteral("OpacityStops: 3 0 32768 65536 40192 35234 65536 65536 32768 0"));
    data.smoothness = 0;
    return data;
}

const ParameterTable& Declarations()
{
    // Built once, at the first call, which C++ makes thread-safe for a local static; the returned
    // reference stays valid afterwards.
    static const ParameterTable table = {
        ChoiceParameter(kCoronaType, "Corona Type", kStreaky, {kStreaky, kTurbulent}),
        SizeParameter(kRadius, "Corona Radius", 43.0)
            .Percent(1, 100)
            .Pixels(5, 3000, 0.8, 300)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 3000)),
        // The flare width sets noise cell sizes, which the noise fields keep
        // above 0 themselves; the waver is a noise amplitude. The blur grows
        // the render area: kept to the panel's ends (below 0 it would shrink it).
        SizeParameter(kFlareWidth, "Flare Width", 55.0)
            .Percent(1, 100)
            .Pixels(2, 500, 0.8, 60)
            .ClampedSize(ValueRange(0, 100), ValueRange(0, 500)),
        IntParameter(kStretch, "Stretch", 0).Slider(0, 100),
        IntParameter(kWaver, "Waver", 29).Slider(0, 100),
        IntParameter(kBlur, "Blur", 15).Slider(0, 100).Clamped(),
        IntParameter(kOpacity, "Overall Opacity", 100).Slider(0, 100),
        TextParameter(kGradient, "Gradient Editor", BuiltInCoronaGradient().ToString()),
        BoolParameter(kFromSelection, "Radiate from selection", false),
        BoolParameter(kMaskSelection, "Mask selection", true),
        SeedParameter(kRandomSeed),
        BoolParameter(kOffsetCenter, "Offset Corona center", false),
        // The offsets only move the centre; they stay finite, 100 times the
        // panel's ends at most, so the noise read around it does too.
        SizeParameter(kHorizontalOffset, "Horizontal Offset", 0.0)
            .Percent(-100, 100)
            .Pixels(-200, 200)
            .ClampedSize(ValueRange(-10000, 10000), ValueRange(-20000, 20000)),
        SizeParameter(kVerticalOffset, "Vertical Offset", 0.0)
            .Percent(-100, 100)
            .Pixels(-200, 200)
            .ClampedSize(ValueRange(-10000, 10000), ValueRange(-20000, 20000)),
    };
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    // The reader gets the table as well as the map because the hard ranges live in its rows. Rows
    // with only a slider range do not limit the value: a stored opacity of 250 arrives as 250.
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.coronaType = in.Int(kCoronaType);
    s.radius = in.Size(kRadius);
    s.flareWidth = in.Size(kFlareWidth);
    s.stretch = in.Int(kStretch);
    s.waver = in.Int(kWaver);
    s.blur = in.Int(kBlur);
    s.opacity = in.Int(kOpacity);
    s.gradient = in.Text(kGradient);
    s.fromSelection = in.Bool(kFromSelection);
    s.maskSelection = in.Bool(kMaskSelection);
    s.seed = in.Int(kRandomSeed);
    s.offsetCenter = in.Bool(kOffsetCenter);
    s.horizontalOffset = in.Size(kHorizontalOffset);
    s.verticalOffset = in.Size(kVerticalOffset);
    return s;
}

float CoronaBlurRadius(const Settings& s, const Rect& reference, float scale)
{
    // With a 3000 x 4000 reference the diagonal is 5000, so blur 15 gives 15 x 0.01 x 0.005 x 5000
    // = 3.75 pixels at scale 1 and 1.875 at scale 2.
    return AdaptiveToPixels(reference, scale, 0.005f, s.blur);
}

CoronaSizes MeasureCorona(const Settings& s, const Rect& reference, float scale)
{
    CoronaSizes z;
    z.radius = MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kRadius), s.radius);
    // Converted at scale 1, unlike the other sizes: CoronaNoise hands the scale to the noise
    // fields separately, and applying it here too would shrink the flares twice.
    z.flareWidth = MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(kFlareWidth), s.flareWidth);
    z.blur = CoronaBlurRadius(s, reference, scale);
    const double d = std::ceil(static_cast<double>(z.radius) + z.blur);
    // Radius 43.2 and blur 3.75 add up to 46.95, so the distance is 47. A NaN fails the comparison
    // and becomes 0, which PrepareCorona takes as nothing to draw; the cap of 2^30 keeps the cast
    // within int32_t.
    z.maximumDistance = d >= 0.0 ? static_cast<int32_t>(std::min(d, 1073741824.0)) : 0;
    // Both offsets are measured whether or not offsetCenter is set; this function does not look at
    // the flag.
    z.horizontalOffset =
        MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kHorizontalOffset), s.horizontalOffset);
    z.verticalOffset = MultiModeValueToPixels(reference, scale, AdaptiveScaleFactor(kVerticalOffset), s.verticalOffset);
    return z;
}

int64_t CoronaReach(const Settings& s, const Rect& reference, double scale)
{
    const float sf = static_cast<float>(scale);
    const double r = MultiModeValueToPixels(reference, sf, AdaptiveScaleFactor(kRadius), s.radius);
    const double b = CoronaBlurRadius(s, reference, sf);
    // The blur is rounded up before it is tripled: radius 43.2 and blur 3.75 give ceil(43.2 + 3 x
    // 4) + 6 = 62.
    const double n = std::ceil(r + 3.0 * std::ceil(b)) + 6.0;
    // Finite for every stored setting (sizes are clamped); the cap keeps a
    // degenerate reference or scale from overflowing the rectangle.
    return n >= 0.0 ? static_cast<int64_t>(std::min(n, 1073741824.0)) : 0;
}

} // namespace didora::corona
