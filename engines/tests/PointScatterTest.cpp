/*
 * Checks a seeded dart-throwing scatter and the bin grids that answer its distance queries. A
 * scatter is built from seed, rectangle, spacing, tile flag and bin capacity; Scatter then places
 * the points, and AllPoints or PointsInRect read them back. In tile mode distances wrap around the
 * rectangle, while in plain mode the domain gains a margin whose points are stored but left out of
 * the returned count. The later tests drive the two grid classes directly with a few hand-placed
 * points, so that bins, seams and the minimum distance can be checked by arithmetic.
 */
#include "engines/PointScatter.h"

#include "effects/framework/core/RenderException.h"
#include "engines/tests/MaskFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

namespace didora {
namespace {

using testing_masks::CountingAbortTester;
using testing_masks::RecordingSink;

/// The smallest distance between any two points, measured on the torus of
/// `tile` when it is not empty.
double SmallestGap(const std::vector<DoublePoint>& points, const Rect* tile)
{
    // Stays infinite for fewer than two points, so a spacing check on an empty result passes;
    // tests that rely on it need a separate check that points exist.
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = i + 1; j < points.size(); ++j) {
            double d2;
            if (tile) {
                // A pair on opposite edges of the tile can be close neighbours once the tile
                // repeats, which the plain distance below would miss.
                d2 = TorusDistanceSquared(*tile, points[i], points[j]);
            } else {
                const double dx = points[i].x - points[j].x;
                const double dy = points[i].y - points[j].y;
                d2 = dx * dx + dy * dy;
            }
            best = std::min(best, std::sqrt(d2));
        }
    }
    return best;
}

// Runs one scatter at capacity 1 and returns all stored points, in plain mode those in the margin
// too.
std::vector<DoublePoint> Scattered(int32_t seed, const Rect& rect, double spacing, bool tileable,
                                   int32_t* inside = nullptr)
{
    PointScatter scatter(seed, rect, spacing, tileable, 1);
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    const int32_t n = scatter.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);
    if (inside)
        *inside = n;
    std::vector<DoublePoint> points;
    scatter.AllPoints(points, 1.0);
    return points;
}

TEST(PointScatterTest, NoTwoPointsAreCloserThanTheSpacing)
{
    struct Case {
        const char* name;
        Rect rect;
        double spacing;
        bool tileable;
        unsigned capacity;
    };
    // In the third case the shorter side is 40, so the spacing used is 8, not 30. The checks below
    // therefore ask the scatter for its spacing instead of using the given one.
    const Case cases[] = {
        {"tiled square", Rect(0, 0, 120, 120), 7.0, true, 1},
        {"tiled offset strip", Rect(-37, 15, 163, 75), 5.5, true, 1},
        {"tiled, spacing cut to a fifth", Rect(0, 0, 40, 100), 30.0, true, 1},
        {"tiled, capacity 4", Rect(10, 10, 110, 90), 6.0, true, 4},
        {"plain", Rect(-20, 5, 130, 105), 6.0, false, 1},
        {"plain, capacity 8", Rect(0, 0, 90, 90), 5.0, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointScatter scatter(11, c.rect, c.spacing, c.tileable, c.capacity);
        DummyAbortTester abort;
        ResolutionIndependence::DummyProgressUpdateSink sink;
        scatter.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);
        std::vector<DoublePoint> points;
        scatter.AllPoints(points, 1.0);
        // Taken from the domain and not from the rectangle, since plain mode also fills the
        // margin. For the first case the target is 14400 / (1.48 * 49), about 199 points, so at
        // least 100 are required.
        const double area = static_cast<double>(scatter.Domain().Area());
        // Dart throwing fills well over half of what the target asks for.
        EXPECT_GT(static_cast<double>(points.size()),
                  0.5 * area / (1.48 * scatter.Spacing() * scatter.Spacing()));
        EXPECT_GE(SmallestGap(points, c.tileable ? &c.rect : nullptr), scatter.Spacing());
        for (const DoublePoint& p : points) {
            EXPECT_TRUE(scatter.Domain().ContainsDoublePoint(p));
        }
    }
}

TEST(PointScatterTest, TileModeCutsTheSpacingToAFifthOfTheShorterSide)
{
    PointScatter tiled(1, Rect(0, 0, 100, 40), 10.0, true, 1);
    // 40 / 5 = 8 is below the requested 10 and wins; the neighbour radius follows the reduced
    // spacing, 2.5 * 8 = 20.
    EXPECT_EQ(tiled.Spacing(), 8.0);
    EXPECT_EQ(tiled.NeighbourRadius(), 20.0);
    EXPECT_EQ(tiled.Domain(), Rect(0, 0, 100, 40));

    PointScatter plain(1, Rect(0, 0, 100, 40), 10.0, false, 1);
    // The same rectangle without tiling keeps 10, and the domain grows by 2.5 * 10 = 25 on each
    // side.
    EXPECT_EQ(plain.Spacing(), 10.0);
    EXPECT_EQ(plain.Domain(), Rect(-25, -25, 125, 65));
}

TEST(PointScatterTest, PlainModeScattersOverTheMarginAndReportsOnlyTheRect)
{
    const Rect rect(0, 0, 80, 60);
    PointScatter scatter(5, rect, 4.0, false, 1);
    EXPECT_EQ(scatter.Domain(), Rect(-10, -10, 90, 70));
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    const int32_t inside = scatter.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);

    std::vector<DoublePoint> all, inRect, halved;
    scatter.AllPoints(all, 1.0);
    scatter.PointsInRect(inRect, 1.0);
    // The last argument divides the coordinates. Membership is decided before that, so the halved
    // list has the same points in the same order.
    scatter.PointsInRect(halved, 2.0);
    EXPECT_EQ(static_cast<size_t>(inside), inRect.size());
    // Shows that the margin did receive points; without any, the filter would go untested.
    EXPECT_LT(inRect.size(), all.size());
    size_t counted = 0;
    for (const DoublePoint& p : all)
        counted += rect.ContainsDoublePoint(p) ? 1 : 0;
    EXPECT_EQ(counted, inRect.size());
    ASSERT_EQ(halved.size(), inRect.size());
    for (size_t i = 0; i < inRect.size(); ++i) {
        EXPECT_TRUE(rect.ContainsDoublePoint(inRect[i]));
        EXPECT_EQ(halved[i].x, inRect[i].x * 0.5);
        EXPECT_EQ(halved[i].y, inRect[i].y * 0.5);
    }

    // Tile mode has no margin: every point counts.
    PointScatter tiled(5, rect, 4.0, true, 1);
    const int32_t tiledInside = tiled.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);
    // Both vectors still hold the plain scatter's points. The sizes can match the new count just
    // because each call replaces the old contents instead of appending.
    tiled.PointsInRect(inRect, 1.0);
    tiled.AllPoints(all, 1.0);
    EXPECT_EQ(inRect.size(), all.size());
    EXPECT_EQ(static_cast<size_t>(tiledInside), all.size());
}

TEST(PointScatterTest, SameSeedSamePointsInTheSameOrder)
{
    for (bool tileable : {false, true}) {
        SCOPED_TRACE(tileable ? "tiled" : "plain");
        const Rect rect(3, -8, 103, 72);
        const std::vector<DoublePoint> a = Scattered(99, rect, 6.0, tileable);
        const std::vector<DoublePoint> b = Scattered(99, rect, 6.0, tileable);
        const std::vector<DoublePoint> c = Scattered(100, rect, 6.0, tileable);
        // Two empty results would compare equal and prove nothing.
        ASSERT_FALSE(a.empty());
        // Compares coordinates exactly and in order, so a change in how random numbers are drawn
        // or bins are walked may show up here as well as a lost seed.
        EXPECT_EQ(a, b);
        EXPECT_NE(a, c);
    }
}

TEST(PointScatterTest, CapacityIsClampedToOneToEight)
{
    struct Case {
        unsigned given;
        int32_t used;
        double factor;
    };
    // 0 is raised to 1 and 20 lowered to 8. The factor times the spacing is the bin side: at
    // capacity 1 the side is just under 0.7071 spacings, its diagonal just under one spacing, so
    // two points that keep the minimum distance cannot share a bin.
    const Case cases[] = {
        {0, 1, 0.7071067811865475 - 1e-5}, {1, 1, 0.7071067811865475 - 1e-5}, {2, 2, 0.9659258262890683 - 1e-5},
        {3, 3, 1.0 - 1e-5},                {4, 4, 1.4142135623730951 - 1e-5}, {6, 6, std::sqrt(3.0) - 1e-5},
        {8, 8, 2.0 - 1e-5},                {20, 8, 2.0 - 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        PointScatter scatter(1, Rect(0, 0, 50, 50), 5.0, false, c.given);
        EXPECT_EQ(scatter.Grid().Capacity(), c.used);
        EXPECT_EQ(scatter.Grid().BinSizeFactor(), c.factor);
    }
}

TEST(PointScatterTest, TheReturnValueCountsOnlyPointsStoredByThisCall)
{
    PointScatter scatter(3, Rect(0, 0, 60, 60), 5.0, true, 1);
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    const int32_t first = scatter.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);
    std::vector<DoublePoint> afterFirst;
    scatter.AllPoints(afterFirst, 1.0);
    // Runs on the same object, so new darts also have to keep clear of the points of the first
    // call; the gap check at the end covers both sets together.
    const int32_t second = scatter.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);
    std::vector<DoublePoint> afterSecond;
    scatter.AllPoints(afterSecond, 1.0);
    EXPECT_EQ(static_cast<size_t>(first), afterFirst.size());
    EXPECT_EQ(static_cast<size_t>(first + second), afterSecond.size());
    EXPECT_GE(SmallestGap(afterSecond, &scatter.Domain()), scatter.Spacing());
}

TEST(PointScatterTest, ProgressIsReportedEveryThousandDartsAndStaysBelowTheEnd)
{
    PointScatter scatter(8, Rect(0, 0, 200, 200), 4.0, true, 1);
    CountingAbortTester neverAbort(std::numeric_limits<int>::max());
    RecordingSink sink;
    scatter.Scatter(neverAbort, sink, 0.2, 0.6, 2, 1.48);
    ASSERT_FALSE(sink.values.empty());
    // The target count: 40000 / 23.68 = 1689.2, rounded up to 1690. Progress runs from 0.2 to 0.6,
    // so the highest value allowed is 0.2 + 1689 / 1690 * 0.4, just below the end.
    const double n = std::ceil(200.0 * 200.0 / (1.48 * 4.0 * 4.0));
    double previous = 0.2;
    for (double v : sink.values) {
        EXPECT_GT(v, previous);
        EXPECT_LE(v, 0.2 + (n - 1) / n * 0.4);
        previous = v;
    }
    // The abort tester is asked once per thousand darts, progress at most as often.
    EXPECT_GE(neverAbort.asked(), static_cast<int>(sink.values.size()));
}

TEST(PointScatterTest, CancellationStopsTheScatterAndKeepsItsPoints)
{
    PointScatter scatter(8, Rect(0, 0, 200, 200), 4.0, true, 1);
    // Lets the first check pass and aborts at the second, so some darts have already been thrown
    // when the exception leaves Scatter.
    CountingAbortTester abortAtSecondCheck(1);
    RecordingSink sink;
    EXPECT_THROW(scatter.Scatter(abortAtSecondCheck, sink, 0.0, 1.0, 2, 1.48), RenderAbortException);
    EXPECT_EQ(abortAtSecondCheck.asked(), 2);
    std::vector<DoublePoint> points;
    // The object remains readable after the exception, and what was placed before it is still
    // stored.
    scatter.AllPoints(points, 1.0);
    EXPECT_GT(points.size(), 0u);
    EXPECT_LT(points.size(), 2000u);
}

TEST(PointScatterTest, TargetCountDoesNotOverflowOnHugeDomains)
{
    // 50000 x 50000 pixels: the area no longer fits a 32-bit int.
    PointScatter scatter(4, Rect(0, 0, 50000, 50000), 1000.0, true, 1);
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    // The target is 2.5e9 / 1.48e6, about 1690 points, although the area itself exceeds
    // 2147483647.
    const int32_t placed = scatter.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);
    EXPECT_GT(placed, 1000);
    std::vector<DoublePoint> points;
    scatter.AllPoints(points, 1.0);
    EXPECT_EQ(static_cast<size_t>(placed), points.size());
}

TEST(PointScatterTest, UnusableArgumentsGiveDefinedResultsInsteadOfFailing)
{
    struct Case {
        const char* name;
        Rect rect;
        double spacing;
        bool tileable;
        double density;
        bool expectPoints;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A spacing that is zero, negative, NaN or infinite gives no points, and neither does a tile
    // without area or a NaN density. In the two cases that expect points, the spacing is a usable
    // 3.
    const Case cases[] = {
        {"zero spacing", Rect(0, 0, 50, 50), 0.0, false, 1.48, false},
        {"negative spacing", Rect(0, 0, 50, 50), -3.0, true, 1.48, false},
        {"NaN spacing", Rect(0, 0, 50, 50), nan, false, 1.48, false},
        {"NaN spacing, tiled", Rect(0, 0, 50, 50), nan, true, 1.48, false},
        {"infinite spacing", Rect(0, 0, 50, 50), inf, false, 1.48, false},
        {"empty rect, tiled", Rect(10, 10, 40, 10), 3.0, true, 1.48, false},
        // A plain scatter still covers the margin around an empty rect.
        {"empty rect", Rect(10, 10, 10, 40), 3.0, false, 1.48, true},
        {"NaN density", Rect(0, 0, 50, 50), 3.0, true, nan, false},
        // No density: the target is whatever the bins can hold.
        {"zero density", Rect(0, 0, 50, 50), 3.0, false, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointScatter scatter(1, c.rect, c.spacing, c.tileable, 1);
        DummyAbortTester abort;
        ResolutionIndependence::DummyProgressUpdateSink sink;
        const int32_t placed = scatter.Scatter(abort, sink, 0.0, 1.0, 2, c.density);
        std::vector<DoublePoint> inRect, all;
        scatter.PointsInRect(inRect, 1.0);
        scatter.AllPoints(all, 1.0);
        // The count has to agree with the stored points for unusable input too, so a caller can
        // rely on 0 meaning none in the rectangle.
        EXPECT_EQ(static_cast<size_t>(placed), inRect.size());
        EXPECT_EQ(all.empty(), !c.expectPoints);
        if (!all.empty()) {
            EXPECT_GE(SmallestGap(all, c.tileable ? &c.rect : nullptr), scatter.Spacing());
        }
        PolygonEdgeList cell;
        // Asked for even when the scatter is empty: the cell then has no edges, and the call must
        // not fail for lack of points.
        scatter.BuildCell(DoublePoint(25, 25), 1.0, cell, 1.0);
        if (!c.expectPoints) {
            EXPECT_TRUE(cell.empty());
        }
    }
}

TEST(PointScatterTest, ExtremeSpacingsAreBounded)
{
    // A huge spacing: the margin is saturated, a handful of points.
    PointScatter wide(1, Rect(0, 0, 50, 50), 1e12, false, 1);
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    wide.Scatter(abort, sink, 0.0, 1.0, 2, 1.48);
    std::vector<DoublePoint> points;
    wide.AllPoints(points, 1.0);
    EXPECT_LE(points.size(), 4u);

    // A tiny spacing over a large rect would need billions of bins.
    EXPECT_THROW(PointScatter(1, Rect(0, 0, 100000, 100000), 1.0, false, 1), std::bad_alloc);
    // Bins are about 0.7 spacings wide, so this needs some 1.4e8 of them per side. The exception
    // comes from the constructor, which means that no half-built scatter is left behind.
    EXPECT_THROW(PointScatter(1, Rect(0, 0, 100000, 100000), 0.001, true, 1), std::bad_alloc);

    // A negative attempt step counts as 0 and still ends.
    PointScatter patient(2, Rect(0, 0, 40, 40), 4.0, false, 1);
    patient.Scatter(abort, sink, 0.0, 1.0, -1000, 1.48);
    patient.AllPoints(points, 1.0);
    EXPECT_GT(points.size(), 0u);
}

TEST(AccelerationGridTest, APointExactlyTheMinimumDistanceAwayIsNotTooClose)
{
    AccelerationGridNonTilable grid(Rect(0, 0, 100, 100), 10.0, 1);
    ASSERT_TRUE(grid.Store(DoublePoint(50, 50)));
    EXPECT_FALSE(grid.HasPointCloserThan(DoublePoint(60, 50)));
    // Offsets 6 and 8 make a distance of exactly 10, so the strict comparison is tested off the
    // axes too.
    EXPECT_FALSE(grid.HasPointCloserThan(DoublePoint(56, 58)));
    EXPECT_TRUE(grid.HasPointCloserThan(DoublePoint(59.999, 50)));
    // A stored point is too close to itself, so a candidate has to be tested before it is stored.
    EXPECT_TRUE(grid.HasPointCloserThan(DoublePoint(50, 50)));
}

TEST(AccelerationGridTest, BinsAreCountedFromTheOriginOrFromTheTile)
{
    AccelerationGridNonTilable plain(Rect(-10, -10, 30, 30), 10.0, 1);
    const double edge = 10.0 * plain.BinSizeFactor();
    EXPECT_EQ(plain.BinSize(), edge);
    // Bins are found by rounding down, not towards zero; otherwise -0.5 and 0.5 would share bin 0.
    // Likewise -10 / 7.071 = -1.41 gives -2 as the left bin below.
    EXPECT_EQ(plain.BinOf(DoublePoint(-0.5, 0.5)), IntPoint(-1, 0));
    EXPECT_EQ(plain.BinRectangle(), plain.BinRect(DoubleRect(-10, -10, 30, 30)));
    EXPECT_EQ(plain.BinRectangle().left, static_cast<int>(std::floor(-10 / edge)));

    AccelerationGridTilable tiled(Rect(100, 200, 200, 240), 8.0, 1);
    // Bins tile the domain exactly and are no larger than d * f.
    const Rect bins = tiled.BinRectangle();
    EXPECT_EQ(bins.left, 0);
    EXPECT_EQ(bins.top, 0);
    // The largest bin side allowed is about 5.657: 100 / 5.657 = 17.7 becomes 18 columns and 40 /
    // 5.657 = 7.07 becomes 8 rows. Rounding up shrinks the bins to 5.56 x 5, so they fit the tile
    // without a partial bin at the seam.
    EXPECT_EQ(bins.right, static_cast<int>(std::ceil(100 / (8.0 * tiled.BinSizeFactor()))));
    EXPECT_EQ(bins.bottom, static_cast<int>(std::ceil(40 / (8.0 * tiled.BinSizeFactor()))));
    EXPECT_DOUBLE_EQ(tiled.BinWidth() * bins.right, 100.0);
    EXPECT_LE(tiled.BinHeight(), 8.0 * tiled.BinSizeFactor());
    EXPECT_EQ(tiled.BinOf(DoublePoint(100, 200)), IntPoint(0, 0));
}

TEST(AccelerationGridTest, TiledNeighboursAreFoundAcrossTheSeamAtTheirNearestCopy)
{
    const Rect tile(0, 0, 100, 60);
    AccelerationGridTilable grid(tile, 5.0, 1);
    ASSERT_TRUE(grid.Store(DoublePoint(2, 30)));
    ASSERT_TRUE(grid.Store(DoublePoint(50, 58)));
    ASSERT_TRUE(grid.Store(DoublePoint(97, 31)));

    std::vector<DoublePoint> found;
    // The query point is itself stored, and the flag true leaves it out. The neighbour (2, 30) is
    // returned as its copy at 2 + 100 = 102, which is sqrt(26), about 5.1, away; with false below,
    // the point itself is counted as well.
    grid.PointsWithin(6.0, DoublePoint(97, 31), found, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_DOUBLE_EQ(found[0].x, 102.0);
    EXPECT_DOUBLE_EQ(found[0].y, 30.0);

    found.clear();
    grid.PointsWithin(6.0, DoublePoint(97, 31), found, false);
    EXPECT_EQ(found.size(), 2u);

    // Across the top/bottom seam, and the torus distance for the minimum rule.
    found.clear();
    grid.PointsWithin(4.0, DoublePoint(50, 1), found, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_DOUBLE_EQ(found[0].y, -2.0);
    EXPECT_TRUE(grid.HasPointCloserThan(DoublePoint(51, 1)));
    // The copy at y = -2 is exactly 5 away, so the strict rule holds across the seam too; from
    // (51, 1) it is about 3.16 away.
    EXPECT_FALSE(grid.HasPointCloserThan(DoublePoint(50, 3)));

    std::vector<DoublePoint> all;
    grid.AllPoints(all, 2.0);
    ASSERT_EQ(all.size(), 3u);
    // (2, 30) halved. It shares a bin row with (97, 31) and comes first by column; (50, 58) lies
    // in a later row.
    EXPECT_EQ(all[0], DoublePoint(1, 15)); // bins in row order
}

} // namespace
} // namespace didora
