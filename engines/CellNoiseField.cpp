/*
 * Turns distances to scattered feature points into noise values. The protected constructor sets up
 * the cell field once and stores a scale and a bias. The variants differ in the metric, scale and
 * bias they hand it. A pixel query becomes a point query, which asks NearestTwo for the two
 * closest distances and applies the formula of its own class.
 */
#include "engines/CellNoiseField.h"

#include "effects/framework/core/RenderStatus.h"

namespace didora {

// The scale factor is 1.0 here because ValueAtPoint multiplies by 3 itself; the derived classes
// put their whole factor into valueScale.
CellNoiseField::CellNoiseField(const DoublePoint& featureSize, double amplitude_, int32_t seed, double scale,
                               bool tileable_, IntPoint tileSize, bool quintic_)
    : CellNoiseField(featureSize, amplitude_, seed, scale, tileable_, tileSize, quintic_, 0, 1.0, 0.11)
{
}

CellNoiseField::CellNoiseField(const DoublePoint& featureSize, double amplitude_, int32_t seed, double scale,
                               bool tileable_, IntPoint tileSize, bool quintic_, int32_t metric,
                               double valueScaleFactor, double bias_)
    : NoiseField<double>(featureSize, amplitude_, seed, scale, tileable_, tileSize, quintic_)
{
    int32_t status = 0;
    cells.Init(status, 3, featureSize, seed, scale, tileable_, metric, tileSize);
    // Init reports failure through status, so this check comes before anything else; on a throw
    // construction ends and no field with unusable cells exists.
    ThrowOnRenderStatus(KWResult(status));
    valueScale = valueScaleFactor * amplitude;
    bias = bias_;
}

void CellNoiseField::NearestTwo(const DoublePoint& p, double& f1, double& f2) const
{
    FeatureDistance first, second;
    cells.NearestTwo(p, first, second, 0);
    f1 = first.distance;
    f2 = second.distance;
}

double CellNoiseField::ValueAtPoint(const DoublePoint& p) const
{
    double f1, f2;
    NearestTwo(p, f1, f2);
    // Negative wherever F1 is below the bias. With amplitude 2, F1 = 0.61 gives 2 * 3 * 0.5 = 3.
    return valueScale * 3.0 * (f1 - bias);
}

double CellNoiseField::ValueAtPixel(const IntPoint& p) const
{
    // The qualified call bypasses virtual dispatch, so a subclass that overrides ValueAtPoint must
    // override this method too, or its pixels keep this formula.
    return CellNoiseField::ValueAtPoint(DoublePoint(p.x, p.y));
}

CrumpleCellNoiseField::CrumpleCellNoiseField(const DoublePoint& featureSize, double amplitude_, int32_t seed,
                                             double scale, bool tileable_, IntPoint tileSize, bool quintic_)
    : CellNoiseField(featureSize, amplitude_, seed, scale, tileable_, tileSize, quintic_, 0, 3.0, 0.11)
{
}

double CrumpleCellNoiseField::ValueAtPoint(const DoublePoint& p) const
{
    double f1, f2;
    NearestTwo(p, f1, f2);
    // Where the two nearest features are equally far the difference is 0 and the result is its
    // minimum, -0.33 * amplitude.
    return (f2 - f1 - bias) * valueScale;
}

double CrumpleCellNoiseField::ValueAtPixel(const IntPoint& p) const
{
    return CrumpleCellNoiseField::ValueAtPoint(DoublePoint(p.x, p.y));
}

ManhattanCellNoiseField::ManhattanCellNoiseField(const DoublePoint& featureSize, double amplitude_, int32_t seed,
                                                 double scale, bool tileable_, IntPoint tileSize, bool quintic_)
    : CellNoiseField(featureSize, amplitude_, seed, scale, tileable_, tileSize, quintic_, 1, 1.5, 0.33)
{
}

double ManhattanCellNoiseField::ValueAtPoint(const DoublePoint& p) const
{
    double f1, f2;
    NearestTwo(p, f1, f2);
    // With amplitude 2, valueScale is 3, so F1 = 0.53 gives 0.2 * 3 = 0.6.
    return (f1 - bias) * valueScale;
}

double ManhattanCellNoiseField::ValueAtPixel(const IntPoint& p) const
{
    return ManhattanCellNoiseField::ValueAtPoint(DoublePoint(p.x, p.y));
}

} // namespace didora
