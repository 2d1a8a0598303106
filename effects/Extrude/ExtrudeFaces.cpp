#include "effects/Extrude/ExtrudeFaces.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "engines/DistanceTransformBands.h"
#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "engines/RecursiveGaussianLine.h"
#include "engines/SaturatedRect.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/CompositeOverTable.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include <immintrin.h>

// GCC 12 takes the undefined pass-through operand inside several AVX-512
// intrinsics for a read of an uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace didora::extrude {

namespace {

/// Rows handled by one part of a parallel pass.
constexpr int kRowsPerPart = 8;

/// Runs body(top, bottom) over bands of the rows of `r` on up to `threads`
/// threads, asking `abort` before each band.
template <typename Body>
void ForBands(const Rect& r, int threads, AbortTester& abort, Body body)
{
    const int parts = (r.Height() + kRowsPerPart - 1) / kRowsPerPart;
    ParallelFor(parts, threads, [&](int part) {
        abort.ThrowIfAborted();
        const int32_t y0 = r.top + part * kRowsPerPart;
        body(y0, std::min(r.bottom, y0 + kRowsPerPart));
    });
}

/// The colour samples' values darkened by the shadowing (above 0): value v
/// becomes clamp(v / max x (1 - shadowing / 200)) x max, truncated; one
/// entry per value a sample can hold.
template <typename T>
std::vector<T> DarkenedSamples(double shadowing)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const double factor = 1.0 - shadowing / 200.0;
    std::vector<T> darkened(static_cast<size_t>(std::numeric_limits<T>::max()) + 1);
    for (size_t v = 0; v < darkened.size(); ++v)
        darkened[v] = static_cast<T>(Clamp01(static_cast<T>(v) / kMax * factor) * kMax);
    return darkened;
}

/// The height field of the face: written once per pixel by the distance
/// transform.
struct HeightVisitor {
    SingleChannelImage<float>* heights;

    void VisitPixel(int32_t x, int32_t y, double d)
    {
        *heights->SampleAddress(x, y) = d < 1.0 ? static_cast<float>(-d / kFaceRiseDistance * 1.0) : 0.0f;
    }
    void InsidePixel(int32_t x, int32_t y) { *heights->SampleAddress(x, y) = 1.0f; }
    void OutsidePixel(int32_t x, int32_t y) { *heights->SampleAddress(x, y) = 0.0f; }
};

/// True when the mask's bilinear value at (px, py) (0 outside its
/// rectangle; the value of four equal neighbours, else their mix truncated)
/// is not 0.
template <typename T>
inline bool MaskCovers(const SingleChannelImage<T>& mask, double px, double py)
{
    const Rect& r = mask.Bounds();
    if (!(px >= r.left - 1.0 && px < r.right && py >= r.top - 1.0 && py < r.bottom))
        return false;
    int32_t x0 = static_cast<int32_t>(px);
    int32_t y0 = static_cast<int32_t>(py);
    x0 -= px < x0;
    y0 -= py < y0;
    auto at = [&](int32_t x, int32_t y) -> int32_t {
        return (x >= r.left && x < r.right && y >= r.top && y < r.bottom) ? *mask.SampleAddress(x, y) : 0;
    };
    const int32_t c00 = at(x0, y0);
    const int32_t c10 = at(x0 + 1, y0);
    const int32_t c01 = at(x0, y0 + 1);
    const int32_t c11 = at(x0 + 1, y0 + 1);
    if (c00 == c01 && c00 == c10 && c00 == c11)
        return c00 != 0;
    const double fx = px - x0;
    const double fy = py - y0;
    return static_cast<int32_t>((c00 * (1.0 - fy) + c01 * fy) * (1.0 - fx) + (c10 * (1.0 - fy) + c11 * fy) * fx) != 0;
}

/// The alpha of the object at (x, y): 0 outside the mask's rectangle, else
/// the mask, or the smaller of mask and source alpha when the source has one.
template <typename T>
inline int32_t ObjectAlpha(const SingleChannelImage<T>& mask, const T* sourcePixel, const PixelFormat& source,
                           int32_t x, int32_t y)
{
    if (!mask.Bounds().ContainsPoint(IntPoint(x, y)))
        return 0;
    const int32_t m = *mask.SampleAddress(x, y);
    return source.hasAlpha ? std::min<int32_t>(m, sourcePixel[source.AlphaIndex()]) : m;
}

/// Four samples from `p` on as 32-bit integers.
__attribute__((target("avx2"))) inline __m128i LoadFour(const unsigned char* p)
{
    int32_t word;
    std::memcpy(&word, p, sizeof word);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(word));
}

__attribute__((target("avx2"))) inline __m128i LoadFour(const unsigned short* p)
{
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) inline void StoreFour(unsigned char* p, __m128i v)
{
    const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(v, v), _mm_setzero_si128()));
    std::memcpy(p, &word, sizeof word);
}

__attribute__((target("avx2"))) inline void StoreFour(unsigned short* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(v, v));
}

/// One copy's step of RenderSideFaces for pixels of four samples, the four
/// in the lanes of one vector: the bilinear sample from the corners p00 ..
/// p11 at (fx, fy) with the scalar form's products and sums in its order,
/// truncated, then put behind the pixel `b` (b + v - floor(v x behind / max),
/// at most max; floor(n / 255) = (n x 32897) >> 23 for every n below 2^16,
/// and floor(n / 32768) = n >> 15), which stays in a register from one copy
/// to the next (`alphaLane`: the alpha's index in every lane). Returns true
/// when b is then opaque.
template <typename T>
__attribute__((target("avx2"))) inline bool BehindFour(const T* p00, const T* p01, const T* p10, const T* p11,
                                                       double fx, double fy, __m128i& b, __m128i alphaLane,
                                                       int32_t alphaIndex)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const __m256d gx = _mm256_set1_pd(1 - fx);
    const __m256d gy = _mm256_set1_pd(1 - fy);
    const __m256d vx = _mm256_set1_pd(fx);
    const __m256d vy = _mm256_set1_pd(fy);
    const __m256d t00 = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(LoadFour(p00)), gx), gy);
    const __m256d t01 = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(LoadFour(p01)), gx), vy);
    const __m256d t10 = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(LoadFour(p10)), vx), gy);
    const __m256d t11 = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(LoadFour(p11)), vx), vy);
    const __m128i v = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(t00, t01), t10), t11));
    const __m128i behind = _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(b), alphaLane));
    const __m128i product = _mm_mullo_epi32(v, behind);
    const __m128i share = sizeof(T) == 1 ? _mm_srli_epi32(_mm_mullo_epi32(product, _mm_set1_epi32(32897)), 23)
                                         : _mm_srli_epi32(product, 15);
    const __m128i max = _mm_set1_epi32(kMax);
    b = _mm_min_epi32(_mm_sub_epi32(_mm_add_epi32(b, v), share), max);
    return (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, max))) >> alphaIndex) & 1;
}

/// What a sweep of the side faces reads.
template <typename T>
struct Sweep {
    const Image<T>& face;
    const SingleChannelImage<T>& mask;
    const SideFaceCopies& copies;
    int32_t samples;
    int32_t alphaIndex;
};

/// Where copy i puts the face at pixel (x, y): the four face pixels and the
/// bilinear fractions. False when the copy is refused there (its mask
/// sample is 0).
template <typename T>
struct CopySample {
    const T* p00;
    const T* p01;
    const T* p10;
    const T* p11;
    double fx;
    double fy;
};

template <typename T>
inline bool SampleOfCopy(const Sweep<T>& s, int32_t x, int32_t y, int32_t i, CopySample<T>& out)
{
    const Image<T>& face = s.face;
    const Rect a = face.Bounds();
    const double scale = s.copies.inverseScale[static_cast<size_t>(i)];
    const DoublePoint& ci = s.copies.centres[static_cast<size_t>(i)];
    double px = s.copies.centre.x + (x - ci.x) * scale;
    double py = s.copies.centre.y + (y - ci.y) * scale;
    if (!MaskCovers(s.mask, px, py))
        return false;
    const double maxX = a.right - 0.01;
    const double maxY = a.bottom - 0.01;
    px = px < a.left ? a.left : (px > maxX ? maxX : px);
    py = py < a.top ? a.top : (py > maxY ? maxY : py);
    const int32_t x0 = static_cast<int32_t>(px); // px >= a.left: truncation is floor
    const int32_t y0 = static_cast<int32_t>(py);
    const int32_t x1 = std::min(x0 + 1, a.right - 1);
    const int32_t y1 = std::min(y0 + 1, a.bottom - 1);
    out.fx = px - x0;
    out.fy = py - y0;
    out.p00 = face.PixelAddress(x0, y0);
    out.p01 = face.PixelAddress(x0, y1);
    out.p10 = face.PixelAddress(x1, y0);
    out.p11 = face.PixelAddress(x1, y1);
    return true;
}

/// Puts the sample `c` behind the pixel `b` one sample at a time (see
/// RenderSideFaces). Returns true when b is then opaque.
template <typename T>
inline bool PlainBehind(const CopySample<T>& c, int32_t samples, int32_t alphaIndex, T* b)
{
    constexpr int64_t kMax = SampleTraits<T>::kMax;
    const double fx = c.fx;
    const double fy = c.fy;
    int64_t v[6];
    for (int32_t k = 0; k < samples; ++k)
        v[k] = static_cast<int64_t>(c.p00[k] * (1 - fx) * (1 - fy) + c.p01[k] * (1 - fx) * fy +
                                    c.p10[k] * fx * (1 - fy) + c.p11[k] * fx * fy);
    const int64_t behind = b[alphaIndex];
    for (int32_t k = 0; k < samples; ++k)
        b[k] = static_cast<T>(std::min(kMax, b[k] + v[k] - v[k] * behind / kMax));
    return b[alphaIndex] == kMax;
}

/// The pixels left .. right - 1 of row y of the side faces (see
/// RenderSideFaces), written from `b` on; with `Four`, pixels of four samples
/// in the lanes of one vector (BehindFour).
template <typename T, bool Four>
inline void SweepRow(const Sweep<T>& s, int32_t y, int32_t left, int32_t right, T* b)
{
    const int32_t samples = Four ? 4 : s.samples;
    const int32_t alphaIndex = s.alphaIndex;
    const int32_t n = static_cast<int32_t>(s.copies.inverseScale.size());
    // With Four, the pixel's samples as they build up, stored when done.
    [[maybe_unused]] __m128i four;
    [[maybe_unused]] const __m128i alphaLane = _mm_set1_epi32(alphaIndex);
    CopySample<T> c;
    for (int32_t x = left; x < right; ++x, b += samples) {
        if constexpr (Four)
            four = _mm_setzero_si128();
        else
            for (int32_t k = 0; k < samples; ++k)
                b[k] = 0;
        for (int32_t i = 2; i < n; ++i) {
            if (!SampleOfCopy(s, x, y, i, c))
                continue;
            if constexpr (Four) {
                if (BehindFour(c.p00, c.p01, c.p10, c.p11, c.fx, c.fy, four, alphaLane, alphaIndex))
                    break;
            } else if (PlainBehind(c, samples, alphaIndex, b)) {
                break;
            }
        }
        if constexpr (Four)
            StoreFour(b, four);
    }
}

/// SweepRow of pixels of four samples, compiled for AVX2 as a whole so that
/// the mask test and BehindFour are inlined into the loop over the copies.
template <typename T>
__attribute__((target("avx2"), flatten)) void SweepRowFourLanes(const Sweep<T>& s, int32_t y, int32_t left,
                                                                int32_t right, T* b)
{
    SweepRow<T, true>(s, y, left, right, b);
}

/// True when the processor runs SweepRowEightPixels.
bool EightPixelLanesAvailable()
{
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return available && recursive_gaussian::ChosenVectorWidth() == recursive_gaussian::VectorWidth::Avx512;
}

/// Bit p of a four-bit pixel mask spread over bits 4p .. 4p + 3: the lanes
/// of the pixel's samples.
constexpr uint16_t kSamplesOfPixels[16] = {0x0000, 0x000f, 0x00f0, 0x00ff, 0x0f00, 0x0f0f, 0x0ff0, 0x0fff,
                                           0xf000, 0xf00f, 0xf0f0, 0xf0ff, 0xff00, 0xff0f, 0xfff0, 0xffff};

/// The four bits 4p + alphaIndex of `lanes` as bits p.
inline unsigned PixelsOfAlphaLanes(unsigned lanes, int32_t alphaIndex)
{
    const unsigned a = (lanes >> alphaIndex) & 0x1111u;
    return (a | (a >> 3) | (a >> 6) | (a >> 9)) & 0xfu;
}

/// Bits lo .. hi - 1 of a 16-bit mask (lo <= hi, both within 0 .. 16).
inline __mmask16 LaneRange(int64_t lo, int64_t hi)
{
    const uint32_t low = lo <= 0 ? 0u : (lo >= 16 ? 0xffffu : (1u << lo) - 1u);
    const uint32_t high = hi <= 0 ? 0u : (hi >= 16 ? 0xffffu : (1u << hi) - 1u);
    return static_cast<__mmask16>(high & ~low);
}

/// Mask samples base .. base + 15 of a row of the mask `r` that starts at
/// `row` (null: a row outside the mask, all 0), 0 outside the mask's columns.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m128i MaskSixteen(const unsigned char* row, const Rect& r,
                                                                                int64_t base)
{
    if (!row)
        return _mm_setzero_si128();
    return _mm_maskz_loadu_epi8(LaneRange(r.left - base, r.right - base), row + (base - r.left));
}

/// The bilinear samples (BehindFour's products and sums, truncated) of two
/// pixels from their corners' samples `s00` .. `s11` and their weights.
__attribute__((target("avx512f"))) inline __m256i BilinearPair(__m512d s00, __m512d s01, __m512d s10, __m512d s11,
                                                               __m512d gx, __m512d vx, __m512d gy, __m512d vy)
{
    const __m512d t00 = _mm512_mul_pd(_mm512_mul_pd(s00, gx), gy);
    const __m512d t01 = _mm512_mul_pd(_mm512_mul_pd(s01, gx), vy);
    const __m512d t10 = _mm512_mul_pd(_mm512_mul_pd(s10, vx), gy);
    const __m512d t11 = _mm512_mul_pd(_mm512_mul_pd(s11, vx), vy);
    return _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_add_pd(_mm512_add_pd(t00, t01), t10), t11));
}

/// The bilinear samples of pixels 4 H .. 4 H + 3 of a group of eight in
/// 32-bit lanes, from the groups' corner pixels `p00` .. `p11` (one 8-bit
/// pixel per 32-bit lane) and the pixels' column weights `gx` = 1 - fx,
/// `vx` = fx; `gy`, `vy` the row weights.
template <int H>
__attribute__((target("avx512f"))) inline __m512i BilinearFour(__m512i p00, __m512i p01, __m512i p10, __m512i p11,
                                                               __m512d gx, __m512d vx, __m512d gy, __m512d vy)
{
    const __m512i w00 = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(p00, H));
    const __m512i w01 = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(p01, H));
    const __m512i w10 = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(p10, H));
    const __m512i w11 = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(p11, H));
    // Each weight over its pixel's four samples.
    const __m512i first = _mm512_set_epi64(4 * H + 1, 4 * H + 1, 4 * H + 1, 4 * H + 1, 4 * H, 4 * H, 4 * H, 4 * H);
    const __m512i second =
        _mm512_set_epi64(4 * H + 3, 4 * H + 3, 4 * H + 3, 4 * H + 3, 4 * H + 2, 4 * H + 2, 4 * H + 2, 4 * H + 2);
    const __m256i a =
        BilinearPair(_mm512_cvtepi32_pd(_mm512_castsi512_si256(w00)), _mm512_cvtepi32_pd(_mm512_castsi512_si256(w01)),
                     _mm512_cvtepi32_pd(_mm512_castsi512_si256(w10)), _mm512_cvtepi32_pd(_mm512_castsi512_si256(w11)),
                     _mm512_permutexvar_pd(first, gx), _mm512_permutexvar_pd(first, vx), gy, vy);
    const __m256i b = BilinearPair(
        _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w00, 1)), _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w01, 1)),
        _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w10, 1)), _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w11, 1)),
        _mm512_permutexvar_pd(second, gx), _mm512_permutexvar_pd(second, vx), gy, vy);
    return _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
}

/// Puts the samples `v` of four 8-bit pixels behind `pixels` (BehindFour's
/// step) in the lanes `lanes`; `alphaOf` picks each pixel's alpha lane.
/// Returns bit p set for each of the four pixels that is then opaque.
__attribute__((target("avx512f,avx512bw"))) inline unsigned BehindSixteen(__m512i& pixels, __m512i v, __mmask16 lanes,
                                                                          __m512i alphaOf, int32_t alphaIndex)
{
    const __m512i max = _mm512_set1_epi32(255);
    // Both factors are below 256 and the product below 2^16: the 16-bit
    // products of the lanes' low halves (high halves 0) are the 32-bit ones,
    // and (n x 32897) >> 23 is the high half of the 16-bit product shifted
    // by 7.
    const __m512i product = _mm512_mullo_epi16(v, _mm512_permutexvar_epi32(alphaOf, pixels));
    const __m512i share = _mm512_srli_epi32(_mm512_mulhi_epu16(product, _mm512_set1_epi32(32897)), 7);
    pixels = _mm512_mask_mov_epi32(pixels, lanes,
                                   _mm512_min_epi32(_mm512_sub_epi32(_mm512_add_epi32(pixels, v), share), max));
    return PixelsOfAlphaLanes(_mm512_cmpeq_epi32_mask(pixels, max), alphaIndex);
}

/// The lanes of `inside` where the mask's bilinear value (MaskCovers) is
/// not 0, from sixteen mask samples of two rows (`row0`, `row1`) from
/// column `maskBase` on, the lanes' floored columns `mx0` (`mxFloor` as
/// doubles), their positions `px` and the row fraction `mfy`.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) inline unsigned
CoveredLanes(__m128i row0, __m128i row1, __m256i mx0, int64_t maskBase, unsigned inside, __m512d px, __m512d mxFloor,
             double mfy)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i m0 = _mm512_cvtepu8_epi32(row0);
    const __m512i m1 = _mm512_cvtepu8_epi32(row1);
    const __m512i mi = _mm512_castsi256_si512(_mm256_sub_epi32(mx0, _mm256_set1_epi32(static_cast<int32_t>(maskBase))));
    const __m512i mi1 = _mm512_add_epi32(mi, _mm512_set1_epi32(1));
    const __m256i c00 = _mm512_castsi512_si256(_mm512_permutexvar_epi32(mi, m0));
    const __m256i c10 = _mm512_castsi512_si256(_mm512_permutexvar_epi32(mi1, m0));
    const __m256i c01 = _mm512_castsi512_si256(_mm512_permutexvar_epi32(mi, m1));
    const __m256i c11 = _mm512_castsi512_si256(_mm512_permutexvar_epi32(mi1, m1));
    const unsigned same =
        _mm256_cmpeq_epi32_mask(c00, c01) & _mm256_cmpeq_epi32_mask(c00, c10) & _mm256_cmpeq_epi32_mask(c00, c11);
    unsigned covered = inside & same & _mm256_test_epi32_mask(c00, c00);
    if (inside & ~same) {
        const __m512d gy = _mm512_set1_pd(1.0 - mfy);
        const __m512d vy = _mm512_set1_pd(mfy);
        const __m512d fx = _mm512_sub_pd(px, mxFloor);
        const __m512d gx = _mm512_sub_pd(one, fx);
        const __m512d near = _mm512_mul_pd(
            _mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(c00), gy), _mm512_mul_pd(_mm512_cvtepi32_pd(c01), vy)), gx);
        const __m512d far = _mm512_mul_pd(
            _mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(c10), gy), _mm512_mul_pd(_mm512_cvtepi32_pd(c11), vy)), fx);
        covered |= inside & ~same & _mm512_cmp_pd_mask(_mm512_add_pd(near, far), one, _CMP_GE_OQ);
    }
    return covered;
}

/// SweepRow of 8-bit pixels of four samples, eight pixels at a time: each
/// vector lane holds one pixel's coordinates, the copies run in order for
/// all eight, a copy refused at a pixel leaves it as it is, and the group
/// ends when all its pixels are opaque (a copy behind an opaque pixel leaves
/// it as it is too, so the bits are SweepRow's). The pixels' samples are in
/// two vectors of sixteen 32-bit lanes (pixels 0 - 3 and 4 - 7 of the
/// group); each sample and weight goes through the same operations in the
/// same order as one sample at a time. Where a copy's eight pixels reach
/// face or mask samples more than sixteen apart (strong shrinking), that
/// copy is put behind them one pixel at a time.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2"))) void
SweepRowEightPixels(const Sweep<unsigned char>& s, int32_t y, int32_t left, int32_t right, unsigned char* b)
{
    const Image<unsigned char>& face = s.face;
    const SingleChannelImage<unsigned char>& mask = s.mask;
    const Rect a = face.Bounds();
    const Rect r = mask.Bounds();
    const int32_t alphaIndex = s.alphaIndex;
    const int32_t n = static_cast<int32_t>(s.copies.inverseScale.size());
    const double* inverseScale = s.copies.inverseScale.data();
    const DoublePoint* centres = s.copies.centres.data();
    const double cx = s.copies.centre.x;
    const double cy = s.copies.centre.y;
    const double maxX = a.right - 0.01;
    const double maxY = a.bottom - 0.01;

    const __m512d steps = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d maskLow = _mm512_set1_pd(r.left - 1.0);
    const __m512d maskHigh = _mm512_set1_pd(static_cast<double>(r.right));
    const __m512d faceLow = _mm512_set1_pd(static_cast<double>(a.left));
    const __m512d faceHigh = _mm512_set1_pd(maxX);
    const __m256i ones = _mm256_set1_epi32(1);
    const __m256i faceLast = _mm256_set1_epi32(a.right - 1);
    const __m512i alphaOf = _mm512_add_epi32(_mm512_set_epi32(12, 12, 12, 12, 8, 8, 8, 8, 4, 4, 4, 4, 0, 0, 0, 0),
                                             _mm512_set1_epi32(alphaIndex));
    alignas(32) int32_t lanes[8];
    alignas(64) int32_t held[32];

    // What each copy that reaches the row needs there, whatever the column,
    // made as far as the groups come (most end after a few copies).
    struct RowCopy {
        int32_t i;
        double scale;
        double cix;
        double mfy;                    // the mask's row fraction
        double ffy;                    // the face's
        const unsigned char* maskRow0; // null outside the mask's rows
        const unsigned char* maskRow1;
        const unsigned char* faceRow0;
        const unsigned char* faceRow1;
    };
    thread_local std::vector<RowCopy> rowCopies;
    rowCopies.clear();
    int32_t nextCopy = 2;
    // Appends the next copy that reaches the row; false when none is left.
    auto moreCopies = [&]() {
        for (; nextCopy < n; ++nextCopy) {
            const int32_t i = nextCopy;
            const double scale = inverseScale[i];
            const DoublePoint& ci = centres[i];
            const double py = cy + (y - ci.y) * scale;
            if (!(py >= r.top - 1.0 && py < r.bottom))
                continue;
            int32_t my0 = static_cast<int32_t>(py);
            my0 -= py < my0;
            const double fpy = py < a.top ? a.top : (py > maxY ? maxY : py);
            const int32_t fy0 = static_cast<int32_t>(fpy);
            const int32_t fy1 = std::min(fy0 + 1, a.bottom - 1);
            auto maskRow = [&](int32_t row) {
                return row < r.top || row >= r.bottom ? nullptr : mask.SampleAddress(r.left, row);
            };
            rowCopies.push_back(RowCopy{i, scale, ci.x, py - my0, fpy - fy0, maskRow(my0), maskRow(my0 + 1),
                                        face.PixelAddress(a.left, fy0), face.PixelAddress(a.left, fy1)});
            ++nextCopy;
            return true;
        }
        return false;
    };

    for (int32_t x = left; x < right; x += 8, b += 32) {
        const int32_t count = std::min(8, right - x);
        const unsigned valid = (1u << count) - 1u;
        __m512i pixels[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
        const __m512d xs = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(x)), steps);
        unsigned open = valid; // pixels not yet opaque
        for (size_t k = 0; open; ++k) {
            if (k == rowCopies.size() && !moreCopies())
                break;
            const RowCopy* copy = &rowCopies[k];
            const int32_t i = copy->i;
            const __m512d px =
                _mm512_add_pd(_mm512_set1_pd(cx),
                              _mm512_mul_pd(_mm512_sub_pd(xs, _mm512_set1_pd(copy->cix)), _mm512_set1_pd(copy->scale)));
            const unsigned reach =
                _mm512_cmp_pd_mask(px, maskLow, _CMP_GE_OQ) & _mm512_cmp_pd_mask(px, maskHigh, _CMP_LT_OQ);
            const unsigned inside = reach & open;
            if (!inside)
                continue;
            // px rises with x: the lanes inside the mask's reach are one run.
            // Where the loads start comes from all of them, opaque or not, so
            // that the next copy's loads need not wait for this copy's sums.
            const int first = __builtin_ctz(reach);
            const int last = 31 - __builtin_clz(reach);

            // The mask test (MaskCovers), lanes of the corners from two rows.
            const __m512d mxFloor = _mm512_roundscale_pd(px, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m256i mx0 = _mm512_cvttpd_epi32(mxFloor);
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), mx0);
            const int64_t maskBase = lanes[first];
            // Face columns: px kept within the face, truncated.
            const __m512d fpx = _mm512_min_pd(_mm512_max_pd(px, faceLow), faceHigh);
            const __m256i fx0 = _mm512_cvttpd_epi32(fpx);
            const __m256i fx1 = _mm256_min_epi32(_mm256_add_epi32(fx0, ones), faceLast);
            alignas(32) int32_t faceLanes[8];
            alignas(32) int32_t faceNext[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(faceLanes), fx0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(faceNext), fx1);
            const int64_t fBase = faceLanes[first];
            if (static_cast<int64_t>(lanes[last]) + 1 - maskBase > 15 || faceNext[last] - fBase > 15) {
                // Spread too wide for one load: this copy one pixel at a time.
                _mm512_store_si512(held, pixels[0]);
                _mm512_store_si512(held + 16, pixels[1]);
                CopySample<unsigned char> c;
                for (int l = first; l <= last; ++l) {
                    if (!((inside >> l) & 1) || !SampleOfCopy(s, x + l, y, i, c))
                        continue;
                    unsigned char pixel[4];
                    for (int k = 0; k < 4; ++k)
                        pixel[k] = static_cast<unsigned char>(held[4 * l + k]);
                    if (PlainBehind(c, 4, alphaIndex, pixel))
                        open &= ~(1u << l);
                    for (int k = 0; k < 4; ++k)
                        held[4 * l + k] = pixel[k];
                }
                pixels[0] = _mm512_load_si512(held);
                pixels[1] = _mm512_load_si512(held + 16);
                continue;
            }

            const __m128i m0 = MaskSixteen(copy->maskRow0, r, maskBase);
            const __m128i m1 = MaskSixteen(copy->maskRow1, r, maskBase);
            // Where all sixteen samples of both rows are full, so are every
            // lane's four corners (they lie among them): the copy covers all
            // the lanes inside.
            const bool full = _mm_cmpeq_epi8_mask(_mm_and_si128(m0, m1), _mm_set1_epi8(-1)) == 0xffff;
            unsigned covered = inside;
            if (!full)
                covered = CoveredLanes(m0, m1, mx0, maskBase, inside, px, mxFloor, copy->mfy);
            if (!covered)
                continue;

            // The face's bilinear samples (BehindFour's products and sums).
            const __mmask16 faceColumns = LaneRange(0, a.right - fBase);
            const __m512i row0 = _mm512_maskz_loadu_epi32(faceColumns, copy->faceRow0 + 4 * (fBase - a.left));
            const __m512i row1 = _mm512_maskz_loadu_epi32(faceColumns, copy->faceRow1 + 4 * (fBase - a.left));
            const __m256i baseLanes = _mm256_set1_epi32(static_cast<int32_t>(fBase));
            const __m512i fi = _mm512_castsi256_si512(_mm256_sub_epi32(fx0, baseLanes));
            const __m512i fi1 = _mm512_castsi256_si512(_mm256_sub_epi32(fx1, baseLanes));
            const __m512i p00 = _mm512_permutexvar_epi32(fi, row0);
            const __m512i p01 = _mm512_permutexvar_epi32(fi, row1);
            const __m512i p10 = _mm512_permutexvar_epi32(fi1, row0);
            const __m512i p11 = _mm512_permutexvar_epi32(fi1, row1);
            const __m512d vx = _mm512_sub_pd(fpx, _mm512_cvtepi32_pd(fx0));
            const __m512d gx = _mm512_sub_pd(one, vx);
            const __m512d gy = _mm512_set1_pd(1 - copy->ffy);
            const __m512d vy = _mm512_set1_pd(copy->ffy);
            // A half of the group where the copy covers no open pixel stays
            // as it is.
            if (covered & 0xfu)
                open &= ~BehindSixteen(pixels[0], BilinearFour<0>(p00, p01, p10, p11, gx, vx, gy, vy),
                                       kSamplesOfPixels[covered & 0xfu], alphaOf, alphaIndex);
            if (covered & 0xf0u)
                open &= ~(BehindSixteen(pixels[1], BilinearFour<1>(p00, p01, p10, p11, gx, vx, gy, vy),
                                        kSamplesOfPixels[(covered >> 4) & 0xfu], alphaOf, alphaIndex)
                          << 4);
        }
        const __mmask64 stored = count == 8 ? ~__mmask64(0) : ((__mmask64(1) << (4 * count)) - 1);
        const __m256i packed = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm512_cvtepi32_epi8(pixels[0])),
                                                       _mm512_cvtepi32_epi8(pixels[1]), 1);
        _mm256_mask_storeu_epi8(b, static_cast<__mmask32>(stored), packed);
    }
}

} // namespace

SideFaceCopies SideFaceCopies::For(const Rect& selection, int32_t taper, const Vector2<double>& vector)
{
    SideFaceCopies copies;
    if (selection.IsEmpty())
        return copies;
    const double w = static_cast<double>(selection.right) - selection.left;
    const double h = static_cast<double>(selection.bottom) - selection.top;
    const Rect front = Moved(GrownByTaper(selection, taper), ExtrusionOffset(vector));
    const double largest = std::max(std::max(std::fabs(static_cast<double>(front.left) - selection.left),
                                             std::fabs(static_cast<double>(front.top) - selection.top)),
                                    std::max(std::fabs(static_cast<double>(front.right) - selection.right),
                                             std::fabs(static_cast<double>(front.bottom) - selection.bottom)));
    const double span = 1.5 * largest;
    const int32_t n = CeilToInt(span);
    copies.centre = DoublePoint(selection.left + (w - 1) * 0.5, selection.top + (h - 1) * 0.5);
    const double k = (std::min(1.0 / w, 1.0 / h) - 1.0) * taper / 100;
    copies.inverseScale.resize(static_cast<size_t>(std::max(n, 0)));
    copies.centres.resize(copies.inverseScale.size());
    for (int32_t i = 0; i < n; ++i) {
        const double f = i / span;
        copies.inverseScale[static_cast<size_t>(i)] = 1.0 / (1.0 + k * f);
        copies.centres[static_cast<size_t>(i)] =
            DoublePoint(copies.centre.x + vector.x * f, copies.centre.y + vector.y * f);
    }
    return copies;
}

template <typename T>
void ShadeFace(Image<T>& face, const SingleChannelImage<T>& mask, double shadowing, int32_t lightDirection,
               int32_t highlightBrightness, const KWColor& highlight, int threads, AbortTester& abort,
               ProgressUpdateSink& progress)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const Rect area = face.Bounds();
    const PixelFormat& format = face.format;
    const int32_t colours = format.colorChannels;
    const int32_t first = format.FirstColorIndex();
    const int32_t alphaIndex = format.AlphaIndex();

    SingleChannelImage<float> heights(InflatedSaturated(area, 1));
    if (shadowing > 0.0) {
        const std::vector<T> darkened = DarkenedSamples<T>(shadowing);
        ForBands(area, threads, abort, [&](int32_t y0, int32_t y1) {
            for (int32_t y = y0; y < y1; ++y) {
                T* p = face.PixelAddress(area.left, y);
                for (int32_t x = area.left; x < area.right; ++x, p += face.pixelStep)
                    for (int32_t c = 0; c < colours; ++c)
                        p[first + c] = darkened[p[first + c]];
            }
        });
    }
    progress.SetProgress(0.1);

    HeightVisitor visitor{&heights};
    ProgressRange distances(&progress, 0.1, 0.5);
    const double threshold = sizeof(T) == 1 ? 127.5 : 16384.0;
    ComputeDistanceTransform<T, double>(mask, kFaceRiseDistance, heights.Bounds(), threshold, abort, &distances,
                                        threads, visitor);

    LightingModel model;
    model.SetHighlightBrightness(std::clamp(highlightBrightness, 0, 100));
    model.SetHighlightSize(kFaceHighlightSize);
    model.direction = lightDirection;
    model.inclination = kFaceLightInclination;
    const LightSource<double> light(model, format);
    Pixel<double> highlightColour(format);
    highlight.ToPixelDouble(highlightColour);
    *highlightColour.AlphaSample() = 1.0;
    Pixel<double> shadowColour(format);
    shadowColour.Fill(0.0);

    // Where the face is flat (no gradient) the lighting of a colour sample
    // depends on that sample and the pixel's alpha alone (the compositing
    // works sample by sample): at 8 bits a table of every pair per colour
    // channel, made with the same lighting, stands for it there, on faces of
    // at least as many pixels as the table has pairs.
    constexpr int32_t kLevels = SampleTraits<T>::kMax + 1;
    std::vector<T> flat;
    if (sizeof(T) == 1 && static_cast<int64_t>(area.Width()) * area.Height() >= kLevels * kLevels) {
        flat.resize(static_cast<size_t>(colours) * kLevels * kLevels);
        ParallelFor(kLevels, threads, [&](int alpha) {
            Pixel<double> hl(highlightColour);
            Pixel<double> shade(shadowColour);
            Pixel<double> p(format);
            for (int32_t v = 0; v < kLevels; ++v) {
                for (int32_t s = 0; s < face.pixelStep; ++s)
                    p.data[s] = v / kMax;
                p.data[alphaIndex] = alpha / kMax;
                ShadeAndHighlightPixel(p, hl, shade, 1.0, Vector2<double>(0.0, 0.0), 0.0, light, 1.0);
                for (int32_t c = 0; c < colours; ++c)
                    flat[(static_cast<size_t>(c) * kLevels + alpha) * kLevels + v] =
                        static_cast<T>(Clamp01(p.data[first + c]) * kMax);
            }
        });
    }

    progress.SetProgress(0.5);
    ForBands(area, threads, abort, [&](int32_t y0, int32_t y1) {
        Pixel<double> hl(highlightColour);
        Pixel<double> shade(shadowColour);
        Pixel<double> p(format);
        for (int32_t y = y0; y < y1; ++y) {
            T* a = face.PixelAddress(area.left, y);
            for (int32_t x = area.left; x < area.right; ++x, a += face.pixelStep) {
                const T alpha = a[alphaIndex];
                if (alpha == 0)
                    continue;
                const double gx =
                    (static_cast<double>(*heights.SampleAddress(x + 1, y)) - *heights.SampleAddress(x - 1, y)) * 0.5 *
                    kFaceGradientScale;
                const double gy =
                    (static_cast<double>(*heights.SampleAddress(x, y + 1)) - *heights.SampleAddress(x, y - 1)) * 0.5 *
                    kFaceGradientScale;
                if (!flat.empty() && gx == 0.0 && gy == 0.0) {
                    for (int32_t c = 0; c < colours; ++c)
                        a[first + c] = flat[(static_cast<size_t>(c) * kLevels + alpha) * kLevels + a[first + c]];
                    continue;
                }
                for (int32_t s = 0; s < face.pixelStep; ++s)
                    p.data[s] = a[s] / kMax;
                ShadeAndHighlightPixel(p, hl, shade, 1.0, Vector2<double>(gx, gy), gx * gx + gy * gy, light, 1.0);
                for (int32_t s = 0; s < face.pixelStep; ++s)
                    a[s] = static_cast<T>(Clamp01(p.data[s]) * kMax);
                a[alphaIndex] = alpha;
            }
        }
    });
    progress.SetProgress(1.0);
}

template <typename T>
void RenderSideFaces(const Image<T>& face, const SingleChannelImage<T>& mask, const SideFaceCopies& copies,
                     Image<T>& sides, AbortTester& abort, ProgressUpdateSink& progress)
{
    const Rect q = sides.Bounds();
    const Sweep<T> sweep{face, mask, copies, sides.pixelStep, sides.format.AlphaIndex()};
    // Pixels of four samples (colour and alpha) take them in the lanes of
    // one vector where the processor allows.
    const bool fourLanes =
        sides.pixelStep == 4 && recursive_gaussian::ChosenVectorWidth() != recursive_gaussian::VectorWidth::Baseline;
    // 8-bit ones, eight pixels in the lanes of a few vectors.
    const bool eightPixels = sides.pixelStep == 4 && EightPixelLanesAvailable();
    for (int32_t y = q.top; y < q.bottom; ++y) {
        abort.ThrowIfAborted();
        progress.SetProgress(static_cast<double>(y - q.top) / q.Height());
        T* b = sides.PixelAddress(q.left, y);
        if constexpr (std::is_same_v<T, unsigned char>) {
            if (eightPixels) {
                SweepRowEightPixels(sweep, y, q.left, q.right, b);
                continue;
            }
        }
        if (fourLanes)
            SweepRowFourLanes(sweep, y, q.left, q.right, b);
        else
            SweepRow<T, false>(sweep, y, q.left, q.right, b);
    }
}

template <typename T>
std::shared_ptr<const ExtrudePrepared<T>> PrepareExtrude(const RenderContext<T>& context, const Settings& settings,
                                                         int threads, AbortTester& abort, ProgressUpdateSink& progress)
{
    const std::shared_ptr<ExtrudePrepared<T>> p = std::make_shared<ExtrudePrepared<T>>();
    const Rect s = context.scaledSelectionRect;
    const Image<T>* source = context.source.get();
    if (s.IsEmpty() || !source)
        return p;
    const Rect& reference = context.referenceRect;

    // The working rectangles at full resolution.
    const double t = SmoothingLength(settings, reference, 1.0);
    const double u = 3.0 * t;
    const Rect selectionReach = InflatedSaturated(s, CeilToInt(u));
    const Rect front = Moved(GrownByTaper(s, settings.taper),
                             ExtrusionOffset(ExtrusionVector(settings, ExtrusionDistance(settings, reference, 1.0))));
    const Rect area = Rect::Intersection(Rect::United(s, front), source->Bounds());
    const Rect frontReach = InflatedSaturated(front, CeilToInt(settings.taper / 100.0 * u));
    p->work = Rect::Intersection(Rect::United(selectionReach, frontReach), area);
    if (p->work.IsEmpty())
        return p;
    p->mask = SelectionMaskForDepth(context.scaledMask, area);

    // The face: the side colour with the object's alpha.
    const PixelFormat& sf = source->format;
    const PixelFormat faceFormat(sf.colorModel, sf.colorChannels, true, sf.alphaStraight, sf.alphaLast);
    p->face = std::make_unique<Image<T>>(faceFormat, p->work);
    Image<T>& face = *p->face;
    Pixel<T> fill = ColorToPixel<T>(settings.sideFill.color0, faceFormat);
    *fill.AlphaSample() = 0;
    const bool sourceColours = settings.sideFill.mode == kLayerFillMode2;
    const int32_t colours = faceFormat.colorChannels;
    const int32_t faceFirst = faceFormat.FirstColorIndex();
    const int32_t faceAlpha = faceFormat.AlphaIndex();
    const int32_t sourceFirst = sf.FirstColorIndex();
    const SingleChannelImage<T>& mask = *p->mask;
    // The shadowing darkens the colours as they are filled in (ShadeFace's
    // first step, done here in the same pass).
    const bool darken = settings.shadowing > 0.0;
    const std::vector<T> darkened = darken ? DarkenedSamples<T>(settings.shadowing) : std::vector<T>();
    ForBands(p->work, threads, abort, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            T* a = face.PixelAddress(p->work.left, y);
            const T* in = source->PixelAddress(p->work.left, y);
            for (int32_t x = p->work.left; x < p->work.right; ++x, a += face.pixelStep, in += source->pixelStep) {
                for (int32_t c = 0; c < face.pixelStep; ++c)
                    a[c] = fill.data[c];
                if (sourceColours)
                    for (int32_t c = 0; c < colours; ++c)
                        a[faceFirst + c] = in[sourceFirst + c];
                if (darken)
                    for (int32_t c = 0; c < colours; ++c)
                        a[faceFirst + c] = darkened[a[faceFirst + c]];
                a[faceAlpha] = static_cast<T>(ObjectAlpha(mask, in, sf, x, y));
            }
        }
    });
    progress.SetProgress(0.1);

    ProgressRange shading(&progress, 0.1, 0.9);
    ShadeFace(face, mask, 0.0, settings.lightDirection, settings.highlightBrightness, settings.highlightColor, threads,
              abort, shading);
    ForBands(p->work, threads, abort,
             [&](int32_t y0, int32_t y1) { Image<T>(face, Rect(p->work.left, y0, p->work.right, y1)).Premultiply(); });
    face.format.alphaStraight = 0;
    progress.SetProgress(0.95);

    p->copies = SideFaceCopies::For(
        s, settings.taper, ExtrusionVector(settings, ExtrusionDistance(settings, reference, TaskPixelScale(context))));
    p->smooth = settings.smoothness.value > 0.0;
    if (p->smooth) {
        p->smoothing = std::make_unique<BilateralFilter>(t, sizeof(T) == 1 ? kRangeSigma8 : kRangeSigma16);
        if (sizeof(T) == 1)
            p->smoothing->BuildRangeTable8();
        else
            p->smoothing->BuildRangeTable16();
    }
    p->draws = true;
    progress.SetProgress(1.0);
    return p;
}

template <typename T>
void RenderExtrudeCell(const ExtrudePrepared<T>& p, const RenderContext<T>& context, Image<T>& cell, AbortTester& abort,
                       ProgressUpdateSink& progress)
{
    const Image<T>* source = context.source.get();
    if (!p.draws || !source)
        return;
    const Rect m = Rect::Intersection(Rect::Intersection(p.work, cell.Bounds()), source->Bounds());
    if (m.IsEmpty())
        return;
    // The smoothing's windows reach its radius beyond M (folded back inside
    // L at L's edges, so still within M grown by the radius): the side faces
    // are needed no further.
    const Rect q = Rect::Intersection(InflatedSaturated(m, p.smooth ? p.smoothing->radius : 0), p.work);
    const PixelFormat& sf = source->format;
    constexpr int32_t kMax = SampleTraits<T>::kMax;

    // The object's alpha over M. Where it is full the object hides the side
    // faces and covers the pixel with its own colour, which the output holds
    // already: nothing there needs the side faces or a change.
    SingleChannelImage<unsigned char> seen(m);
    SingleChannelImage<T> objectAlpha(m);
    bool anySeen = false;
    for (int32_t y = m.top; y < m.bottom; ++y) {
        const T* in = source->PixelAddress(m.left, y);
        for (int32_t x = m.left; x < m.right; ++x, in += source->pixelStep) {
            const int32_t a = ObjectAlpha(*p.mask, in, sf, x, y);
            *objectAlpha.SampleAddress(x, y) = static_cast<T>(a);
            *seen.SampleAddress(x, y) = a < kMax;
            anySeen |= a < kMax;
        }
    }
    if (!anySeen)
        return;

    Image<T> sides(p.face->format, q); // RenderSideFaces writes every pixel
    ProgressRange sweep(&progress, 0.0, 0.6);
    RenderSideFaces(*p.face, *p.mask, p.copies, sides, abort, sweep);
    sides.Unpremultiply();
    if (p.smooth)
        p.smoothing->Apply(sides, sides, m, abort, progress, 0.6, 0.9, &p.work, &seen);
    progress.SetProgress(0.9);

    // The object's own pixels in front of the side faces, the result over the
    // output.
    const int32_t colours = std::min(sf.colorChannels, 4);
    const int32_t sourceFirst = sf.FirstColorIndex();
    const PixelFormat& bf = sides.format;
    const int32_t sideFirst = bf.FirstColorIndex();
    const int32_t sideAlpha = bf.AlphaIndex();
    const PixelFormat& of = cell.format;
    const int32_t outFirst = of.FirstColorIndex();
    const CompositeOverTable* table = sizeof(T) == 1 ? &CompositeOverTable::Get() : nullptr;
    T front[4];
    T solid[4];
    T solidAlpha = 0;
    for (int32_t y = m.top; y < m.bottom; ++y) {
        abort.ThrowIfAborted();
        const T* in = source->PixelAddress(m.left, y);
        const T* b = sides.PixelAddress(m.left, y);
        T* o = cell.PixelAddress(m.left, y);
        for (int32_t x = m.left; x < m.right; ++x, in += source->pixelStep, b += sides.pixelStep, o += cell.pixelStep) {
            if (!*seen.SampleAddress(x, y))
                continue;
            for (int32_t c = 0; c < colours; ++c)
                front[c] = in[sourceFirst + c];
            detail::CompositeOverWithAlpha(front, *objectAlpha.SampleAddress(x, y), b + sideFirst, b[sideAlpha], solid,
                                           &solidAlpha, colours, table);
            if (of.hasAlpha)
                detail::CompositeOverWithAlpha(solid, solidAlpha, o + outFirst, o[of.AlphaIndex()], o + outFirst,
                                               o + of.AlphaIndex(), colours, table);
            else
                detail::CompositeOverOpaque(solid, solidAlpha, o + outFirst, o + outFirst, colours);
        }
    }
    progress.SetProgress(1.0);
}

template void ShadeFace<unsigned char>(Image<unsigned char>&, const SingleChannelImage<unsigned char>&, double, int32_t,
                                       int32_t, const KWColor&, int, AbortTester&, ProgressUpdateSink&);
template void ShadeFace<unsigned short>(Image<unsigned short>&, const SingleChannelImage<unsigned short>&, double,
                                        int32_t, int32_t, const KWColor&, int, AbortTester&, ProgressUpdateSink&);
template void RenderSideFaces<unsigned char>(const Image<unsigned char>&, const SingleChannelImage<unsigned char>&,
                                             const SideFaceCopies&, Image<unsigned char>&, AbortTester&,
                                             ProgressUpdateSink&);
template void RenderSideFaces<unsigned short>(const Image<unsigned short>&, const SingleChannelImage<unsigned short>&,
                                              const SideFaceCopies&, Image<unsigned short>&, AbortTester&,
                                              ProgressUpdateSink&);
template std::shared_ptr<const ExtrudePrepared<unsigned char>>
PrepareExtrude<unsigned char>(const RenderContext<unsigned char>&, const Settings&, int, AbortTester&,
                              ProgressUpdateSink&);
template std::shared_ptr<const ExtrudePrepared<unsigned short>>
PrepareExtrude<unsigned short>(const RenderContext<unsigned short>&, const Settings&, int, AbortTester&,
                               ProgressUpdateSink&);
template void RenderExtrudeCell<unsigned char>(const ExtrudePrepared<unsigned char>&,
                                               const RenderContext<unsigned char>&, Image<unsigned char>&, AbortTester&,
                                               ProgressUpdateSink&);
template void RenderExtrudeCell<unsigned short>(const ExtrudePrepared<unsigned short>&,
                                                const RenderContext<unsigned short>&, Image<unsigned short>&,
                                                AbortTester&, ProgressUpdateSink&);

} // namespace didora::extrude
