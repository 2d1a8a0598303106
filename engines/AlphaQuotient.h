#pragma once
// Quotients by an 8-bit alpha, four or eight lanes at a time, for the compositing
// kernels: trunc(n / a) exactly, without a division.

#include <immintrin.h>

namespace didora {
namespace raster {

/// The reciprocals of 1 <= a <= 255 lane by lane, for QuotientByAlpha:
/// rcpps's estimate r0 (|a r0 - 1| <= 1.5 2^-12 on every processor) and
/// one Newton step r0 (2 - a r0) in float give |a r - 1| <= (1.5 2^-12)^2
/// plus three roundings of at most 2^-24 each, below 2^-21. Lanes with a = 0
/// give nonsense.
__attribute__((target("avx2"))) inline __m128 ReciprocalOfAlpha(__m128i a)
{
    const __m128 af = _mm_cvtepi32_ps(a);
    const __m128 r0 = _mm_rcp_ps(af);
    return _mm_mul_ps(r0, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(af, r0)));
}

/// trunc(n / a) lane by lane for 0 <= n <= 255 a and 1 <= a <= 255, from
/// the reciprocal r of ReciprocalOfAlpha: n r (n exact in float, one more
/// rounding) is within 2^-20 of n / a relatively, so within 2^-12 of it, and
/// adding 2^-10 (rounded within 2^-17) leaves a whole quotient below the
/// next 2^-9 and one that is not whole, at least 1 / 255 below the next
/// integer, below that integer: the sum truncates to the quotient. Lanes
/// with a = 0 give nonsense.
__attribute__((target("avx2"))) inline __m128i QuotientByAlpha(__m128i n, __m128 reciprocal)
{
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(n), reciprocal), _mm_set1_ps(0x1p-10f)));
}

/// ReciprocalOfAlpha in eight lanes (the same operations, the same bound).
__attribute__((target("avx2"))) inline __m256 ReciprocalOfAlpha(__m256i a)
{
    const __m256 af = _mm256_cvtepi32_ps(a);
    const __m256 r0 = _mm256_rcp_ps(af);
    return _mm256_mul_ps(r0, _mm256_sub_ps(_mm256_set1_ps(2.0f), _mm256_mul_ps(af, r0)));
}

/// QuotientByAlpha in eight lanes.
__attribute__((target("avx2"))) inline __m256i QuotientByAlpha(__m256i n, __m256 reciprocal)
{
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(n), reciprocal), _mm256_set1_ps(0x1p-10f)));
}

} // namespace raster
} // namespace didora
