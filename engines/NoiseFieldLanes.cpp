#include "engines/NoiseField.h"

#include "engines/RecursiveGaussianLine.h"

#include <immintrin.h>

// GCC 12 takes the undefined source operands of the AVX-512 intrinsics for
// uninitialised values.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace didora {

namespace {

#define DIDORA_NOISE_AVX512 __attribute__((target("avx2,avx512f,avx512dq")))
#define DIDORA_NOISE_AVX2 __attribute__((target("avx2")))

/// The tables one octave reads.
struct LatticeTables {
    const int32_t* permutation;
    const int32_t* hashTable;
    const double* lattice;
};

/// The hash entries of the four corners of the lattice cell between the
/// columns x0 and x1 and the rows y0 and y1: (x0, y0), (x1, y0), (x0, y1)
/// and (x1, y1).
struct CellHashes {
    int32_t h00, h10, h01, h11;
};

inline CellHashes HashesOfCell(const LatticeTables& t, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    constexpr int32_t kMask = NewField::kTableMask;
    const int32_t p0 = t.permutation[x0 & kMask];
    const int32_t p1 = t.permutation[x1 & kMask];
    const int32_t j0 = y0 & kMask;
    const int32_t j1 = y1 & kMask;
    return {t.hashTable[p0 ^ j0], t.hashTable[p1 ^ j0], t.hashTable[p0 ^ j1], t.hashTable[p1 ^ j1]};
}

/// The lanes of `v` into `to`.
DIDORA_NOISE_AVX2 inline void StoreLanes(int32_t* to, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}
DIDORA_NOISE_AVX2 inline void StoreLanes(int32_t* to, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

/// HashesOfCell of each of N lanes, in scalar registers (the same entries,
/// without gathers or vectors of them): the entries of corner k of lane i in
/// h[k][i] (corners in HashesOfCell's order).
template <int N, typename Lanes>
DIDORA_NOISE_AVX2 inline void HashesOfLanes(const LatticeTables& t, Lanes ix0, Lanes ix1, Lanes iy0, Lanes iy1,
                                            int32_t (&h)[4][N])
{
    static_assert(sizeof(Lanes) == N * sizeof(int32_t), "a lane to each cell");
    int32_t x0[N], x1[N], y0[N], y1[N];
    StoreLanes(x0, ix0);
    StoreLanes(x1, ix1);
    StoreLanes(y0, iy0);
    StoreLanes(y1, iy1);
    for (int32_t lane = 0; lane < N; ++lane) {
        const CellHashes c = HashesOfCell(t, x0[lane], x1[lane], y0[lane], y1[lane]);
        h[0][lane] = c.h00;
        h[1][lane] = c.h10;
        h[2][lane] = c.h01;
        h[3][lane] = c.h11;
    }
}

/// The two lattice values at L + a and at L + b, side by side.
DIDORA_NOISE_AVX2 inline __m256d PairsAt(const double* L, int32_t a, int32_t b)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(L + a)), _mm_loadu_pd(L + b), 1);
}

/// The third lattice values of the entries a, b, c and d.
DIDORA_NOISE_AVX2 inline __m256d ThirdsAt(const double* L, int32_t a, int32_t b, int32_t c, int32_t d)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(L + a + 2), L + b + 2)),
                                _mm_loadh_pd(_mm_load_sd(L + c + 2), L + d + 2), 1);
}

DIDORA_NOISE_AVX512 inline __m512d Floor(__m512d v)
{
    return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

/// Lanes whose floor lies within the lattice limits (never a NaN).
DIDORA_NOISE_AVX512 inline __mmask8 WithinLimits(__m512d f)
{
    const __m512d limit = _mm512_set1_pd(FieldLimits::kMaxLatticeCoordinate);
    return _mm512_cmp_pd_mask(f, _mm512_sub_pd(_mm512_setzero_pd(), limit), _CMP_GE_OQ) &
           _mm512_cmp_pd_mask(f, limit, _CMP_LE_OQ);
}

/// a mod b in [0, b) for whole numbers a (|a| <= 2^30 + 1) and b (1 <= b <
/// 2^31). The quotient's floor is exact: the quotient of such numbers is
/// never close enough to a whole number to round onto it, and q b and
/// a - q b are whole numbers below 2^53.
DIDORA_NOISE_AVX512 inline __m256i Modulo(__m512d a, __m512d b)
{
    const __m512d q = Floor(_mm512_div_pd(a, b));
    return _mm512_cvttpd_epi32(_mm512_sub_pd(a, _mm512_mul_pd(q, b)));
}

template <bool Quintic>
DIDORA_NOISE_AVX512 inline __m512d Fade(__m512d f)
{
    const __m512d ff = _mm512_mul_pd(f, f);
    if (Quintic) {
        const __m512d inner =
            _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(6.0), f), _mm512_set1_pd(15.0)), f),
                          _mm512_set1_pd(10.0));
        return _mm512_mul_pd(_mm512_mul_pd(ff, f), inner);
    }
    return _mm512_mul_pd(ff, _mm512_sub_pd(_mm512_set1_pd(3.0), _mm512_mul_pd(_mm512_set1_pd(2.0), f)));
}

/// The value of a corner with lattice values l0, l1 and l2, seen from
/// offsets (u, v).
DIDORA_NOISE_AVX512 inline __m512d CornerValue(__m512d l0, __m512d l1, __m512d l2, __m512d u, __m512d v)
{
    return _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(0.5), l0), _mm512_mul_pd(u, l1)),
                         _mm512_mul_pd(v, l2));
}

/// The value of the corners whose hash entries are h[0..7], seen from
/// offsets (u, v). A corner's three lattice values lie side by side: each
/// lane's first two are read with one load and its third with another, and
/// the loads turned into the three vectors (faster than gathers of them).
DIDORA_NOISE_AVX512 inline __m512d CornerOfLanes(const LatticeTables& t, const int32_t h[8], __m512d u, __m512d v)
{
    const double* L = t.lattice;
    // The pairs of lanes 0, 2, 4, 6 and of lanes 1, 3, 5, 7, a pair to each
    // 128-bit part.
    const __m512d even = _mm512_insertf64x4(_mm512_castpd256_pd512(PairsAt(L, h[0], h[2])), PairsAt(L, h[4], h[6]), 1);
    const __m512d odd = _mm512_insertf64x4(_mm512_castpd256_pd512(PairsAt(L, h[1], h[3])), PairsAt(L, h[5], h[7]), 1);
    const __m512d l0 = _mm512_unpacklo_pd(even, odd);
    const __m512d l1 = _mm512_unpackhi_pd(even, odd);
    const __m512d l2 = _mm512_insertf64x4(_mm512_castpd256_pd512(ThirdsAt(L, h[0], h[1], h[2], h[3])),
                                          ThirdsAt(L, h[4], h[5], h[6], h[7]), 1);
    return CornerValue(l0, l1, l2, u, v);
}

/// CornerOfLanes for eight lanes of which those in `first` read the corner
/// whose hash entry is h and the others the one whose entry is k: the three
/// lattice values of each read once and set in their lanes.
DIDORA_NOISE_AVX512 inline __m512d CornerOfTwo(const LatticeTables& t, __mmask8 first, int32_t h, int32_t k, __m512d u,
                                               __m512d v)
{
    const double* L = t.lattice;
    const __m512d l0 = _mm512_mask_blend_pd(first, _mm512_set1_pd(L[k]), _mm512_set1_pd(L[h]));
    const __m512d l1 = _mm512_mask_blend_pd(first, _mm512_set1_pd(L[k + 1]), _mm512_set1_pd(L[h + 1]));
    const __m512d l2 = _mm512_mask_blend_pd(first, _mm512_set1_pd(L[k + 2]), _mm512_set1_pd(L[h + 2]));
    return CornerValue(l0, l1, l2, u, v);
}

/// The lanes whose cell (floors) is lane `lane`'s.
DIDORA_NOISE_AVX512 inline __mmask8 LanesInCellOf(__m512d floorX, __m512d floorY, int lane)
{
    const __m512i index = _mm512_set1_epi64(lane);
    return _mm512_cmp_pd_mask(floorX, _mm512_permutexvar_pd(index, floorX), _CMP_EQ_OQ) &
           _mm512_cmp_pd_mask(floorY, _mm512_permutexvar_pd(index, floorY), _CMP_EQ_OQ);
}

/// Noise<Quintic, Tiled> at eight points, all with the periods (px, py),
/// with the same operations in the same order as the one-point form; false
/// (v untouched) when a lane needs that form's saturation. Points close
/// together (a column of pixels at the coarse octaves) lie in one or two
/// cells: the corners of each are then looked up once and set in their
/// lanes, in place of a look-up per lane.
template <bool Quintic, bool Tiled>
DIDORA_NOISE_AVX512 __attribute__((always_inline)) inline bool NoiseEight(const LatticeTables& t, __m512d x, __m512d y,
                                                                          int32_t px, int32_t py, __m512d& v)
{
    const __m512d floorX = Floor(x);
    const __m512d floorY = Floor(y);
    if ((WithinLimits(floorX) & WithinLimits(floorY)) != 0xFF)
        return false;
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d fx = _mm512_sub_pd(x, floorX);
    const __m512d fy = _mm512_sub_pd(y, floorY);

    const __m512d sx = Fade<Quintic>(fx);
    const __m512d sy = Fade<Quintic>(fy);

    __m256i ix0, ix1, iy0, iy1;
    if (Tiled) {
        const __m512d bx = _mm512_set1_pd(static_cast<double>(px));
        const __m512d by = _mm512_set1_pd(static_cast<double>(py));
        ix0 = Modulo(floorX, bx);
        ix1 = Modulo(_mm512_add_pd(floorX, one), bx);
        iy0 = Modulo(floorY, by);
        iy1 = Modulo(_mm512_add_pd(floorY, one), by);
    } else {
        ix0 = _mm512_cvttpd_epi32(floorX);
        iy0 = _mm512_cvttpd_epi32(floorY);
        const __m256i step = _mm256_set1_epi32(1);
        ix1 = _mm256_add_epi32(ix0, step);
        iy1 = _mm256_add_epi32(iy0, step);
    }

    const __m512d gx = _mm512_sub_pd(fx, one);
    const __m512d gy = _mm512_sub_pd(fy, one);
    __m512d c00, c10, c01, c11;
    const __mmask8 first = LanesInCellOf(floorX, floorY, 0);
    if ((first | LanesInCellOf(floorX, floorY, 7)) == 0xFF) {
        // Every lane in the cell of the first lane or of the last.
        const CellHashes a = HashesOfCell(t, _mm256_cvtsi256_si32(ix0), _mm256_cvtsi256_si32(ix1),
                                          _mm256_cvtsi256_si32(iy0), _mm256_cvtsi256_si32(iy1));
        const CellHashes b = HashesOfCell(t, _mm256_extract_epi32(ix0, 7), _mm256_extract_epi32(ix1, 7),
                                          _mm256_extract_epi32(iy0, 7), _mm256_extract_epi32(iy1, 7));
        c00 = CornerOfTwo(t, first, a.h00, b.h00, fx, fy);
        c10 = CornerOfTwo(t, first, a.h10, b.h10, gx, fy);
        c01 = CornerOfTwo(t, first, a.h01, b.h01, fx, gy);
        c11 = CornerOfTwo(t, first, a.h11, b.h11, gx, gy);
    } else {
        int32_t h[4][8];
        HashesOfLanes(t, ix0, ix1, iy0, iy1, h);
        c00 = CornerOfLanes(t, h[0], fx, fy);
        c10 = CornerOfLanes(t, h[1], gx, fy);
        c01 = CornerOfLanes(t, h[2], fx, gy);
        c11 = CornerOfLanes(t, h[3], gx, gy);
    }

    const __m512d rx = _mm512_sub_pd(one, sx);
    const __m512d ry = _mm512_sub_pd(one, sy);
    v = _mm512_mul_pd(_mm512_mul_pd(rx, ry), c00);
    v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(sx, ry), c10));
    v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(rx, sy), c01));
    v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(sx, sy), c11));
    return true;
}

/// The octave sums of 8 G points as SumOctaves<Quintic, Tiled, false> adds
/// them (the G groups of eight side by side, so that their lattice look-ups
/// overlap), or without Summed their single octaves Noise<Quintic, Tiled>;
/// false (nothing written) when a lane needs the one-point form or a period
/// falls below 1.
template <bool Quintic, bool Tiled, int G, bool Summed>
DIDORA_NOISE_AVX512 bool OctaveSumsEights(const LatticeTables& t, const double* X, const double* Y, int32_t periodX,
                                          int32_t periodY, int32_t count, const double* weights,
                                          const DoublePoint* offsets, double* sums)
{
    __m512d x[G], y[G], sum[G], v[G];
    for (int g = 0; g < G; ++g) {
        x[g] = _mm512_loadu_pd(X + 8 * g);
        y[g] = _mm512_loadu_pd(Y + 8 * g);
        sum[g] = _mm512_setzero_pd();
    }
    int32_t PX = periodX;
    int32_t PY = periodY;
    if (!Summed) {
        if (Tiled && (PX < 1 || PY < 1))
            return false;
        for (int g = 0; g < G; ++g) {
            if (!NoiseEight<Quintic, Tiled>(t, x[g], y[g], PX, PY, v[g]))
                return false;
        }
        for (int g = 0; g < G; ++g)
            _mm512_storeu_pd(sums + 8 * g, v[g]);
        return true;
    }
    const __m512d two = _mm512_set1_pd(2.0);
    for (int32_t k = 0; k < count; ++k) {
        if (Tiled && (PX < 1 || PY < 1))
            return false;
        const __m512d ox = _mm512_set1_pd(offsets[k].x);
        const __m512d oy = _mm512_set1_pd(offsets[k].y);
        const __m512d w = _mm512_set1_pd(weights[k]);
        for (int g = 0; g < G; ++g) {
            if (!NoiseEight<Quintic, Tiled>(t, _mm512_add_pd(x[g], ox), _mm512_add_pd(y[g], oy), PX, PY, v[g]))
                return false;
        }
        for (int g = 0; g < G; ++g) {
            sum[g] = _mm512_add_pd(sum[g], _mm512_mul_pd(v[g], w));
            x[g] = _mm512_mul_pd(two, x[g]);
            y[g] = _mm512_mul_pd(two, y[g]);
        }
        PX = 2 * PX;
        PY = 2 * PY;
    }
    for (int g = 0; g < G; ++g)
        _mm512_storeu_pd(sums + 8 * g, sum[g]);
    return true;
}

// The same octaves four points at a time in 256-bit vectors, for
// processors without AVX-512: every operation of the eight-lane form, in the
// same order (no fused multiply-add: the target leaves it out). The two stay
// apart because a function is compiled for one instruction set: the
// eight-lane one must not run here.

DIDORA_NOISE_AVX2 inline __m256d Floor(__m256d v)
{
    return _mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

/// Whether every lane's floor lies within the lattice limits (never a NaN).
DIDORA_NOISE_AVX2 inline bool AllWithinLimits(__m256d f)
{
    const __m256d limit = _mm256_set1_pd(FieldLimits::kMaxLatticeCoordinate);
    const __m256d within = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_sub_pd(_mm256_setzero_pd(), limit), _CMP_GE_OQ),
                                         _mm256_cmp_pd(f, limit, _CMP_LE_OQ));
    return _mm256_movemask_pd(within) == 0xF;
}

/// Modulo above, four lanes.
DIDORA_NOISE_AVX2 inline __m128i Modulo(__m256d a, __m256d b)
{
    const __m256d q = Floor(_mm256_div_pd(a, b));
    return _mm256_cvttpd_epi32(_mm256_sub_pd(a, _mm256_mul_pd(q, b)));
}

template <bool Quintic>
DIDORA_NOISE_AVX2 inline __m256d Fade(__m256d f)
{
    const __m256d ff = _mm256_mul_pd(f, f);
    if (Quintic) {
        const __m256d inner =
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(6.0), f), _mm256_set1_pd(15.0)), f),
                          _mm256_set1_pd(10.0));
        return _mm256_mul_pd(_mm256_mul_pd(ff, f), inner);
    }
    return _mm256_mul_pd(ff, _mm256_sub_pd(_mm256_set1_pd(3.0), _mm256_mul_pd(_mm256_set1_pd(2.0), f)));
}

/// CornerValue above, four lanes.
DIDORA_NOISE_AVX2 inline __m256d CornerValue(__m256d l0, __m256d l1, __m256d l2, __m256d u, __m256d v)
{
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), l0), _mm256_mul_pd(u, l1)),
                         _mm256_mul_pd(v, l2));
}

/// CornerOfLanes above, four lanes.
DIDORA_NOISE_AVX2 inline __m256d CornerOfLanes(const LatticeTables& t, const int32_t h[4], __m256d u, __m256d v)
{
    const double* L = t.lattice;
    const __m256d pairs02 = PairsAt(L, h[0], h[2]);
    const __m256d pairs13 = PairsAt(L, h[1], h[3]);
    return CornerValue(_mm256_unpacklo_pd(pairs02, pairs13), _mm256_unpackhi_pd(pairs02, pairs13),
                       ThirdsAt(L, h[0], h[1], h[2], h[3]), u, v);
}

/// CornerOfTwo above for four lanes, of which those in `first` (all bits of a
/// lane set) read the corner whose hash entry is h and the others the one
/// whose entry is k: the three lattice values of each read once and set in
/// their lanes.
DIDORA_NOISE_AVX2 inline __m256d CornerOfTwo(const LatticeTables& t, __m256d first, int32_t h, int32_t k, __m256d u,
                                             __m256d v)
{
    const double* L = t.lattice;
    const __m256d l0 = _mm256_blendv_pd(_mm256_broadcast_sd(L + k), _mm256_broadcast_sd(L + h), first);
    const __m256d l1 = _mm256_blendv_pd(_mm256_broadcast_sd(L + k + 1), _mm256_broadcast_sd(L + h + 1), first);
    const __m256d l2 = _mm256_blendv_pd(_mm256_broadcast_sd(L + k + 2), _mm256_broadcast_sd(L + h + 2), first);
    return CornerValue(l0, l1, l2, u, v);
}

/// The lanes (all bits set) whose cell (floors) is lane `Lane`'s.
template <int Lane>
DIDORA_NOISE_AVX2 inline __m256d LanesInCellOf(__m256d floorX, __m256d floorY)
{
    constexpr int kAll = Lane * 0x55;
    return _mm256_and_pd(_mm256_cmp_pd(floorX, _mm256_permute4x64_pd(floorX, kAll), _CMP_EQ_OQ),
                         _mm256_cmp_pd(floorY, _mm256_permute4x64_pd(floorY, kAll), _CMP_EQ_OQ));
}

/// NoiseEight at four points. Points close together (a column of pixels
/// at the coarse octaves) lie in one or two cells: the corners of each are
/// then looked up once and set in their lanes, the same values the
/// lane-by-lane look-ups give.
template <bool Quintic, bool Tiled>
DIDORA_NOISE_AVX2 __attribute__((always_inline)) inline bool NoiseFour(const LatticeTables& t, __m256d x, __m256d y,
                                                                       int32_t px, int32_t py, __m256d& v)
{
    const __m256d floorX = Floor(x);
    const __m256d floorY = Floor(y);
    if (!AllWithinLimits(floorX) || !AllWithinLimits(floorY))
        return false;
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d fx = _mm256_sub_pd(x, floorX);
    const __m256d fy = _mm256_sub_pd(y, floorY);

    const __m256d sx = Fade<Quintic>(fx);
    const __m256d sy = Fade<Quintic>(fy);

    __m128i ix0, ix1, iy0, iy1;
    if (Tiled) {
        const __m256d bx = _mm256_set1_pd(static_cast<double>(px));
        const __m256d by = _mm256_set1_pd(static_cast<double>(py));
        ix0 = Modulo(floorX, bx);
        ix1 = Modulo(_mm256_add_pd(floorX, one), bx);
        iy0 = Modulo(floorY, by);
        iy1 = Modulo(_mm256_add_pd(floorY, one), by);
    } else {
        ix0 = _mm256_cvttpd_epi32(floorX);
        iy0 = _mm256_cvttpd_epi32(floorY);
        const __m128i step = _mm_set1_epi32(1);
        ix1 = _mm_add_epi32(ix0, step);
        iy1 = _mm_add_epi32(iy0, step);
    }

    const __m256d gx = _mm256_sub_pd(fx, one);
    const __m256d gy = _mm256_sub_pd(fy, one);
    __m256d c00, c10, c01, c11;
    const __m256d first = LanesInCellOf<0>(floorX, floorY);
    if (_mm256_movemask_pd(_mm256_or_pd(first, LanesInCellOf<3>(floorX, floorY))) == 0xF) {
        // Every lane in the cell of the first lane or of the last.
        const CellHashes a = HashesOfCell(t, _mm_cvtsi128_si32(ix0), _mm_cvtsi128_si32(ix1), _mm_cvtsi128_si32(iy0),
                                          _mm_cvtsi128_si32(iy1));
        const CellHashes b = HashesOfCell(t, _mm_extract_epi32(ix0, 3), _mm_extract_epi32(ix1, 3),
                                          _mm_extract_epi32(iy0, 3), _mm_extract_epi32(iy1, 3));
        c00 = CornerOfTwo(t, first, a.h00, b.h00, fx, fy);
        c10 = CornerOfTwo(t, first, a.h10, b.h10, gx, fy);
        c01 = CornerOfTwo(t, first, a.h01, b.h01, fx, gy);
        c11 = CornerOfTwo(t, first, a.h11, b.h11, gx, gy);
    } else {
        int32_t h[4][4];
        HashesOfLanes(t, ix0, ix1, iy0, iy1, h);
        c00 = CornerOfLanes(t, h[0], fx, fy);
        c10 = CornerOfLanes(t, h[1], gx, fy);
        c01 = CornerOfLanes(t, h[2], fx, gy);
        c11 = CornerOfLanes(t, h[3], gx, gy);
    }

    const __m256d rx = _mm256_sub_pd(one, sx);
    const __m256d ry = _mm256_sub_pd(one, sy);
    v = _mm256_mul_pd(_mm256_mul_pd(rx, ry), c00);
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(sx, ry), c10));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(rx, sy), c01));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(sx, sy), c11));
    return true;
}

/// OctaveSumsEights for 4 G points.
template <bool Quintic, bool Tiled, int G, bool Summed>
DIDORA_NOISE_AVX2 bool OctaveSumsFours(const LatticeTables& t, const double* X, const double* Y, int32_t periodX,
                                       int32_t periodY, int32_t count, const double* weights,
                                       const DoublePoint* offsets, double* sums)
{
    __m256d x[G], y[G], sum[G], v[G];
    for (int g = 0; g < G; ++g) {
        x[g] = _mm256_loadu_pd(X + 4 * g);
        y[g] = _mm256_loadu_pd(Y + 4 * g);
        sum[g] = _mm256_setzero_pd();
    }
    int32_t PX = periodX;
    int32_t PY = periodY;
    if (!Summed) {
        if (Tiled && (PX < 1 || PY < 1))
            return false;
        for (int g = 0; g < G; ++g) {
            if (!NoiseFour<Quintic, Tiled>(t, x[g], y[g], PX, PY, v[g]))
                return false;
        }
        for (int g = 0; g < G; ++g)
            _mm256_storeu_pd(sums + 4 * g, v[g]);
        return true;
    }
    const __m256d two = _mm256_set1_pd(2.0);
    for (int32_t k = 0; k < count; ++k) {
        if (Tiled && (PX < 1 || PY < 1))
            return false;
        const __m256d ox = _mm256_set1_pd(offsets[k].x);
        const __m256d oy = _mm256_set1_pd(offsets[k].y);
        const __m256d w = _mm256_set1_pd(weights[k]);
        for (int g = 0; g < G; ++g) {
            if (!NoiseFour<Quintic, Tiled>(t, _mm256_add_pd(x[g], ox), _mm256_add_pd(y[g], oy), PX, PY, v[g]))
                return false;
        }
        for (int g = 0; g < G; ++g) {
            sum[g] = _mm256_add_pd(sum[g], _mm256_mul_pd(v[g], w));
            x[g] = _mm256_mul_pd(two, x[g]);
            y[g] = _mm256_mul_pd(two, y[g]);
        }
        PX = 2 * PX;
        PY = 2 * PY;
    }
    for (int g = 0; g < G; ++g)
        _mm256_storeu_pd(sums + 4 * g, sum[g]);
    return true;
}

/// Zeroes the upper parts of every vector register (vzeroupper alone leaves
/// zmm16..zmm31 as they are): while they hold data every later SSE
/// instruction of the thread (the scalar maths the callers go on with) runs
/// at a fraction of its speed.
DIDORA_NOISE_AVX512 inline void ClearHighRegisters()
{
    asm volatile("vpxord %%xmm16, %%xmm16, %%xmm16\n\t"
                 "vpxord %%xmm17, %%xmm17, %%xmm17\n\t"
                 "vpxord %%xmm18, %%xmm18, %%xmm18\n\t"
                 "vpxord %%xmm19, %%xmm19, %%xmm19\n\t"
                 "vpxord %%xmm20, %%xmm20, %%xmm20\n\t"
                 "vpxord %%xmm21, %%xmm21, %%xmm21\n\t"
                 "vpxord %%xmm22, %%xmm22, %%xmm22\n\t"
                 "vpxord %%xmm23, %%xmm23, %%xmm23\n\t"
                 "vpxord %%xmm24, %%xmm24, %%xmm24\n\t"
                 "vpxord %%xmm25, %%xmm25, %%xmm25\n\t"
                 "vpxord %%xmm26, %%xmm26, %%xmm26\n\t"
                 "vpxord %%xmm27, %%xmm27, %%xmm27\n\t"
                 "vpxord %%xmm28, %%xmm28, %%xmm28\n\t"
                 "vpxord %%xmm29, %%xmm29, %%xmm29\n\t"
                 "vpxord %%xmm30, %%xmm30, %%xmm30\n\t"
                 "vpxord %%xmm31, %%xmm31, %%xmm31\n\t"
                 "vzeroupper"
                 :
                 :
                 : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
                   "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22",
                   "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

bool HasEightLanes()
{
    return recursive_gaussian::ChosenVectorWidth() == recursive_gaussian::VectorWidth::Avx512;
}

bool HasFourLanes()
{
    return recursive_gaussian::ChosenVectorWidth() == recursive_gaussian::VectorWidth::Avx2;
}

/// Runs a batch form over n points: whole pairs of L, then one group of L,
/// then the rest in a short group whose spare lanes repeat its first point.
/// `pair` and `one` take the points at X, Y (L of them, twice or once) and
/// write their values, or return false to leave them to the one-point form.
/// Returns how many points were written.
template <int32_t L, typename Pair, typename One>
int32_t RunGroups(const double* X, const double* Y, int32_t n, double* out, Pair pair, One one)
{
    int32_t i = 0;
    for (; n - i >= 2 * L; i += 2 * L) {
        if (!pair(X + i, Y + i, out + i))
            break;
    }
    for (; i < n; i += L) {
        double xs[L], ys[L], values[L];
        const bool whole = n - i >= L;
        if (!whole) {
            for (int32_t k = 0; k < L; ++k) {
                xs[k] = X[i + (k < n - i ? k : 0)];
                ys[k] = Y[i + (k < n - i ? k : 0)];
            }
        }
        if (!one(whole ? X + i : xs, whole ? Y + i : ys, whole ? out + i : values))
            break;
        for (int32_t k = 0; !whole && k < n - i; ++k)
            out[i + k] = values[k];
    }
    return i < n ? i : n;
}

/// Runs OctaveSumsEights (with AVX-512) or OctaveSumsFours (with AVX2) over
/// n points. Returns how many points it wrote (the rest take the one-point
/// form).
template <bool Quintic, bool Tiled, bool Summed>
int32_t RunLanes(const LatticeTables& tables, int32_t periodX, int32_t periodY, const double* X, const double* Y,
                 int32_t n, int32_t count, const double* weights, const DoublePoint* offsets, double* out)
{
    if (n < 2)
        return 0;
    if (HasEightLanes()) {
        const int32_t done = RunGroups<8>(
            X, Y, n, out,
            [&](const double* x, const double* y, double* o) {
                return OctaveSumsEights<Quintic, Tiled, 2, Summed>(tables, x, y, periodX, periodY, count, weights,
                                                                   offsets, o);
            },
            [&](const double* x, const double* y, double* o) {
                return OctaveSumsEights<Quintic, Tiled, 1, Summed>(tables, x, y, periodX, periodY, count, weights,
                                                                   offsets, o);
            });
        ClearHighRegisters();
        return done;
    }
    if (HasFourLanes()) {
        // A pair of groups goes one group after the other: two side by side
        // hold more values than the sixteen vector registers and spill.
        return RunGroups<4>(
            X, Y, n, out,
            [&](const double* x, const double* y, double* o) {
                return OctaveSumsFours<Quintic, Tiled, 1, Summed>(tables, x, y, periodX, periodY, count, weights,
                                                                  offsets, o) &&
                       OctaveSumsFours<Quintic, Tiled, 1, Summed>(tables, x + 4, y + 4, periodX, periodY, count,
                                                                  weights, offsets, o + 4);
            },
            [&](const double* x, const double* y, double* o) {
                return OctaveSumsFours<Quintic, Tiled, 1, Summed>(tables, x, y, periodX, periodY, count, weights,
                                                                  offsets, o);
            });
    }
    return 0;
}

} // namespace

template <bool Quintic, bool Tiled>
void NoiseField<double>::OctaveSumsLanes(const double* X, const double* Y, int32_t n, int32_t count,
                                         const double* weights, const DoublePoint* offsets, double* sums) const
{
    const LatticeTables tables{permutation, hashTable, lattice.data()};
    for (int32_t i = RunLanes<Quintic, Tiled, true>(tables, periodX, periodY, X, Y, n, count, weights, offsets, sums);
         i < n; ++i)
        sums[i] = SumOctaves<Quintic, Tiled, false>(X[i], Y[i], count, weights, offsets);
}

template <bool Quintic, bool Tiled>
void NoiseField<double>::NoiseLanes(const double* X, const double* Y, int32_t n, double* out) const
{
    const LatticeTables tables{permutation, hashTable, lattice.data()};
    for (int32_t i = RunLanes<Quintic, Tiled, false>(tables, periodX, periodY, X, Y, n, 1, nullptr, nullptr, out);
         i < n; ++i)
        out[i] = Noise<Quintic, Tiled>(X[i], Y[i], periodX, periodY);
}

void NoiseField<double>::ValuesAtPixels(const int32_t* x, const int32_t* y, int32_t n, double* out) const
{
    double X[kBatch] = {}, Y[kBatch] = {};
    n = n < kBatch ? n : kBatch;
    for (int32_t i = 0; i < n; ++i) {
        X[i] = x[i] * inverseCellWidth;
        Y[i] = y[i] * inverseCellHeight;
    }
    if (quintic)
        tileable ? NoiseLanes<true, true>(X, Y, n, out) : NoiseLanes<true, false>(X, Y, n, out);
    else
        tileable ? NoiseLanes<false, true>(X, Y, n, out) : NoiseLanes<false, false>(X, Y, n, out);
    for (int32_t i = 0; i < n; ++i)
        out[i] = Clamped(out[i]);
}

template void NoiseField<double>::OctaveSumsLanes<false, false>(const double*, const double*, int32_t, int32_t,
                                                                const double*, const DoublePoint*, double*) const;
template void NoiseField<double>::OctaveSumsLanes<false, true>(const double*, const double*, int32_t, int32_t,
                                                               const double*, const DoublePoint*, double*) const;
template void NoiseField<double>::OctaveSumsLanes<true, false>(const double*, const double*, int32_t, int32_t,
                                                               const double*, const DoublePoint*, double*) const;
template void NoiseField<double>::OctaveSumsLanes<true, true>(const double*, const double*, int32_t, int32_t,
                                                              const double*, const DoublePoint*, double*) const;

template void NoiseField<double>::NoiseLanes<false, false>(const double*, const double*, int32_t, double*) const;
template void NoiseField<double>::NoiseLanes<false, true>(const double*, const double*, int32_t, double*) const;
template void NoiseField<double>::NoiseLanes<true, false>(const double*, const double*, int32_t, double*) const;
template void NoiseField<double>::NoiseLanes<true, true>(const double*, const double*, int32_t, double*) const;

} // namespace didora
