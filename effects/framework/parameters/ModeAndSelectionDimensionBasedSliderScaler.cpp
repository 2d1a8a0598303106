/*
 * Converts a slider value between percent and pixels, with one side of the selection times the
 * parameter's factor as the 100 percent length.
 */
#include "effects/framework/parameters/ModeAndSelectionDimensionBasedSliderScaler.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/SliderScalerHost.h"

namespace didora {

double ModeAndSelectionDimensionBasedSliderScaler::ConvertValue(double value, int fromMode, int toMode)
{
    const SliderScalerHost& host = CurrentSliderScalerHost();
    if (host.CurrentImageId() == -1)
        return value;
    const Rect r = host.SelectionBounds();
    if (r.IsEmpty())
        return value;
    const float length = static_cast<float>(static_cast<double>(dimension == 0 ? r.Width() : r.Height()));
    const float f = AdaptiveScaleFactor(key);
    // With a factor of 0.1 and a side of 400, 50 percent becomes 0.5 x 0.1 x 400 = 20 pixels; the
    // branch below divides 20 by 0.4 to get 50 again.
    if (toMode == kScalingModeFixed && fromMode != kScalingModeFixed)
        return ((static_cast<float>(value) * 0.01f) * f) * length;
    if (toMode == kScalingModeAdaptive && fromMode != kScalingModeAdaptive)
        return static_cast<float>(value / static_cast<double>((f * length) * 0.01f));
    // Reached when both modes agree or toMode is neither of the two constants.
    return value;
}

} // namespace didora
