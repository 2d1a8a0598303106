#include "engines/PlaneGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora {
namespace {

using V = Vector2<double>;

TEST(PlaneGeometryTest, SignedDistanceToLine)
{
    struct Case {
        const char* name;
        V p, a, b;
        double expected;
    };
    const Case cases[] = {
        // cross(b - a, p - a) / |b - a|: positive where a quarter turn from x
        // toward y carries the direction a -> b (below the x axis on the image).
        {"below the x axis", V(0, 1), V(0, 0), V(1, 0), 1.0},
        {"above the x axis", V(5, -2), V(0, 0), V(1, 0), -2.0},
        {"on the line", V(7, 0), V(0, 0), V(1, 0), 0.0},
        {"3-4-5", V(3, 4), V(1, 1), V(4, 5), 0.2},
        {"vertical, left of it", V(-3, 9), V(0, 0), V(0, 2), 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SignedDistanceToLine(c.p, c.a, c.b), c.expected, 1e-12);
        // Swapping the ends negates the result.
        EXPECT_NEAR(SignedDistanceToLine(c.p, c.b, c.a), -c.expected, 1e-12);
    }
    for (const V& p : {V(0, 0), V(3, -7), V(1e9, 1e-9)})
        EXPECT_EQ(SignedDistanceToLine(p, V(2, 3), V(2, 3)), std::numeric_limits<double>::max());
}

TEST(PlaneGeometryTest, ClosestPointOnSegment)
{
    struct Case {
        const char* name;
        V a, b, p, expected;
    };
    const Case cases[] = {
        {"inside", V(0, 0), V(10, 0), V(3, 5), V(3, 0)},
        {"before the start", V(1, 1), V(4, 5), V(-2, -3), V(1, 1)},
        {"beyond the end", V(1, 1), V(4, 5), V(10, 20), V(4, 5)},
        {"on the start's perpendicular", V(0, 0), V(10, 0), V(0, 7), V(0, 0)},
        {"diagonal", V(0, 0), V(4, 4), V(0, 4), V(2, 2)},
        {"a = b", V(2, 3), V(2, 3), V(9, -1), V(2, 3)},
        {"a = b, p before", V(2, 3), V(2, 3), V(-9, -1), V(2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const V q = ClosestPointOnSegment(c.a, c.b, c.p);
        EXPECT_NEAR(q.x, c.expected.x, 1e-12);
        EXPECT_NEAR(q.y, c.expected.y, 1e-12);
    }
    // Beyond an end the result is that end exactly.
    const V a(0.1, 0.7), b(3.3, -2.9);
    EXPECT_EQ(ClosestPointOnSegment(a, b, V(-5, 5)), a);
    EXPECT_EQ(ClosestPointOnSegment(a, b, V(9, -9)), b);
}

TEST(PlaneGeometryTest, BisectorDirection)
{
    // Two perpendicular unit vectors: their plain sum.
    EXPECT_EQ(BisectorDirection(V(1, 0), V(0, 1)), V(1, 1));
    // u |v| + v |u|.
    EXPECT_EQ(BisectorDirection(V(2, 0), V(0, 3)), V(6, 6));
    EXPECT_EQ(BisectorDirection(V(3, 4), V(3, 4)), V(30, 40));
    // Opposite directions and zero vectors have none.
    EXPECT_EQ(BisectorDirection(V(1, 2), V(-2, -4)), V(0, 0));
    EXPECT_EQ(BisectorDirection(V(0, 0), V(5, 1)), V(0, 0));
}

TEST(PlaneGeometryTest, AngleBetween)
{
    const double pi = std::acos(-1.0);
    EXPECT_EQ(AngleBetween(V(1, 0), V(1, 0)), 0.0);
    EXPECT_DOUBLE_EQ(AngleBetween(V(1, 0), V(-1, 0)), pi);
    EXPECT_DOUBLE_EQ(AngleBetween(V(2, 0), V(0, -5)), pi / 2);
    EXPECT_DOUBLE_EQ(AngleBetween(V(1, 1), V(0, 3)), pi / 4);

    // A vector with itself: the quotient rounds to 1.0000000000000002, where
    // acos has no value; clamped, the angle is 0 (and pi for the opposite).
    const V u(-8.122808264515303, -9.433050469559873);
    ASSERT_GT((u.x * u.x + u.y * u.y) / (std::sqrt(u.x * u.x + u.y * u.y) * std::sqrt(u.x * u.x + u.y * u.y)), 1.0);
    EXPECT_EQ(AngleBetween(u, u), 0.0);
    EXPECT_EQ(AngleBetween(u, V(-u.x, -u.y)), pi);

    // A zero vector has no direction: a defined 0 rather than NaN.
    EXPECT_EQ(AngleBetween(V(0, 0), V(1, 2)), 0.0);
    EXPECT_EQ(AngleBetween(V(3, 1), V(0, 0)), 0.0);
}

} // namespace
} // namespace didora
