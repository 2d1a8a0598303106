#pragma once
// The single-precision copy of a LightingModel: the input of LightSource<float>,
// which the float shading of glass-like surfaces reads. (The double model is
// a class of its own, so the float twin carries its precision in its name.)

#include "engines/LightingModel.h"
#include "image/core/Pixel.h"

namespace didora {

class LightingModelFloat {
public:
    /// Brightness and size converted to float and clamped to [0, 100];
    /// direction and inclination converted unchanged (values beyond the float
    /// range saturate, NaN gives 0); the three highlight samples converted to
    /// float. The highlight is always RGB with three samples, no alpha.
    explicit LightingModelFloat(const LightingModel& model);

    float highlightBrightness = 0.0f; ///< percent, 0..100
    float highlightSize = 0.0f;       ///< percent, 0..100
    float direction = 0.0f;           ///< degrees
    float inclination = 0.0f;         ///< degrees
    /// RGB, three colour samples, no alpha; samples unscaled, 0..255.
    Pixel<float> highlightColor;
};

} // namespace didora
