#pragma once
// Cellular noise with the virtual interface of NoiseField<double>:
//   CellNoiseField          valueScale * 3 * (F1 - bias)    squared Euclidean
//   CrumpleCellNoiseField   (F2 - F1 - bias) * valueScale   squared Euclidean
//   ManhattanCellNoiseField (F1 - bias) * valueScale        Manhattan
// F1 and F2 are the distances (cell units, in the field's metric) of the
// nearest and second-nearest features at octave 0. None is clamped.
// LatticeNoiseAtPixel / LatticeNoiseAtPoint stay one octave of lattice noise.
//
// Value queries update the cell cache (a mutable member): a cellular noise
// field must not be sampled from two threads at once.

#include "engines/CellField.h"
#include "engines/NoiseField.h"

#include <cstdint>

namespace didora {

class CellNoiseField : public NoiseField<double> {
public:
    /// The NoiseField construction with these arguments, then the cell field
    /// with a mean of 3 features per cell and the same feature size, seed,
    /// scale and tiling (at least two cells across a tile). valueScale =
    /// amplitude, bias = 0.11. `quintic` only affects the lattice noise.
    /// A failed cell set-up throws as ThrowOnRenderStatus does
    /// (RenderAbortException, std::bad_alloc or RenderException).
    CellNoiseField(const DoublePoint& featureSize, double amplitude, int32_t seed, double scale, bool tileable,
                   IntPoint tileSize, bool quintic = false);
    ~CellNoiseField() override = default;

    double ValueAtPixel(const IntPoint& p) const override;
    double ValueAtPoint(const DoublePoint& p) const override;

    mutable CellField cells;
    double valueScale = 0.0;
    double bias = 0.0;

protected:
    /// Builds the cell field with `metric`, then sets valueScale and bias.
    CellNoiseField(const DoublePoint& featureSize, double amplitude, int32_t seed, double scale, bool tileable,
                   IntPoint tileSize, bool quintic, int32_t metric, double valueScaleFactor, double bias);

    /// F1 and F2 at p, octave 0.
    void NearestTwo(const DoublePoint& p, double& f1, double& f2) const;
};

class CrumpleCellNoiseField : public CellNoiseField {
public:
    /// valueScale = 3 * amplitude, bias = 0.11, squared Euclidean metric.
    CrumpleCellNoiseField(const DoublePoint& featureSize, double amplitude, int32_t seed, double scale,
                          bool tileable, IntPoint tileSize, bool quintic = false);
    ~CrumpleCellNoiseField() override = default;

    double ValueAtPixel(const IntPoint& p) const override;
    double ValueAtPoint(const DoublePoint& p) const override;
};

class ManhattanCellNoiseField : public CellNoiseField {
public:
    /// valueScale = 1.5 * amplitude, bias = 0.33, Manhattan metric.
    ManhattanCellNoiseField(const DoublePoint& featureSize, double amplitude, int32_t seed, double scale,
                            bool tileable, IntPoint tileSize, bool quintic = false);
    ~ManhattanCellNoiseField() override = default;

    double ValueAtPixel(const IntPoint& p) const override;
    double ValueAtPoint(const DoublePoint& p) const override;
};

} // namespace didora
