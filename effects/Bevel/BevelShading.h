#pragma once
// The single-precision lighting of one Bevel pixel: the float twin of the
// double ShadeAndHighlightPixel (surfaces/SurfaceShading.h), with its square
// root and division replaced by a refined reciprocal-square-root estimate.
// Pure functions; safe on any thread with a shared, read-only light.

#include "image/core/Pixel.h"
#include "surfaces/LightSourceFloat.h"

namespace didora::bevel {

/// 1 / sqrt(x) for x >= 1 as a 12-bit estimate refined by one Newton step,
/// n (3 - x n^2) / 2. The estimate is the correctly rounded value cut to 12
/// significant bits, the precision of a processor's estimate instruction,
/// formed the same way on every machine so that renders do not depend on the
/// processor they run on.
float RefinedReciprocalSqrt(float x);

/// With L the light vector and b = -gx Lx - gy Ly + Lz:
///   b <= 0 (or NaN): the shadow colour composited with opacity `strength`;
///   otherwise, in order: the shadow colour with opacity (1 - ambient)
///   strength (unclamped), the shadow colour with opacity (1 - b n) strength
///   limited to 0..1 (n = RefinedReciprocalSqrt(q + 1)), and, when r = 2b /
///   (q + 1) - Lz > 0, the highlight colour with opacity brightnessFactor
///   strength r^specularExponent limited to 0..1.
/// Each colour's alpha sample receives the opacity and the colour is
/// composited over `target` (Pixel<float>::CompositeOver). Both colours must
/// have an alpha sample. All arithmetic in single precision; q = gx^2 + gy^2.
void ShadeAndHighlightPixel(Pixel<float>& target, Pixel<float>& highlightColor, Pixel<float>& shadowColor,
                            float ambient, float gx, float gy, float q, const LightSource<float>& light,
                            float strength);

} // namespace didora::bevel
