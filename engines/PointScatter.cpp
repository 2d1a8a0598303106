/*
 * Throws random darts into a rectangle, stores those the grid does not find too close to a stored
 * point, and builds Voronoi cells by clipping lines against one another. The constructor settles
 * domain, spacing and neighbour radius, Scatter fills the grid, and the point queries and
 * BuildCell read it, so they find nothing until points are stored. A further Scatter call
 * continues with the same generator and grid. BuildCell reuses m_neighbours as scratch space, so
 * calls on one object must not overlap.
 */
#include "engines/PointScatter.h"

#include "effects/framework/core/AbortTester.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

// Keeps the grown domain inside a range whose widths and heights still fit a
// 32-bit int; only absurd spacings from outside input get near it.
constexpr int64_t kCoordinateLimit = int64_t(1) << 30;

int32_t ClampCoordinate(int64_t v)
{
    return static_cast<int32_t>(std::max(-kCoordinateLimit, std::min(kCoordinateLimit, v)));
}

// Half-open on the right and bottom, so a point on the border between two adjoining rectangles
// belongs to one of them.
bool InsideRect(const Rect& r, double x, double y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

} // namespace

PointScatter::PointScatter(int32_t seed, const Rect& rect, double spacing, bool tileable, unsigned capacity)
    : m_tileable(tileable), m_rect(rect), m_domain(rect), m_spacing(spacing)
{
    if (tileable) {
        const double smaller = std::min(static_cast<double>(rect.right) - rect.left,
                                        static_cast<double>(rect.bottom) - rect.top);
        // A fifth of the smaller side keeps the neighbour radius within half a period. A 100 x 60
        // tile allows a spacing of 12 at most, hence a radius of 30.
        m_spacing = std::min(m_spacing, smaller / 5.0);
        m_neighbourRadius = 2.5 * m_spacing;
    } else {
        m_neighbourRadius = 2.5 * m_spacing;
        if (m_spacing > 0.0) {
            // The margin in 64 bits, saturated: ceil(2.5 * spacing).
            const double margin = std::ceil(2.5 * m_spacing);
            // Compared as a double first, since casting an infinite or huge margin to an integer
            // is undefined. Spacing 10 gives n = 25, which grows 0..100 to -25..125.
            const int64_t n = margin < static_cast<double>(kCoordinateLimit) ? static_cast<int64_t>(margin)
                                                                             : kCoordinateLimit;
            m_domain = Rect(ClampCoordinate(static_cast<int64_t>(rect.left) - n),
                            ClampCoordinate(static_cast<int64_t>(rect.top) - n),
                            ClampCoordinate(static_cast<int64_t>(rect.right) + n),
                            ClampCoordinate(static_cast<int64_t>(rect.bottom) + n));
        }
    }
    m_random.Seed(seed);
    const int32_t cap = capacity > 8u ? 8 : (capacity < 1u ? 1 : static_cast<int32_t>(capacity));
    if (tileable)
        m_grid.reset(new AccelerationGridTilable(m_domain, m_spacing, cap));
    else
        m_grid.reset(new AccelerationGridNonTilable(m_domain, m_spacing, cap));
}

int32_t PointScatter::Scatter(AbortTester& abort, ProgressUpdateSink& progress, double progressFrom,
                              double progressTo, int32_t attemptStep, double density)
{
    if (!m_grid->HasBins())
        return 0;

    // The target count. The area is a 64-bit product: a 32-bit one overflows
    // for domains above about 46k x 46k pixels.
    const int64_t area = (static_cast<int64_t>(m_domain.right) - m_domain.left) *
                         (static_cast<int64_t>(m_domain.bottom) - m_domain.top);
    // density divides, so a smaller value asks for more points: a 150 x 150 domain with spacing 10
    // gives 225 for density 1 and 450 for 0.5.
    const double target = std::ceil(static_cast<double>(area) / (density * m_spacing * m_spacing));
    // The bins cannot hold more points than this, so a larger target (an
    // infinite one for density 0) changes nothing but the number of wasted
    // darts. A NaN density gives no points.
    const int64_t most = m_grid->PointCapacity();
    int64_t n = 0;
    if (target >= static_cast<double>(most))
        n = most;
    else if (target > 0.0)
        n = static_cast<int64_t>(target);

    const int64_t step = attemptStep < 0 ? 0 : attemptStep;
    int64_t placed = 0;
    int64_t attempts = 0;
    int64_t lastReported = 0;
    int64_t extra = 0;
    int32_t inside = 0;

    while (placed < n) {
        int64_t tries = 0;
        // The allowance grows with the points placed, as free spots get rarer: with step 5 the
        // first point has 25 darts, the second 30, the third 35.
        const int64_t limit = 20 + step + extra;
        for (;;) {
            ++attempts;
            // attempts runs on across points, so cancellation is also noticed during long runs of
            // rejected darts.
            if (attempts % 1000 == 0) {
                abort.ThrowIfAborted();
                if (placed != lastReported) {
                    progress.SetProgress(progressFrom + static_cast<double>(placed) / static_cast<double>(n) *
                                                            (progressTo - progressFrom));
                    lastReported = placed;
                }
            }
            // x is drawn before y, and rejected darts use up numbers too; changing either would
            // change the scatter a seed produces.
            const double x = m_random.NextDoubleInRange(m_domain.left, m_domain.right);
            const double y = m_random.NextDoubleInRange(m_domain.top, m_domain.bottom);
            const DoublePoint candidate(x, y);
            if (!m_grid->HasPointCloserThan(candidate)) {
                m_grid->Store(candidate);
                // Margin points count towards the target but not towards the returned number.
                if (InsideRect(m_rect, x, y))
                    ++inside;
                ++placed;
                extra += step;
                break;
            }
            // One point that cannot be placed ends the whole call; the points already stored stay
            // in the grid.
            if (++tries >= limit)
                return inside;
        }
    }
    return inside;
}

void PointScatter::AllPoints(std::vector<DoublePoint>& out, double scale) const
{
    out.clear();
    m_grid->AllPoints(out, scale);
}

void PointScatter::PointsInRect(std::vector<DoublePoint>& out, double scale) const
{
    out.clear();
    if (m_tileable) {
        m_grid->AllPoints(out, scale);
        return;
    }
    // Fetched unscaled because m_rect is in unscaled coordinates; the scale is applied after the
    // test.
    std::vector<DoublePoint> all;
    m_grid->AllPoints(all, 1.0);
    const double inverse = 1.0 / scale;
    for (const DoublePoint& p : all) {
        if (InsideRect(m_rect, p.x, p.y))
            out.push_back(DoublePoint(p.x * inverse, p.y * inverse));
    }
}

void PointScatter::BuildCell(const DoublePoint& point, double gap, PolygonEdgeList& cell, double scale)
{
    cell.clear();
    m_neighbours.clear();
    m_grid->PointsWithin(m_neighbourRadius, point, m_neighbours, true);

    // For points at least one spacing apart the bisector is at least half a spacing away, so the
    // cap keeps `point` inside its cell: with spacing 10, 5 - 4.9 leaves 0.1.
    const double gapUsed = std::min(0.49 * m_spacing, gap);

    std::vector<PolygonEdge> candidates;
    candidates.reserve(m_neighbours.size() + 4);
    for (const DoublePoint& q : m_neighbours)
        candidates.emplace_back(ParametricLine::Bisector(point, q).OffsetAlongNormal(gapUsed));
    // A margin point may lack neighbours on its outer side, so the domain sides close its cell.
    // The corners run clockwise to give these lines the same inside as the bisectors.
    if (!m_tileable && !InsideRect(m_rect, point.x, point.y)) {
        const DoublePoint topLeft(m_domain.left, m_domain.top);
        const DoublePoint topRight(m_domain.right, m_domain.top);
        const DoublePoint bottomRight(m_domain.right, m_domain.bottom);
        const DoublePoint bottomLeft(m_domain.left, m_domain.bottom);
        candidates.emplace_back(ParametricLine::FromPoints(topLeft, topRight));
        candidates.emplace_back(ParametricLine::FromPoints(topRight, bottomRight));
        candidates.emplace_back(ParametricLine::FromPoints(bottomRight, bottomLeft));
        candidates.emplace_back(ParametricLine::FromPoints(bottomLeft, topLeft));
    }
    if (candidates.empty())
        return;

    cell.push_back(candidates.front());
    for (size_t c = 1; c < candidates.size(); ++c) {
        PolygonEdge candidate = candidates[c];
        const Vector2<double>& cd = candidate.line.direction;
        // lastStartCut will be the edge that follows the candidate; inserting before it keeps the
        // list in clockwise order, and end() means appending.
        auto lastEndCut = cell.end();
        auto lastStartCut = cell.end();
        for (auto e = cell.begin(); e != cell.end(); ++e) {
            int result = -1;
            double tc = 0.0;
            double te = 0.0;
            candidate.line.IntersectParameters(e->line, result, tc, te);
            if (result == -1)
                continue;
            const Vector2<double>& ed = e->line.direction;
            // The sign tells which end of each line the crossing trims. An edge running right, (1,
            // 0), and a candidate running down, (0, 1), give cross = 1: the edge ends at the
            // crossing and the candidate starts there.
            const double cross = ed.x * cd.y - ed.y * cd.x;
            if (cross > 0.0) {
                // Going forward along the candidate enters this edge's inside.
                candidate.start = std::max(candidate.start, tc);
                if (te < e->end) {
                    e->end = te;
                    // An edge whose range has just become empty is not remembered as a cut, since
                    // the sweep below erases it and the iterator would dangle.
                    if (e->start <= te)
                        lastEndCut = e;
                }
            } else {
                candidate.end = std::min(candidate.end, tc);
                if (te > e->start) {
                    e->start = te;
                    if (te <= e->end)
                        lastStartCut = e;
                }
            }
        }
        if (lastEndCut == cell.end() && lastStartCut == cell.end())
            continue; // the candidate does not cut the cell
        for (auto e = cell.begin(); e != cell.end();) {
            if (e->end < e->start)
                e = cell.erase(e);
            else
                ++e;
        }
        // The kept cut edges have start <= end and survive the removal.
        cell.insert(lastStartCut, candidate);
    }

    for (const PolygonEdge& e : cell) {
        // An end still equal to its sentinel was never cut, so the cell is open on that side; one
        // such edge empties the whole cell.
        if (e.start == PolygonEdge::kUnboundedStart || e.end == PolygonEdge::kUnboundedEnd || e.start > e.end) {
            cell.clear();
            return;
        }
    }
    if (cell.size() < 3) {
        cell.clear();
        return;
    }
    // Directions stay as they are: dividing both origin and parameter already scales the point.
    // With scale 2, origin 10 plus parameter 6 along (1, 0) is 16 before and 5 + 3 = 8 after.
    for (PolygonEdge& e : cell) {
        e.start /= scale;
        e.end /= scale;
        e.line.origin.x /= scale;
        e.line.origin.y /= scale;
    }
}

} // namespace didora
