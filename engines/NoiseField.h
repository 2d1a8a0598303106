#pragma once
// One octave of seeded lattice value-gradient noise, the common base of the
// fractal, turbulence, polar and cellular noise fields.
//
// Each lattice point (i, j) reads three consecutive lattice values from
// h = LatticeHash(i, j): lattice[h] is its own value (at half weight) and
// (lattice[h + 1], lattice[h + 2]) its gradient. The four corners around a
// point are blended with a cubic or quintic fade of the fractional position.

#include "engines/NewField.h"
#include "image/core/Numeric.h"
#include "image/core/Rect.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace didora {

template <typename T>
class NoiseField;

template <>
class NoiseField<double> : public NewField {
public:
    /// featureSize: nominal cell size (x, y) in the units of tileSize.
    /// amplitude a: ValueAtPixel / ValueAtPoint clamp to [-a, a] (a NaN or
    /// infinite amplitude is taken as 0).
    /// scale: divides every cell size after the tile fit, so a tileable field
    /// repeats every tileWidth / scale by tileHeight / scale sampled pixels
    /// (effects pass their render scale).
    /// tileable: a whole number of cells (at least one) is fitted to the tile.
    /// quintic: fade 6t^5 - 15t^4 + 10t^3 instead of 3t^2 - 2t^3.
    /// Cell sizes are kept within [1e-6, 1e9] sampled pixels whatever the
    /// arguments, so the field never divides by zero. Draws 4096 + 258 values.
    NoiseField(const DoublePoint& featureSize, double amplitude, int32_t seed, double scale, bool tileable,
               IntPoint tileSize, bool quintic);
    ~NoiseField() override = default;

    NoiseField(const NoiseField&) = default;
    NoiseField& operator=(const NoiseField&) = default;

    /// The second half of construction: lattice values shuffled by a fresh
    /// generator of `seed`, then the cell sizes (tile fit, division by the
    /// scale). Uses `tileable` and the tile size of the NewField part.
    void InitLattice(const DoublePoint& featureSize, double amplitude, int32_t seed, double scale, bool quintic);

    /// Noise at p in sampled pixels, clamped to [-amplitude, amplitude].
    virtual double ValueAtPixel(const IntPoint& p) const;
    virtual double ValueAtPoint(const DoublePoint& p) const;
    /// Points a batch (ValuesAtPixels, FBMField::FractalSums) takes at most.
    static constexpr int32_t kBatch = 16;
    /// out[i] = NoiseField<double>::ValueAtPixel((x[i], y[i])) for i < n (n
    /// at most kBatch), the same bits, the points sampled together. Not
    /// virtual: subclasses that change the value are not served by it.
    void ValuesAtPixels(const int32_t* x, const int32_t* y, int32_t n, double* out) const;
    /// out[i] = NoiseField<double>::ValueAtPixel((x0 + i, y)) for 0 <= i < n
    /// (x0 + n - 1 within the int range), the same bits: the row's lattice
    /// coordinate and fade are taken once, the corners' hashes and lattice
    /// values once per cell. Not virtual: subclasses that change the value
    /// are not served by it.
    void ValuesAlongRow(int32_t x0, int32_t y, int32_t n, double* out) const;
    /// out[i] = NoiseField<double>::ValueAtPoint((x[i], y)) for 0 <= i < n,
    /// the same bits, likewise (lattice columns taken once for the points of
    /// x that follow each other in one column).
    void PointValuesAlongRow(const double* x, double y, int32_t n, double* out) const;
    /// out[i] = NoiseField<double>::LatticeNoiseAtPoint((x[i], y)) for
    /// 0 <= i < n, the same bits, likewise.
    void LatticeNoiseAlongRow(const double* x, double y, int32_t n, double* out) const;
    /// The pixels x0 .. x0 + n - 1 of row y where ValueAtPixel may exceed
    /// `level`, as runs (first x, pixel count) appended to `runs` in order:
    /// every other pixel of the range holds a value at most `level`. Each
    /// lattice column is bounded in spans of at most `span` pixels from its
    /// four corners (the blend of two straight lines by the fade, taken at
    /// the span's ends, with a margin for rounding), so a field read only
    /// where it passes a threshold is evaluated there and near it. Not
    /// virtual: subclasses that change the value are not served by it.
    void RunsAboveAlongRow(int32_t x0, int32_t y, int32_t n, double level, int32_t span,
                           std::vector<std::pair<int32_t, int32_t>>& runs) const;
    /// The same single octave without the clamp (never overridden).
    virtual double LatticeNoiseAtPixel(const IntPoint& p) const;
    virtual double LatticeNoiseAtPoint(const DoublePoint& p) const;

    /// Unclamped noise at q given in lattice units (already divided by the
    /// cell size, octave offsets added). When the field is tileable the
    /// corner indices wrap by periods[0] and periods[1] (a period below 1
    /// counts as 1); otherwise the periods are ignored.
    double LatticeNoise(const DoublePoint& q, const int32_t periods[2]) const;

    double amplitude = 0.0;
    double cellWidth = 1.0;   ///< lattice cell size in sampled pixels
    double cellHeight = 1.0;
    double inverseCellWidth = 1.0;
    double inverseCellHeight = 1.0;
    int32_t periodX = 0;      ///< cells across the tile (tileable fields only)
    int32_t periodY = 0;
    int32_t latticeCount = 258;
    bool quintic = false;
    std::vector<double> lattice;  ///< latticeCount values

protected:
    /// Fade curve of the fractional part t in [0, 1).
    template <bool Quintic>
    static double Fade(double t)
    {
        if (Quintic)
            return t * t * t * ((6.0 * t - 15.0) * t + 10.0);
        return t * t * (3.0 - 2.0 * t);
    }

    /// The unclamped noise at (X, Y) in lattice units; corner indices wrap by
    /// (px, py) when Tiled (both at least 1).
    template <bool Quintic, bool Tiled>
    double Noise(double X, double Y, int32_t px, int32_t py) const
    {
        int32_t ix, iy;
        double fx, fy;
        FieldLimits::SplitCoordinate(X, ix, fx);
        FieldLimits::SplitCoordinate(Y, iy, fy);
        const double sx = Fade<Quintic>(fx);
        const double sy = Fade<Quintic>(fy);

        int32_t ix0 = ix, ix1 = ix + 1, iy0 = iy, iy1 = iy + 1;
        if (Tiled) {
            // ix1 comes from the unreduced ix, so the last column of a tile
            // blends into column 0.
            ix0 = PositiveModulo(ix0, px);
            ix1 = PositiveModulo(ix1, px);
            iy0 = PositiveModulo(iy0, py);
            iy1 = PositiveModulo(iy1, py);
        }

        const double* L = lattice.data();
        int32_t h = LatticeHash(ix0, iy0);
        const double c00 = 0.5 * L[h] + fx * L[h + 1] + fy * L[h + 2];
        h = LatticeHash(ix1, iy0);
        const double c10 = 0.5 * L[h] + (fx - 1.0) * L[h + 1] + fy * L[h + 2];
        h = LatticeHash(ix0, iy1);
        const double c01 = 0.5 * L[h] + fx * L[h + 1] + (fy - 1.0) * L[h + 2];
        h = LatticeHash(ix1, iy1);
        const double c11 = 0.5 * L[h] + (fx - 1.0) * L[h + 1] + (fy - 1.0) * L[h + 2];

        return (1.0 - sx) * (1.0 - sy) * c00 + sx * (1.0 - sy) * c10 + (1.0 - sx) * sy * c01 + sx * sy * c11;
    }

    /// The row calls at the points (x[i], y), clamped or not.
    template <bool Clamp>
    void PointsAlongRow(const double* x, double y, int32_t n, double* out) const;
    /// The row calls at lattice coordinates (X[i], Y), clamped or not, for
    /// the field's fade and tiling.
    template <bool Clamp>
    void RowValuesOf(const double* X, double Y, int32_t n, double* out) const;
    template <bool Quintic, bool Tiled, bool Clamp>
    void RowValues(const double* X, double Y, int32_t n, double* out) const;
    /// Calls kernel(quintic, tiled) with the field's fade and tiling as
    /// std::true_type / std::false_type.
    template <class Kernel>
    void WithRowKernel(Kernel&& kernel) const
    {
        if (quintic) {
            if (tileable)
                kernel(std::true_type(), std::true_type());
            else
                kernel(std::true_type(), std::false_type());
        } else if (tileable) {
            kernel(std::false_type(), std::true_type());
        } else {
            kernel(std::false_type(), std::false_type());
        }
    }
    /// A row at lattice coordinate Y: its lattice rows (wrapped when
    /// tiled), its fraction and the fade of it.
    struct RowLattice {
        int32_t iy0, iy1;
        double fy, sy, oneMinusSy;
    };
    template <bool Quintic, bool Tiled>
    RowLattice RowOf(double Y) const
    {
        RowLattice row{};
        int32_t iy;
        FieldLimits::SplitCoordinate(Y, iy, row.fy);
        row.sy = Fade<Quintic>(row.fy);
        row.oneMinusSy = 1.0 - row.sy;
        row.iy0 = iy;
        row.iy1 = iy + 1;
        if (Tiled) {
            row.iy0 = PositiveModulo(row.iy0, periodY);
            row.iy1 = PositiveModulo(row.iy1, periodY);
        }
        return row;
    }
    /// The lattice columns left and right of column ix (wrapped when tiled).
    template <bool Tiled>
    void ColumnsOf(int32_t ix, int32_t& ix0, int32_t& ix1) const
    {
        ix0 = Tiled ? PositiveModulo(ix, periodX) : ix;
        ix1 = Tiled ? PositiveModulo(ix + 1, periodX) : ix + 1;
    }
    template <bool Quintic, bool Tiled>
    void RowRunsAbove(int32_t x0, int32_t y, int32_t n, double level, int32_t span,
                      std::vector<std::pair<int32_t, int32_t>>& runs) const;

    /// One octave at (X, Y) in lattice units, kernel chosen from the field's
    /// own fade and tiling.
    double NoiseAt(double X, double Y, int32_t px, int32_t py) const
    {
        if (quintic)
            return tileable ? Noise<true, true>(X, Y, px, py) : Noise<true, false>(X, Y, px, py);
        return tileable ? Noise<false, true>(X, Y, px, py) : Noise<false, false>(X, Y, px, py);
    }

    /// The weighted sum of `count` octaves at (X, Y) in lattice units: octave k
    /// reads the lattice at (X * 2^k + offsets[k]) with the tile periods
    /// doubled per octave; adds |v| * weights[k] when Absolute, else v * weights[k].
    template <bool Absolute>
    double OctaveSum(double X, double Y, int32_t count, const double* weights, const DoublePoint* offsets) const
    {
        if (quintic)
            return tileable ? SumOctaves<true, true, Absolute>(X, Y, count, weights, offsets)
                            : SumOctaves<true, false, Absolute>(X, Y, count, weights, offsets);
        return tileable ? SumOctaves<false, true, Absolute>(X, Y, count, weights, offsets)
                        : SumOctaves<false, false, Absolute>(X, Y, count, weights, offsets);
    }

    template <bool Quintic, bool Tiled, bool Absolute>
    double SumOctaves(double X, double Y, int32_t count, const double* weights, const DoublePoint* offsets) const
    {
        int32_t PX = periodX;
        int32_t PY = periodY;
        double sum = 0.0;
        for (int32_t k = 0; k < count; ++k) {
            const double v = Noise<Quintic, Tiled>(X + offsets[k].x, Y + offsets[k].y, PX, PY);
            sum = sum + (Absolute ? std::fabs(v) : v) * weights[k];
            X = 2.0 * X;
            Y = 2.0 * Y;
            PX = 2 * PX;
            PY = 2 * PY;
        }
        return sum;
    }

    /// sums[i] = SumOctaves<Quintic, Tiled, false>(X[i], Y[i], count, weights,
    /// offsets) for i < n: the same bits whether the processor takes the
    /// points eight at a time or one by one.
    template <bool Quintic, bool Tiled>
    void OctaveSumsLanes(const double* X, const double* Y, int32_t n, int32_t count, const double* weights,
                         const DoublePoint* offsets, double* sums) const;

    /// out[i] = Noise<Quintic, Tiled>(X[i], Y[i], periodX, periodY) for i < n,
    /// the same bits whether the processor takes the points eight at a time
    /// or one by one.
    template <bool Quintic, bool Tiled>
    void NoiseLanes(const double* X, const double* Y, int32_t n, double* out) const;

    /// -a when v < -a, else min(a, v).
    double Clamped(double v) const
    {
        if (v < -amplitude)
            return -amplitude;
        return v < amplitude ? v : amplitude;
    }

    /// Recomputes the inverse cell sizes after cellWidth / cellHeight were
    /// kept within the field limits.
    void FinishCellSizes();
};

} // namespace didora
