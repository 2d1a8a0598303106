/*
 * Lights bevel pixels from their slope by compositing up to two shadow layers and then a highlight
 * onto the colour samples, either one pixel at a time or four in SSE lanes. The lane path has two
 * steps: the opacities are worked out from slope and light, then applied to the colours, so a
 * caller can reuse one set of opacities. The scalar and lane paths mirror each other operation by
 * operation, so a change to the arithmetic or its grouping in one has to be made in the other.
 * Nothing is kept between calls.
 */
#include "effects/Bevel/BevelShading.h"

namespace didora::bevel {

namespace {

float Clamp01F(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Works in place, so each call composites over the result of the one before. For example, sample
// 0.2 with alpha 0.5 under colour 0.8 at opacity 0.5 gives k = 0.25, a = 0.75 and a new sample of
// 0.45 / 0.75 = 0.6.
void Over(float* samples, float* alpha, int n, const float* colour, float aF)
{
    if (alpha) {
        const float k = (1.0f - aF) * *alpha;
        const float a = aF + k;
        // With a transparent pixel and zero opacity the division would be 0 / 0; the samples then
        // stay as they are and only the alpha is stored.
        if (a > 0) {
            for (int i = 0; i < n; ++i)
                samples[i] = (samples[i] * k + colour[i] * aF) / a;
        }
        *alpha = a;
    } else {
        for (int i = 0; i < n; ++i)
            samples[i] = samples[i] + (colour[i] - samples[i]) * aF;
    }
}

/// `mask` ? a : b, lane by lane.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    // Blends bit by bit, so each lane of the mask must be all ones or all zeros, as the SSE
    // comparisons produce.
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

/// Clamp01F lane by lane (NaN gives 0).
inline __m128 Clamp01(__m128 v)
{
    const __m128 one = _mm_set1_ps(1.0f);
    return Select(_mm_cmpgt_ps(v, _mm_setzero_ps()), Select(_mm_cmplt_ps(v, one), v, one), _mm_setzero_ps());
}

/// Over on the lanes of `mask`.
inline void OverLanes(ShadingLanes& p, int n, const float* colour, __m128 aF, __m128 mask)
{
    if (p.alpha) {
        const __m128 k = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), aF), *p.alpha);
        const __m128 a = _mm_add_ps(aF, k);
        // The division below runs in every lane, even where a is 0; this mask discards those
        // quotients. The alpha is still written under the wider mask, as in Over.
        const __m128 blend = _mm_and_ps(mask, _mm_cmpgt_ps(a, _mm_setzero_ps()));
        for (int i = 0; i < n; ++i) {
            const __m128 mixed =
                _mm_div_ps(_mm_add_ps(_mm_mul_ps(p.colour[i], k), _mm_mul_ps(_mm_set1_ps(colour[i]), aF)), a);
            p.colour[i] = Select(blend, mixed, p.colour[i]);
        }
        *p.alpha = Select(mask, a, *p.alpha);
    } else {
        for (int i = 0; i < n; ++i) {
            const __m128 mixed =
                _mm_add_ps(p.colour[i], _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(colour[i]), p.colour[i]), aF));
            p.colour[i] = Select(mask, mixed, p.colour[i]);
        }
    }
}

} // namespace

void ShadeAndHighlightSamples(float* samples, float* alpha, int n, const float* highlight, const float* shadow,
                              float ambient, float gx, float gy, float q, const LightSource<float>& light,
                              float strength)
{
    const LightVector<float>& L = light.lightVector;
    const float b = -gx * L.x - gy * L.y + L.z;
    // Written as a negation so that a NaN slope also takes the shadow-only path.
    if (!(b > 0.0f)) {
        Over(samples, alpha, n, shadow, strength);
        return;
    }
    const float q1 = q + 1.0f;
    Over(samples, alpha, n, shadow, (1.0f - ambient) * strength);
    // With a unit light vector, b times the reciprocal root is the cosine between surface normal
    // and light. On flat ground with L.z = 0.5 the opacity is 0.5 times the strength.
    Over(samples, alpha, n, shadow, Clamp01F((1.0f - b * RefinedReciprocalSqrt(q1)) * strength));
    // The z component of the light vector mirrored about the normal (-gx, -gy, 1); flat ground
    // gives L.z itself. The test that follows also keeps negative bases out of pow.
    const float r = 2.0f * b / q1 - L.z;
    if (r > 0.0f)
        Over(samples, alpha, n, highlight,
             Clamp01F(light.brightnessFactor * strength * std::pow(r, light.specularExponent)));
}

void ShadeAndHighlightPixel(Pixel<float>& target, const Pixel<float>& highlightColor, const Pixel<float>& shadowColor,
                            float ambient, float gx, float gy, float q, const LightSource<float>& light, float strength)
{
    ShadeAndHighlightSamples(target.ColorSamples(), target.format.hasAlpha ? target.AlphaSample() : nullptr,
                             target.format.colorChannels, highlightColor.ColorSamples(), shadowColor.ColorSamples(),
                             ambient, gx, gy, q, light, strength);
}

void LaneOpacities::From(const ShadingLanes& p, const LightSource<float>& light)
{
    const LightVector<float>& L = light.lightVector;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 lz = _mm_set1_ps(L.z);
    // Flips the sign bit, as the scalar unary minus does, zeros included.
    const __m128 negGx = _mm_xor_ps(p.gx, _mm_set1_ps(-0.0f));
    const __m128 b =
        _mm_add_ps(_mm_sub_ps(_mm_mul_ps(negGx, _mm_set1_ps(L.x)), _mm_mul_ps(p.gy, _mm_set1_ps(L.y))), lz);
    lit = _mm_and_ps(p.active, _mm_cmpgt_ps(b, zero));

    // Unlit lanes: the shadow at full strength, and nothing more.
    shade = Select(lit, _mm_mul_ps(_mm_sub_ps(one, p.ambient), p.strength), p.strength);
    active = p.active;
    // Set before the early returns, so every field is defined even when no lane is lit or highlit.
    deepen = zero;
    highlit = zero;
    highlight = zero;
    if (_mm_movemask_ps(lit) == 0)
        return;

    const __m128 q1 = _mm_add_ps(p.q, one);
    // RefinedReciprocalSqrt lane by lane.
    __m128 e = _mm_div_ps(one, _mm_sqrt_ps(q1));
    e = _mm_and_ps(e, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0xFFFFF800u))));
    const __m128 refined =
        _mm_div_ps(_mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(q1, _mm_mul_ps(e, e)))), _mm_set1_ps(2.0f));
    deepen = Clamp01(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(b, refined)), p.strength));

    const __m128 r = _mm_sub_ps(_mm_div_ps(_mm_mul_ps(_mm_set1_ps(2.0f), b), q1), lz);
    // Masked with lit because a negative L.z could make r positive in a lane the light does not
    // reach.
    highlit = _mm_and_ps(lit, _mm_cmpgt_ps(r, zero));
    const int which = _mm_movemask_ps(highlit);
    if (which == 0)
        return;
    // The power is taken with std::pow one lane at a time, through arrays aligned to the 16 bytes
    // that the aligned loads and stores require.
    alignas(16) float rs[4];
    alignas(16) float strengths[4];
    alignas(16) float opacity[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    _mm_store_ps(rs, r);
    _mm_store_ps(strengths, p.strength);
    for (int i = 0; i < 4; ++i) {
        if (which & (1 << i))
            opacity[i] = Clamp01F(light.brightnessFactor * strengths[i] * std::pow(rs[i], light.specularExponent));
    }
    highlight = _mm_load_ps(opacity);
}

// The lanes written are chosen by the masks in the opacities, not by the active mask in p, so both
// must describe the same lanes.
void ShadeAndHighlightLanes(ShadingLanes& p, int n, const float* highlight, const float* shadow, const LaneOpacities& o)
{
    OverLanes(p, n, shadow, o.shade, o.active);
    if (_mm_movemask_ps(o.lit) == 0)
        return;
    OverLanes(p, n, shadow, o.deepen, o.lit);
    if (_mm_movemask_ps(o.highlit) == 0)
        return;
    OverLanes(p, n, highlight, o.highlight, o.highlit);
}

void ShadeAndHighlightLanes(ShadingLanes& p, int n, const float* highlight, const float* shadow,
                            const LightSource<float>& light)
{
    LaneOpacities o;
    o.From(p, light);
    ShadeAndHighlightLanes(p, n, highlight, shadow, o);
}

} // namespace didora::bevel
