#pragma once
// The single-precision lighting of Bevel pixels: the float twin of the double
// ShadeAndHighlightPixel (surfaces/SurfaceShading.h), with its square root and
// division replaced by a refined reciprocal-square-root estimate; one pixel at
// a time, or four at once in the lanes of SSE vectors with the same
// operations per lane (so to the same bits). Pure functions; safe on any
// thread with a shared, read-only light.

#include "image/core/Pixel.h"
#include "surfaces/LightSourceFloat.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace didora::bevel {

/// 1 / sqrt(x) for x >= 1 as a 12-bit estimate refined by one Newton step,
/// n (3 - x n^2) / 2. The estimate is the correctly rounded value cut to 12
/// significant bits, the precision of a processor's estimate instruction,
/// formed the same way on every machine so that renders do not depend on the
/// processor they run on.
inline float RefinedReciprocalSqrt(float x)
{
    float n = 1.0f / std::sqrt(x);
    uint32_t bits;
    std::memcpy(&bits, &n, sizeof bits);
    bits &= 0xFFFFF800u; // keep 12 significant bits
    std::memcpy(&n, &bits, sizeof n);
    return n * (3.0f - x * (n * n)) / 2.0f;
}

/// The lighting of one pixel on its bare samples: `samples` its `n` colour
/// samples, `alpha` its alpha sample or null; `highlight` and `shadow` the
/// colours' colour samples. With L the light vector and b = -gx Lx - gy Ly +
/// Lz:
///   b <= 0 (or NaN): the shadow colour composited with opacity `strength`;
///   otherwise, in order: the shadow colour with opacity (1 - ambient)
///   strength (unclamped), the shadow colour with opacity (1 - b n) strength
///   limited to 0..1 (n = RefinedReciprocalSqrt(q + 1)), and, when r = 2b /
///   (q + 1) - Lz > 0, the highlight colour with opacity brightnessFactor
///   strength r^specularExponent limited to 0..1.
/// Each composite as Pixel<float>::CompositeOver: with the pixel's alpha aB
/// and the opacity aF, k = (1 - aF) aB, A = aF + k, each sample (s k + c aF) /
/// A when A > 0, alpha A; without alpha s + (c - s) aF. All arithmetic in
/// single precision; q = gx^2 + gy^2.
void ShadeAndHighlightSamples(float* samples, float* alpha, int n, const float* highlight, const float* shadow,
                              float ambient, float gx, float gy, float q, const LightSource<float>& light,
                              float strength);

/// ShadeAndHighlightSamples on a pixel: `target` in place, its colour and
/// alpha samples where its format puts them; the colours' colour samples.
void ShadeAndHighlightPixel(Pixel<float>& target, const Pixel<float>& highlightColor, const Pixel<float>& shadowColor,
                            float ambient, float gx, float gy, float q, const LightSource<float>& light,
                            float strength);

/// Four pixels, one per lane: `colour[c]` holds colour sample c of each (c <
/// n, n at most 4), `alpha` their alpha samples (null: no alpha); the rest
/// their inputs to ShadeAndHighlightSamples.
struct ShadingLanes {
    __m128 colour[4];
    __m128* alpha = nullptr;
    __m128 gx, gy, q, ambient, strength;
    __m128 active; ///< all bits set in the lanes to light; the others are left as they are

    /// The inputs from arrays of four; `active` -1 in the lanes to light, 0
    /// in the others.
    void SetInputs(const float* gxs, const float* gys, const float* qs, const float* ambients, const float* strengths,
                   const int32_t* actives)
    {
        gx = _mm_loadu_ps(gxs);
        gy = _mm_loadu_ps(gys);
        q = _mm_loadu_ps(qs);
        ambient = _mm_loadu_ps(ambients);
        strength = _mm_loadu_ps(strengths);
        active = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(actives)));
    }
};

/// The opacities of the composites of ShadeAndHighlightSamples in the lanes
/// of ShadingLanes: functions of the lanes' inputs and the light alone, not
/// of their colours, so lanes with the same inputs may share them.
struct LaneOpacities {
    __m128 active;    ///< the lanes to light
    __m128 lit;       ///< the active lanes the light reaches (b > 0)
    __m128 highlit;   ///< the lit lanes with a highlight (r > 0)
    __m128 shade;     ///< the first shadow composite's (every active lane)
    __m128 deepen;    ///< the second shadow composite's (lit lanes)
    __m128 highlight; ///< the highlight composite's (highlit lanes)

    /// The opacities for the inputs of `lanes` (their colours are not read).
    void From(const ShadingLanes& lanes, const LightSource<float>& light);
};

/// ShadeAndHighlightSamples on the active lanes of `lanes`, with the same
/// operations per lane in the same order: bit for bit the same results.
void ShadeAndHighlightLanes(ShadingLanes& lanes, int n, const float* highlight, const float* shadow,
                            const LightSource<float>& light);
/// The same with the opacities made for the lanes' inputs (LaneOpacities::From).
void ShadeAndHighlightLanes(ShadingLanes& lanes, int n, const float* highlight, const float* shadow,
                            const LaneOpacities& opacities);

} // namespace didora::bevel
