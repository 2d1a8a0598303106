#include "engines/PointScatter.h"

#include "effects/framework/core/AbortTester.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace didora {
namespace {

/// Checks that a cell is a closed, convex, clockwise polygon (on the image,
/// y down) that holds `site` at least `inside` inside every edge.
void ExpectConvexClockwiseClosed(const PolygonEdgeList& cell, const DoublePoint& site, double inside, double tolerance)
{
    ASSERT_GE(cell.size(), 3u);
    std::vector<PolygonEdge> edges(cell.begin(), cell.end());
    double twiceArea = 0.0;
    for (size_t i = 0; i < edges.size(); ++i) {
        const PolygonEdge& e = edges[i];
        const PolygonEdge& next = edges[(i + 1) % edges.size()];
        EXPECT_LE(e.start, e.end);
        EXPECT_NEAR(std::hypot(e.line.Direction().x, e.line.Direction().y), 1.0, 1e-12);
        // Closed: each edge ends where the next begins.
        const DoublePoint end = e.EndPoint();
        const DoublePoint start = next.StartPoint();
        EXPECT_NEAR(end.x, start.x, tolerance);
        EXPECT_NEAR(end.y, start.y, tolerance);
        // Clockwise on the image: every turn bends the same way.
        const Vector2<double>& a = e.line.Direction();
        const Vector2<double>& b = next.line.Direction();
        EXPECT_GE(a.x * b.y - a.y * b.x, -1e-12);
        // Convex: every vertex lies on the inner side of every edge.
        for (const PolygonEdge& other : edges) {
            EXPECT_GE(other.line.NormalDistance(e.StartPoint()), -tolerance);
        }
        EXPECT_GE(e.line.NormalDistance(site), inside - tolerance);
        const DoublePoint v = e.StartPoint();
        const DoublePoint w = next.StartPoint();
        twiceArea += v.x * w.y - w.x * v.y;
    }
    EXPECT_GT(twiceArea, 0.0); // positive on the y-down image means clockwise
}

/// Hand-placed points (no darts thrown).
void Place(PointScatter& scatter, const std::vector<DoublePoint>& points)
{
    for (const DoublePoint& p : points) {
        EXPECT_TRUE(scatter.Grid().Store(p));
    }
}

std::vector<DoublePoint> SquareLattice(double x0, double y0, int n, double step)
{
    std::vector<DoublePoint> points;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points.push_back(DoublePoint(x0 + i * step, y0 + j * step));
    return points;
}

TEST(VoronoiCellTest, EveryNonEmptyCellOfAScatterIsConvexClockwiseAndClosed)
{
    struct Case {
        const char* name;
        Rect rect;
        double spacing;
        bool tileable;
        double gap;
        double scale;
    };
    const Case cases[] = {
        {"plain", Rect(0, 0, 140, 110), 9.0, false, 1.5, 1.0},
        {"plain, scaled", Rect(-30, 10, 110, 120), 8.0, false, 2.0, 2.5},
        {"tiled", Rect(0, 0, 120, 120), 10.0, true, 1.0, 1.0},
        {"tiled, no gap", Rect(20, 20, 140, 100), 7.0, true, 0.0, 0.5},
        {"tiled, gap capped", Rect(0, 0, 100, 100), 8.0, true, 100.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointScatter scatter(21, c.rect, c.spacing, c.tileable, 1);
        DummyAbortTester abort;
        ResolutionIndependence::DummyProgressUpdateSink sink;
        scatter.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);
        std::vector<DoublePoint> points;
        scatter.AllPoints(points, 1.0);
        ASSERT_GT(points.size(), 20u);
        // Neighbours are at least one spacing away, so every moved bisector
        // stays at least half a spacing minus the gap from the site.
        const double inside = 0.5 * scatter.Spacing() - std::min(0.49 * scatter.Spacing(), c.gap);
        size_t closed = 0;
        for (const DoublePoint& p : points) {
            PolygonEdgeList cell;
            scatter.BuildCell(p, c.gap, cell, c.scale);
            if (cell.empty())
                continue;
            ++closed;
            // Margin sites may also lie close to a side of the domain.
            const bool margin = !c.tileable && !c.rect.ContainsDoublePoint(p);
            ExpectConvexClockwiseClosed(cell, DoublePoint(p.x / c.scale, p.y / c.scale),
                                        margin ? 0.0 : inside / c.scale, 1e-7);
            if (::testing::Test::HasFailure())
                return;
        }
        if (c.tileable)
            EXPECT_EQ(closed, points.size()); // every site is surrounded on the torus
        else {
            EXPECT_GT(closed, points.size() / 2);
        }
    }
}

TEST(VoronoiCellTest, SquareLatticeGivesASquareCellShrunkByTheGap)
{
    PointScatter scatter(1, Rect(0, 0, 100, 100), 10.0, false, 1);
    Place(scatter, SquareLattice(30, 30, 5, 10));
    const DoublePoint site(50, 50);
    struct Case {
        double gap;
        double halfSide;
    };
    // (A gap of 0 would put the diagonal neighbours' bisectors exactly through
    // the corners; the cases keep clear of that tie.)
    const Case cases[] = {{1.0, 4.0}, {2.5, 2.5}, {4.9, 0.1}, {100.0, 0.1} /* capped at 0.49 spacings */};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        PolygonEdgeList cell;
        scatter.BuildCell(site, c.gap, cell, 1.0);
        ASSERT_EQ(cell.size(), 4u);
        ExpectConvexClockwiseClosed(cell, site, c.halfSide, 1e-9);
        for (const PolygonEdge& e : cell) {
            const DoublePoint v = e.StartPoint();
            EXPECT_NEAR(std::fabs(v.x - 50), c.halfSide, 1e-9);
            EXPECT_NEAR(std::fabs(v.y - 50), c.halfSide, 1e-9);
            EXPECT_NEAR(e.Length(), 2 * c.halfSide, 1e-9);
        }
    }
}

TEST(VoronoiCellTest, ScaleDividesTheWholeCell)
{
    PointScatter scatter(1, Rect(0, 0, 100, 100), 10.0, false, 1);
    Place(scatter, {DoublePoint(50, 50), DoublePoint(61, 52), DoublePoint(47, 62), DoublePoint(38, 49),
                                   DoublePoint(52, 37), DoublePoint(60, 41), DoublePoint(40, 60)});
    PolygonEdgeList full, third;
    scatter.BuildCell(DoublePoint(50, 50), 1.0, full, 1.0);
    scatter.BuildCell(DoublePoint(50, 50), 1.0, third, 3.0);
    ASSERT_GE(full.size(), 3u);
    ASSERT_EQ(full.size(), third.size());
    auto f = full.begin();
    for (auto t = third.begin(); t != third.end(); ++t, ++f) {
        EXPECT_DOUBLE_EQ(t->start, f->start / 3.0);
        EXPECT_DOUBLE_EQ(t->end, f->end / 3.0);
        EXPECT_DOUBLE_EQ(t->line.origin.x, f->line.origin.x / 3.0);
        EXPECT_EQ(t->line.direction, f->line.direction);
    }
}

TEST(VoronoiCellTest, UnboundedCellsComeBackEmpty)
{
    const Rect rect(0, 0, 100, 100);
    PolygonEdgeList cell;

    // No neighbours at all.
    PointScatter lonely(1, rect, 10.0, false, 1);
    Place(lonely, {DoublePoint(50, 50)});
    lonely.BuildCell(DoublePoint(50, 50), 1.0, cell, 1.0);
    EXPECT_TRUE(cell.empty());

    // Neighbours on one side only, inside the rect (no border lines).
    PointScatter oneSided(1, rect, 10.0, false, 1);
    Place(oneSided, {DoublePoint(50, 50), DoublePoint(62, 45), DoublePoint(63, 55), DoublePoint(60, 62)});
    oneSided.BuildCell(DoublePoint(50, 50), 1.0, cell, 1.0);
    EXPECT_TRUE(cell.empty());

    // The same arrangement in the margin is closed by the domain's sides.
    PointScatter margin(1, rect, 10.0, false, 1);
    Place(margin, {DoublePoint(-20, 50), DoublePoint(-8, 45), DoublePoint(-7, 55), DoublePoint(-10, 62)});
    margin.BuildCell(DoublePoint(-20, 50), 1.0, cell, 1.0);
    ASSERT_FALSE(cell.empty());
    ExpectConvexClockwiseClosed(cell, DoublePoint(-20, 50), 0.0, 1e-9);
    for (const PolygonEdge& e : cell) {
        EXPECT_GE(e.StartPoint().x, margin.Domain().left - 1e-9);
    }
}

TEST(VoronoiCellTest, TiledCellsUseTheNearestCopiesAcrossTheSeam)
{
    // A lattice that wraps: the corner site's neighbours sit across the seams.
    const Rect tile(0, 0, 60, 60);
    PointScatter scatter(1, tile, 10.0, true, 1);
    Place(scatter, SquareLattice(0, 0, 6, 10));
    PolygonEdgeList cell;
    scatter.BuildCell(DoublePoint(0, 0), 1.0, cell, 1.0);
    ASSERT_EQ(cell.size(), 4u);
    ExpectConvexClockwiseClosed(cell, DoublePoint(0, 0), 4.0, 1e-9);
    for (const PolygonEdge& e : cell) {
        EXPECT_NEAR(std::fabs(e.StartPoint().x), 4.0, 1e-9);
        EXPECT_NEAR(std::fabs(e.StartPoint().y), 4.0, 1e-9);
    }
}

} // namespace
} // namespace didora
