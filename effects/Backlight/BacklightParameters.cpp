#include "effects/Backlight/BacklightParameters.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/ColorGradient.h"
#include "engines/ColorGradientData.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace didora::backlight {

namespace {

/// floor(fraction x 65536 + 0.5): the 16.16 form of a location, midpoint or opacity.
int32_t Fixed16(double fraction)
{
    return static_cast<int32_t>(std::floor(fraction * 65536.0 + 0.5));
}

/// ceil(v) as a rectangle margin; values beyond the int range saturate.
int32_t Margin(double v)
{
    return CeilToInt(v);
}

int64_t AbsDifference(int32_t a, int32_t b)
{
    return std::llabs(static_cast<int64_t>(a) - static_cast<int64_t>(b));
}

} // namespace

QString BacklightDefaultGradientText()
{
    ColorGradient gradient;
    gradient.SetColorStop(Fixed16(0.0), ColorStop{KWColor(255, 0, 0), Fixed16(0.5)});
    gradient.SetColorStop(Fixed16(1.0 / 3.0), ColorStop{KWColor(255, 170, 0), Fixed16(0.5)});
    gradient.SetColorStop(Fixed16(2.0 / 3.0), ColorStop{KWColor(255, 234, 0), Fixed16(0.5)});
    gradient.SetOpacityStop(Fixed16(0.0), OpacityStop{Fixed16(1.0), Fixed16(0.625)});
    gradient.SetOpacityStop(Fixed16(1.0), OpacityStop{Fixed16(0.0), Fixed16(0.5)});
    gradient.smoothness = 0;
    ColorGradientData data;
    gradient.ToData(data);
    return data.ToString();
}

const ParameterTable& Declarations()
{
    static const ParameterTable table = [] {
        OffsetValue drift;
        drift.direction = 270.0;
        drift.distance = MultiModeValue(kScalingModeAdaptive, 1.0);
        return ParameterTable{
            TextParameter(kInPreview, "Backlight In-Preview", drift.ToString()),
            // The expansion grows the last slice and with it the render area
            // (below 0 it would shrink it): the panel's ends.
            IntParameter(kExpand, "Expand", 100).Slider(0, 200).Clamped(),
            ChoiceParameter(kMode, "Drawing Mode", kModeOutline, {kModeOutline, kModeFill}),
            // The slice count divides the slices' opacity; at least the first
            // and the last slice are drawn, and from 100 on the light is
            // continuous: the panel's range is the whole range.
            IntParameter(kSlices, "Slices", 100).Slider(2, 100).Clamped(),
            // The blur grows the light's working area (below 0 it would shrink
            // it below the selection): the panel's ends.
            SizeParameter(kBlur, "Blur", 0.0).Percent(0, 100).Pixels(0, 10, 0, 0, 0.5).Clamped(),
            IntParameter(kStreaks, "Streaks", 50).Slider(3, 100),
            // The streaks' noise field keeps its cells above 0 itself.
            SizeParameter(kStreakSize, "Streak Size", 10.0)
                .Percent(3, 100)
                .Pixels(2, 50)
                .ClampedSize(ValueRange(0, 100), ValueRange(0, 50)),
            SeedParameter(kRandomSeed),
            TextParameter(kGradient, "Gradient Editor", BacklightDefaultGradientText()),
            IntParameter(kOpacity, "Overall Opacity", 25).Slider(0, 100).InUnit(ParameterUnit::Percent),
        };
    }();
    return table;
}

Settings Settings::Read(const ParameterMap& parameters)
{
    const ParameterReader in(parameters, Declarations());
    Settings s;
    s.drift.FromString(in.Text(kInPreview));
    const ValueRange& distance = s.drift.distance.mode == kScalingModeFixed ? kDriftPixels : kDriftPercent;
    s.drift.distance.value = distance.Clamp(s.drift.distance.value);
    s.expand = in.Int(kExpand);
    s.mode = in.Int(kMode);
    s.slices = in.Int(kSlices);
    s.blur = in.Size(kBlur);
    s.streaks = in.Int(kStreaks);
    s.streakSize = in.Size(kStreakSize);
    s.seed = in.Int(kRandomSeed);
    s.gradient = in.Text(kGradient);
    s.opacity = in.Int(kOpacity);
    return s;
}

BacklightGeometry::BacklightGeometry(const Settings& settings, const Rect& reference, double pixelScale, const Rect& R0)
{
    if (!(pixelScale > 0.0) || !std::isfinite(pixelScale))
        pixelScale = 1.0;
    const float s = static_cast<float>(pixelScale);
    b = AdaptiveToPixels(reference, s, 0.005f, 50.0);
    d = std::max(1.5, b);
    blur = MultiModeValueToPixels(reference, s, AdaptiveScaleFactor(kBlur), settings.blur);
    f = blur;
    if (settings.slices >= 100)
        f = std::max(2.1 * d, blur);
    u = settings.expand / 100.0;

    const DirectionDistanceValue& drift = settings.drift;
    theta = drift.angle * 0.017453292;
    if (drift.distance.mode == kScalingModeAdaptive)
        D = AdaptiveToPixels(reference, s, AdaptiveScaleFactor(kLegacyDistance), drift.distance.value);
    else
        D = drift.distance.value / pixelScale;

    A = R0.Inflated(Margin(3.0 + 8.0 * f));
    B = R0.InflatedXY(Margin((static_cast<double>(R0.right) - R0.left) * 0.5 * u),
                      Margin((static_cast<double>(R0.bottom) - R0.top) * 0.5 * u));
    B.Offset(IntPoint(FloorToInt(std::cos(theta) * D + 0.5), FloorToInt(-std::sin(theta) * D + 0.5)));
    C = B.Inflated(Margin(3.0 + 8.0 * f * u));
    reach = std::max(std::max(AbsDifference(B.left, R0.left), AbsDifference(B.top, R0.top)),
                     std::max(AbsDifference(B.right, R0.right), AbsDifference(B.bottom, R0.bottom)));
}

} // namespace didora::backlight
