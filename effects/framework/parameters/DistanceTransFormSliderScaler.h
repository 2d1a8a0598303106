#pragma once
// Reference: the typical half-width of the selection (inside or outside it),
// so that a bevel of a given percentage looks alike on thin and thick
// selections. Measured once per key for the whole process
// (SelectionHalfWidthsFor). Used by the bevel width sliders.

#include "effects/framework/parameters/SliderScaler.h"

namespace didora {

class DistanceTransFormSliderScaler : public SliderScaler {
public:
    explicit DistanceTransFormSliderScaler(int32_t parameterKey) : SliderScaler(parameterKey) {}
    ~DistanceTransFormSliderScaler() = default;

    /// true: use the inside half-width, false (the start): the outside one.
    void SetTypeFlag(bool inside) { m_inside = inside; }
    bool TypeFlag() const { return m_inside; }

    /// Same mode: unchanged, without measuring. Into 'FSad': (100 / h) x value;
    /// into anything else: (0.01 x h) x value; h below 1e-7 counts as 1.
    double ConvertValue(double value, int fromMode, int toMode) override;

private:
    bool m_inside = false;
};

} // namespace didora
