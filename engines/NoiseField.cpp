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
