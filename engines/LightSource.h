#pragma once
// A light prepared for one output pixel format: what the shading code reads.
// LightSource<double> is built from a LightingModel here; the single-precision
// twin, LightSource<float>, has the same members and is built from a
// LightingModelFloat (surfaces/LightSourceFloat.h).
//
// A light source is a plain value built once per render task; it owns nothing
// and is read-only while pixels are shaded, so one task's threads may share it.

#include "engines/LightingModel.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"

namespace didora {

/// A unit vector from the surface toward the light, in image axes: x to the
/// right, y downward, z out of the image.
template <typename T>
struct LightVector {
    T x = T();
    T y = T();
    T z = T();
};

template <typename T>
class LightSource;

template <>
class LightSource<double> {
public:
    /// Converts the highlight colour into `format` (its colour model, channel
    /// count, alpha flag and position; samples per pixel recomputed; colour
    /// samples 0..1 through the colour-conversion hook, alpha sample 0) and
    /// derives the vector, exponent and brightness factor:
    ///   d = direction * 0.017453292, i = inclination * 0.017453292,
    ///   lightVector = (cos d cos i, -cos i sin d, sin i);
    ///   e = clamp(1 - 0.01 size, 0, 1),
    ///   specularExponent = 200 * clamp(0.14062499999999997 / (1.125 - e)
    ///                                  - 0.12499999999999997, 0, 1) + 3
    ///   (size 100 gives 3, 50 gives 23, 0 gives 203);
    ///   brightnessFactor = brightness * 0.01.
    /// A number of the model that is not finite counts as 0.
    LightSource(const LightingModel& model, const PixelFormat& format);

    Pixel<double> highlightColor;
    LightVector<double> lightVector;
    double specularExponent = 3.0;
    double brightnessFactor = 0.0;
};

} // namespace didora
