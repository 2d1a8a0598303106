#include "engines/NoiseField.h"

#include "image/core/RandomGenerator.h"

#include <cmath>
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

void NoiseField<double>::ValuesAlongRow(int32_t x0, int32_t y, int32_t n, double* out) const
{
    if (quintic) {
        if (tileable)
            RowValues<true, true>(x0, y, n, out);
        else
            RowValues<true, false>(x0, y, n, out);
    } else {
        if (tileable)
            RowValues<false, true>(x0, y, n, out);
        else
            RowValues<false, false>(x0, y, n, out);
    }
}

template <bool Quintic, bool Tiled>
void NoiseField<double>::RowValues(int32_t x0, int32_t y, int32_t n, double* out) const
{
    // Noise<Quintic, Tiled> with the periods of ValueAtPixel, its sums in
    // the same order: a product that does not change along the row (the
    // corners' values and y terms, the row's fade) is the same number made
    // once.
    int32_t iy;
    double fy;
    FieldLimits::SplitCoordinate(y * inverseCellHeight, iy, fy);
    const double sy = Fade<Quintic>(fy);
    const double oneMinusSy = 1.0 - sy;
    int32_t iy0 = iy, iy1 = iy + 1;
    if (Tiled) {
        iy0 = PositiveModulo(iy0, periodY);
        iy1 = PositiveModulo(iy1, periodY);
    }
    const double* L = lattice.data();
    // The corners of the cell `cell`: 0.5 L[h], L[h + 1] and the y term.
    bool haveCell = false;
    int32_t cell = 0;
    double a00 = 0.0, b00 = 0.0, y00 = 0.0, a10 = 0.0, b10 = 0.0, y10 = 0.0;
    double a01 = 0.0, b01 = 0.0, y01 = 0.0, a11 = 0.0, b11 = 0.0, y11 = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t ix;
        double fx;
        FieldLimits::SplitCoordinate(static_cast<int32_t>(x0 + i) * inverseCellWidth, ix, fx);
        if (!haveCell || ix != cell) {
            haveCell = true;
            cell = ix;
            int32_t ix0 = ix, ix1 = ix + 1;
            if (Tiled) {
                ix0 = PositiveModulo(ix0, periodX);
                ix1 = PositiveModulo(ix1, periodX);
            }
            int32_t h = LatticeHash(ix0, iy0);
            a00 = 0.5 * L[h];
            b00 = L[h + 1];
            y00 = fy * L[h + 2];
            h = LatticeHash(ix1, iy0);
            a10 = 0.5 * L[h];
            b10 = L[h + 1];
            y10 = fy * L[h + 2];
            h = LatticeHash(ix0, iy1);
            a01 = 0.5 * L[h];
            b01 = L[h + 1];
            y01 = (fy - 1.0) * L[h + 2];
            h = LatticeHash(ix1, iy1);
            a11 = 0.5 * L[h];
            b11 = L[h + 1];
            y11 = (fy - 1.0) * L[h + 2];
        }
        const double sx = Fade<Quintic>(fx);
        const double c00 = a00 + fx * b00 + y00;
        const double c10 = a10 + (fx - 1.0) * b10 + y10;
        const double c01 = a01 + fx * b01 + y01;
        const double c11 = a11 + (fx - 1.0) * b11 + y11;
        out[i] = Clamped((1.0 - sx) * oneMinusSy * c00 + sx * oneMinusSy * c10 + (1.0 - sx) * sy * c01 + sx * sy * c11);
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
