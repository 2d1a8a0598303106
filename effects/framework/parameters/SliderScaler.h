#pragma once
// Converts a multi-mode slider's value when the user switches a size between
// pixels ('FSfx') and percent ('FSad'), so that the size on screen stays the
// same. The same mode in and out returns the value unchanged; the caller
// clamps the result into the new mode's range. UI thread only.
//
// Scalers are held by value or through shared pointers made from the concrete
// class; the destructor is protected so that none is deleted through the base.

#include <cstdint>

namespace didora {

class SliderScaler {
public:
    explicit SliderScaler(int32_t parameterKey) : key(parameterKey) {}

    /// The value expressed in toMode's unit.
    virtual double ConvertValue(double value, int fromMode, int toMode) = 0;

    int32_t key; ///< the parameter whose adaptive factor the scaler uses

protected:
    ~SliderScaler() = default;
    SliderScaler(const SliderScaler&) = default;
    SliderScaler& operator=(const SliderScaler&) = default;
};

} // namespace didora
