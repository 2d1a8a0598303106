// The star's outline in its own frame and the distances the kernel measures
// against one edge: regular stars and polygons, per-tip radii drawn from the
// seed, the bent side pieces, the flat tips and valley floors, and the
// distance of a point to a straight or bent edge.

#include "effects/Star/StarOutline.h"
#include "effects/Star/StarEdgeDistance.h"
#include "engines/ParametricLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::star {
namespace {

using V = Vector2<double>;

constexpr double kTurn = 6.283185307;
constexpr double kHalf = 3.1415926535;

V Polar(double r, double a)
{
    return V(r * std::cos(a), -r * std::sin(a));
}

double Cross(const V& a, const V& b)
{
    return a.x * b.y - a.y * b.x;
}

void ExpectNear(const V& a, const V& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

V VertexAt(const StarEdge& e, size_t i)
{
    return V(e.vertices[i].x, e.vertices[i].y);
}

/// Where the line through p along d meets the line through q along e.
V Meet(const V& p, const V& d, const V& q, const V& e)
{
    int result = -1;
    DoublePoint x;
    ParametricLine::FromOriginAndDirection(DoublePoint(p.x, p.y), d, false)
        .Intersect(ParametricLine::FromOriginAndDirection(DoublePoint(q.x, q.y), e, false), result, x);
    EXPECT_EQ(result, 0);
    return V(x.x, x.y);
}

TEST(StarOutlineTest, ARegularStarOfStraightSides)
{
    const StarOutline o(5, 40.0, 100.0, 0.0, 0.0, 0.0, 0.0, 1, 0.0);
    EXPECT_EQ(o.shape, Plain);
    EXPECT_EQ(o.edgeCount, 10);
    EXPECT_EQ(o.vertexCount, 2);
    ASSERT_EQ(o.edges.size(), 10u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const V tip = Polar(100.0, i * kTurn / 5);
        const V valley = Polar(40.0, i * kTurn / 5 + kHalf / 5);
        const V next = Polar(100.0, (i + 1) * kTurn / 5);
        const StarEdge& a = o.edges[2 * i];
        const StarEdge& b = o.edges[2 * i + 1];
        ExpectNear(a.tip, tip);
        ExpectNear(a.valley, valley);
        ExpectNear(VertexAt(a, 0), tip);
        ExpectNear(VertexAt(a, 1), valley);
        ExpectNear(VertexAt(b, 0), valley);
        ExpectNear(VertexAt(b, 1), next);
        ExpectNear(b.tip, next);
        for (const StarEdge* e : {&a, &b}) {
            ASSERT_EQ(e->vertices.size(), 2u);
            EXPECT_EQ(e->vertices[0].boundaryX, 0.0);
            EXPECT_EQ(e->vertices[1].boundaryY, 0.0);
            ASSERT_EQ(e->curves.Curves().size(), 1u);
            const QuadraticCurve& c = e->curves.Curves()[0];
            ExpectNear(c[1], V((c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2)); // straight
            EXPECT_EQ(c, e->sideCurve);
        }
    }
    // The last edge ends a hair short of tip 0: the constants as written.
    const V end = VertexAt(o.edges[9], 1);
    EXPECT_NE(end, V(100.0, 0.0));
    ExpectNear(end, V(100.0, 0.0), 1e-7);
}

TEST(StarOutlineTest, RadiiFromTheSeed)
{
    // Without irregularity and alternation every tip and valley sits at its
    // nominal radius whatever the seed; with the inner radius on the
    // polygon's sides, the tips make a plain pentagon.
    const double inner = 100.0 * std::cos(kTurn / 10);
    const StarOutline a(5, inner, 100.0, 0, 0, 0, 0.0, 1, 0.0);
    const StarOutline b(5, inner, 100.0, 0, 0, 0, 0.0, 99, 0.0);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(a.edges[i].tip, b.edges[i].tip);
        EXPECT_NEAR(std::hypot(a.edges[i].tip.x, a.edges[i].tip.y), 100.0, 1e-9);
        EXPECT_NEAR(std::hypot(a.edges[i].valley.x, a.edges[i].valley.y), inner, 1e-9);
    }

    // Alternation 0.4 without irregularity: even tips at the outer radius,
    // odd ones at rMin + (0.7 - 0.5 x 0.4) (R - rMin), valleys at the inner.
    const double rMin = 40.0 / std::cos(kTurn / 12);
    const StarOutline alt(6, 40.0, 100.0, 0, 0, 0, 0.0, 5, 0.4);
    for (int i = 0; i < 6; ++i) {
        const double expected = (i % 2 == 0) ? 100.0 : rMin + 0.5 * (100.0 - rMin);
        EXPECT_NEAR(std::hypot(alt.edges[2 * i].tip.x, alt.edges[2 * i].tip.y), expected, 1e-9) << i;
        EXPECT_NEAR(std::hypot(alt.edges[2 * i].valley.x, alt.edges[2 * i].valley.y), 40.0, 1e-9) << i;
    }

    // Irregularity: the same seed gives the same star, another seed another;
    // radii stay within their draws' ranges.
    const StarOutline s1(8, 40.0, 100.0, 0, 0, 0, 0.5, 3, 0.0);
    const StarOutline s2(8, 40.0, 100.0, 0, 0, 0, 0.5, 3, 0.0);
    const StarOutline s3(8, 40.0, 100.0, 0, 0, 0, 0.5, 4, 0.0);
    bool differs = false;
    const double rMin8 = 40.0 / std::cos(kTurn / 16);
    for (size_t i = 0; i < 16; i += 2) {
        EXPECT_EQ(s1.edges[i].tip, s2.edges[i].tip);
        EXPECT_EQ(s1.edges[i].valley, s2.edges[i].valley);
        differs = differs || s1.edges[i].tip != s3.edges[i].tip;
        const double r = std::hypot(s1.edges[i].tip.x, s1.edges[i].tip.y);
        EXPECT_LE(r, 100.0 + 1e-9);
        EXPECT_GE(r, rMin8 + 0.6 * (100.0 - rMin8) - 1e-9);
        const double v = std::hypot(s1.edges[i].valley.x, s1.edges[i].valley.y);
        EXPECT_GE(v, 0.8 * 40.0 - 1e-9);
        EXPECT_LE(v, 40.0 + 1e-9);
    }
    EXPECT_TRUE(differs);
}

TEST(StarOutlineTest, FullBulgeBendsTheSideToTheConstructionPoint)
{
    const int n = 5;
    const double v = kHalf / n;
    for (double bulge : {1.0, -1.0}) {
        SCOPED_TRACE(bulge);
        const StarOutline o(n, 40.0, 100.0, 0, 0, bulge, 0, 1, 0);
        const StarEdge& e = o.edges[0]; // tip-first
        const V T = e.tip;
        const V Vv = e.valley;
        // Outward: from the tip square to its radius, to the valley's radius
        // line; inward: from the valley square to its radius, to the tip's.
        const V X =
            bulge > 0 ? Meet(T, V(T.y, -T.x), V(0, 0), Polar(1.0, v)) : Meet(Vv, V(-Vv.y, Vv.x), V(0, 0), V(1.0, 0.0));
        const V m((T.x + Vv.x) / 2, (T.y + Vv.y) / 2);
        ExpectNear(e.sideCurve[1], V(m.x + 0.9 * (X.x - m.x), m.y + 0.9 * (X.y - m.y)), 1e-7);
        EXPECT_EQ(e.vertices[1].bulge, bulge);
        EXPECT_EQ(e.vertices[0].bulge, 0.0);
        // Outward bulge: the control point lies farther from the centre than
        // the chord's midpoint; inward: nearer.
        const double rc = std::hypot(e.sideCurve[1].x, e.sideCurve[1].y);
        if (bulge > 0)
            EXPECT_GT(rc, std::hypot(m.x, m.y));
        else
            EXPECT_LT(rc, std::hypot(m.x, m.y));
    }
}

TEST(StarOutlineTest, FlatTipsAndValleyFloors)
{
    const double gap = 6.0, flat = 9.0;
    const StarOutline gapped(6, 40.0, 100.0, gap, 0.0, 0.0, 0, 1, 0);
    EXPECT_EQ(gapped.shape, Gapped);
    EXPECT_EQ(gapped.vertexCount, 3);
    const StarEdge& g = gapped.edges[0];
    ASSERT_EQ(g.vertices.size(), 3u);
    // G lies gap pixels from the valley, square to its radius, toward the tip.
    const V G = VertexAt(g, 1);
    EXPECT_NEAR(std::hypot(G.x - g.valley.x, G.y - g.valley.y), gap, 1e-9);
    EXPECT_NEAR(G.x * g.valley.x + G.y * g.valley.y, 40.0 * 40.0, 1e-9);
    EXPECT_GT(Cross(g.valley, G), 0.0); // toward the tip: clockwise on the image from the valley
    ExpectNear(VertexAt(g, 2), g.valley);
    EXPECT_EQ(g.curves.Curves().size(), 2u);

    const StarOutline tipped(6, 40.0, 100.0, 0.0, flat, 0.0, 0, 1, 0);
    EXPECT_EQ(tipped.shape, FlatTipped);
    const StarEdge& f = tipped.edges[0];
    const V F = VertexAt(f, 1);
    EXPECT_NEAR(std::hypot(F.x - f.tip.x, F.y - f.tip.y), flat, 1e-9);
    EXPECT_NEAR(F.x * f.tip.x + F.y * f.tip.y, 100.0 * 100.0, 1e-9);

    // Both, with a strong outward bulge: every side's control point stays
    // within its edge's sector (on the tip's side of the radius line).
    const StarOutline both(7, 30.0, 100.0, 8.0, 12.0, 1.0, 0, 1, 0);
    EXPECT_EQ(both.shape, GappedFlatTipped);
    EXPECT_EQ(both.vertexCount, 4);
    for (size_t i = 0; i < both.edges.size(); ++i) {
        const StarEdge& e = both.edges[i];
        ASSERT_EQ(e.curves.Curves().size(), 3u);
        const double c = Cross(e.tip, e.sideCurve[1]);
        if (i % 2 == 0)
            EXPECT_LE(c, 0.0) << i;
        else
            EXPECT_GE(c, 0.0) << i;
        EXPECT_EQ(e.curves.Curves()[1], e.sideCurve);
    }
}

TEST(StarOutlineTest, FewSides)
{
    const StarOutline none(0, 40.0, 100.0, 0, 0, 0, 0, 1, 0);
    EXPECT_TRUE(none.edges.empty());
    const StarOutline one(1, 40.0, 100.0, 0, 0, 0, 0, 1, 0);
    ASSERT_EQ(one.edges.size(), 2u);
    ExpectNear(VertexAt(one.edges[1], 1), one.edges[0].tip, 1e-6); // back to tip 0
}

TEST(StarOutlineTest, DistancesAgainstOneEdge)
{
    // A square (n = 4, valleys on the sides): edge 0 runs from the tip
    // (100, 0) to the valley at 45 degrees, on the side x + y... in the
    // star frame the side from (100, 0) to (50, -50).
    const double inner = 100.0 * std::cos(kTurn / 8);
    const StarOutline square(4, inner, 100.0, 0, 0, 0, 0, 1, 0);
    const StarEdge& e = square.edges[0];
    struct Case {
        const char* name;
        V p;
        double expected;
    };
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        {"inside, near the side", V(70, -10), (100 - 70 - 10) * s},
        {"deep inside", V(10, -5), (100 - 10 - 5) * s},
        {"outside the side", V(90, -30), 0.0},
        {"beyond the tip's radius line", V(50, 10), 0.0},
        {"beyond the valley's radius line", V(20, -60), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ClassicEdgeDistance(e, c.p), c.expected, 1e-6);
        // A straight edge measures alike as a curvy one inside; outside it is 0 too.
        if (c.expected > 0.0) {
            EXPECT_NEAR(CurvyEdgeDistance(e, c.p), c.expected, 1e-6);
        }
    }
    EXPECT_EQ(CurvyEdgeDistance(e, V(90, -30)), 0.0);

    // A bent side measures to the curve, and is 0 outside it.
    const StarOutline bent(4, inner, 100.0, 0, 0, 0.6, 0, 1, 0);
    const StarEdge& b = bent.edges[0];
    const V p(70, -10);
    bool side = false;
    const double toCurve = NearestPointOnCurve(b.sideCurve, p, &side);
    EXPECT_NEAR(CurvyEdgeDistance(b, p), toCurve, 1e-12);
    EXPECT_GT(toCurve, (100 - 70 - 10) * s); // bowed outward: farther from the side
    EXPECT_EQ(CurvyEdgeDistance(b, V(200, -100)), 0.0);
}

TEST(StarOutlineTest, SegmentAndLineDistances)
{
    EXPECT_NEAR(DistanceToSegment(V(5, 3), V(0, 0), V(10, 0)), 3.0, 1e-12);
    EXPECT_NEAR(DistanceToSegment(V(-3, 4), V(0, 0), V(10, 0)), 5.0, 1e-12);
    EXPECT_NEAR(DistanceToSegment(V(13, 4), V(0, 0), V(10, 0)), 5.0, 1e-12);
    // A segment of 0.001 or less: the cross product's magnitude itself.
    EXPECT_NEAR(DistanceToSegment(V(0.0005, 2), V(0, 0), V(0.0005, 0)), 0.0005 * 2, 1e-12);
    EXPECT_NEAR(DistanceToLine(V(3, 4), V(0, 0), V(2, 0)), 4.0, 1e-12);
    EXPECT_NEAR(DistanceToLine(V(3, 4), V(1, 0), V(0.0001, 0)), 0.0001 * 4, 1e-15);

    double r, a;
    ToPolar(V(0, -2), r, a); // up on the image: 90 degrees
    EXPECT_DOUBLE_EQ(r, 2.0);
    EXPECT_NEAR(a, kTurn / 4, 1e-9);
    ToPolar(V(0, 2), r, a); // down: 270 degrees, not -90
    EXPECT_NEAR(a, 3 * kTurn / 4, 1e-9);
}

} // namespace
} // namespace didora::star
