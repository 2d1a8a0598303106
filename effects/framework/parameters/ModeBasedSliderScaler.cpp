/*
 * Converts a slider value between percent and pixels, with the image diagonal times the
 * parameter's factor as the 100 percent length.
 */
#include "effects/framework/parameters/ModeBasedSliderScaler.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "effects/framework/parameters/SliderScalerHost.h"

namespace didora {

double ModeBasedSliderScaler::ConvertValue(double value, int fromMode, int toMode)
{
    const SliderScalerHost& host = CurrentSliderScalerHost();
    if (host.CurrentImageId() == -1)
        return value;
    const Rect r = host.ImageBounds();
    if (r.IsEmpty())
        return value;
    const float f = AdaptiveScaleFactor(key);
    const float d = DiagonalLength(r);
    // With a factor of 0.1 and a diagonal of 500, 40 percent becomes 0.4 x 0.1 x 500 = 20 pixels;
    // the way back divides 20 by 0.5.
    if (toMode == kScalingModeFixed && fromMode != kScalingModeFixed)
        return ((static_cast<float>(value) * 0.01f) * f) * d;
    if (toMode == kScalingModeAdaptive && fromMode != kScalingModeAdaptive)
        return static_cast<float>(value / static_cast<double>((f * d) * 0.01f));
    // Equal modes and a toMode outside the two constants end here.
    return value;
}

} // namespace didora
