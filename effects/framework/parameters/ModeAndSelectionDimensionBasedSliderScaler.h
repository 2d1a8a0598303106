#pragma once
// Reference: one side of the selection's bounds (Lightning's point
// coordinates: one scaler for x with the width, one for y with the height).

#include "effects/framework/parameters/SliderScaler.h"

namespace didora {

class ModeAndSelectionDimensionBasedSliderScaler : public SliderScaler {
public:
    /// dimension 0: the width; any other value: the height.
    ModeAndSelectionDimensionBasedSliderScaler(int32_t parameterKey, int32_t dimensionSelector)
        : SliderScaler(parameterKey), dimension(dimensionSelector)
    {
    }
    ~ModeAndSelectionDimensionBasedSliderScaler() = default;
    ModeAndSelectionDimensionBasedSliderScaler(const ModeAndSelectionDimensionBasedSliderScaler&) = default;
    ModeAndSelectionDimensionBasedSliderScaler& operator=(const ModeAndSelectionDimensionBasedSliderScaler&) = default;

    /// Unchanged without a current image or with an empty selection.
    double ConvertValue(double value, int fromMode, int toMode) override;

    int32_t dimension;
};

} // namespace didora
