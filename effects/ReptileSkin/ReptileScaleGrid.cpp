/*
 * Computes the geometry of a hexagonal lattice and tabulates the height of one scale on it.
 * GridFor takes spacing and profile constants from the settings, then fits the lattice; a seamless
 * fit overwrites spacing and aspect, so a ScaleStamp has to be built from the fitted grid. The
 * stamp evaluates the costly Profile once per whole offset, and Sample only interpolates the
 * stored values. ProfileReach bounds both the stamped area and the snake's CoverageReach, so a
 * change to Profile must be carried over to it.
 */
#include "effects/ReptileSkin/ReptileScaleGrid.h"

#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace didora::reptileskin {

ReptileScaleGrid ReptileScaleGrid::FromSettings(const Settings& settings, const Rect& referenceRect, double pixelScale)
{
    ReptileScaleGrid g;
    g.fullCellSize = ScaleSpacingPixels(settings, referenceRect, 1.0);
    g.cellSize = ScaleSpacingPixels(settings, referenceRect, pixelScale);
    g.isSnake = settings.IsSnake();
    // A larger shrink makes the scale smaller. For lizards, shrinkBumps 0 gives 10^-0.07, about
    // 0.85, and 100 gives 10^1 = 10.
    if (g.isSnake)
        g.shrink = 0.9;
    else
        g.shrink = std::pow(10.0, settings.shrinkBumps / 100.0 * 1.07 - 0.07);
    g.flatten = settings.flattenBumps / 100.0 * 3.0 + 1.0;
    g.pointedness = settings.makePointed / 100.0 * 3.0;
    g.lizardPointedness = g.isSnake ? 0.0 : g.pointedness;
    // Cancels the corner stretch in Profile: for a snake at x = 0, one side above the centre, what
    // remains is 1 - 0.9^flatten, so 0.1 at flatten 1 whatever the pointedness.
    g.normalizer = std::pow((g.pointedness + 1.0) * (1.0 + g.lizardPointedness), g.flatten);
    return g;
}

void ReptileScaleGrid::FitToRect(const Settings& settings, double pixelScale, bool seamless, const Rect& rect)
{
    aspect = settings.aspectRatio;
    // At aspect 1 the spacing is the distance between the vertical edges, root three times the
    // side: spacing 17.32 gives side 10, periodX 17.32 and periodY 15.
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
    // Rounds to the nearest even count: width 100 with period 12 gives floor(4.17 + 0.5) = 4, so 8
    // columns of 12.5. A count of 0 falls back to two. Rows must be even because odd rows are
    // shifted by half a period; an odd count would break the pattern where the tile repeats.
    const double n = 2.0 * std::floor(w / (2.0 * periodX) + 0.5);
    periodX = n < 1.0 ? w / 2.0 : w / n;
    const double k = 2.0 * std::floor(h / (2.0 * periodY) + 0.5);
    periodY = k < 1.0 ? h / 2.0 : h / k;
    hexHalfWidth = 0.5 * periodX;
    // Solves the formulas above backwards from the fitted periods. The side comes first, since c,
    // aspect and slope derive from it.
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
    // NaN already fails the comparisons; isfinite is needed to reject infinity.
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
    // Each factor is 1 up to its edge and falls to 0 one pixel beyond it: with half width 10, x =
    // 10 gives 1, 10.5 gives 0.5 and 11 gives 0. The early returns skip the remaining edges.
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
    // A snake with pointedness 0 has limit 1 / 0.9, so a radius of about 1.054 sides.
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

double LatticeAngle(const Settings& settings)
{
    if (settings.seamless)
        return RoundToInt(settings.orientation / 90.0) * 90.0 * 0.017453292;
    return settings.orientation * 0.017453292;
}

Rect FittedRect(const Settings& settings, const Rect& selection)
{
    // Widened to 64 bits before multiplying, so that a large orientation cannot overflow.
    const int64_t t = static_cast<int64_t>(RoundToInt(settings.orientation / 90.0)) * 90;
    // A quarter turn either way fits the transposed rectangle (a truncating
    // remainder alone would miss the negative ones).
    if (settings.seamless && ((t % 180) + 180) % 180 == 90)
        return Rect(selection.top, selection.left, selection.bottom, selection.right);
    return selection;
}

ReptileScaleGrid GridFor(const Settings& settings, const Rect& referenceRect, const Rect& scaledSelectionRect,
                         double pixelScale)
{
    ReptileScaleGrid grid = ReptileScaleGrid::FromSettings(settings, referenceRect, pixelScale);
    grid.FitToRect(settings, pixelScale, settings.seamless, FittedRect(settings, scaledSelectionRect));
    return grid;
}

double FootprintReachFactor(const Settings& settings)
{
    // Stays within 1.4 to 4. Distortion 50 with aspect 1.5 gives 1.4 + 2.6 * (0.5 + 0.25) = 3.35.
    return 1.4 + 2.6 * Clamp01(settings.distortion / 100.0 + 0.5 * ClampDouble(settings.aspectRatio - 1.0, 0.0, 1.0));
}

namespace {

/// Samples one stamp may hold.
constexpr int64_t kMaxStampSamples = int64_t(1) << 27;

} // namespace

ScaleStamp::ScaleStamp(const Settings& settings, const ReptileScaleGrid& grid)
{
    // Surface height 50 with spacing 20 gives 11; the added 1 keeps a scale one pixel high at
    // surface height 0.
    m_height = settings.surfaceHeight / 100.0 * grid.cellSize + 1.0;
    const double k = FootprintReachFactor(settings);
    m_reach = DoublePoint(grid.periodX * k, grid.periodY * k);
    m_footprint = Rect(FloorToInt(-m_reach.x), FloorToInt(-m_reach.y), CeilToInt(m_reach.x), CeilToInt(m_reach.y));
    m_footprint.RotateAbout(LatticeAngle(settings), IntPoint(0, 0));
    if (!grid.IsUsable())
        return;
    const DoublePoint profile = grid.ProfileReach();
    const double hx = profile.x + 1.0;
    const double hy = profile.y + 1.0;
    if (!(std::isfinite(hx) && std::isfinite(hy)))
        return;
    const int32_t x = SaturatingToInt(std::ceil(hx));
    const int32_t y = SaturatingToInt(std::ceil(hy));
    // The right and bottom bounds are exclusive, hence the + 1 there.
    m_area = Rect::Intersection(m_footprint, Rect(-x, -y, x + 1, y + 1));
    if (m_area.Area() > kMaxStampSamples)
        throw std::bad_alloc();
    m_values.resize(static_cast<size_t>(m_area.Area()));
    // Rows follow one another from the top; At and Sample compute their indices from this order.
    size_t i = 0;
    for (int32_t py = m_area.top; py < m_area.bottom; ++py)
        for (int32_t px = m_area.left; px < m_area.right; ++px)
            m_values[i++] = Clamp01(grid.Profile(px, py)) * m_height;
}

double ScaleStamp::At(int32_t x, int32_t y) const
{
    const Rect& a = m_area;
    if (x < a.left || x >= a.right || y < a.top || y >= a.bottom)
        return 0.0;
    return m_values[static_cast<size_t>(y - a.top) * static_cast<size_t>(a.Width()) + static_cast<size_t>(x - a.left)];
}

double ScaleStamp::Sample(double x, double y) const
{
    // Floor rather than truncation, so that negative offsets keep a fraction in 0..1: -0.3 gives
    // -1 and 0.7.
    const double fx0 = std::floor(x);
    const double fy0 = std::floor(y);
    const Rect& a = m_area;
    // Offsets whose four neighbours all lie beyond the stored area (or NaN)
    // read 0.
    if (!(fx0 >= a.left - 1.0 && fx0 < a.right && fy0 >= a.top - 1.0 && fy0 < a.bottom))
        return 0.0;
    const int32_t x0 = static_cast<int32_t>(fx0);
    const int32_t y0 = static_cast<int32_t>(fy0);
    double s00, s01, s10, s11;
    // Reads the four neighbours directly when all are stored; at the border At supplies 0 for the
    // missing ones.
    if (x0 >= a.left && x0 + 1 < a.right && y0 >= a.top && y0 + 1 < a.bottom) {
        const size_t w = static_cast<size_t>(a.Width());
        const double* p = &m_values[static_cast<size_t>(y0 - a.top) * w + static_cast<size_t>(x0 - a.left)];
        s00 = p[0];
        s10 = p[1];
        s01 = p[w];
        s11 = p[w + 1];
    } else {
        s00 = At(x0, y0);
        s01 = At(x0, y0 + 1);
        s10 = At(x0 + 1, y0);
        s11 = At(x0 + 1, y0 + 1);
    }
    // Returns the exact value on flat parts, where the weighted sum could differ in the last bits.
    if (s00 == s01 && s00 == s10 && s00 == s11)
        return s00;
    const double fx = x - fx0;
    const double fy = y - fy0;
    return (s00 * (1.0 - fy) + s01 * fy) * (1.0 - fx) + (s10 * (1.0 - fy) + s11 * fy) * fx;
}

} // namespace didora::reptileskin
