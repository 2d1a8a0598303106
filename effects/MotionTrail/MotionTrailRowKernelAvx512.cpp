#include "effects/MotionTrail/MotionTrailRowKernel.h"

#include "engines/RecursiveGaussianLine.h"

#include <immintrin.h>

// GCC 12 takes the undefined pass-through operand inside several AVX-512
// intrinsics for a read of an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace didora::motiontrail {

namespace {

#define DIDORA_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

/// The bilinear weights of pixels j and j + 1 of a run, as the lanes of the
/// products they multiply: lanes 0..3 the upper left weight of pixel j, 4..7
/// its upper right one, 8..15 the same for pixel j + 1 (`top`); `bottom` the
/// lower row's. The same integer operations as the 256-bit kernel's.
struct PairWeights {
    __m512i top, bottom;
};

DIDORA_AVX512 inline PairWeights WeightsOfPair(const LevelRun& r, int32_t j)
{
    // Lane -> pixel j or j + 1; the right neighbour's lanes take fx.
    const __m512i pixel = _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m512i u =
        _mm512_add_epi32(_mm512_set1_epi32(r.u0 + j * r.du), _mm512_mullo_epi32(pixel, _mm512_set1_epi32(r.du)));
    const __m512i fx = _mm512_and_si512(u, _mm512_set1_epi32(0xFFFF));
    const __m512i gx = _mm512_sub_epi32(_mm512_set1_epi32(65536), fx);
    const __m512i across = _mm512_mask_blend_epi32(0xF0F0, gx, fx);
    if (r.fy == 0)
        return {across, _mm512_setzero_si512()}; // gy = 65536
    const __m512i fy = _mm512_set1_epi32(static_cast<int32_t>(r.fy));
    const __m512i gy = _mm512_set1_epi32(static_cast<int32_t>(65536 - r.fy));
    return {_mm512_srli_epi32(_mm512_mullo_epi32(across, gy), 16),
            _mm512_srli_epi32(_mm512_mullo_epi32(across, fy), 16)};
}

/// The weighted samples of pixels j and j + 1 (columns ix0 and ix1), before
/// the two halves of each pixel are added.
DIDORA_AVX512 inline __m512i PairProducts(const LevelRun& r, int32_t ix0, int32_t ix1, const PairWeights& w)
{
    const __m256i top = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.row0 + 4 * ix0))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.row0 + 4 * ix1)), 1);
    const __m256i bottom = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.row1 + 4 * ix0))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.row1 + 4 * ix1)), 1);
    return _mm512_add_epi32(_mm512_mullo_epi32(_mm512_cvtepu16_epi32(top), w.top),
                            _mm512_mullo_epi32(_mm512_cvtepu16_epi32(bottom), w.bottom));
}

/// The four samples of the bilinear reads of pixels first .. first + 3, in
/// that order: (w00 p00 + w10 p10 + w01 p01 + w11 p11) >> 16 per sample.
DIDORA_AVX512 inline __m512i ReadFour(const LevelRun& r, int32_t first)
{
    int32_t ix[4];
    const __m128i u = _mm_add_epi32(_mm_set1_epi32(r.u0 + first * r.du),
                                    _mm_mullo_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(r.du)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ix), _mm_srli_epi32(u, 16));
    const __m512i a = PairProducts(r, ix[0], ix[1], WeightsOfPair(r, first));
    const __m512i b = PairProducts(r, ix[2], ix[3], WeightsOfPair(r, first + 2));
    const __m512i left = _mm512_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
    const __m512i right = _mm512_add_epi32(left, _mm512_set1_epi32(4));
    return _mm512_srli_epi32(
        _mm512_add_epi32(_mm512_permutex2var_epi32(a, left, b), _mm512_permutex2var_epi32(a, right, b)), 16);
}

template <bool WithB>
DIDORA_AVX512 void DrawFours(const LevelRun& ra, const LevelRun& rb, int32_t e, int32_t f, int32_t count, uint16_t* acc)
{
    const __m512i vf = _mm512_set1_epi32(f);
    const __m512i ve = _mm512_set1_epi32(e);
    const __m512i round = _mm512_set1_epi32(32767);
    const __m512i threshold = _mm512_set1_epi32(65);
    const __m512i alphaLanes = _mm512_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    for (int32_t first = 0; first + 4 <= count; first += 4) {
        __m512i mix = ReadFour(ra, first);
        if (WithB) {
            const __m512i d = _mm512_mullo_epi32(_mm512_sub_epi32(ReadFour(rb, first), mix), ve);
            // trunc(d / 32768) toward zero.
            const __m512i q =
                _mm512_srai_epi32(_mm512_add_epi32(d, _mm512_and_si512(_mm512_srai_epi32(d, 31), round)), 15);
            mix = _mm512_add_epi32(mix, q);
        }
        const __m512i p = _mm512_srai_epi32(_mm512_mullo_epi32(mix, vf), 15);
        // Pixels whose alpha is above 65, each as its four samples' bits.
        uint32_t drawn = _mm512_cmpgt_epi32_mask(p, threshold) & 0x8888u;
        if (drawn == 0)
            continue;
        drawn |= (drawn >> 1) | (drawn >> 2) | (drawn >> 3);
        uint16_t* px = acc + 4 * first;
        const __m512i before = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px)));
        const __m512i alpha = _mm512_permutexvar_epi32(alphaLanes, before);
        const __m512i after =
            _mm512_sub_epi32(_mm512_add_epi32(before, p), _mm512_srai_epi32(_mm512_mullo_epi32(alpha, p), 15));
        // Saturated to 0 .. 65535 as a signed pack does.
        _mm256_mask_storeu_epi16(px, static_cast<__mmask16>(drawn),
                                 _mm512_cvtusepi32_epi16(_mm512_max_epi32(after, _mm512_setzero_si512())));
    }
}

} // namespace

bool RowKernelHasAvx512()
{
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return has && recursive_gaussian::ChosenVectorWidth() == recursive_gaussian::VectorWidth::Avx512;
}

void DrawRunRgbaAvx512(const LevelRun& a, const LevelRun& b, bool withB, int32_t e, int32_t f, int32_t count,
                       uint16_t* acc)
{
    if (withB)
        DrawFours<true>(a, b, e, f, count, acc);
    else
        DrawFours<false>(a, b, e, f, count, acc);
    const int32_t done = count - count % 4;
    if (done == count)
        return;
    const LevelRun restA{a.row0, a.row1, a.fy, a.u0 + done * a.du, a.du};
    const LevelRun restB{b.row0, b.row1, b.fy, b.u0 + done * b.du, b.du};
    DrawRunRgbaAvx2(restA, restB, withB, e, f, count - done, acc + 4 * done);
}

} // namespace didora::motiontrail
