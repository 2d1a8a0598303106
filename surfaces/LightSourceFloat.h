#pragma once
// LightSource<float>: the single-precision light, with the same members as
// LightSource<double> (engines/LightSource.h), built from a LightingModelFloat.
// Include this header wherever LightSource<float> is used.

#include "engines/LightSource.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"
#include "surfaces/LightingModelFloat.h"

namespace didora {

template <>
class LightSource<float> {
public:
    /// All arithmetic in single precision:
    ///   highlightColor: `format` (samples per pixel recomputed), colour
    ///     samples = the model's highlight rounded as floor(s + 0.5), converted
    ///     into the format's model through the colour-conversion hook, / 255;
    ///     alpha sample 0;
    ///   brightnessFactor = brightness * 0.01;
    ///   d = direction * 0.017453292, i = inclination * 0.017453292,
    ///   lightVector = (cos d cos i, -sin d cos i, sin i);
    ///   e = clamp(1 - 0.01 size, 0, 1), specularExponent =
    ///     200 * clamp(0.14062504 / (1.125 - e) - 0.12500004, 0, 1) + 3.
    /// Angles that are not finite count as 0.
    LightSource(const LightingModelFloat& model, const PixelFormat& format);

    Pixel<float> highlightColor;
    LightVector<float> lightVector;
    float specularExponent = 3.0f;
    float brightnessFactor = 0.0f;
};

} // namespace didora
