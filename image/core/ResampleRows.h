#pragma once
// Row kernels of the separable resamplers (Image<T>::ResampleKernel and
// ResampleSinc): the horizontal pass that filters one source row into a float
// row, and the vertical pass that combines the rows of the window into one
// destination row.
//
// The pixels of three and four samples run four samples at a time in
// 4-lane float vectors. Every lane does exactly the operations of the scalar
// form in the same order (a product per tap, added in tap order, single
// precision; no fused multiply-add), so both forms give identical bits and
// the result never depends on which one ran. The kernel is chosen once per
// call from the sample count (RowFilterFor), never per pixel.

#include "image/core/ResizeKernels.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace didora {
namespace resample_rows {

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef unsigned char Byte4 __attribute__((vector_size(4)));
typedef unsigned short Word4 __attribute__((vector_size(8)));

inline Float4 LoadFloat4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreFloat4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

/// Four consecutive samples as floats.
inline Float4 LoadSamples4(const unsigned char* p)
{
#if defined(__SSE2__)
    int32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(bits);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
#else
    Byte4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Float4);
#endif
}

inline Float4 LoadSamples4(const unsigned short* p)
{
#if defined(__SSE2__)
    const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128()));
#else
    Word4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Float4);
#endif
}

/// Sample range of the destination: 255 or 32768.
template <typename T>
struct SampleLimit;
template <>
struct SampleLimit<unsigned char> {
    static constexpr int32_t kMax = 255;
    static int32_t Round(double v) { return RoundToByte(v); }
};
template <>
struct SampleLimit<unsigned short> {
    static constexpr int32_t kMax = 32768;
    static int32_t Round(double v) { return RoundToWord(v); }
};

/// RoundToByte / RoundToWord of four single-precision values, computed in
/// single precision with the same results: for c = v limited to -1..40000
/// (NaN to -1), t = trunc(c) and f = c - t (exact), the value is t + (f >= 0.5),
/// limited to 0..max. This equals trunc((double)v + 0.5) limited to 0..max,
/// since adding 0.5 to a float is exact in double precision.
template <typename T>
inline Int4 RoundSamples4(Float4 v)
{
    const Float4 low = {-1.0f, -1.0f, -1.0f, -1.0f};
    const Float4 high = {40000.0f, 40000.0f, 40000.0f, 40000.0f};
    const Float4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    Float4 c = v > low ? v : low; // NaN compares false and takes -1
    c = c < high ? c : high;
    const Int4 t = __builtin_convertvector(c, Int4);
    const Float4 f = c - __builtin_convertvector(t, Float4);
    Int4 r = t - (f >= half); // a true comparison is -1
    const Int4 zero = {0, 0, 0, 0};
    const Int4 max = {SampleLimit<T>::kMax, SampleLimit<T>::kMax, SampleLimit<T>::kMax, SampleLimit<T>::kMax};
    r = r > zero ? r : zero;
    return r < max ? r : max;
}

/// Tap layout of one destination column (MarkTapLayout).
enum : uint8_t {
    kTapsFullLoads = 1, ///< no tap reads the source's last column
    kTapsContiguous = 2 ///< the taps are consecutive pixels, left to right
};

#if defined(__SSE2__)
/// The weighted sum over kTaps consecutive 4-sample pixels starting at p,
/// each pixel a lane vector, in tap order: exactly the per-tap form with
/// fewer loads.
template <int kTaps>
inline Float4 SumConsecutive4(const unsigned char* p, const float* w)
{
    const __m128i zero = _mm_setzero_si128();
    Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
#pragma GCC unroll 2
    for (int32_t g = 0; g < kTaps / 4; ++g) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g));
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        const Float4 t0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
        const Float4 t1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
        const Float4 t2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
        const Float4 t3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
        if (g == 0)
            acc = w[0] * t0;
        else
            acc += w[4 * g] * t0;
        acc += w[4 * g + 1] * t1;
        acc += w[4 * g + 2] * t2;
        acc += w[4 * g + 3] * t3;
    }
    return acc;
}

template <int kTaps>
inline Float4 SumConsecutive4(const unsigned short* p, const float* w)
{
    const __m128i zero = _mm_setzero_si128();
    Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
#pragma GCC unroll 4
    for (int32_t g = 0; g < kTaps / 2; ++g) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * g));
        const Float4 t0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
        const Float4 t1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
        if (g == 0)
            acc = w[0] * t0;
        else
            acc += w[2 * g] * t0;
        acc += w[2 * g + 1] * t1;
    }
    return acc;
}
#endif

/// One source row filtered horizontally: out[x * n + c] = sum over taps j of
/// weights[x * kTaps + j] * row[offsets[x * kTaps + j] + c], summed in tap order,
/// for n = kSpp samples (kSpp 0: `spp`, known only at run time).
///
/// For kSpp 3 and 4 the pixel runs as one 4-lane vector. A 3-sample pixel
/// then also reads the sample after it, so for kSpp 3 the vector form is used
/// only where `layout[x]` has kTapsFullLoads (no tap of x reads the last
/// column, so that sample is the next pixel's first, inside the row); the
/// fourth lane's result is written into the next pixel's place before that
/// pixel is computed, so `out` needs one spare float after width * 3. For
/// kSpp 4, consecutive taps (kTapsContiguous) are read with whole-vector loads.
template <typename T, int kTaps, int kSpp>
void FilterRow(const T* row, const int64_t* offsets, const float* weights, int32_t width, int32_t spp,
               const uint8_t* layout, float* out)
{
    const int32_t n = kSpp > 0 ? kSpp : spp;
    for (int32_t x = 0; x < width; ++x, offsets += kTaps, weights += kTaps, out += n) {
        if (kSpp == 4 || kSpp == 3) {
#if defined(__SSE2__)
            if (kSpp == 4 && (layout[x] & kTapsContiguous)) {
                StoreFloat4(out, SumConsecutive4<kTaps>(row + offsets[0], weights));
                continue;
            }
#endif
            if (kSpp == 4 || (layout[x] & kTapsFullLoads)) {
                Float4 acc = weights[0] * LoadSamples4(row + offsets[0]);
#pragma GCC unroll 8
                for (int32_t j = 1; j < kTaps; ++j)
                    acc += weights[j] * LoadSamples4(row + offsets[j]);
                StoreFloat4(out, acc);
                continue;
            }
        }
        for (int32_t c = 0; c < n; ++c) {
            float acc = weights[0] * static_cast<float>(row[offsets[0] + c]);
            for (int32_t j = 1; j < kTaps; ++j)
                acc += weights[j] * static_cast<float>(row[offsets[j] + c]);
            out[c] = acc;
        }
    }
}

template <typename T, int kTaps>
using RowFilter = void (*)(const T*, const int64_t*, const float*, int32_t, int32_t, const uint8_t*, float*);

/// Tap layout of every destination column for pixels of `spp` samples:
/// kTapsFullLoads when all tap offsets lie below `lastOffset` (the offset of
/// the source's last column), kTapsContiguous when each tap is the pixel
/// after the one before.
inline void MarkTapLayout(const int64_t* offsets, int32_t taps, int32_t width, int32_t spp, int64_t lastOffset,
                          uint8_t* layout)
{
    for (int32_t x = 0; x < width; ++x, offsets += taps) {
        bool full = true;
        bool contiguous = true;
        for (int32_t j = 0; j < taps; ++j) {
            full = full && offsets[j] < lastOffset;
            contiguous = contiguous && offsets[j] == offsets[0] + static_cast<int64_t>(j) * spp;
        }
        layout[x] = static_cast<uint8_t>((full ? kTapsFullLoads : 0) | (contiguous ? kTapsContiguous : 0));
    }
}

/// The horizontal kernel for pixels of `spp` samples.
template <typename T, int kTaps>
RowFilter<T, kTaps> RowFilterFor(int32_t spp)
{
    switch (spp) {
    case 1:
        return &FilterRow<T, kTaps, 1>;
    case 2:
        return &FilterRow<T, kTaps, 2>;
    case 3:
        return &FilterRow<T, kTaps, 3>;
    case 4:
        return &FilterRow<T, kTaps, 4>;
    default:
        return &FilterRow<T, kTaps, 0>;
    }
}

/// Four rounded values (already within the sample range) stored as samples.
inline void StoreSamples4(unsigned char* p, Int4 v)
{
#if defined(__SSE2__)
    const __m128i words = _mm_packs_epi32(reinterpret_cast<__m128i>(v), _mm_setzero_si128());
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(p, &bytes, sizeof bytes);
#else
    for (int32_t i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v[i]);
#endif
}

inline void StoreSamples4(unsigned short* p, Int4 v)
{
#if defined(__SSE2__)
    // 0..32768 does not fit a signed 16-bit pack; shifted down by 32768 it
    // does, and flipping the top bit afterwards shifts it back.
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(reinterpret_cast<__m128i>(v), bias), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
#else
    for (int32_t i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned short>(v[i]);
#endif
}

/// One destination row from the window's rows: out[s] = the rounded sum over
/// rows j of weights[j] * rows[j][s], summed in row order in single precision.
template <typename T, int kTaps>
void CombineRows(float* const* rows, const float* weights, int64_t count, T* out)
{
    // Local copies: stores through `out` could otherwise alias them.
    const float* row[kTaps];
    Float4 weight[kTaps];
    for (int32_t j = 0; j < kTaps; ++j) {
        row[j] = rows[j];
        weight[j] = Float4{weights[j], weights[j], weights[j], weights[j]};
    }
    int64_t s = 0;
    for (; s + 4 <= count; s += 4) {
        Float4 acc = weight[0] * LoadFloat4(row[0] + s);
#pragma GCC unroll 8
        for (int32_t j = 1; j < kTaps; ++j)
            acc += weight[j] * LoadFloat4(row[j] + s);
        StoreSamples4(out + s, RoundSamples4<T>(acc));
    }
    for (; s < count; ++s) {
        float acc = weights[0] * rows[0][s];
        for (int32_t j = 1; j < kTaps; ++j)
            acc += weights[j] * rows[j][s];
        out[s] = static_cast<T>(SampleLimit<T>::Round(static_cast<double>(acc)));
    }
}

} // namespace resample_rows
} // namespace didora
