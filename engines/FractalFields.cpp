/*
 * Sums several octaves of lattice noise into one value per position, with variants for plain,
 * turbulent, sign-balanced and minimum-cell sums, plus a noise field with its own cell sizes.
 * Constructors do the costly part once: they weigh the octaves, drop the faint ones and store
 * count, weights and offsets. Sampling then scales the position by the inverse cell sizes, sums
 * the stored octaves and clamps the result. The stored count bounds the valid weights, so it must
 * be set before they are rescaled or read.
 */
#include "engines/FractalFields.h"

#include <cmath>

namespace didora {

namespace FractalOctaves {

const DoublePoint kOffsets[kMaxOctaves] = {
    DoublePoint(0.0, 0.0),     DoublePoint(23.1, 32.3),   DoublePoint(57.5, 69.2),
    DoublePoint(117.4, 138.6), DoublePoint(202.2, 277.7),
};

namespace {

/// Weights 1, p, p^2, p^3, p^4 as running products, and their sum added in that order.
double RawWeights(double persistence, double weights[kMaxOctaves])
{
    weights[0] = 1.0;
    double sum = weights[0];
    for (int32_t k = 1; k < kMaxOctaves; ++k) {
        weights[k] = weights[k - 1] * persistence;
        sum = sum + weights[k];
    }
    return sum;
}

// Comparing a value with itself fails only for NaN, so NaN becomes 0 while infinities pass
// through.
double PersistenceOrZero(double persistence) { return persistence == persistence ? persistence : 0.0; }

} // namespace

// Returns how many leading octaves to keep. The sum covers all octaves, so the cut tests each
// octave's share of the full series: persistence 0.5 sums to 1.9375 and gives shares of about
// 0.516, 0.258, 0.129, 0.065 and 0.032. Entries after the one that fails the cut stay undivided,
// so callers must not use weights at or beyond the returned count.
int32_t NormalisedWeights(double persistence, double weights[kMaxOctaves])
{
    const double sum = RawWeights(PersistenceOrZero(persistence), weights);
    for (int32_t k = 0; k < kMaxOctaves; ++k) {
        weights[k] = weights[k] / sum;
        if (weights[k] < kWeightCut)
            return k;
    }
    return kMaxOctaves;
}

// Rescales the kept weights to add up to kGain, making good what the dropped octaves took away.
// Shares 0.516 and 0.258 become two thirds and one third of kGain. A count of 0 divides nothing.
void RenormaliseWeights(int32_t count, double weights[kMaxOctaves])
{
    double total = 0.0;
    // Runs backwards so that, with persistence below 1, the smallest weights are added first and
    // lose less to rounding. Reversing the loop can change the last bits of the result.
    for (int32_t k = count - 1; k >= 0; --k)
        total = total + weights[k];
    for (int32_t k = 0; k < count; ++k)
        weights[k] = weights[k] / total * kGain;
}

} // namespace FractalOctaves

// --- FBMField<double> --------------------------------------------------------

FBMField<double>::FBMField(const DoublePoint& featureSize, double amplitude_, int32_t seed, double persistence,
                           double scale, bool tileable_, IntPoint tileSize, bool quintic_)
    : NoiseField<double>(featureSize, amplitude_, seed, scale, tileable_, tileSize, quintic_)
{
    InitOctaves(persistence);
}

// The count has to come first, because the second step rescales only that many weights.
void FBMField<double>::InitOctaves(double persistence)
{
    octaveCount = FractalOctaves::NormalisedWeights(persistence, octaveWeights);
    FractalOctaves::RenormaliseWeights(octaveCount, octaveWeights);
    for (int32_t k = 0; k < FractalOctaves::kMaxOctaves; ++k)
        octaveOffsets[k] = FractalOctaves::kOffsets[k];
}

double FBMField<double>::FractalSum(double px, double py) const
{
    return Clamped(OctaveSum<false>(px * inverseCellWidth, py * inverseCellHeight, octaveCount, octaveWeights,
                                    octaveOffsets));
}

// Chooses the template instance once per call, so the quintic and tiling choices are fixed at
// compile time inside the batch loops. At most kBatch points are written; a caller with more must
// split them.
void FBMField<double>::FractalSums(const double* x, const double* y, int32_t n, double* out) const
{
    if (quintic)
        tileable ? SumsOfOctaves<true, true>(x, y, n, out) : SumsOfOctaves<true, false>(x, y, n, out);
    else
        tileable ? SumsOfOctaves<false, true>(x, y, n, out) : SumsOfOctaves<false, false>(x, y, n, out);
}

template <bool Quintic, bool Tiled>
void FBMField<double>::SumsOfOctaves(const double* x, const double* y, int32_t n, double* out) const
{
    // Per point the steps of FractalSum, in its order.
    n = n < kBatch ? n : kBatch;
    // Zero filling gives the lanes past n defined coordinates when the batch is not full.
    double X[kBatch] = {}, Y[kBatch] = {}, sums[kBatch];
    for (int32_t i = 0; i < n; ++i) {
        X[i] = x[i] * inverseCellWidth;
        Y[i] = y[i] * inverseCellHeight;
    }
    OctaveSumsLanes<Quintic, Tiled>(X, Y, n, octaveCount, octaveWeights, octaveOffsets, sums);
    for (int32_t i = 0; i < n; ++i)
        out[i] = Clamped(sums[i]);
}

// Every int32 coordinate converts to double exactly, so a pixel and the point with the same
// coordinates give the same value.
double FBMField<double>::ValueAtPixel(const IntPoint& p) const { return FractalSum(p.x, p.y); }

double FBMField<double>::ValueAtPoint(const DoublePoint& p) const { return FractalSum(p.x, p.y); }

void FBMField<double>::ValuesAt4Pixels(const int32_t x[4], const int32_t y[4], double out[4]) const
{
    for (int32_t i = 0; i < 4; ++i)
        out[i] = FractalSum(x[i], y[i]);
}

void FBMField<double>::ValuesAt4Points(const double x[4], const double y[4], double out[4]) const
{
    for (int32_t i = 0; i < 4; ++i)
        out[i] = FractalSum(x[i], y[i]);
}

// --- TurbulenceField<double> -------------------------------------------------

TurbulenceField<double>::TurbulenceField(const DoublePoint& featureSize, double amplitude_, int32_t seed,
                                         double persistence, double scale, bool tileable_, IntPoint tileSize,
                                         bool quintic_)
    : FBMField<double>(featureSize, amplitude_, seed, persistence, scale, tileable_, tileSize, quintic_)
{
    // The base constructor has already scaled the weights to a sum of kGain, so this raises their
    // sum to 1.13 times kGain.
    for (int32_t k = 0; k < octaveCount; ++k)
        octaveWeights[k] = octaveWeights[k] * 1.13;
    bias = 0.03 * amplitude;
}

// The bias comes off before clamping, so the clamp limits still hold for the returned value.
double TurbulenceField<double>::Turbulence(double px, double py) const
{
    const double sum =
        OctaveSum<true>(px * inverseCellWidth, py * inverseCellHeight, octaveCount, octaveWeights, octaveOffsets);
    return Clamped(sum - bias);
}

double TurbulenceField<double>::ValueAtPixel(const IntPoint& p) const { return Turbulence(p.x, p.y); }

double TurbulenceField<double>::ValueAtPoint(const DoublePoint& p) const { return Turbulence(p.x, p.y); }

// --- SymmetricTurbulenceField ------------------------------------------------

SymmetricTurbulenceField::SymmetricTurbulenceField(const DoublePoint& featureSize, double amplitude_, int32_t seed,
                                                   double persistence, double scale, bool tileable_,
                                                   IntPoint tileSize, bool quintic_)
    : TurbulenceField<double>(featureSize, amplitude_, seed, persistence, scale, tileable_, tileSize, quintic_)
{
}

// Stretches turbulence around half the amplitude: with amplitude 1, a turbulence of 0.5 gives 0
// and 0.75 gives 0.5. This happens after the clamp, so the result can leave the clamp's range.
double SymmetricTurbulenceField::ValueAtPixel(const IntPoint& p) const
{
    return 2.0 * (Turbulence(p.x, p.y) - 0.5 * amplitude);
}

double SymmetricTurbulenceField::ValueAtPoint(const DoublePoint& p) const
{
    return 2.0 * (Turbulence(p.x, p.y) - 0.5 * amplitude);
}

// --- FBMField2 ---------------------------------------------------------------

FBMField2::FBMField2(const DoublePoint& featureSize, double amplitude_, int32_t seed, double persistence_,
                     double scale, bool tileable_, IntPoint tileSize, double minimumCellSize, bool quintic_)
    : NoiseField<double>(featureSize, amplitude_, seed, scale, tileable_, tileSize, quintic_),
      persistence(persistence_)
{
    const bool useMinimum = minimumCellSize > 0.0;  // false for NaN
    const double smallerCell = cellWidth < cellHeight ? cellWidth : cellHeight;

    double w[FractalOctaves::kMaxOctaves];
    // Only the weights use the NaN replacement; the persistence member keeps the value passed in.
    const double p = persistence_ == persistence_ ? persistence_ : 0.0;
    w[0] = 1.0;
    double sum = w[0];
    for (int32_t k = 1; k < FractalOctaves::kMaxOctaves; ++k) {
        w[k] = w[k - 1] * p;
        sum = sum + w[k];
    }

    octaveCount = FractalOctaves::kMaxOctaves;
    for (int32_t k = 0; k < FractalOctaves::kMaxOctaves; ++k) {
        w[k] = w[k] / sum;
        const double size = smallerCell / static_cast<double>(1 << k);
        // The first octave is exempt from the size test, so a large minimum cell size alone cannot
        // remove it. The weight cut is tested before fading, so a faded weight is never dropped
        // for being small.
        if (w[k] < FractalOctaves::kWeightCut || (k > 0 && useMinimum && size < minimumCellSize)) {
            octaveCount = k;
            break;
        }
        if (k > 0 && useMinimum) {
            // Octaves close to the minimum cell size fade out instead of aliasing.
            double fade = (size - minimumCellSize) / minimumCellSize;
            // The fade is 0 at the minimum size and reaches 1 at twice that size. With a smaller
            // cell of 64 and a minimum of 10, sizes 64 and 32 keep full weight, 16 is multiplied
            // by 0.6, and 8 ends the loop with a count of 3.
            fade = fade < 0.0 ? 0.0 : (fade > 1.0 ? 1.0 : fade);
            w[k] = w[k] * fade;
        }
    }
    // Must follow the fading, so that the remaining octaves take up the weight it removed.
    FractalOctaves::RenormaliseWeights(octaveCount, w);
    for (int32_t k = 0; k < FractalOctaves::kMaxOctaves; ++k) {
        octaveWeights[k] = w[k];
        octaveOffsets[k] = FractalOctaves::kOffsets[k];
    }
}

double FBMField2::FractalSum(double px, double py) const
{
    return Clamped(OctaveSum<false>(px * inverseCellWidth, py * inverseCellHeight, octaveCount, octaveWeights,
                                    octaveOffsets));
}

double FBMField2::ValueAtPixel(const IntPoint& p) const { return FractalSum(p.x, p.y); }

double FBMField2::ValueAtPoint(const DoublePoint& p) const { return FractalSum(p.x, p.y); }

// --- PolarNoiseField ---------------------------------------------------------

PolarNoiseField::PolarNoiseField(const DoublePoint& featureSize, double amplitude_, int32_t seed, double scale,
                                 bool tileable_, IntPoint tileSize, bool quintic_)
    : NoiseField<double>(featureSize, amplitude_, seed, scale, tileable_, tileSize, quintic_)
{
    // The tables and lattice are those of NoiseField; only the cell sizes
    // differ, and they take no draws, so recomputing them here is equivalent.
    double cw = featureSize.x;
    double ch = featureSize.y;
    if (tileable) {
        const int32_t m = FieldLimits::RoundedCount(tileWidth / featureSize.x, 1, FieldLimits::kMaxPeriod);
        periodY = FieldLimits::RoundedCount(tileHeight / featureSize.y, 1, FieldLimits::kMaxPeriod);
        // Deriving the height from the whole period makes the cells fill the tile exactly: a tile
        // height of 100 with periodY 3 gives 33.33.
        ch = static_cast<double>(tileHeight) / periodY;
        periodX = FieldLimits::RoundedCount(tileWidth / ((static_cast<double>(tileWidth) / m) * scale), 1,
                                            FieldLimits::kMaxPeriod);
        cw = static_cast<double>(tileWidth) / periodX;
    }
    // Scale divides the width only. Without tiling, a feature size of 60 by 40 at scale 2 gives
    // cells of 30 by 40.
    cellWidth = cw / scale;
    cellHeight = ch;
    // Has to come after both cell sizes are stored.
    FinishCellSizes();
}

// --- field pairs -------------------------------------------------------------

std::pair<double, double> SampleFieldPair(const NoiseField<double>& field, const DoublePoint& p)
{
    // The second value comes from the same field 30000 units away on both axes, which spares
    // building a second field.
    return std::make_pair(field.ValueAtPoint(p), field.ValueAtPoint(DoublePoint(p.x + 30000.0, p.y + 30000.0)));
}

std::pair<double, double> SampleFieldPairAtPixel(const NoiseField<double>& field, const IntPoint& p)
{
    // Wrapping addition: a coordinate near the int limit must not overflow.
    const IntPoint q(static_cast<int32_t>(static_cast<uint32_t>(p.x) + 30000u),
                     static_cast<int32_t>(static_cast<uint32_t>(p.y) + 30000u));
    // Pixel (2147483647, 0), for example, is paired with (-2147453649, 30000).
    return std::make_pair(field.ValueAtPixel(p), field.ValueAtPixel(q));
}

} // namespace didora
