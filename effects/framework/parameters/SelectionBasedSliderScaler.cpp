/*
 * Converts a slider value between percent of a reference diagonal and pixels, scaled by the
 * parameter's adaptive factor.
 */
#include "effects/framework/parameters/SelectionBasedSliderScaler.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/SizeUnits.h"

namespace didora {

double SelectionBasedSliderScaler::ConvertValue(double value, int fromMode, int toMode)
{
    const Rect r = SelectionOrImageRect();
    const float f = AdaptiveScaleFactor(key);
    const float d = r.IsEmpty() ? 0.0f : DiagonalLength(r);
    // With factor 2 and diagonal 500, 10 percent becomes 100 pixels; the branch below turns 100
    // back into 10.
    if (toMode == kScalingModeFixed && fromMode != kScalingModeFixed)
        return ((static_cast<float>(value) * 0.01f) * f) * d;
    if (toMode == kScalingModeAdaptive && fromMode != kScalingModeAdaptive) {
        // Returns early because a zero diagonal would make the divisor zero.
        if (r.IsEmpty())
            return 50.0;
        return static_cast<float>(value / static_cast<double>((f * d) * 0.01f));
    }
    return value;
}

} // namespace didora
