#include "effects/MotionTrail/MotionTrailRowKernel.h"

#include "engines/RecursiveGaussianLine.h"

#include <immintrin.h>

namespace didora::motiontrail {

namespace {

/// Column indices and weights of eight pixels of a run.
struct alignas(32) Group {
    int32_t ix[8];
    uint32_t w00[8], w10[8], w01[8], w11[8];
};

__attribute__((target("avx2"))) inline void Weights(const LevelRun& r, int32_t first, Group& g)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i u =
        _mm256_add_epi32(_mm256_set1_epi32(r.u0 + first * r.du), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(r.du)));
    const __m256i fx = _mm256_and_si256(u, _mm256_set1_epi32(0xFFFF));
    const __m256i gx = _mm256_sub_epi32(_mm256_set1_epi32(65536), fx);
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.ix), _mm256_srli_epi32(u, 16));
    if (r.fy == 0) {
        // gy = 65536: gx gy >> 16 = gx (the 32-bit product would wrap).
        _mm256_store_si256(reinterpret_cast<__m256i*>(g.w00), gx);
        _mm256_store_si256(reinterpret_cast<__m256i*>(g.w10), fx);
        _mm256_store_si256(reinterpret_cast<__m256i*>(g.w01), _mm256_setzero_si256());
        _mm256_store_si256(reinterpret_cast<__m256i*>(g.w11), _mm256_setzero_si256());
        return;
    }
    // gy <= 65535: every product below 2^32.
    const __m256i fy = _mm256_set1_epi32(static_cast<int32_t>(r.fy));
    const __m256i gy = _mm256_set1_epi32(static_cast<int32_t>(65536 - r.fy));
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.w00), _mm256_srli_epi32(_mm256_mullo_epi32(gx, gy), 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.w10), _mm256_srli_epi32(_mm256_mullo_epi32(fx, gy), 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.w01), _mm256_srli_epi32(_mm256_mullo_epi32(gx, fy), 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.w11), _mm256_srli_epi32(_mm256_mullo_epi32(fx, fy), 16));
}

/// The four samples of one bilinear read: (w00 p00 + w10 p10 + w01 p01 + w11
/// p11) >> 16 per sample.
__attribute__((target("avx2"))) inline __m128i Read(const LevelRun& r, const Group& g, int j)
{
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.row0 + 4 * g.ix[j]));
    const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.row1 + 4 * g.ix[j]));
    const __m256i w0 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(static_cast<int32_t>(g.w00[j]))),
                                               _mm_set1_epi32(static_cast<int32_t>(g.w10[j])), 1);
    const __m256i w1 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(static_cast<int32_t>(g.w01[j]))),
                                               _mm_set1_epi32(static_cast<int32_t>(g.w11[j])), 1);
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvtepu16_epi32(top), w0),
                                         _mm256_mullo_epi32(_mm256_cvtepu16_epi32(bottom), w1));
    return _mm_srli_epi32(_mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)), 16);
}

template <bool WithB>
__attribute__((target("avx2"))) void Draw(const LevelRun& ra, const LevelRun& rb, int32_t e, int32_t f, int32_t count,
                                          uint16_t* acc)
{
    Group ga;
    Group gb;
    const __m128i vf = _mm_set1_epi32(f);
    const __m128i ve = _mm_set1_epi32(e);
    const __m128i round = _mm_set1_epi32(32767);
    for (int32_t first = 0; first < count; first += 8) {
        Weights(ra, first, ga);
        if (WithB)
            Weights(rb, first, gb);
        const int n = count - first < 8 ? count - first : 8;
        for (int j = 0; j < n; ++j) {
            __m128i mix = Read(ra, ga, j);
            if (WithB) {
                const __m128i d = _mm_mullo_epi32(_mm_sub_epi32(Read(rb, gb, j), mix), ve);
                // trunc(d / 32768) toward zero.
                const __m128i q = _mm_srai_epi32(_mm_add_epi32(d, _mm_and_si128(_mm_srai_epi32(d, 31), round)), 15);
                mix = _mm_add_epi32(mix, q);
            }
            const __m128i p = _mm_srai_epi32(_mm_mullo_epi32(mix, vf), 15);
            if (_mm_extract_epi32(p, 3) <= 65)
                continue;
            uint16_t* px = acc + 4 * (first + j);
            const __m128i before = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(px)));
            const __m128i alpha = _mm_set1_epi32(px[3]);
            const __m128i after =
                _mm_sub_epi32(_mm_add_epi32(before, p), _mm_srai_epi32(_mm_mullo_epi32(alpha, p), 15));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(px), _mm_packus_epi32(after, after));
        }
    }
}

} // namespace

bool RowKernelHasAvx2()
{
    return recursive_gaussian::ChosenVectorWidth() != recursive_gaussian::VectorWidth::Baseline;
}

void DrawRunRgbaAvx2(const LevelRun& a, const LevelRun& b, bool withB, int32_t e, int32_t f, int32_t count,
                     uint16_t* acc)
{
    if (withB)
        Draw<true>(a, b, e, f, count, acc);
    else
        Draw<false>(a, b, e, f, count, acc);
}

} // namespace didora::motiontrail
