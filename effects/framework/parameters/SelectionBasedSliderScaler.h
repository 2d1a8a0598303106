#pragma once
// Reference: the diagonal of the selection's bounds, or of the image's when
// the selection is empty. Used by Shadow's blur sliders and its in-preview
// distance.

#include "effects/framework/parameters/SliderScaler.h"

namespace didora {

class SelectionBasedSliderScaler : public SliderScaler {
public:
    explicit SelectionBasedSliderScaler(int32_t parameterKey) : SliderScaler(parameterKey) {}
    ~SelectionBasedSliderScaler() = default;

    /// With selection and image both empty: 50 into percent, 0 into pixels.
    double ConvertValue(double value, int fromMode, int toMode) override;
};

} // namespace didora
