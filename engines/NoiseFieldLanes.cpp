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

/// The tables one octave reads.
struct LatticeTables {
    const int32_t* permutation;
    const int32_t* hashTable;
    const double* lattice;
};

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

/// The value of the corners whose permutation entries are p and masked rows
/// j, seen from offsets (u, v).
DIDORA_NOISE_AVX512 inline __m512d Corner(const LatticeTables& t, __m256i p, __m256i j, __m512d u, __m512d v)
{
    const __m256i h = _mm256_i32gather_epi32(t.hashTable, _mm256_xor_si256(p, j), 4);
    const __m512d l0 = _mm512_i32gather_pd(h, t.lattice, 8);
    const __m512d l1 = _mm512_i32gather_pd(h, t.lattice + 1, 8);
    const __m512d l2 = _mm512_i32gather_pd(h, t.lattice + 2, 8);
    return _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(0.5), l0), _mm512_mul_pd(u, l1)),
                         _mm512_mul_pd(v, l2));
}

/// Noise<Quintic, Tiled> at eight points with the same operations in the
/// same order as the scalar form; false (nothing written) when a lane needs
/// the scalar form's saturation or a period below 1.
template <bool Quintic, bool Tiled>
DIDORA_NOISE_AVX512 bool NoiseEight(const LatticeTables& t, const double* X, const double* Y, const int32_t* px,
                                    const int32_t* py, double* out)
{
    const __m512d x = _mm512_loadu_pd(X);
    const __m512d y = _mm512_loadu_pd(Y);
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
        const __m256i periodX = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
        const __m256i periodY = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(py));
        const __m256i below = _mm256_set1_epi32(1);
        if (_mm256_movemask_epi8(
                _mm256_or_si256(_mm256_cmpgt_epi32(below, periodX), _mm256_cmpgt_epi32(below, periodY))) != 0)
            return false;
        const __m512d bx = _mm512_cvtepi32_pd(periodX);
        const __m512d by = _mm512_cvtepi32_pd(periodY);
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

    const __m256i mask = _mm256_set1_epi32(NewField::kTableMask);
    const __m256i p0 = _mm256_i32gather_epi32(t.permutation, _mm256_and_si256(ix0, mask), 4);
    const __m256i p1 = _mm256_i32gather_epi32(t.permutation, _mm256_and_si256(ix1, mask), 4);
    const __m256i j0 = _mm256_and_si256(iy0, mask);
    const __m256i j1 = _mm256_and_si256(iy1, mask);
    const __m512d gx = _mm512_sub_pd(fx, one);
    const __m512d gy = _mm512_sub_pd(fy, one);
    const __m512d c00 = Corner(t, p0, j0, fx, fy);
    const __m512d c10 = Corner(t, p1, j0, gx, fy);
    const __m512d c01 = Corner(t, p0, j1, fx, gy);
    const __m512d c11 = Corner(t, p1, j1, gx, gy);

    const __m512d rx = _mm512_sub_pd(one, sx);
    const __m512d ry = _mm512_sub_pd(one, sy);
    __m512d v = _mm512_mul_pd(_mm512_mul_pd(rx, ry), c00);
    v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(sx, ry), c10));
    v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(rx, sy), c01));
    v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(sx, sy), c11));
    _mm512_storeu_pd(out, v);
    return true;
}

bool HasEightLanes()
{
    return recursive_gaussian::ChosenVectorWidth() == recursive_gaussian::VectorWidth::Avx512;
}

} // namespace

template <bool Quintic, bool Tiled>
void NoiseField<double>::NoiseLanes(const double* X, const double* Y, const int32_t* px, const int32_t* py, int32_t n,
                                    double* out) const
{
    int32_t i = 0;
    if (n > 1 && HasEightLanes()) {
        const LatticeTables tables{permutation, hashTable, lattice.data()};
        for (; i < n; i += 8) {
            if (n - i >= 8) {
                if (!NoiseEight<Quintic, Tiled>(tables, X + i, Y + i, px + i, py + i, out + i))
                    break;
                continue;
            }
            // A short batch fills its spare lanes with its first point.
            double xs[8], ys[8], values[8];
            int32_t pxs[8], pys[8];
            for (int32_t k = 0; k < 8; ++k) {
                const int32_t from = i + (k < n - i ? k : 0);
                xs[k] = X[from];
                ys[k] = Y[from];
                pxs[k] = px[from];
                pys[k] = py[from];
            }
            if (!NoiseEight<Quintic, Tiled>(tables, xs, ys, pxs, pys, values))
                break;
            for (int32_t k = 0; k < n - i; ++k)
                out[i + k] = values[k];
        }
    }
    for (; i < n; ++i)
        out[i] = Noise<Quintic, Tiled>(X[i], Y[i], px[i], py[i]);
}

template void NoiseField<double>::NoiseLanes<false, false>(const double*, const double*, const int32_t*, const int32_t*,
                                                           int32_t, double*) const;
template void NoiseField<double>::NoiseLanes<false, true>(const double*, const double*, const int32_t*, const int32_t*,
                                                          int32_t, double*) const;
template void NoiseField<double>::NoiseLanes<true, false>(const double*, const double*, const int32_t*, const int32_t*,
                                                          int32_t, double*) const;
template void NoiseField<double>::NoiseLanes<true, true>(const double*, const double*, const int32_t*, const int32_t*,
                                                         int32_t, double*) const;

} // namespace didora
