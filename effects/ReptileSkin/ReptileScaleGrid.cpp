#include "effects/ReptileSkin/ReptileScaleGrid.h"

#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora::reptileskin {

ReptileScaleGrid ReptileScaleGrid::FromSettings(const Settings& settings, const Rect& referenceRect, double pixelScale)
{
    ReptileScaleGrid g;
    g.fullCellSize = ScaleSpacingPixels(settings, referenceRect, 1.0);
    g.cellSize = ScaleSpacingPixels(settings, referenceRect, pixelScale);
    g.isSnake = settings.IsSnake();
    if (g.isSnake)
        g.shrink = 0.9;
    else
        g.shrink = std::pow(10.0, settings.shrinkBumps / 100.0 * 1.07 - 0.07);
    g.flatten = settings.flattenBumps / 100.0 * 3.0 + 1.0;
    g.pointedness = settings.makePointed / 100.0 * 3.0;
    g.lizardPointedness = g.isSnake ? 0.0 : g.pointedness;
    g.normalizer = std::pow((g.pointedness + 1.0) * (1.0 + g.lizardPointedness), g.flatten);
    return g;
}

void ReptileScaleGrid::FitToRect(const Settings& settings, double pixelScale, bool seamless, const Rect& rect)
{
    aspect = settings.aspectRatio;
    side = cellSize / kRootThree;
    double c = kCos60 * side;
    const double d = kSin60 * side;
    periodX = 2.0 * d * aspect;
    hexHalfWidth = aspect * d;
    periodY = c + side;
    hexSlope = c / (aspect * d);
    hexHalfHeight = 0.5 * side + c;
    if (!seamless)
        return;
    const double w = rect.Width();
    const double h = rect.Height();
    const double n = 2.0 * std::floor(w / (2.0 * periodX) + 0.5);
    periodX = n < 1.0 ? w / 2.0 : w / n;
    const double k = 2.0 * std::floor(h / (2.0 * periodY) + 0.5);
    periodY = k < 1.0 ? h / 2.0 : h / k;
    hexHalfWidth = 0.5 * periodX;
    side = periodY / kOnePlusCos60;
    c = periodY - side;
    aspect = 0.5 * periodX / side / kSin60;
    hexSlope = c / (0.5 * periodX);
    hexHalfHeight = c + 0.5 * side;
    cellSize = kRootThree * side;
    fullCellSize = pixelScale * cellSize;
}

bool ReptileScaleGrid::IsUsable() const
{
    return periodX > 0.0 && periodY > 0.0 && std::isfinite(periodX) && std::isfinite(periodY) && side > 0.0 &&
           std::isfinite(side) && aspect > 0.0 && std::isfinite(aspect);
}

double ReptileScaleGrid::Profile(double x, double y) const
{
    const double u = x / side / aspect;
    const double v = y / side;
    const double d = std::pow((u * u + v * v) * shrink * (0.75 * lizardPointedness + 1.0) *
                                  (std::fabs(u * lizardPointedness) + 1.0) * (std::fabs(pointedness * v) + 1.0),
                              flatten);
    return 1.0 - d / normalizer;
}

double ReptileScaleGrid::HexCellCoverage(double x, double y) const
{
    double product = Clamp01(1.0 + hexHalfWidth - x);
    if (product == 0.0)
        return 0.0;
    product *= Clamp01(1.0 + hexHalfWidth + x);
    if (product == 0.0)
        return 0.0;
    product *= Clamp01(1.0 + hexHalfHeight - y - hexSlope * x);
    if (product == 0.0)
        return 0.0;
    product *= Clamp01(1.0 + hexHalfHeight - y + hexSlope * x);
    if (product == 0.0)
        return 0.0;
    product *= Clamp01(1.0 + hexHalfHeight + y - hexSlope * x);
    if (product == 0.0)
        return 0.0;
    return product * Clamp01(1.0 + hexHalfHeight + y + hexSlope * x);
}

DoublePoint ReptileScaleGrid::ProfileReach() const
{
    // Profile > 0 needs the base of the power below normalizer^(1 / flatten)
    // (the exponent keeps the order), and the factors |u lizardPointedness|
    // + 1 and |pointedness v| + 1 are at least 1: so u^2 + v^2 below
    // (pointedness + 1)(1 + lizardPointedness) / (shrink (0.75
    // lizardPointedness + 1)).
    const double limit = (pointedness + 1.0) * (1.0 + lizardPointedness) / (shrink * (0.75 * lizardPointedness + 1.0));
    const double radius = limit > 0.0 ? std::sqrt(limit) : 0.0;
    return DoublePoint(radius * side * aspect, radius * side);
}

DoublePoint ReptileScaleGrid::CoverageReach() const
{
    if (!isSnake)
        return DoublePoint(hexHalfWidth + 1.0, hexHalfHeight + 1.0);
    const DoublePoint profile = ProfileReach();
    return DoublePoint(profile.x + 1.0, profile.y + 1.0);
}

} // namespace didora::reptileskin
