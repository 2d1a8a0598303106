/*
 * Converts a slider value between percent and pixels, with a half-width of the selection as the
 * 100 percent length.
 */
#include "effects/framework/parameters/DistanceTransFormSliderScaler.h"

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/SliderScalerHost.h"

namespace didora {

double DistanceTransFormSliderScaler::ConvertValue(double value, int fromMode, int toMode)
{
    if (fromMode == toMode)
        return value;
    const SelectionHalfWidths widths = SelectionHalfWidthsFor(key);
    double wide = m_inside ? widths.inside : widths.outside;
    if (!(wide >= 1e-7)) // NaN too
        wide = 1.0;
    const float h = static_cast<float>(wide);
    if (toMode == kScalingModeAdaptive)
        return static_cast<double>(100.0f / h) * value;
    // With h = 20, 50 percent becomes about 0.2 x 50 = 10 pixels, and the branch above takes 10
    // back to 5 x 10 = 50.
    return static_cast<double>(0.01f * h) * value;
}

} // namespace didora
