#pragma once
// Reference: the diagonal of the current image's bounds. Used by the size
// sliders of the effect panels and the distance sliders of in-preview controls.

#include "effects/framework/parameters/SliderScaler.h"

namespace didora {

class ModeBasedSliderScaler : public SliderScaler {
public:
    explicit ModeBasedSliderScaler(int32_t parameterKey) : SliderScaler(parameterKey) {}
    ~ModeBasedSliderScaler() = default;

    /// Unchanged without a current image or with empty image bounds.
    double ConvertValue(double value, int fromMode, int toMode) override;
};

} // namespace didora
