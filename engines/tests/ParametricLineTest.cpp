/*
 * Checks the geometry of a directed line, held as an origin plus a direction, and of an edge that
 * bounds such a line by two parameters. Lines are built from points, from a direction or as a
 * bisector, then measured, shifted, reversed and intersected, with small inputs whose answers can
 * be worked out by hand. The tests share no state. Degenerate input is covered too: coincident
 * points, NaN, a zero direction and parallel lines.
 */
#include "engines/ParametricLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora {
namespace {

TEST(ParametricLineTest, ConstructorsGiveUnitDirectionsOrTheXAxis)
{
    struct Case {
        const char* name;
        ParametricLine line;
        double dx, dy;
    };
    // Points (1, 1) and (4, 5) differ by (3, 4), length 5, hence (0.6, 0.8). Input that yields no
    // usable direction must give (1, 0), so callers never receive a zero or NaN direction. With
    // the last argument true the vector is stored as given: (2, 0) keeps its length of 2.
    const Case cases[] = {
        {"points", ParametricLine::FromPoints(DoublePoint(1, 1), DoublePoint(4, 5)), 0.6, 0.8},
        {"coincident points", ParametricLine::FromPoints(DoublePoint(2, 3), DoublePoint(2, 3)), 1.0, 0.0},
        {"nearly coincident", ParametricLine::FromPoints(DoublePoint(2, 3), DoublePoint(2 + 1e-11, 3)), 1.0, 0.0},
        {"NaN point", ParametricLine::FromPoints(DoublePoint(0, 0), DoublePoint(NAN, 1)), 1.0, 0.0},
        {"normalised direction",
         ParametricLine::FromOriginAndDirection(DoublePoint(0, 0), Vector2<double>(0, -3), false), 0.0, -1.0},
        {"zero direction", ParametricLine::FromOriginAndDirection(DoublePoint(0, 0), Vector2<double>(0, 0), false),
         1.0, 0.0},
        {"unit flag keeps a non-unit direction",
         ParametricLine::FromOriginAndDirection(DoublePoint(0, 0), Vector2<double>(2, 0), true), 2.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.line.Direction().x, c.dx);
        EXPECT_DOUBLE_EQ(c.line.Direction().y, c.dy);
    }
}

TEST(ParametricLineTest, SidesFollowTheImageAxes)
{
    // Direction (1, 0): "left" is above the line on the image (smaller y).
    const ParametricLine line = ParametricLine::FromPoints(DoublePoint(0, 0), DoublePoint(10, 0));
    // The two distances have opposite signs for the same point: the normal of direction (1, 0) is
    // (0, 1), so y = -2 lies 2 against it.
    EXPECT_DOUBLE_EQ(line.SignedDistance(DoublePoint(3, -2)), 2.0);
    EXPECT_DOUBLE_EQ(line.NormalDistance(DoublePoint(3, -2)), -2.0);
    EXPECT_DOUBLE_EQ(line.NormalDistance(DoublePoint(3, 5)), 5.0);

    // An offset shifts the origin along the normal, so normal distances shrink by the same amount:
    // 5 - 1.5 = 3.5.
    const ParametricLine moved = line.OffsetAlongNormal(1.5);
    EXPECT_DOUBLE_EQ(moved.origin.y, 1.5);
    EXPECT_DOUBLE_EQ(moved.NormalDistance(DoublePoint(3, 5)), 3.5);

    ParametricLine reversed = line;
    // Reversing flips the direction but keeps the origin, so sides swap while parameter 0 stays at
    // the same point.
    reversed.Reverse();
    EXPECT_DOUBLE_EQ(reversed.SignedDistance(DoublePoint(3, -2)), -2.0);
    EXPECT_EQ(reversed.origin, line.origin);
    EXPECT_EQ(line.PointAt(2.5), DoublePoint(2.5, 0));
}

TEST(ParametricLineTest, BisectorKeepsTheFirstPointOnItsRight)
{
    const DoublePoint p(0, 0);
    const DoublePoint q(10, 0);
    const ParametricLine bisector = ParametricLine::Bisector(p, q);
    EXPECT_EQ(bisector.origin, DoublePoint(5, 0));
    EXPECT_DOUBLE_EQ(bisector.Direction().x, 0.0);
    EXPECT_DOUBLE_EQ(bisector.Direction().y, 1.0);

    // Moved by a gap of 1 it runs through (4, 0), four pixels from p.
    const ParametricLine moved = bisector.OffsetAlongNormal(1.0);
    // Direction (0, 1) has normal (-1, 0), so a positive offset moves the bisector towards p.
    EXPECT_EQ(moved.origin, DoublePoint(4, 0));
    EXPECT_DOUBLE_EQ(moved.NormalDistance(p), 4.0);
    EXPECT_LT(moved.NormalDistance(q), 0.0);

    // Equal points define no bisector direction, so the x axis fallback applies here as well.
    const ParametricLine same = ParametricLine::Bisector(p, p);
    EXPECT_DOUBLE_EQ(same.Direction().x, 1.0);
}

TEST(ParametricLineTest, IntersectionSolvesForBothParameters)
{
    const ParametricLine xAxis = ParametricLine::FromPoints(DoublePoint(0, 0), DoublePoint(1, 0));
    const ParametricLine vertical =
        ParametricLine::FromOriginAndDirection(DoublePoint(3, 5), Vector2<double>(0, 1), true);
    // Starts at a value that is neither outcome, so the 0 below must have been written by the
    // call.
    int result = 7;
    double tThis = 0, tOther = 0;
    xAxis.IntersectParameters(vertical, result, tThis, tOther);
    EXPECT_EQ(result, 0);
    EXPECT_DOUBLE_EQ(tThis, 3.0);
    // The vertical line starts at y = 5 and must go back 5 to reach y = 0; negative parameters are
    // valid because lines extend both ways.
    EXPECT_DOUBLE_EQ(tOther, -5.0);

    DoublePoint crossing(-1, -1);
    xAxis.Intersect(vertical, result, crossing);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(crossing, DoublePoint(3, 0));

    // A slanted pair, checked by substitution.
    const ParametricLine a = ParametricLine::FromPoints(DoublePoint(-2, 1), DoublePoint(7, 4));
    const ParametricLine b = ParametricLine::FromPoints(DoublePoint(5, -6), DoublePoint(-1, 9));
    a.IntersectParameters(b, result, tThis, tOther);
    // Stops here on failure, since the parameters would still hold values from the earlier pair.
    ASSERT_EQ(result, 0);
    EXPECT_NEAR(a.PointAt(tThis).x, b.PointAt(tOther).x, 1e-12);
    EXPECT_NEAR(a.PointAt(tThis).y, b.PointAt(tOther).y, 1e-12);
}

TEST(ParametricLineTest, ParallelLinesLeaveTheOutputsUntouched)
{
    const ParametricLine a = ParametricLine::FromPoints(DoublePoint(0, 0), DoublePoint(2, 1));
    const ParametricLine parallel = ParametricLine::FromPoints(DoublePoint(0, 3), DoublePoint(4, 5));
    const ParametricLine opposite = ParametricLine::FromPoints(DoublePoint(4, 5), DoublePoint(0, 3));
    // Covers a line against itself, one with the same direction and one running the opposite way.
    for (const ParametricLine* other : {&a, &parallel, &opposite}) {
        int result = 0;
        double tThis = 42, tOther = 43;
        a.IntersectParameters(*other, result, tThis, tOther);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(tThis, 42);
        EXPECT_EQ(tOther, 43);
        DoublePoint point(8, 9);
        a.Intersect(*other, result, point);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(point, DoublePoint(8, 9));
    }
}

TEST(ParametricLineTest, PolygonEdgeDefaultsToUnboundedSides)
{
    const PolygonEdge edge(ParametricLine::FromPoints(DoublePoint(0, 0), DoublePoint(0, 1)));
    // The defaults are the largest finite doubles, not infinities.
    EXPECT_EQ(edge.start, -1.7976931348623157e308);
    EXPECT_EQ(edge.end, 1.7976931348623157e308);
    const PolygonEdge bounded(edge.line, 2, 5);
    // The direction is (0, 1), so parameters 2 and 5 are also the y coordinates, and the length is
    // 5 - 2.
    EXPECT_EQ(bounded.StartPoint(), DoublePoint(0, 2));
    EXPECT_EQ(bounded.EndPoint(), DoublePoint(0, 5));
    EXPECT_EQ(bounded.Length(), 3);
}

} // namespace
} // namespace didora
