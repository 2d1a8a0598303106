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

#define DIDORA_AVX2 __attribute__((target("avx2")))

// The four-pixel kernel holds four pixels in the 16-bit lanes of one vector:
// lane l is sample l % 4 of pixel l / 4. A product of two samples below
// 65536 is taken as its upper and lower 16 bits (vpmulhuw, vpmullw), so every
// sum below is the 32-bit sum of the one-pixel kernel, exactly.

/// x >= y for unsigned words: all ones where it holds.
DIDORA_AVX2 inline __m256i AtLeast(__m256i x, __m256i y)
{
    return _mm256_cmpeq_epi16(_mm256_max_epu16(x, y), x);
}

/// What one level's reads along a run keep from group to group.
struct LevelReader {
    const uint16_t* row0;
    const uint16_t* row1;
    int32_t du;
    __m256i fractionSteps; ///< word lane l: (l / 4) du mod 65536
    __m256i groupStep;     ///< 4 du mod 65536 in every word
    __m256i fy, gy;        ///< words; gy only when fy > 0
};

DIDORA_AVX2 inline LevelReader ReaderOf(const LevelRun& r)
{
    LevelReader w;
    w.row0 = r.row0;
    w.row1 = r.row1;
    w.du = r.du;
    w.fractionSteps = _mm256_mullo_epi16(_mm256_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3),
                                         _mm256_set1_epi16(static_cast<short>(r.du & 0xFFFF)));
    w.groupStep = _mm256_set1_epi16(static_cast<short>((4u * static_cast<uint32_t>(r.du)) & 0xFFFFu));
    w.fy = _mm256_set1_epi16(static_cast<short>(r.fy));
    w.gy = _mm256_set1_epi16(static_cast<short>(65536 - r.fy));
    return w;
}

/// The bilinear reads of four pixels from their upper left, upper right,
/// lower left and lower right samples and their column fractions fx (in the
/// pixels' words): (w00 p00 + w10 p10 + w01 p01 + w11 p11) >> 16 per sample.
/// FlatRow: fy = 0, where gy = 65536 does not fit a word (p01 and p11 are not
/// read).
template <bool FlatRow>
DIDORA_AVX2 __attribute__((always_inline)) inline __m256i Weigh(const LevelReader& r, __m256i fx, __m256i p00,
                                                                __m256i p10, __m256i p01, __m256i p11)
{
    const __m256i gx = _mm256_sub_epi16(_mm256_setzero_si256(), fx); // 65536 - fx; 0 stands for 65536
    const __m256i whole = _mm256_cmpeq_epi16(fx, _mm256_setzero_si256());
    // The carries of the lower halves' sums: x + y wraps below x. Each sum
    // below takes one carry for granted and gives it back where none came
    // (the compare's all ones).
    if (FlatRow) {
        // w00 = gx, w10 = fx; a whole column (gx = 65536) reads p00 itself.
        const __m256i lo0 = _mm256_mullo_epi16(gx, p00);
        const __m256i sum = _mm256_add_epi16(lo0, _mm256_mullo_epi16(fx, p10));
        __m256i r16 = _mm256_add_epi16(_mm256_mulhi_epu16(gx, p00), _mm256_mulhi_epu16(fx, p10));
        r16 = _mm256_add_epi16(_mm256_add_epi16(r16, _mm256_set1_epi16(1)), AtLeast(sum, lo0));
        return _mm256_blendv_epi8(r16, p00, whole);
    }
    // gx = 65536 gives w00 = gy and w01 = fy; every weight is below 65536.
    const __m256i w00 = _mm256_blendv_epi8(_mm256_mulhi_epu16(gx, r.gy), r.gy, whole);
    const __m256i w10 = _mm256_mulhi_epu16(fx, r.gy);
    const __m256i w01 = _mm256_blendv_epi8(_mm256_mulhi_epu16(gx, r.fy), r.fy, whole);
    const __m256i w11 = _mm256_mulhi_epu16(fx, r.fy);
    // The upper halves summed, plus the carries out of the lower halves' sum.
    const __m256i lo00 = _mm256_mullo_epi16(w00, p00);
    const __m256i s1 = _mm256_add_epi16(lo00, _mm256_mullo_epi16(w10, p10));
    const __m256i s2 = _mm256_add_epi16(s1, _mm256_mullo_epi16(w01, p01));
    const __m256i s3 = _mm256_add_epi16(s2, _mm256_mullo_epi16(w11, p11));
    __m256i r16 = _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(w00, p00), _mm256_mulhi_epu16(w10, p10)),
                                   _mm256_add_epi16(_mm256_mulhi_epu16(w01, p01), _mm256_mulhi_epu16(w11, p11)));
    r16 = _mm256_add_epi16(r16, _mm256_set1_epi16(3));
    return _mm256_add_epi16(_mm256_add_epi16(r16, AtLeast(s1, lo00)),
                            _mm256_add_epi16(AtLeast(s2, s1), AtLeast(s3, s2)));
}

/// The left and right samples of four pixels whose left columns start at
/// words x0 .. x3 of `row`.
DIDORA_AVX2 inline void ColumnPairs(const uint16_t* row, ptrdiff_t x0, ptrdiff_t x1, ptrdiff_t x2, ptrdiff_t x3,
                                    __m256i& left, __m256i& right)
{
    const __m256i even =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x0))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x2)), 1);
    const __m256i odd =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x1))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x3)), 1);
    left = _mm256_unpacklo_epi64(even, odd);
    right = _mm256_unpackhi_epi64(even, odd);
}

/// The bilinear reads of pixels 0 .. n - 1 of a group (n <= 4) whose first
/// pixel reads column u (fractions fx); pixels past n read the columns of pixel n - 1, so
/// that no read leaves the run's columns. Each pixel's column pair is loaded
/// on its own: the steps may be of any size (a window of columns picked apart
/// by permutes across the vector's halves takes longer here).
template <bool FlatRow>
DIDORA_AVX2 __attribute__((always_inline)) inline __m256i ReadFour(const LevelReader& r, int32_t u, __m256i fx,
                                                                   int32_t n)
{
    // Columns are never negative (the runs' contract): unsigned, they take
    // no sign extension before they address.
    const uint32_t first = static_cast<uint32_t>(u);
    const uint32_t du = static_cast<uint32_t>(r.du);
    const ptrdiff_t x0 = 4 * static_cast<ptrdiff_t>(first >> 16);
    const ptrdiff_t x1 = 4 * static_cast<ptrdiff_t>((first + (n > 1 ? du : 0)) >> 16);
    const ptrdiff_t x2 = 4 * static_cast<ptrdiff_t>((first + (n > 2 ? 2 * du : (n - 1) * du)) >> 16);
    const ptrdiff_t x3 = 4 * static_cast<ptrdiff_t>((first + (n - 1) * du) >> 16);
    __m256i p00, p10;
    ColumnPairs(r.row0, x0, x1, x2, x3, p00, p10);
    if (FlatRow)
        return Weigh<true>(r, fx, p00, p10, p00, p10);
    __m256i p01, p11;
    ColumnPairs(r.row1, x0, x1, x2, x3, p01, p11);
    return Weigh<false>(r, fx, p00, p10, p01, p11);
}

/// What every group of a run's four-pixel draw shares.
struct GroupConstants {
    bool fullStrength, fullMix;
    __m256i twiceF, twiceE; ///< 2 f and 2 e in every word
};

/// Draws pixels 0 .. n - 1 of the group at `px` (n <= 4), whose first pixel
/// reads level A at column ua and level B at ub (fractions fxA, fxB).
template <bool WithB, bool FlatA, bool FlatB>
DIDORA_AVX2 __attribute__((always_inline)) inline void DrawGroup(const LevelReader& a, const LevelReader& b,
                                                                 const GroupConstants& k, int32_t ua, __m256i fxA,
                                                                 int32_t ub, __m256i fxB, int32_t n, uint16_t* px)
{
    __m256i mix = ReadFour<FlatA>(a, ua, fxA, n);
    if (WithB) {
        // a + trunc((b - a) e / 32768): the difference's size times e added
        // or taken away, with |b - a| e below 2^31.
        const __m256i other = ReadFour<FlatB>(b, ub, fxB, n);
        const __m256i up = _mm256_subs_epu16(other, mix);
        const __m256i down = _mm256_subs_epu16(mix, other);
        if (k.fullMix)
            mix = _mm256_sub_epi16(_mm256_add_epi16(mix, up), down);
        else
            mix = _mm256_sub_epi16(_mm256_add_epi16(mix, _mm256_mulhi_epu16(up, k.twiceE)),
                                   _mm256_mulhi_epu16(down, k.twiceE));
    }
    // (v x) >> 15 for x below 32768 is the upper half of v (2 x); x = 32768
    // leaves v as it is.
    const __m256i p = k.fullStrength ? mix : _mm256_mulhi_epu16(mix, k.twiceF);
    // Each pixel's alpha (word 3 of its four) into all four of its words.
    const __m256i alphaBytes = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6,
                                                7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    // The samples of the pixels whose alpha is above 65. Without a branch:
    // whether a group draws anything follows the picture, not a pattern.
    const __m256i drawn = AtLeast(_mm256_shuffle_epi8(p, alphaBytes), _mm256_set1_epi16(66));
    // The pixels of the run in a group at its end: two dwords each.
    const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i before = n == 4 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px))
                                  : _mm256_maskload_epi32(reinterpret_cast<const int*>(px), inRun);
    const __m256i alpha = _mm256_shuffle_epi8(before, alphaBytes);
    // A pixel of alpha 32768 keeps its samples (acc + p - p); below that
    // (alpha p) >> 15 is the upper half of (2 alpha) p.
    const __m256i open =
        _mm256_andnot_si256(_mm256_cmpeq_epi16(alpha, _mm256_set1_epi16(static_cast<short>(32768))), drawn);
    const __m256i after =
        _mm256_sub_epi16(_mm256_add_epi16(before, p), _mm256_mulhi_epu16(_mm256_add_epi16(alpha, alpha), p));
    if (n == 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_blendv_epi8(before, after, open));
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(px), _mm256_and_si256(inRun, open), after);
}

template <bool WithB, bool FlatA, bool FlatB>
DIDORA_AVX2 void DrawFours(const LevelRun& ra, const LevelRun& rb, int32_t e, int32_t f, int32_t count, uint16_t* acc)
{
    const LevelReader a = ReaderOf(ra);
    const LevelReader b = ReaderOf(WithB ? rb : ra);
    const GroupConstants k{f >= 32768, e >= 32768, _mm256_set1_epi16(static_cast<short>(2 * f)),
                           _mm256_set1_epi16(static_cast<short>(2 * e))};
    // Local copies: the stores into acc may alias the caller's runs.
    const int32_t u0A = ra.u0;
    const int32_t duA = ra.du;
    const int32_t u0B = rb.u0;
    const int32_t duB = rb.du;
    // The fractions of each group's columns, word lane l that of pixel l / 4.
    __m256i fxA = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(u0A & 0xFFFF)), a.fractionSteps);
    __m256i fxB = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(u0B & 0xFFFF)), b.fractionSteps);
    int32_t first = 0;
    for (; first + 4 <= count; first += 4) {
        DrawGroup<WithB, FlatA, FlatB>(a, b, k, u0A + first * duA, fxA, u0B + first * duB, fxB, 4, acc + 4 * first);
        fxA = _mm256_add_epi16(fxA, a.groupStep);
        fxB = _mm256_add_epi16(fxB, b.groupStep);
    }
    if (first < count)
        DrawGroup<WithB, FlatA, FlatB>(a, b, k, u0A + first * duA, fxA, u0B + first * duB, fxB, count - first,
                                       acc + 4 * first);
}

/// DrawFours for DrawWithRowFlags.
struct FourPixelGroups {
    template <bool WithB, bool FlatA, bool FlatB>
    static void Draw(const LevelRun& ra, const LevelRun& rb, int32_t e, int32_t f, int32_t count, uint16_t* acc)
    {
        DrawFours<WithB, FlatA, FlatB>(ra, rb, e, f, count, acc);
    }
};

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

void DrawRunRgbaAvx2Words(const LevelRun& a, const LevelRun& b, bool withB, int32_t e, int32_t f, int32_t count,
                          uint16_t* acc)
{
    if (count > 0)
        DrawWithRowFlags<FourPixelGroups>(a, b, withB, e, f, count, acc);
}

} // namespace didora::motiontrail
