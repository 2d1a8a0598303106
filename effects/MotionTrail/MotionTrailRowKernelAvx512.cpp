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

/// The steepest step the eight-pixel kernel takes: eight pixels then read at
/// most sixteen neighbouring columns, one 16-column window of each row.
constexpr int32_t kWindowStep = 2 * 65536;

// The eight-pixel kernel holds eight pixels in the 16-bit lanes of one
// vector: lane l is sample l % 4 of pixel l / 4. A product of two samples
// below 65536 is taken as its upper and lower 16 bits (vpmulhuw, vpmullw), so
// every sum below is the 32-bit sum of the four-pixel kernel, exactly.

/// What one level's reads along a run keep from group to group.
struct WindowReader {
    const uint16_t* row0;
    const uint16_t* row1;
    int32_t lastColumn;    ///< the rightmost column any pixel of the run reads
    __m512i columnSteps;   ///< dword lane d: (d / 2) du
    __m512i fractionSteps; ///< word lane l: (l / 4) du mod 65536
    __m512i fy, gy;        ///< words; gy only when fy > 0
};

DIDORA_AVX512 inline WindowReader ReaderOf(const LevelRun& r, int32_t count)
{
    WindowReader w;
    w.row0 = r.row0;
    w.row1 = r.row1;
    w.lastColumn =
        static_cast<int32_t>((static_cast<int64_t>(r.u0) + static_cast<int64_t>(count - 1) * r.du) >> 16) + 1;
    const __m512i pair = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    w.columnSteps = _mm512_mullo_epi32(pair, _mm512_set1_epi32(r.du));
    const __m512i quad = _mm512_set_epi16(7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1,
                                          1, 1, 0, 0, 0, 0);
    w.fractionSteps = _mm512_mullo_epi16(quad, _mm512_set1_epi16(static_cast<short>(r.du & 0xFFFF)));
    w.fy = _mm512_set1_epi16(static_cast<short>(r.fy));
    w.gy = _mm512_set1_epi16(static_cast<short>(65536 - r.fy));
    return w;
}

/// The 16-column window of `row` from column `base`: `valid` columns of it
/// are read (the rest may lie past the level's last row).
DIDORA_AVX512 inline void LoadWindow(const uint16_t* row, int32_t base, int32_t valid, __m512i& low, __m512i& high)
{
    const uint16_t* p = row + 4 * static_cast<ptrdiff_t>(base);
    if (valid >= 16) {
        low = _mm512_loadu_si512(p);
        high = _mm512_loadu_si512(p + 32);
        return;
    }
    const auto words = [](int32_t pixels) {
        return pixels >= 8 ? ~__mmask32{0} : static_cast<__mmask32>((uint32_t{1} << (4 * pixels)) - 1u);
    };
    low = _mm512_maskz_loadu_epi16(words(valid), p);
    high = _mm512_maskz_loadu_epi16(valid > 8 ? words(valid - 8) : 0, p + 32);
}

/// The bilinear reads of pixels first .. first + 7 of a run (column u of
/// pixel first): (w00 p00 + w10 p10 + w01 p01 + w11 p11) >> 16 per sample.
/// FlatRow: fy = 0, where gy = 65536 does not fit a word.
template <bool FlatRow>
DIDORA_AVX512 __attribute__((always_inline)) inline __m512i ReadEight(const WindowReader& r, int32_t u)
{
    const int32_t base = u >> 16;
    const int32_t valid = r.lastColumn + 1 - base;
    // Pixel j's column pair (ix, ix + 1) as dwords 2 (ix - base) .. + 3 of
    // the window: the upper left and right pixels of its read. 2 (ix - base)
    // is (fraction of u + j du) >> 15 without its lowest bit; the parity of
    // the lane goes in its place ((a & b) | c).
    const __m512i parity = _mm512_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
    const __m512i twice = _mm512_srli_epi32(_mm512_add_epi32(_mm512_set1_epi32(u & 0xFFFF), r.columnSteps), 15);
    const __m512i left = _mm512_ternarylogic_epi32(twice, _mm512_set1_epi32(~1), parity, 0xEA);
    const __m512i right = _mm512_add_epi32(left, _mm512_set1_epi32(2));
    __m512i low, high;
    LoadWindow(r.row0, base, valid, low, high);
    const __m512i p00 = _mm512_permutex2var_epi32(low, left, high);
    const __m512i p10 = _mm512_permutex2var_epi32(low, right, high);

    const __m512i fx = _mm512_add_epi16(_mm512_set1_epi16(static_cast<short>(u & 0xFFFF)), r.fractionSteps);
    const __m512i gx = _mm512_sub_epi16(_mm512_setzero_si512(), fx); // 65536 - fx; 0 stands for 65536
    const __mmask32 whole = _mm512_cmpeq_epi16_mask(fx, _mm512_setzero_si512());
    const __m512i one = _mm512_set1_epi16(1);
    if (FlatRow) {
        // w00 = gx, w10 = fx; a whole column (gx = 65536) reads p00 itself.
        const __m512i lo0 = _mm512_mullo_epi16(gx, p00);
        const __m512i sum = _mm512_add_epi16(lo0, _mm512_mullo_epi16(fx, p10));
        __m512i r16 = _mm512_add_epi16(_mm512_mulhi_epu16(gx, p00), _mm512_mulhi_epu16(fx, p10));
        r16 = _mm512_mask_add_epi16(r16, _mm512_cmplt_epu16_mask(sum, lo0), r16, one);
        return _mm512_mask_mov_epi16(r16, whole, p00);
    }
    LoadWindow(r.row1, base, valid, low, high);
    const __m512i p01 = _mm512_permutex2var_epi32(low, left, high);
    const __m512i p11 = _mm512_permutex2var_epi32(low, right, high);
    // gx = 65536 gives w00 = gy and w01 = fy; every weight is below 65536.
    __m512i w00 = _mm512_mulhi_epu16(gx, r.gy);
    const __m512i w10 = _mm512_mulhi_epu16(fx, r.gy);
    __m512i w01 = _mm512_mulhi_epu16(gx, r.fy);
    if (whole != 0) {
        w00 = _mm512_mask_mov_epi16(w00, whole, r.gy);
        w01 = _mm512_mask_mov_epi16(w01, whole, r.fy);
    }
    const __m512i w11 = _mm512_mulhi_epu16(fx, r.fy);
    // The upper halves summed, plus the carries out of the lower halves' sum.
    const __m512i lo00 = _mm512_mullo_epi16(w00, p00);
    const __m512i s1 = _mm512_add_epi16(lo00, _mm512_mullo_epi16(w10, p10));
    const __m512i s2 = _mm512_add_epi16(s1, _mm512_mullo_epi16(w01, p01));
    const __m512i s3 = _mm512_add_epi16(s2, _mm512_mullo_epi16(w11, p11));
    __m512i r16 = _mm512_add_epi16(_mm512_add_epi16(_mm512_mulhi_epu16(w00, p00), _mm512_mulhi_epu16(w10, p10)),
                                   _mm512_add_epi16(_mm512_mulhi_epu16(w01, p01), _mm512_mulhi_epu16(w11, p11)));
    r16 = _mm512_mask_add_epi16(r16, _mm512_cmplt_epu16_mask(s1, lo00), r16, one);
    r16 = _mm512_mask_add_epi16(r16, _mm512_cmplt_epu16_mask(s2, s1), r16, one);
    return _mm512_mask_add_epi16(r16, _mm512_cmplt_epu16_mask(s3, s2), r16, one);
}

template <bool WithB, bool FlatA, bool FlatB>
DIDORA_AVX512 void DrawEights(const LevelRun& ra, const LevelRun& rb, int32_t e, int32_t f, int32_t count,
                              uint16_t* acc)
{
    const WindowReader a = ReaderOf(ra, count);
    const WindowReader b = ReaderOf(WithB ? rb : ra, count);
    // (v x) >> 15 for x below 32768 is the upper half of v (2 x); x = 32768
    // leaves v as it is.
    const bool fullStrength = f >= 32768;
    const bool fullMix = e >= 32768;
    const __m512i twiceF = _mm512_set1_epi16(static_cast<short>(2 * f));
    const __m512i twiceE = _mm512_set1_epi16(static_cast<short>(2 * e));
    const __m512i threshold = _mm512_set1_epi16(65);
    const __m512i opaque = _mm512_set1_epi16(static_cast<short>(32768));
    // Each pixel's alpha (word 3 of its four) into all four of its words.
    const __m512i alphaBytes =
        _mm512_broadcast_i32x4(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    for (int32_t first = 0; first < count; first += 8) {
        const int32_t n = count - first < 8 ? count - first : 8;
        const __mmask32 inRun = n == 8 ? ~__mmask32{0} : static_cast<__mmask32>((uint32_t{1} << (4 * n)) - 1u);
        __m512i mix = ReadEight<FlatA>(a, ra.u0 + first * ra.du);
        if (WithB) {
            // a + trunc((b - a) e / 32768), with |b - a| e below 2^31.
            const __m512i other = ReadEight<FlatB>(b, rb.u0 + first * rb.du);
            const __mmask32 down = _mm512_cmplt_epu16_mask(other, mix);
            const __m512i d = _mm512_mask_sub_epi16(_mm512_sub_epi16(other, mix), down, mix, other);
            const __m512i q = fullMix ? d : _mm512_mulhi_epu16(d, twiceE);
            mix = _mm512_mask_sub_epi16(_mm512_add_epi16(mix, q), down, mix, q);
        }
        const __m512i p = fullStrength ? mix : _mm512_mulhi_epu16(mix, twiceF);
        // The samples of the pixels whose alpha is above 65. Without a branch:
        // whether a group draws anything follows the picture, not a pattern.
        const __mmask32 drawn = _mm512_mask_cmpgt_epu16_mask(inRun, _mm512_shuffle_epi8(p, alphaBytes), threshold);
        uint16_t* px = acc + 4 * first;
        const __m512i before = _mm512_maskz_loadu_epi16(inRun, px);
        const __m512i alpha = _mm512_shuffle_epi8(before, alphaBytes);
        // A pixel of alpha 32768 keeps its samples (acc + p - p); below that
        // (alpha p) >> 15 is the upper half of (2 alpha) p.
        const __mmask32 open = _mm512_mask_cmpneq_epu16_mask(drawn, alpha, opaque);
        const __m512i after =
            _mm512_sub_epi16(_mm512_add_epi16(before, p), _mm512_mulhi_epu16(_mm512_add_epi16(alpha, alpha), p));
        _mm512_mask_storeu_epi16(px, open, after);
    }
}

/// DrawEights for DrawWithRowFlags.
struct EightPixelGroups {
    template <bool WithB, bool FlatA, bool FlatB>
    static void Draw(const LevelRun& ra, const LevelRun& rb, int32_t e, int32_t f, int32_t count, uint16_t* acc)
    {
        DrawEights<WithB, FlatA, FlatB>(ra, rb, e, f, count, acc);
    }
};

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
    if (count <= 0)
        return;
    if (a.du <= kWindowStep && (!withB || b.du <= kWindowStep)) {
        DrawWithRowFlags<EightPixelGroups>(a, b, withB, e, f, count, acc);
        return;
    }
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
