#pragma once
// Fields built on one lattice: fractal sums of up to five octaves (FBMField,
// FBMField2), turbulence (sums of absolute octave values) and its symmetric
// form, and lattice noise for polar sampling (PolarNoiseField).
//
// Octave k samples the lattice at (X * 2^k + offset_k) with the tile periods
// doubled per octave, so tileable fields stay seamless at every octave.

#include "engines/NoiseField.h"

#include <cstdint>
#include <utility>

namespace didora {

namespace FractalOctaves {

constexpr int32_t kMaxOctaves = 5;
/// Octaves whose normalised weight falls below this are dropped with all after them.
constexpr double kWeightCut = 0.03;
/// Gain applied to the renormalised octave weights.
constexpr double kGain = 1.33;
/// Offsets added to each octave's lattice position so octaves do not align.
extern const DoublePoint kOffsets[kMaxOctaves];

/// The normalised weights 1, p, p^2, p^3, p^4 over their sum, cut at the first
/// weight below 0.03 (a weight of exactly 0.03 is kept). Returns the number
/// kept (0..5); weights[0..4] hold every normalised weight. NaN persistence
/// counts as 0.
int32_t NormalisedWeights(double persistence, double weights[kMaxOctaves]);
/// Divides the first `count` weights by their sum (added from the last down)
/// and multiplies them by 1.33.
void RenormaliseWeights(int32_t count, double weights[kMaxOctaves]);

} // namespace FractalOctaves

template <typename T>
class FBMField;
template <typename T>
class TurbulenceField;

/// Fractal sum of up to five octaves, clamped to [-amplitude, amplitude].
template <>
class FBMField<double> : public NoiseField<double> {
public:
    /// The NoiseField construction with these arguments (no extra draws),
    /// then InitOctaves(persistence).
    FBMField(const DoublePoint& featureSize, double amplitude, int32_t seed, double persistence, double scale,
             bool tileable, IntPoint tileSize, bool quintic);
    ~FBMField() override = default;

    /// Octave set-up: weights 1, p, .., p^4 normalised, cut below 0.03,
    /// renormalised to sum 1 and multiplied by 1.33; the fixed offsets.
    void InitOctaves(double persistence);

    double ValueAtPixel(const IntPoint& p) const override;
    double ValueAtPoint(const DoublePoint& p) const override;
    /// out[i] = the clamped fractal sum at (x[i], y[i]), as FBMField's
    /// ValueAtPixel / ValueAtPoint computes it (also on subclasses).
    virtual void ValuesAt4Pixels(const int32_t x[4], const int32_t y[4], double out[4]) const;
    virtual void ValuesAt4Points(const double x[4], const double y[4], double out[4]) const;

    /// out[i] = FBMField<double>::ValueAtPoint((x[i], y[i])) for i < n (n at
    /// most kBatch), the same bits, the octaves of all points sampled
    /// together. Not virtual: subclasses that change the value (turbulence)
    /// are not served by it.
    void FractalSums(const double* x, const double* y, int32_t n, double* out) const;

    int32_t octaveCount = 0;
    double octaveWeights[FractalOctaves::kMaxOctaves] = {0.0, 0.0, 0.0, 0.0, 0.0};
    DoublePoint octaveOffsets[FractalOctaves::kMaxOctaves];

private:
    double FractalSum(double px, double py) const;
    template <bool Quintic, bool Tiled>
    void SumsOfOctaves(const double* x, const double* y, int32_t n, double* out) const;
};

/// Sum of absolute octave values less a bias of 0.03 * amplitude, clamped to
/// [-amplitude, amplitude] (it never falls below -0.03 * amplitude).
template <>
class TurbulenceField<double> : public FBMField<double> {
public:
    /// The FBMField construction, then every kept weight times 1.13.
    TurbulenceField(const DoublePoint& featureSize, double amplitude, int32_t seed, double persistence,
                    double scale, bool tileable, IntPoint tileSize, bool quintic);
    ~TurbulenceField() override = default;

    /// Turbulence; the four-at-once operations stay the fractal sum.
    double ValueAtPixel(const IntPoint& p) const override;
    double ValueAtPoint(const DoublePoint& p) const override;

    double bias = 0.0;

protected:
    double Turbulence(double px, double py) const;
};

/// Turbulence re-centred on zero: 2 * (t - 0.5 * amplitude) with t the
/// clamped turbulence; lies in [-1.06a, a] and is not clamped again.
class SymmetricTurbulenceField : public TurbulenceField<double> {
public:
    SymmetricTurbulenceField(const DoublePoint& featureSize, double amplitude, int32_t seed, double persistence,
                             double scale, bool tileable, IntPoint tileSize, bool quintic);
    ~SymmetricTurbulenceField() override = default;

    double ValueAtPixel(const IntPoint& p) const override;
    double ValueAtPoint(const DoublePoint& p) const override;
};

/// The fractal sum with an octave set-up that also drops octaves whose cell
/// size falls below a minimum and fades out those that come near it. Used by
/// the bevel surface texture.
class FBMField2 : public NoiseField<double> {
public:
    /// The NoiseField construction, then the octave set-up: for k = 0..4 the
    /// normalised weight k stops the octaves when below 0.03, or when k > 0 and
    /// min(cellWidth, cellHeight) / 2^k is below minimumCellSize; otherwise,
    /// for k > 0, it is multiplied by (size - minimum) / minimum limited to
    /// [0, 1]. A minimum of 0 or below (or NaN) keeps every weight whole.
    FBMField2(const DoublePoint& featureSize, double amplitude, int32_t seed, double persistence, double scale,
              bool tileable, IntPoint tileSize, double minimumCellSize, bool quintic);
    ~FBMField2() override = default;

    /// The fractal sum, clamped to [-amplitude, amplitude].
    double ValueAtPixel(const IntPoint& p) const override;
    double ValueAtPoint(const DoublePoint& p) const override;

    int32_t octaveCount = 0;
    double octaveWeights[FractalOctaves::kMaxOctaves] = {0.0, 0.0, 0.0, 0.0, 0.0};
    DoublePoint octaveOffsets[FractalOctaves::kMaxOctaves];
    double persistence = 0.0;

private:
    double FractalSum(double px, double py) const;
};

/// Lattice noise for sampling in polar coordinates (radius along x, angle
/// along y): the scale divides the cell width only, and when tileable the
/// angular period is fitted to the tile height at full resolution.
class PolarNoiseField : public NoiseField<double> {
public:
    PolarNoiseField(const DoublePoint& featureSize, double amplitude, int32_t seed, double scale, bool tileable,
                    IntPoint tileSize, bool quintic);
    ~PolarNoiseField() override = default;
};

/// (ValueAtPoint(p), ValueAtPoint(p + (30000, 30000))): two independent
/// samples of one field (any class of the family; the calls are virtual).
std::pair<double, double> SampleFieldPair(const NoiseField<double>& field, const DoublePoint& p);
/// (ValueAtPixel(p), ValueAtPixel(p + (30000, 30000))).
std::pair<double, double> SampleFieldPairAtPixel(const NoiseField<double>& field, const IntPoint& p);

} // namespace didora
