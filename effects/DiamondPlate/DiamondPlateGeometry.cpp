/*
 * Computes the relief of a tread plate and fits its pattern to a selection. LozengeSize splits a
 * feature size into a lozenge's length and width, the constructor turns these into pixel measures,
 * and HeightAt sums four lozenges per square period. FitPlateFrame separately settles the period,
 * angle and stretch, adjusting them when the plate has to tile.
 */
#include "effects/DiamondPlate/DiamondPlateGeometry.h"

#include "engines/PeriodicPulse.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora::diamondplate {

namespace {

constexpr double kDegree = 0.017453292;

/// One lozenge lying along x, at pattern point (x, y): the band along x sets
/// how far its sides move in toward its ends.
double LozengeAlongX(const DiamondPlateGeometry& g, double taperWidth, double x, double y)
{
    const double s = PeriodicBandProfile(0.0, g.L, g.P, x);
    // Full taper toward the ends, none where s reaches 1: s = 0.5 gives 1.05, clamped to 1, and s
    // = 0.9 gives 0.27.
    const double k = ClampDouble((1.0 - s * s) * 1.4, 0.0, 1.0);
    const double m = k * taperWidth;
    const double across = PeriodicTrapezoidProfile(m, g.Hb + m, g.W - g.Hb - m, g.W - m, g.P, y);
    const double along = PeriodicTrapezoidProfile(0.0, g.Bw, g.L - g.Bw, g.L, g.P, x);
    return std::min(across, along);
}

/// One lozenge lying along y, offset by C across and D along.
double LozengeAlongY(const DiamondPlateGeometry& g, double taperWidth, double x, double y)
{
    const double s = PeriodicBandProfile(g.D, g.L + g.D, g.P, y);
    const double k = ClampDouble((1.0 - s * s) * 1.4, 0.0, 1.0);
    const double m = k * taperWidth;
    const double across =
        PeriodicTrapezoidProfile(g.C + m, g.C + g.Hb + m, g.W + g.C - g.Hb - m, g.W + g.C - m, g.P, x);
    const double along = PeriodicTrapezoidProfile(g.D, g.D + g.Bw, g.L + g.D - g.Bw, g.L + g.D, g.P, y);
    return std::min(across, along);
}

} // namespace

double PeriodicTrapezoidProfile(double a, double b, double c, double d, double period, double x)
{
    // Equal bounds never divide by zero, because the comparisons settle that case first. With
    // bounds 0, 2, 8, 10, x = 9 gives 1 - 0.5 = 0.5.
    const double g = WrapCoordinate(x, period);
    const double rise = g < a ? 0.0 : (g >= b ? 1.0 : (g - a) / (b - a));
    const double fall = g < c ? 0.0 : (g >= d ? 1.0 : (g - c) / (d - c));
    return rise - fall;
}

// The other measures are derived from L and W, so the class must declare those two first. Length
// 40 and width 10 at scale 1 give P = 70, C = 15 and D = 20.
DiamondPlateGeometry::DiamondPlateGeometry(double length, double width, double bevelFraction, double taperFraction,
                                           double pixelScale)
    : L(length / pixelScale), W(width / pixelScale), P(L + 3.0 * W), t(taperFraction),
      Hb(std::max(0.75, bevelFraction * W * 0.5)), Bw(std::max(1.5, bevelFraction * W)), C((L - W) / 2.0), D(2.0 * W)
{
}

float DiamondPlateGeometry::HeightAt(double x, double y) const
{
    // Both offsets reduce to P / 2, 35 for L = 40 and W = 10, which places the second pair in the
    // gaps of the first.
    const double halfPeriodX = L + W - (L - W) / 2.0;
    const double halfPeriodY = 2.0 * W + (L - W) / 2.0;
    // At t = 1 the flat top narrows to a line at W / 2; a larger t would make the two bevels
    // cross.
    const double taperWidth = t * (W / 2.0 - Hb);
    const double h1 = LozengeAlongX(*this, taperWidth, x, y);
    const double h2 = LozengeAlongY(*this, taperWidth, x, y);
    const double h3 = LozengeAlongX(*this, taperWidth, x + halfPeriodX, y + halfPeriodY);
    const double h4 = LozengeAlongY(*this, taperWidth, x + halfPeriodY, y + halfPeriodX);
    return static_cast<float>(h1 + h2 + h3 + h4);
}

PlateFrame FitPlateFrame(double featureSize, int32_t orientation, bool seamless, double width, double height)
{
    PlateFrame f;
    f.period = featureSize;
    f.angle = orientation;
    if (seamless)
        f.angle = static_cast<int64_t>(RoundToInt(static_cast<double>(orientation) / 45.0)) * 45;
    const double a = static_cast<double>(f.angle) * kDegree;
    f.sine = std::sin(a);
    f.cosine = std::cos(a);
    // A fit over an empty selection would divide by zero periods.
    if (!seamless || !(width >= 1.0) || !(height >= 1.0) || !(featureSize > 0.0))
        return f;
    const double F = featureSize;
    if (f.angle % 90 == 0) {
        // At least one period, even for a feature larger than the selection. A width of 1000 with
        // F = 300 takes 3 periods of 333.3.
        const int32_t nx = std::max(1, RoundToInt(width / F));
        const int32_t ny = std::max(1, RoundToInt(height / F));
        f.period = width / nx;
        f.stretch = (width / nx) / (height / ny);
    } else {
        // Absolute values, since the cosine is negative at 135 degrees and a period count must be
        // positive.
        const double c = std::fabs(f.cosine);
        const double s = std::fabs(f.sine);
        const int32_t nx = std::max(1, RoundToInt(width / (c * F)));
        const int32_t ny = std::max(1, RoundToInt(height / (F * s)));
        f.period = (width / nx) / c;
        f.stretch = f.period / ((height / ny) / s);
    }
    return f;
}

void LozengeSize(double featureSize, double aspectRatio, double& length, double& width)
{
    const double A = std::max(1.0, aspectRatio);
    // Makes length + 3 x width equal the feature size, matching P: 70 with ratio 4 gives 40 and
    // 10.
    length = A * featureSize / (3.0 + A);
    width = length / A;
}

} // namespace didora::diamondplate
