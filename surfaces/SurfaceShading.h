#pragma once
// Per-pixel lighting of a height surface from its gradient, shared by the
// effects that render bricks, wood, stone, drops, bevels and other relief.
//
// Every function takes the height gradient g = (gx, gy) at one pixel (change
// of height per pixel to the right and downward; callers use central
// differences, often scaled) and a light source, and changes the target pixel
// in place. None keeps state, reads images or allocates; all may run
// concurrently on different pixels with one shared, read-only light source.
//
// Symbols used below, with L the light source's unit light vector:
//   q = gx^2 + gy^2 (passed in by the caller, computed once per pixel)
//   b = -gx Lx - gy Ly + Lz   (light against the unnormalised normal (-gx, -gy, 1))
//   r = 2b / (q + 1) - Lz     (mirror direction against the viewing axis)
//   s = r ^ specularExponent, only when r > 0
//   beta = brightnessFactor
//
// Colour pixels (the shadow colour S and the highlight colour H) must have an
// alpha sample: a function writes the wanted opacity a into it and composites
// the colour over the target P:
//   P without alpha: P[i] += (C[i] - P[i]) a;
//   P with alpha Pa: e = (1 - a) Pa, t = a + e; P[i] = (P[i] e + a C[i]) / t
//                    when t > 0; the alpha becomes t in every case.
// Opacities are not clamped unless a function says so. Pixels whose alpha
// comes first are composited over their colour samples as Pixel::CompositeOver
// reads them (colour samples after the alpha sample).

#include "engines/LightSource.h"
#include "image/core/Pixel.h"
#include "image/core/Vector2.h"
#include "surfaces/LightSourceFloat.h"

namespace didora {

/// The colours the shading functions composite for a light, in the colour
/// model of `format` with an alpha sample: the light's highlight colour, and
/// a shadow of 0 in every sample (black for RGB and grey, no ink for CMYK).
/// The alphas start at 1; the functions overwrite them with their opacities.
struct ShadingColors {
    ShadingColors(const LightSource<double>& light, const PixelFormat& format);

    Pixel<double> highlight;
    Pixel<double> shadow;
};

/// Shadow only. b <= 0: S with opacity `strength`. Otherwise S with opacity
/// (1 - ambient) strength, then S again with opacity strength (1 - b / sqrt(q + 1)),
/// neither clamped (strength above 1 extrapolates past the shadow colour).
void ShadePixel(Pixel<double>& target, Pixel<double>& shadowColor, double ambient, const Vector2<double>& gradient,
                double q, const LightSource<double>& light, double strength);

/// Shadow and highlight. b <= 0: S with opacity `strength`, no highlight.
/// Otherwise S with opacity (1 - ambient) strength, then S with opacity
/// clamp(strength (1 - b / sqrt(q + 1)), 0, 1); then, when r > 0, H with
/// opacity clamp(beta strength s, 0, 1).
void ShadeAndHighlightPixel(Pixel<double>& target, Pixel<double>& highlightColor, Pixel<double>& shadowColor,
                            double ambient, const Vector2<double>& gradient, double q,
                            const LightSource<double>& light, double strength);

/// When b > 0 and r > 0: H with opacity beta s (no clamp); otherwise nothing.
void AddSpecularHighlight(Pixel<double>& target, Pixel<double>& highlightColor, const Vector2<double>& gradient,
                          double q, const LightSource<double>& light);

/// The single-precision twin of AddSpecularHighlight.
void AccumulateLitHalfPlane(Pixel<float>& target, Pixel<float>& highlightColor, const Vector2<float>& gradient,
                            float q, const LightSource<float>& light);

/// When b > 0 and r > 0: w = (1 - sharpness) 0.18; t = 0 for s < 0.72 - w,
/// 1 for s > 0.72 + w, else the smooth step u^2 (3 - 2u) of
/// u = (s - 0.72 + w) / (2w) (0.5 when w is 0 and s is exactly 0.72); H with
/// opacity beta strength t (no clamp). T = float (single-precision constants)
/// or double.
template <typename T>
void AddSharpHighlight(Pixel<T>& target, Pixel<T>& highlightColor, const Vector2<T>& gradient, T q,
                       const LightSource<T>& light, T sharpness, T strength);

extern template void AddSharpHighlight<float>(Pixel<float>&, Pixel<float>&, const Vector2<float>&, float,
                                              const LightSource<float>&, float, float);
extern template void AddSharpHighlight<double>(Pixel<double>&, Pixel<double>&, const Vector2<double>&, double,
                                               const LightSource<double>&, double, double);

/// Shades an 8-bit pixel directly with the light's own highlight colour (the
/// lighting control's shaded ball). q' = gx^2 + 1 + gy^2. b <= 0: every colour
/// sample 0. Otherwise each colour sample c becomes int(clamp(c b / sqrt(q') + 0.5,
/// 0, 255)); then, with r = 2b / q' - Lz > 0, each colour sample at index j
/// becomes int(clamp(c + k + 0.5, 0, 255)) with k = int(clamp(s beta
/// highlight[j], 0, 1) 255), the highlight read at the same sample index (0
/// when the highlight has no such sample). Alpha untouched.
void LightPlaneShade(Pixel<unsigned char>& target, const Vector2<double>& gradient, const LightSource<double>& light);

/// The offset of the background sample seen through a refracting surface:
/// k = (1 - a) depth / (1 + a c), result = (v.x k, v.y k). Callers pass the
/// height gradient as v, its squared length as c and a = 1 - 0.98 x their
/// refraction amount. A vanishing or non-finite denominator gives (0, 0).
void RefractionOffset(Vector2<float>& result, float a, float depth, const Vector2<float>& v, float c);

/// The double-precision twin of RefractionOffset.
void ScaleByLightFalloff(Vector2<double>& result, double a, double depth, const Vector2<double>& v, double c);

} // namespace didora
