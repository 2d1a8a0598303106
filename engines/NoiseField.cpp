#include "engines/NoiseField.h"

#include "engines/RecursiveGaussianLine.h"
#include "image/core/RandomGenerator.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <utility>

namespace didora {

NoiseField<double>::NoiseField(const DoublePoint& featureSize, double amplitude_, int32_t seed, double scale,
                               bool tileable_, IntPoint tileSize, bool quintic_)
    : NewField(seed, tileable_, tileSize, 256)
{
    latticeCount = modulus + 2;
    lattice.assign(static_cast<size_t>(latticeCount), 0.0);
    InitLattice(featureSize, amplitude_, seed, scale, quintic_);
}

void NoiseField<double>::InitLattice(const DoublePoint& featureSize, double amplitude_, int32_t seed, double scale,
                                     bool quintic_)
{
    // A non-finite amplitude would turn every lattice value into NaN or inf.
    amplitude = std::isfinite(amplitude_) ? amplitude_ : 0.0;
    quintic = quintic_;
    if (static_cast<int32_t>(lattice.size()) != latticeCount)
        lattice.assign(static_cast<size_t>(latticeCount), 0.0);

    // The lattice draws restart from the beginning of the seed's sequence.
    RandomGenerator generator(seed);
    const int32_t n = latticeCount;
    const double a = amplitude;
    for (int32_t i = 0; i < n; ++i)
        lattice[static_cast<size_t>(i)] = (-a + 2.0 * a * (static_cast<double>(i) / static_cast<double>(n - 1))) * 1.2;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = generator.NextInt(n);
        std::swap(lattice[static_cast<size_t>(i)], lattice[static_cast<size_t>(j)]);
    }

    cellWidth = featureSize.x;
    cellHeight = featureSize.y;
    if (tileable) {
        periodX = FieldLimits::RoundedCount(tileWidth / featureSize.x, 1, FieldLimits::kMaxPeriod);
        periodY = FieldLimits::RoundedCount(tileHeight / featureSize.y, 1, FieldLimits::kMaxPeriod);
        cellWidth = static_cast<double>(tileWidth) / periodX;
        cellHeight = static_cast<double>(tileHeight) / periodY;
    }
    cellWidth /= scale;
    cellHeight /= scale;
    FinishCellSizes();
}

void NoiseField<double>::FinishCellSizes()
{
    cellWidth = FieldLimits::SanitizedCellSize(cellWidth);
    cellHeight = FieldLimits::SanitizedCellSize(cellHeight);
    inverseCellWidth = 1.0 / cellWidth;
    inverseCellHeight = 1.0 / cellHeight;
}

double NoiseField<double>::ValueAtPixel(const IntPoint& p) const
{
    return Clamped(NoiseAt(p.x * inverseCellWidth, p.y * inverseCellHeight, periodX, periodY));
}

double NoiseField<double>::ValueAtPoint(const DoublePoint& p) const
{
    return Clamped(NoiseAt(p.x * inverseCellWidth, p.y * inverseCellHeight, periodX, periodY));
}

namespace {

/// Points a row call converts to lattice units at once.
constexpr int32_t kRowChunk = 64;

/// What the four corners of one lattice cell give a row of points: for each,
/// 0.5 L[h], L[h + 1] and the row's y term (fy or fy - 1 times L[h + 2]).
struct RowCell {
    double a00, b00, y00, a10, b10, y10, a01, b01, y01, a11, b11, y11;
};

/// The value at the fraction `fx`, `sx` its fade: the sums of Noise in its
/// order, then the clamp when asked.
template <bool Clamp>
inline double RowValue(const RowCell& c, double fx, double sx, double sy, double oneMinusSy, double amplitude)
{
    const double c00 = c.a00 + fx * c.b00 + c.y00;
    const double c10 = c.a10 + (fx - 1.0) * c.b10 + c.y10;
    const double c01 = c.a01 + fx * c.b01 + c.y01;
    const double c11 = c.a11 + (fx - 1.0) * c.b11 + c.y11;
    const double v = (1.0 - sx) * oneMinusSy * c00 + sx * oneMinusSy * c10 + (1.0 - sx) * sy * c01 + sx * sy * c11;
    if (!Clamp)
        return v;
    if (v < -amplitude)
        return -amplitude;
    return v < amplitude ? v : amplitude;
}

/// Whether the row calls may take four points at a time (AVX2, unless tests
/// limited the vector width to the baseline).
bool RowLanesAvailable()
{
    return recursive_gaussian::ChosenVectorWidth() != recursive_gaussian::VectorWidth::Baseline;
}

/// Points X[i], ... (lattice units) four at a time while all four lie in the
/// lattice column `cell` (a floor within the lattice limits): the operations
/// of RowValue and of the fades lane by lane, in the same order and without
/// fused multiply-adds, so the same bits. Returns the first point not done.
template <bool Quintic, bool Clamp>
__attribute__((target("avx2"))) int32_t RowLanes(const RowCell& c, const double* X, int32_t i, int32_t n, double cell,
                                                 double sy, double oneMinusSy, double amplitude, double* out)
{
    const __m256d column = _mm256_set1_pd(cell);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d vsy = _mm256_set1_pd(sy);
    const __m256d vOneMinusSy = _mm256_set1_pd(oneMinusSy);
    const __m256d high = _mm256_set1_pd(amplitude);
    const __m256d low = _mm256_set1_pd(-amplitude);
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(X + i);
        const __m256d f = _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        if (_mm256_movemask_pd(_mm256_cmp_pd(f, column, _CMP_EQ_OQ)) != 0xF)
            break;
        const __m256d fx = _mm256_sub_pd(x, f);
        __m256d sx;
        if (Quintic) {
            const __m256d inner = _mm256_add_pd(
                _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(6.0), fx), _mm256_set1_pd(15.0)), fx),
                _mm256_set1_pd(10.0));
            sx = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(fx, fx), fx), inner);
        } else {
            sx = _mm256_mul_pd(_mm256_mul_pd(fx, fx),
                               _mm256_sub_pd(_mm256_set1_pd(3.0), _mm256_mul_pd(_mm256_set1_pd(2.0), fx)));
        }
        const __m256d fx1 = _mm256_sub_pd(fx, one);
        const __m256d c00 = _mm256_add_pd(
            _mm256_add_pd(_mm256_set1_pd(c.a00), _mm256_mul_pd(fx, _mm256_set1_pd(c.b00))), _mm256_set1_pd(c.y00));
        const __m256d c10 = _mm256_add_pd(
            _mm256_add_pd(_mm256_set1_pd(c.a10), _mm256_mul_pd(fx1, _mm256_set1_pd(c.b10))), _mm256_set1_pd(c.y10));
        const __m256d c01 = _mm256_add_pd(
            _mm256_add_pd(_mm256_set1_pd(c.a01), _mm256_mul_pd(fx, _mm256_set1_pd(c.b01))), _mm256_set1_pd(c.y01));
        const __m256d c11 = _mm256_add_pd(
            _mm256_add_pd(_mm256_set1_pd(c.a11), _mm256_mul_pd(fx1, _mm256_set1_pd(c.b11))), _mm256_set1_pd(c.y11));
        const __m256d rest = _mm256_sub_pd(one, sx);
        __m256d v = _mm256_mul_pd(_mm256_mul_pd(rest, vOneMinusSy), c00);
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(sx, vOneMinusSy), c10));
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(rest, vsy), c01));
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(sx, vsy), c11));
        if (Clamp) {
            // v < -a: -a; else v < a: v; else a (a NaN gives a).
            const __m256d below = _mm256_blendv_pd(high, v, _mm256_cmp_pd(v, high, _CMP_LT_OQ));
            v = _mm256_blendv_pd(below, low, _mm256_cmp_pd(v, low, _CMP_LT_OQ));
        }
        _mm256_storeu_pd(out + i, v);
    }
    return i;
}

} // namespace

void NoiseField<double>::ValuesAlongRow(int32_t x0, int32_t y, int32_t n, double* out) const
{
    // The lattice coordinates ValueAtPixel takes.
    double X[kRowChunk];
    for (int32_t i = 0; i < n; i += kRowChunk) {
        const int32_t m = n - i < kRowChunk ? n - i : kRowChunk;
        for (int32_t k = 0; k < m; ++k)
            X[k] = static_cast<int32_t>(x0 + i + k) * inverseCellWidth;
        RowValuesOf<true>(X, y * inverseCellHeight, m, out + i);
    }
}

void NoiseField<double>::PointValuesAlongRow(const double* x, double y, int32_t n, double* out) const
{
    PointsAlongRow<true>(x, y, n, out);
}

void NoiseField<double>::LatticeNoiseAlongRow(const double* x, double y, int32_t n, double* out) const
{
    PointsAlongRow<false>(x, y, n, out);
}

template <bool Clamp>
void NoiseField<double>::PointsAlongRow(const double* x, double y, int32_t n, double* out) const
{
    // The lattice coordinates ValueAtPoint and LatticeNoiseAtPoint take.
    double X[kRowChunk];
    for (int32_t i = 0; i < n; i += kRowChunk) {
        const int32_t m = n - i < kRowChunk ? n - i : kRowChunk;
        for (int32_t k = 0; k < m; ++k)
            X[k] = x[i + k] * inverseCellWidth;
        RowValuesOf<Clamp>(X, y * inverseCellHeight, m, out + i);
    }
}

template <bool Clamp>
void NoiseField<double>::RowValuesOf(const double* X, double Y, int32_t n, double* out) const
{
    WithRowKernel([&](auto quintic, auto tiled) {
        RowValues<decltype(quintic)::value, decltype(tiled)::value, Clamp>(X, Y, n, out);
    });
}

template <bool Quintic, bool Tiled, bool Clamp>
void NoiseField<double>::RowValues(const double* X, double Y, int32_t n, double* out) const
{
    // Noise<Quintic, Tiled> with the periods of ValueAtPixel, its sums in
    // the same order: a product that does not change along the row (the
    // corners' values and y terms, the row's fade) is the same number made
    // once.
    const RowLattice row = RowOf<Quintic, Tiled>(Y);
    const double fy = row.fy, sy = row.sy, oneMinusSy = row.oneMinusSy;
    const int32_t iy0 = row.iy0, iy1 = row.iy1;
    const double* L = lattice.data();
    const bool lanes = RowLanesAvailable();
    // The corners of the lattice column `cell`.
    bool haveCell = false;
    int32_t cell = 0;
    RowCell c{};
    for (int32_t i = 0; i < n;) {
        int32_t ix;
        double fx;
        FieldLimits::SplitCoordinate(X[i], ix, fx);
        const bool saturated = ix == static_cast<int32_t>(FieldLimits::kMaxLatticeCoordinate) ||
                               ix == -static_cast<int32_t>(FieldLimits::kMaxLatticeCoordinate);
        if (!haveCell || ix != cell) {
            haveCell = true;
            cell = ix;
            int32_t ix0, ix1;
            ColumnsOf<Tiled>(ix, ix0, ix1);
            int32_t h = LatticeHash(ix0, iy0);
            c.a00 = 0.5 * L[h];
            c.b00 = L[h + 1];
            c.y00 = fy * L[h + 2];
            h = LatticeHash(ix1, iy0);
            c.a10 = 0.5 * L[h];
            c.b10 = L[h + 1];
            c.y10 = fy * L[h + 2];
            h = LatticeHash(ix0, iy1);
            c.a01 = 0.5 * L[h];
            c.b01 = L[h + 1];
            c.y01 = (fy - 1.0) * L[h + 2];
            h = LatticeHash(ix1, iy1);
            c.a11 = 0.5 * L[h];
            c.b11 = L[h + 1];
            c.y11 = (fy - 1.0) * L[h + 2];
        }
        out[i] = RowValue<Clamp>(c, fx, Fade<Quintic>(fx), sy, oneMinusSy, amplitude);
        ++i;
        // The rest of the column four at a time (a saturated coordinate's
        // fraction is 0, which the lanes do not give).
        if (lanes && !saturated)
            i = RowLanes<Quintic, Clamp>(c, X, i, n, static_cast<double>(cell), sy, oneMinusSy, amplitude, out);
    }
}

void NoiseField<double>::RunsAboveAlongRow(int32_t x0, int32_t y, int32_t n, double level, int32_t span,
                                           std::vector<std::pair<int32_t, int32_t>>& runs) const
{
    WithRowKernel([&](auto quintic, auto tiled) {
        RowRunsAbove<decltype(quintic)::value, decltype(tiled)::value>(x0, y, n, level, span, runs);
    });
}

template <bool Quintic, bool Tiled>
void NoiseField<double>::RowRunsAbove(int32_t x0, int32_t y, int32_t n, double level, int32_t span,
                                      std::vector<std::pair<int32_t, int32_t>>& runs) const
{
    // The row calls' sums stray from the exact blend by a few units in the
    // last place of values near 1; the bound allows far more.
    constexpr double kRounding = 1e-6;
    if (n <= 0)
        return;
    // The clamp lifts every value to -amplitude at least.
    if (!(level >= -amplitude)) {
        runs.emplace_back(x0, n);
        return;
    }
    span = span < 1 ? 1 : span;
    const RowLattice row = RowOf<Quintic, Tiled>(y * inverseCellHeight);
    const double fy = row.fy, sy = row.sy, oneMinusSy = row.oneMinusSy;
    const int32_t iy0 = row.iy0, iy1 = row.iy1;
    const double* L = lattice.data();
    // Pixel x0 + i in lattice units, as ValuesAlongRow takes it. The
    // coordinate grows with x, and so does its column.
    const auto split = [&](int32_t i, int32_t& ix, double& fx) {
        FieldLimits::SplitCoordinate(static_cast<int32_t>(x0 + i) * inverseCellWidth, ix, fx);
    };
    // Along a column the row's value is (1 - sx) A(fx) + sx B(fx), A and B
    // the straight lines the corners give (the y blend taken): A + f Aslope.
    bool haveCell = false;
    int32_t cell = 0;
    double a = 0.0, aSlope = 0.0, b = 0.0, bSlope = 0.0;
    for (int32_t i = 0; i < n;) {
        int32_t ix, lastColumn;
        double fa, fb;
        split(i, ix, fa);
        int32_t end = static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(i) + span));
        split(end - 1, lastColumn, fb);
        if (lastColumn != ix) {
            // The column ends within the span: its last pixel, by halving.
            int32_t inside = i, beyond = end - 1;
            while (beyond - inside > 1) {
                const int32_t mid = inside + (beyond - inside) / 2;
                int32_t column;
                double f;
                split(mid, column, f);
                (column == ix ? inside : beyond) = mid;
            }
            end = inside + 1;
            split(inside, lastColumn, fb);
        }
        if (!haveCell || ix != cell) {
            haveCell = true;
            cell = ix;
            int32_t ix0, ix1;
            ColumnsOf<Tiled>(ix, ix0, ix1);
            const double* c00 = L + LatticeHash(ix0, iy0);
            const double* c10 = L + LatticeHash(ix1, iy0);
            const double* c01 = L + LatticeHash(ix0, iy1);
            const double* c11 = L + LatticeHash(ix1, iy1);
            a = oneMinusSy * (0.5 * c00[0] + fy * c00[2]) + sy * (0.5 * c01[0] + (fy - 1.0) * c01[2]);
            aSlope = oneMinusSy * c00[1] + sy * c01[1];
            b = oneMinusSy * (0.5 * c10[0] - c10[1] + fy * c10[2]) + sy * (0.5 * c11[0] - c11[1] + (fy - 1.0) * c11[2]);
            bSlope = oneMinusSy * c10[1] + sy * c11[1];
        }
        // Over the span fx runs from fa to fb and sx from Fade(fa) to
        // Fade(fb): A is at most its larger end, sx (B - A) at most the
        // larger end of B - A times the sx that favours it.
        const double aa = a + fa * aSlope, ab = a + fb * aSlope;
        const double da = b + fa * bSlope - aa, db = b + fb * bSlope - ab;
        const double most = std::max(da, db);
        const double bound = std::max(aa, ab) + (most > 0.0 ? Fade<Quintic>(fb) : Fade<Quintic>(fa)) * most;
        if (!(bound + kRounding <= level)) {
            const int64_t first = static_cast<int64_t>(x0) + i;
            if (!runs.empty() && static_cast<int64_t>(runs.back().first) + runs.back().second == first)
                runs.back().second += end - i;
            else
                runs.emplace_back(static_cast<int32_t>(first), end - i);
        }
        i = end;
    }
}

double NoiseField<double>::LatticeNoiseAtPixel(const IntPoint& p) const
{
    return NoiseAt(p.x * inverseCellWidth, p.y * inverseCellHeight, periodX, periodY);
}

double NoiseField<double>::LatticeNoiseAtPoint(const DoublePoint& p) const
{
    return NoiseAt(p.x * inverseCellWidth, p.y * inverseCellHeight, periodX, periodY);
}

double NoiseField<double>::LatticeNoise(const DoublePoint& q, const int32_t periods[2]) const
{
    if (!tileable)
        return NoiseAt(q.x, q.y, 0, 0);
    const int32_t px = periods[0] < 1 ? 1 : periods[0];
    const int32_t py = periods[1] < 1 ? 1 : periods[1];
    return NoiseAt(q.x, q.y, px, py);
}

} // namespace didora
