#include "engines/QuadraticBezierConnectedCurveList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace didora {
namespace {

using V = Vector2<double>;

QuadraticCurve Straight(const V& a, const V& b)
{
    return QuadraticCurve{a, V((a.x + b.x) / 2, (a.y + b.y) / 2), b};
}

V At(const QuadraticCurve& c, double t)
{
    const double u = 1 - t;
    return V(u * u * c[0].x + 2 * t * u * c[1].x + t * t * c[2].x,
             u * u * c[0].y + 2 * t * u * c[1].y + t * t * c[2].y);
}

/// The distance from p to the curve by dense sampling refined by golden
/// section around the best sample.
double BruteDistance(const QuadraticCurve& c, const V& p)
{
    auto d = [&](double t) { return std::hypot(At(c, t).x - p.x, At(c, t).y - p.y); };
    const int n = 4000;
    int best = 0;
    for (int i = 1; i <= n; ++i)
        if (d(double(i) / n) < d(double(best) / n))
            best = i;
    double lo = std::max(0.0, (best - 1.0) / n), hi = std::min(1.0, (best + 1.0) / n);
    for (int i = 0; i < 200; ++i) {
        const double m1 = lo + (hi - lo) * 0.381966, m2 = hi - (hi - lo) * 0.381966;
        if (d(m1) < d(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::min({d(lo), d(0.0), d(1.0)});
}

/// A closed square 0..10 of four straight pieces, clockwise on the image.
QuadraticBezierConnectedCurveList Square()
{
    QuadraticBezierConnectedCurveList list;
    list.Append(Straight(V(0, 0), V(10, 0)));
    list.Append(Straight(V(10, 0), V(10, 10)));
    list.Append(Straight(V(10, 10), V(0, 10)));
    list.Append(Straight(V(0, 10), V(0, 0)));
    return list;
}

TEST(QuadraticCurveListTest, AppendClosesALoopWithinAHairAndAppendListWithinAPixel)
{
    QuadraticBezierConnectedCurveList list;
    list.Append(Straight(V(0, 0), V(5, 0)));
    list.Append(Straight(V(5, 0), V(0, 5e-9)));
    EXPECT_EQ(list.Curves().front()[0], V(0, 5e-9)); // 5e-9 < 1e-8: the start moves to the end
    ASSERT_EQ(list.Curves().size(), 2u);

    QuadraticBezierConnectedCurveList other;
    other.Append(Straight(V(0, 0), V(5, 0)));
    other.Append(Straight(V(5, 0), V(0, 1e-7)));
    EXPECT_EQ(other.Curves().front()[0], V(0, 0)); // 1e-7: no change

    QuadraticBezierConnectedCurveList joined;
    joined.Append(Straight(V(1, 1), V(4, 1)));
    QuadraticBezierConnectedCurveList tail;
    tail.Append(Straight(V(4, 1), V(1.5, 1.5)));
    joined.AppendList(tail); // 0.71 from the start: closes
    EXPECT_EQ(joined.Curves().front()[0], V(1.5, 1.5));
    QuadraticBezierConnectedCurveList far;
    far.Append(Straight(V(4, 1), V(1, 2.5)));
    QuadraticBezierConnectedCurveList open;
    open.Append(Straight(V(1, 1), V(4, 1)));
    open.AppendList(far); // 1.5 away: stays
    EXPECT_EQ(open.Curves().front()[0], V(1, 1));
    EXPECT_EQ(open.Curves().size(), 2u);
}

TEST(QuadraticCurveListTest, EmptyListHasNothingInside)
{
    const QuadraticBezierConnectedCurveList empty;
    bool inside = true;
    EXPECT_EQ(empty.SignedDistance(V(1, 1), 1, &inside), 0.0);
    EXPECT_FALSE(inside);
    EXPECT_EQ(empty.SignedDistance(V(1, 1), 2, &inside), -1e11);
    EXPECT_EQ(empty.SignedDistance(V(1, 1), 7, &inside), -1e11);
    EXPECT_EQ(empty.SignedDistance(V(1, 1), 0, &inside), 0.0);
}

TEST(QuadraticCurveListTest, InsideTestAndSignedDistanceByMode)
{
    const QuadraticBezierConnectedCurveList square = Square();
    struct Case {
        const char* name;
        V p;
        int mode;
        bool inside;
        double expected;
    };
    const Case cases[] = {
        {"inside, mode 1", V(3, 4), 1, true, 3.0},
        {"outside, mode 1", V(13, 4), 1, false, 0.0},
        {"inside, mode 2", V(3, 4), 2, true, 0.0},
        {"outside, mode 2", V(13, 4), 2, false, -3.0},
        {"outside beyond a corner", V(13, 14), 3, false, -5.0},
        {"inside, mode 3", V(9, 5), 3, true, 1.0},
        {"mode 0", V(3, 4), 0, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool inside = !c.inside;
        EXPECT_NEAR(square.SignedDistance(c.p, c.mode, &inside), c.expected, 1e-12);
        EXPECT_EQ(inside, c.inside);
    }
}

TEST(QuadraticCurveListTest, RaysThroughJointsAndHorizontalPieces)
{
    // A diamond: a ray from (0.5, 0) toward +x passes through the joint at
    // (1, 0), which both pieces meeting there count: two crossings, so the
    // point reads as outside although it lies inside.
    QuadraticBezierConnectedCurveList diamond;
    diamond.Append(Straight(V(0, -1), V(1, 0)));
    diamond.Append(Straight(V(1, 0), V(0, 1)));
    diamond.Append(Straight(V(0, 1), V(-1, 0)));
    diamond.Append(Straight(V(-1, 0), V(0, -1)));
    bool inside = true;
    diamond.SignedDistance(V(0.5, 0), 3, &inside);
    EXPECT_FALSE(inside);
    diamond.SignedDistance(V(0.5, 0.25), 3, &inside);
    EXPECT_TRUE(inside);

    // The square's horizontal sides add no crossing: a point level with the
    // top side, left of the square, crosses only the vertical sides' ends.
    const QuadraticBezierConnectedCurveList square = Square();
    square.SignedDistance(V(5, 5), 3, &inside);
    EXPECT_TRUE(inside);
}

TEST(QuadraticCurveListTest, CurvedPiecesCrossAndMeasure)
{
    // A lens: the arc from (-1, 0) over (0, -1) to (1, 0) and the chord back.
    QuadraticBezierConnectedCurveList lens;
    const QuadraticCurve arc{V(-1, 0), V(0, -2), V(1, 0)};
    lens.Append(arc);
    lens.Append(Straight(V(1, 0), V(-1, 0)));
    bool inside = false;
    const double d = lens.SignedDistance(V(0.2, -0.6), 3, &inside);
    EXPECT_TRUE(inside);
    EXPECT_NEAR(d, std::min(BruteDistance(arc, V(0.2, -0.6)), 0.6), 1e-9);
    const double outside = lens.SignedDistance(V(0.1, -1.4), 3, &inside);
    EXPECT_FALSE(inside);
    EXPECT_NEAR(outside, -BruteDistance(arc, V(0.1, -1.4)), 1e-9);
}

TEST(QuadraticCurveListTest, NearestPointOnCurveMatchesABruteForceSearch)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    for (int i = 0; i < 400; ++i) {
        const QuadraticCurve c{V(coordinate(random), coordinate(random)), V(coordinate(random), coordinate(random)),
                               V(coordinate(random), coordinate(random))};
        const V p(coordinate(random), coordinate(random));
        const double d = NearestPointOnCurve(c, p, nullptr);
        const double brute = BruteDistance(c, p);
        ASSERT_LE(d, brute + 1e-9) << i;
        ASSERT_GE(d, brute - 1e-9) << i;
    }
}

TEST(QuadraticCurveListTest, NearestPointSideAndEndPoints)
{
    // Travelling +x along y = 0, cross(B'(t), B - p) >= 0 for points above
    // the curve (y < 0 on the image).
    const QuadraticCurve flat = {V(0, 0), V(5, 0), V(10, 0)};
    bool side = false;
    EXPECT_NEAR(NearestPointOnCurve(flat, V(4, -3), &side), 3.0, 1e-12);
    EXPECT_TRUE(side);
    EXPECT_NEAR(NearestPointOnCurve(flat, V(4, 3), &side), 3.0, 1e-12);
    EXPECT_FALSE(side);
    // Nearest to an end point: that end's distance.
    EXPECT_NEAR(NearestPointOnCurve(flat, V(-3, 4), &side), 5.0, 1e-12);
    EXPECT_NEAR(NearestPointOnCurve(flat, V(13, -4), &side), 5.0, 1e-12);
}

TEST(QuadraticCurveListTest, NoRealRootLeavesTheEndPointsInsteadOfZero)
{
    // The parabola y = x^2 from (-1, 1) to (1, 1), and the centre of curvature
    // of its vertex: there the cubic's depressed coefficients vanish exactly
    // and the quadratic that takes their place has no real root. The end
    // points still compete: sqrt(1 + 0.25), not 0.
    const QuadraticCurve parabola{V(-1, 1), V(0, -1), V(1, 1)};
    bool side = true;
    const double d = NearestPointOnCurve(parabola, V(0, 0.5), &side);
    EXPECT_DOUBLE_EQ(d, std::sqrt(1.25));
    // At the end point (1, 1) the curve travels up and right; the point lies
    // to its left on the image.
    EXPECT_FALSE(side);

    // Inside a closed shape the pixel is measured, not left as a hole.
    QuadraticBezierConnectedCurveList cup;
    cup.Append(parabola);
    cup.Append(Straight(V(1, 1), V(-1, 1)));
    bool inside = false;
    EXPECT_GT(cup.SignedDistance(V(0, 0.5), 1, &inside), 0.4);
    EXPECT_TRUE(inside);
}

TEST(QuadraticCurveListTest, DepressedCubicRootsHoldFullPrecision)
{
    struct Case {
        double p, q;
        int count;
    };
    const Case cases[] = {{-3.0, 1.0, 3},       {-7.0, 6.0, 3},    {-1.0, 0.3849, 3}, {2.0, -5.0, 1},
                          {-3.0, 2.0000001, 1}, {-1e-3, 1e-12, 3}, {1e6, 3e7, 1},     {-12.0, -16.0000001, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "p " << c.p << ", q " << c.q);
        double roots[3];
        ASSERT_EQ(SolveDepressedCubic(c.p, c.q, roots), c.count);
        for (int i = 0; i < c.count; ++i) {
            const double x = roots[i];
            const double scale = std::fabs(x * x * x) + std::fabs(c.p * x) + std::fabs(c.q);
            EXPECT_LE(std::fabs(x * x * x + c.p * x + c.q), 4e-16 * scale) << "root " << x;
        }
    }
}

} // namespace
} // namespace didora
