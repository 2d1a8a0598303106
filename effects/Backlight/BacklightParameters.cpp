#include "effects/Backlight/BacklightParameters.h"

#include "effects/framework/AdaptiveScaleFactor.h"
#include "effects/framework/ParameterRegistry.h"
#include "effects/framework/SizeUnits.h"
#include "engines/ColorGradient.h"
#include "engines/ColorGradientData.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace didora {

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

const std::vector<EffectParameterDeclaration>& BacklightParameterTable()
{
    static const std::vector<EffectParameterDeclaration> table = [] {
        OffsetValue drift;
        drift.direction = 270.0;
        drift.distance = MultiModeValue(kScalingModeAdaptive, 1.0);
        return std::vector<EffectParameterDeclaration>{
            {kBacklightInPreview, kTypeString, drift.ToString(), "Backlight In-Preview"},
            {kBacklightExpand, kTypeInt, 100, "Expand"},
            {kBacklightMode, kTypeInt, kBacklightModeOutline, "Drawing Mode"},
            {kBacklightSlices, kTypeInt, 100, "Slices"},
            {kBacklightBlur, kTypeString, MultiModeValue(kScalingModeAdaptive, 0.0).ToString(), "Blur"},
            {kBacklightStreaks, kTypeInt, 50, "Streaks"},
            {kBacklightStreakSize, kTypeString, MultiModeValue(kScalingModeAdaptive, 10.0).ToString(),
             "Streak Size"},
            {kBacklightRandomSeed, kTypeInt, 1, "Random Seed"},
            {kBacklightGradient, kTypeString, BacklightDefaultGradientText(), "Gradient Editor"},
            {kBacklightOpacity, kTypeInt, 25, "Overall Opacity"},
        };
    }();
    return table;
}

int32_t BacklightExpandPercent(const ParameterMap& parameters)
{
    return std::clamp(ParameterValueAsInt(parameters, kBacklightExpand), 0, 200);
}

int32_t BacklightSliceCount(const ParameterMap& parameters)
{
    return std::clamp(ParameterValueAsInt(parameters, kBacklightSlices), 2, 100);
}

MultiModeValue BacklightBlurValue(const ParameterMap& parameters)
{
    return BoundedSizeValue(parameters, kBacklightBlur, 0.0, 100.0, 0.0, 10.0);
}

MultiModeValue BacklightStreakSizeValue(const ParameterMap& parameters)
{
    return BoundedSizeValue(parameters, kBacklightStreakSize, 3.0, 100.0, 2.0, 50.0);
}

DirectionDistanceValue BacklightDrift(const ParameterMap& parameters)
{
    DirectionDistanceValue drift;
    drift.FromString(ParameterValueAsString(parameters, kBacklightInPreview));
    const double high = drift.distance.mode == kScalingModeFixed ? 5000.0 : 100.0;
    if (!(drift.distance.value >= 0.0))
        drift.distance.value = 0.0;
    else if (drift.distance.value > high)
        drift.distance.value = high;
    return drift;
}

BacklightGeometry::BacklightGeometry(const ParameterMap& parameters, const Rect& reference, double pixelScale,
                                     const Rect& R0)
{
    if (!(pixelScale > 0.0) || !std::isfinite(pixelScale))
        pixelScale = 1.0;
    const float s = static_cast<float>(pixelScale);
    b = AdaptiveToPixels(reference, s, 0.005f, 50.0);
    d = std::max(1.5, b);
    blur = MultiModeValueToPixels(reference, s, AdaptiveScaleFactor(kBacklightBlur), BacklightBlurValue(parameters));
    f = blur;
    if (BacklightSliceCount(parameters) >= 100)
        f = std::max(2.1 * d, blur);
    u = BacklightExpandPercent(parameters) / 100.0;

    const DirectionDistanceValue drift = BacklightDrift(parameters);
    theta = drift.angle * 0.017453292;
    if (drift.distance.mode == kScalingModeAdaptive)
        D = AdaptiveToPixels(reference, s, AdaptiveScaleFactor(kBacklightLegacyDistance), drift.distance.value);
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

} // namespace didora
