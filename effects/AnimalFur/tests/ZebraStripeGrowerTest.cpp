// Zebra stripe growth, segment intersection and the perimeter index.

#include "effects/AnimalFur/ZebraStripeGrower.h"
#include "effects/AnimalFur/ArcLengthIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <set>

namespace didora::animalfur {
namespace {

// The return code separates the cases: 0 is a crossing, 1 two ends meeting, 2 no contact and 3
// parallel segments that overlap. Only 0 and 1 come with a point.
TEST(SegmentIntersectionTest, Cases)
{
    struct Case {
        const char* name;
        DoublePoint a0, a1, b0, b1;
        int expected;
        DoublePoint at;
    };
    // In the fifth case the second segment's line does reach (10, 10), the first one's end, but
    // only beyond its own end at (11, 9), so a meeting of the infinite lines is not enough.
    const Case cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 0, {5, 5}},
        {"touching at an end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, 1, {10, 0}},
        // An end on the other's middle is a crossing: only end-to-end contact touches.
        {"end on the other's middle", {0, 0}, {10, 0}, {5, 0}, {5, 10}, 0, {5, 0}},
        {"apart", {0, 0}, {10, 0}, {0, 1}, {10, 2}, 2, {}},
        {"apart along one line", {0, 0}, {10, 10}, {20, 0}, {11, 9}, 2, {}},
        {"parallel overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Codes 2 and 3 must leave the output alone, which shows only if it starts at a value that
        // no case yields.
        DoublePoint out(-99, -99);
        EXPECT_EQ(SegmentIntersection(c.a0, c.a1, c.b0, c.b1, out), c.expected);
        if (c.expected <= 1) {
            EXPECT_NEAR(out.x, c.at.x, 1e-9);
            EXPECT_NEAR(out.y, c.at.y, 1e-9);
        } else {
            EXPECT_EQ(out, DoublePoint(-99, -99));
        }
    }
}

TEST(ZebraStripeGrowerTest, RowHeightFitsTheAreaInAtLeastFourRows)
{
    struct Case {
        int height;
        double rowHeight;
        int rows;
    };
    // The expected rows fit a target height of half the spacing, here 10: 104 gives 10 rows
    // stretched to 10.4 each, while 30 would give 3 and is raised to 4 rows of 7.5.
    const Case cases[] = {{100, 10.0, 10}, {30, 7.5, 4}, {104, 104.0 / 10.0, 10}, {1, 0.25, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        ZebraStripeGrower grower(false, Rect(0, 0, 200, c.height), 20.0, 1, 10.0, 0.5, 3.0);
        EXPECT_DOUBLE_EQ(grower.RowHeight(), c.rowHeight);
        EXPECT_EQ(grower.RowCount(), c.rows);
        // The shortened degree factor is part of the expected result: the full pi / 180 would move
        // the slope at row height 10 by about 5e-8, far beyond the tolerance.
        EXPECT_NEAR(grower.MaxSlope(), std::sin(10.0 * 0.017453292) * c.rowHeight, 1e-12);
    }
    ZebraStripeGrower empty(false, Rect(0, 0, 200, 0), 20.0, 1, 10.0, 0.5, 3.0);
    EXPECT_EQ(empty.RowCount(), 0);
    EXPECT_FALSE(empty.StartStripe(false));
}

TEST(ZebraStripeGrowerTest, SeedsStartAsTwoStrandsWithOppositeSteps)
{
    // The area is 200 x 100 with its corner at (10, 20), yet x is checked below against 0 to 200:
    // strands count from the area's left side.
    ZebraStripeGrower grower(false, Rect(10, 20, 210, 120), 20.0, 5, 10.0, 0.5, 3.0);
    // Every row is empty: each is one interval [0, W].
    EXPECT_EQ(grower.CollectGaps(true).size(), 10u);
    // Wholly empty rows are gaps only when the argument is true, so a first stripe has to be
    // started with false.
    EXPECT_TRUE(grower.CollectGaps(false).empty());
    EXPECT_FALSE(grower.StartStripe(true)); // no neighbour anywhere
    ASSERT_TRUE(grower.StartStripe(false));
    ASSERT_EQ(grower.growing.size(), 2u);
    const StripeStrand& down = grower.growing.front();
    const StripeStrand& up = grower.growing.back();
    EXPECT_EQ(down.id, 0);
    EXPECT_EQ(up.id, 1);
    EXPECT_EQ(down.x, up.x);
    EXPECT_EQ(down.row, up.row);
    // Opposite slopes on opposite row steps let both strands continue one line through their
    // shared seed.
    EXPECT_EQ(down.slope, -up.slope);
    EXPECT_EQ(down.rowStep, 1);
    EXPECT_EQ(up.rowStep, -1);
    EXPECT_EQ(down.mode, StrandMode::Free);
    EXPECT_EQ(down.partner, -2);
    // MaxSlope is about 1.74 here (sin 10 degrees times row height 10), so the slope's size lies
    // between about 0.43 and 0.87.
    EXPECT_LE(std::fabs(down.slope), 0.5 * grower.MaxSlope());
    EXPECT_GE(std::fabs(down.slope), 0.25 * grower.MaxSlope());
    EXPECT_GE(down.x, 0.0);
    EXPECT_LT(down.x, 200.0);
    // Both strands start from the same crossing, which the row holds once, not once per strand.
    EXPECT_EQ(grower.rows[static_cast<size_t>(down.row)].size(), 1u);
    EXPECT_EQ(grower.nextId, 2);
}

TEST(ZebraStripeGrowerTest, GapsNeedMoreThanTwoSpacings)
{
    ZebraStripeGrower grower(false, Rect(0, 0, 100, 40), 10.0, 1, 10.0, 0.5, 3.0);
    auto put = [&](int row, double x) {
        StripeCrossing c;
        c.id = 100 + static_cast<int>(x);
        c.x = x;
        c.y = row * grower.RowHeight();
        grower.rows[static_cast<size_t>(row)].emplace(x, c);
    };
    put(0, 10.0); // exactly one spacing from the left border: no gap before it
    put(0, 30.0); // exactly two spacings from the previous: no gap between
    put(0, 55.0); // more than two: a gap [40, 45]
    put(0, 70.0); // less than two spacings from the previous
    put(0, 90.0); // exactly one spacing from the right border: no gap after
    const std::vector<StripeGap> gaps = grower.CollectGaps(false);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].row, 0);
    EXPECT_TRUE(gaps[0].hasLeft && gaps[0].hasRight);
    EXPECT_DOUBLE_EQ(gaps[0].left.x, 40.0);
    EXPECT_DOUBLE_EQ(gaps[0].right.x, 45.0);
    // The gap's left end lies one spacing in from the crossing at 30 but keeps that crossing's id,
    // 100 + 30.
    EXPECT_EQ(gaps[0].left.id, 130);
}

TEST(ZebraStripeGrowerTest, GrowthEndsAndFillsTheArea)
{
    struct Case {
        const char* name;
        bool tileable;
        Rect area;
        double spacing;
        double angle;
        double variation;
    };
    // In the last case the width equals the spacing, so across the wrapped border a strand is
    // exactly one spacing from itself.
    const Case cases[] = {
        {"plain", false, Rect(0, 0, 300, 200), 25.0, 10.5, 0.55},
        {"tiled", true, Rect(0, 0, 300, 200), 25.0, 10.5, 0.55},
        {"steep, wide variation", false, Rect(-50, 40, 250, 140), 12.0, 15.0, 1.0},
        {"tiled, straight", true, Rect(0, 0, 120, 120), 30.0, 6.0, 0.1},
        {"tiled, one spacing wide", true, Rect(0, 0, 40, 200), 40.0, 15.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZebraStripeGrower grower(c.tileable, c.area, c.spacing, 3, c.angle, c.variation, 4.0);
        grower.StartStripe(false);
        grower.StartStripe(false);
        int64_t steps = 0;
        // The cap turns growth that does not end into a failed expectation below instead of a
        // hanging test.
        while (grower.HasGrowingStrands() && steps < 10000000) {
            grower.Step();
            ++steps;
        }
        EXPECT_FALSE(grower.HasGrowingStrands());
        // No row keeps a free interval a branch could use.
        EXPECT_TRUE(grower.CollectGaps(false).empty());
        std::list<const std::vector<StripeVertex>*> outlines;
        grower.Outlines(outlines);
        EXPECT_EQ(outlines.size(), grower.finished.size());
        std::set<int32_t> ids;
        for (const StripeStrand& s : grower.finished) {
            EXPECT_GE(s.points.size(), 2u);
            EXPECT_TRUE(ids.insert(s.id).second);
            if (s.partner == -2) { // free from its start
                for (const StripeCrossing& p : s.points)
                    EXPECT_LE(std::fabs(p.slope), grower.MaxSlope() + 1e-12);
            }
        }
        for (const std::vector<StripeVertex>* outline : outlines) {
            ASSERT_GE(outline->size(), 2u);
            for (const StripeVertex& v : *outline) {
                // The allowed deviation grows with the variation: 1.0 gives 0.5 x 1.0 x 4 = 2, so
                // radii from 2 to 6, and 0.1 gives 1.1, so radii from 2.9 to 5.1.
                EXPECT_LE(std::fabs(v.radius - 4.0), 0.5 * (0.5 * c.variation + 0.5) * 4.0 + 1e-12);
                if (c.tileable) {
                    EXPECT_GE(v.x, c.area.left - 1e-9);
                    EXPECT_LT(v.x, c.area.right + 1e-9);
                }
            }
        }
    }
}

TEST(ZebraStripeGrowerTest, SameArgumentsGiveTheSameStripes)
{
    auto layout = [](int seed) {
        ZebraStripeGrower grower(true, Rect(0, 0, 200, 150), 20.0, seed, 10.0, 0.5, 3.0);
        grower.StartStripe(false);
        grower.StartStripe(false);
        // This loop has no cap and relies on growth ending by itself.
        while (grower.HasGrowingStrands())
            grower.Step();
        std::list<const std::vector<StripeVertex>*> outlines;
        grower.Outlines(outlines);
        std::vector<double> flat;
        for (const auto* o : outlines)
            for (const StripeVertex& v : *o) {
                flat.push_back(v.x);
                flat.push_back(v.y);
                flat.push_back(v.radius);
            }
        return flat;
    };
    // The vectors are compared without tolerance, so the order of outlines and vertices has to
    // repeat as exactly as the values.
    EXPECT_EQ(layout(4), layout(4));
    EXPECT_NE(layout(4), layout(5));
}

TEST(ZebraStripeGrowerTest, CrossingLimitStopsEndlessGrowth)
{
    // A tiled grower whose strands never collide is stopped at the bound.
    ZebraStripeGrower grower(true, Rect(0, 0, 100, 100), 10.0, 1, 10.0, 0.5, 3.0);
    StripeStrand lone = StripeStrand::MakeFree(&grower, 0, 5.0, 0, 0.0, 1);
    grower.growing.push_back(lone);
    // Its own earlier lap lies exactly on its path: parallel, never a collision.
    int64_t steps = 0;
    while (grower.HasGrowingStrands() && steps < 100000000) {
        grower.Step();
        ++steps;
    }
    EXPECT_FALSE(grower.HasGrowingStrands());
    int64_t crossings = 0;
    for (const auto& row : grower.rows)
        crossings += static_cast<int64_t>(row.size());
    EXPECT_LE(crossings, grower.MaxCrossings() + 2);
}

// The last two arguments of an edge bound the stretch used of its line, here 0 to side. Taking the
// next corner modulo 4 closes the loop with the edge from (0, side) to (0, 0).
PolygonEdgeList Square(double side)
{
    // Clockwise on the image: right along the top, down, left, up.
    const DoublePoint corners[] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    PolygonEdgeList edges;
    for (int i = 0; i < 4; ++i) {
        const DoublePoint& a = corners[i];
        const DoublePoint& b = corners[(i + 1) % 4];
        edges.emplace_back(ParametricLine::FromPoints(a, b), 0.0, side);
    }
    return edges;
}

TEST(ArcLengthIndexTest, LocatesPointsAlongThePerimeter)
{
    // The list has to outlive the index, whose Locate returns iterators into it.
    const PolygonEdgeList square = Square(10.0);
    ArcLengthIndex index;
    index.Build(square);
    EXPECT_DOUBLE_EQ(index.Total(), 40.0);
    struct Case {
        double position;
        DoublePoint expected;
    };
    // The edges start at 0, 10, 20 and 30: 15 is 5 down the right side, and -5 wraps to 35, which
    // is 5 up the left side from (0, 10).
    const Case cases[] = {
        {0.0, {0, 0}},   {5.0, {5, 0}},  {10.0, {10, 0}},
        {15.0, {10, 5}}, {35.0, {0, 5}}, {40.0, {0, 0}}, // exactly the total: the start of the first edge
        {45.0, {5, 0}},                                  // beyond the total wraps
        {-5.0, {0, 5}},                                  // negative wraps backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const DoublePoint p = index.PointAt(c.position);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5);
    }
}

TEST(ArcLengthIndexTest, ZeroLengthEdgesAndEmptyPolygons)
{
    PolygonEdgeList edges = Square(4.0);
    // The two points differ, so the line has a direction, but the range 0 to 0 leaves the edge
    // without length. It sits at position 4, between the top and the right side.
    edges.insert(std::next(edges.begin()), PolygonEdge(ParametricLine::FromPoints({4, 0}, {4, 4}), 0.0, 0.0));
    ArcLengthIndex index;
    index.Build(edges);
    EXPECT_EQ(index.entries.size(), 4u); // the zero-length edge adds no key
    // The top uses up 4 of the 6, which leaves 2 down the right side.
    EXPECT_NEAR(index.PointAt(6.0).y, 2.0, 1e-9);

    const PolygonEdgeList none;
    ArcLengthIndex empty;
    empty.Build(none);
    EXPECT_DOUBLE_EQ(empty.Total(), 0.0);
    EXPECT_TRUE(empty.Locate(3.0).second == none.end());
    // A total of 0 gives no range to wrap a position into, so the default point is returned.
    EXPECT_EQ(empty.PointAt(3.0), DoublePoint());
}

} // namespace
} // namespace didora::animalfur
