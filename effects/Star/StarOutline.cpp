/*
 * Builds the star's outline around the centre (0, 0) as a ring of edges, two for each tip: one
 * from the tip to the valley after it, one from that valley to the next tip. The constructor first
 * draws the radii of the tips and valleys, then hands each pair of end points to the builder for
 * the shape. A builder sets up an EdgeFrame, adds the curve pieces in path order and pushes one
 * vertex per piece end. Each vertex carries the bulge of the piece that ends there and a boundary
 * point, which together with the vertex gives the line dividing neighbouring pieces.
 */
#include "effects/Star/StarOutline.h"

#include "engines/ParametricLine.h"
#include "engines/PlaneGeometry.h"
#include "image/core/RandomGenerator.h"

#include <cmath>

namespace didora::star {

namespace {

using V = Vector2<double>;

inline V operator+(const V& a, const V& b)
{
    return V(a.x + b.x, a.y + b.y);
}
inline V operator-(const V& a, const V& b)
{
    return V(a.x - b.x, a.y - b.y);
}
inline V operator*(double k, const V& a)
{
    return V(k * a.x, k * a.y);
}
inline double Cross(const V& a, const V& b)
{
    return a.x * b.y - a.y * b.x;
}
inline double Length(const V& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}
/// a / |a|, or (1, 0) for a vector shorter than 1e-10.
inline V Unit(const V& a)
{
    const double l = Length(a);
    return l < 1e-10 ? V(1.0, 0.0) : V(a.x / l, a.y / l);
}
// A positive angle turns x toward y, which is clockwise on screen because y points down.
inline V Rotated(const V& d, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return V(d.x * c - d.y * s, d.x * s + d.y * c);
}
inline DoublePoint Point(const V& v)
{
    return DoublePoint(v.x, v.y);
}
inline V Vec(const DoublePoint& p)
{
    return V(p.x, p.y);
}

// With the control point halfway between the ends, a quadratic curve runs along the chord, so
// straight and bent pieces share one type.
inline QuadraticCurve Straight(const V& a, const V& b)
{
    return QuadraticCurve{a, 0.5 * (a + b), b};
}

/// The meeting point of two lines, or false when they count as parallel.
bool Meet(const ParametricLine& first, const ParametricLine& second, V& point)
{
    int result = -1;
    DoublePoint x;
    first.Intersect(second, result, x);
    // Only result 0 counts as a meeting point; on failure `point` is left untouched, and callers
    // supply their own fallback.
    if (result != 0)
        return false;
    point = Vec(x);
    return true;
}

/// The side piece's first construction line: from the pivot (the tip-side
/// end for an outward bulge, the valley-side end for an inward one) along d
/// turned toward the chord by the part of their angle the bulge leaves.
/// `other` receives the piece's other end.
ParametricLine PivotLine(const V& a, const V& b, const V& d, double bulge, bool tipFirst, V& other)
{
    const V& tipSide = tipFirst ? a : b;
    const V& valleySide = tipFirst ? b : a;
    const V e = bulge > 0.0 ? tipSide : valleySide;
    other = bulge > 0.0 ? valleySide : tipSide;
    // A bulge of 1 or -1 leaves the line on d, and one near 0 brings it close to the chord. With
    // 40 degrees between them, a bulge of 0.75 turns d by 10 degrees.
    const double phi = AngleBetween(d, other - e) * (1.0 - std::fabs(bulge));
    // Seen from the pivot, the chord lies counter-clockwise of d on a tip-first edge and clockwise
    // on the mirrored one, hence the two signs.
    const V q = e + Rotated(d, tipFirst ? -phi : phi);
    return ParametricLine::FromPoints(Point(e), Point(q));
}

/// The side piece from a to b, its second construction line the radius
/// through its non-pivot end.
QuadraticCurve BendSideCurve(const V& a, const V& b, const V& d, double bulge, bool tipFirst)
{
    const V m = 0.5 * (a + b);
    if (bulge == 0.0)
        return QuadraticCurve{a, m, b};
    V other;
    const ParametricLine first = PivotLine(a, b, d, bulge, tipFirst, other);
    V x;
    if (!Meet(first, ParametricLine::FromPoints(DoublePoint(0.0, 0.0), Point(other)), x))
        return QuadraticCurve{a, m, b};
    // The control point goes nine tenths of the way from the chord's middle to the meeting point:
    // m = (5, 5) and x = (15, 5) give (14, 5).
    return QuadraticCurve{a, m + 0.9 * (x - m), b};
}

/// The side piece from a to b, its second construction line through the
/// non-pivot end along e.
QuadraticCurve BendSideCurveAlong(const V& a, const V& b, const V& d, const V& e, double bulge, bool tipFirst)
{
    if (bulge == 0.0)
        return Straight(a, b);
    V other;
    const ParametricLine first = PivotLine(a, b, d, bulge, tipFirst, other);
    V x;
    if (!Meet(first, ParametricLine::FromPoints(Point(other), Point(other + e)), x))
        x = 0.5 * (a + b);
    // Measures from the chord point nearest x, not from its middle, so the control point moves
    // straight off the chord when x lies beside it. After the fallback above, x is already on the
    // chord and the piece stays straight.
    const V m = ClosestPointOnSegment(a, b, x);
    return QuadraticCurve{a, m + 0.9 * (x - m), b};
}

/// What every builder starts from: tip, valley, the two directions along the
/// edge and the first vertex.
struct EdgeFrame {
    EdgeFrame(StarEdge& edge, const V& start, const V& end, bool f) : tipFirst(f)
    {
        tip = f ? start : end;
        valley = f ? end : start;
        edge.tip = tip;
        edge.valley = valley;
        // Tangents at the two ends, each pointing into the sector toward the other end. They are
        // as long as the radius they come from, so widths need Unit: a tip at (100, 0) that comes
        // first gives dT = (0, -100).
        dT = f ? V(tip.y, -tip.x) : V(-tip.y, tip.x);
        dV = f ? V(-valley.y, valley.x) : V(valley.y, -valley.x);
        edge.vertices.clear();
        edge.vertices.push_back(StarEdgeVertex{start.x, start.y, 0.0, 0.0, 0.0});
    }

    bool tipFirst;
    V tip, valley, dT, dV;
};

void PushVertex(StarEdge& edge, const V& point, const V& boundary, double bulge)
{
    edge.vertices.push_back(StarEdgeVertex{point.x, point.y, boundary.x, boundary.y, bulge});
}

// Stores the piece twice: in the path, and as the side curve that CurvyEdgeDistance measures
// against. Any change to the control point must come before this call.
void AddSide(StarEdge& edge, const QuadraticCurve& side)
{
    edge.curves.Append(side);
    edge.sideCurve = side;
}

void BuildPlainEdge(StarEdge& edge, const V& start, const V& end, double bulge, bool tipFirst)
{
    const EdgeFrame k(edge, start, end, tipFirst);
    // An outward bulge pivots at the tip and needs the tip's tangent, an inward one the valley's;
    // PivotLine makes the same choice of end.
    const V d = bulge > 0.0 ? k.dT : k.dV;
    AddSide(edge, BendSideCurve(start, end, d, bulge, tipFirst));
    PushVertex(edge, end, V(), bulge);
}

void BuildGappedEdge(StarEdge& edge, const V& start, const V& end, double gapWidth, double bulge, bool tipFirst)
{
    const EdgeFrame k(edge, start, end, tipFirst);
    const V& T = k.tip;
    const V& Vv = k.valley;
    // Each edge adds its own stretch of valley floor, so the two edges meeting at a valley open a
    // gap of twice gapWidth. A valley at (0, -50) on a tip-first edge with gapWidth 4 gives G =
    // (4, -50).
    const V G = Vv + gapWidth * Unit(k.dV);
    const V d = bulge > 0.0 ? k.dT : k.dV;
    const V e = bulge >= 0.0 ? Vv : T;
    // The centre moved sideways by the gap, so the dividing line through G runs parallel to the
    // valley's radius: G = (4, -50) gives (4, 0).
    V boundary = G - Vv;
    if (bulge > 0.0)
        boundary = tipFirst ? G + V(G.y - T.y, T.x - G.x) : G + V(T.y - G.y, G.x - T.x);
    if (tipFirst) {
        AddSide(edge, BendSideCurveAlong(T, G, d, e, bulge, true));
        edge.curves.Append(Straight(G, Vv));
        PushVertex(edge, G, boundary, bulge);
        PushVertex(edge, Vv, V(), 0.0);
    } else {
        edge.curves.Append(Straight(Vv, G));
        AddSide(edge, BendSideCurveAlong(G, T, d, e, bulge, false));
        PushVertex(edge, G, boundary, 0.0);
        PushVertex(edge, T, V(), bulge);
    }
}

void BuildFlatTippedEdge(StarEdge& edge, const V& start, const V& end, double tipWidth, double bulge, bool tipFirst)
{
    const EdgeFrame k(edge, start, end, tipFirst);
    const V& T = k.tip;
    const V& Vv = k.valley;
    // The flat tip is a step along the tangent toward the valley; the edge on the other side of
    // the tip adds its own half.
    const V F = T + tipWidth * Unit(k.dT);
    const V d = bulge > 0.0 ? k.dT : k.dV;
    const V e = bulge >= 0.0 ? Vv : F;
    V h;
    if (bulge != 0.0)
        h = tipFirst ? V(-T.y, T.x) : V(T.y, -T.x);
    else
        h = BisectorDirection(T - F, Vv - F);
    if (tipFirst) {
        edge.curves.Append(Straight(T, F));
        AddSide(edge, BendSideCurveAlong(F, Vv, d, e, bulge, true));
        PushVertex(edge, F, F + h, 0.0);
        PushVertex(edge, Vv, V(), bulge);
    } else {
        AddSide(edge, BendSideCurveAlong(Vv, F, d, e, bulge, false));
        edge.curves.Append(Straight(F, T));
        PushVertex(edge, F, F + h, bulge);
        PushVertex(edge, T, V(), 0.0);
    }
}

void BuildGappedFlatTippedEdge(StarEdge& edge, const V& start, const V& end, double gapWidth, double tipWidth,
                               double bulge, bool tipFirst)
{
    const EdgeFrame k(edge, start, end, tipFirst);
    const V& T = k.tip;
    const V& Vv = k.valley;
    const V F = T + tipWidth * Unit(k.dT);
    const V G = Vv + gapWidth * Unit(k.dV);
    // G - Vv has the direction of dV for a positive gapWidth; only the direction matters to
    // PivotLine.
    const V d = bulge > 0.0 ? k.dT : G - Vv;
    V e;
    if (bulge >= 0.0) {
        // Through G parallel to the valley's radius, to the flat tip's line.
        V x;
        if (!Meet(ParametricLine::FromOriginAndDirection(Point(G), Vv, false),
                  ParametricLine::FromPoints(Point(F), Point(T)), x))
            x = V();
        e = x - G;
    } else {
        e = BisectorDirection(G - F, T - F);
    }
    // Kept in a local until the control point has been checked, because AddSide copies it to two
    // places.
    QuadraticCurve side =
        tipFirst ? BendSideCurveAlong(F, G, d, e, bulge, true) : BendSideCurveAlong(G, F, d, e, bulge, false);
    // A strong outward bulge can carry the control point across the radius
    // through the tip, out of the edge's sector: put it back on that radius.
    const double c = Cross(T, side[1]);
    if ((tipFirst && c > 0.0) || (!tipFirst && c < 0.0))
        side[1] = Length(side[1]) * Unit(T);
    if (tipFirst) {
        edge.curves.Append(Straight(T, F));
        AddSide(edge, side);
        edge.curves.Append(Straight(G, Vv));
        PushVertex(edge, F, F + V(-T.y, T.x), 0.0);
        PushVertex(edge, G, G - Vv, bulge);
        PushVertex(edge, Vv, V(), 0.0);
    } else {
        edge.curves.Append(Straight(Vv, G));
        AddSide(edge, side);
        edge.curves.Append(Straight(F, T));
        PushVertex(edge, G, G - Vv, 0.0);
        PushVertex(edge, F, F + V(T.y, -T.x), bulge);
        PushVertex(edge, T, V(), 0.0);
    }
}

} // namespace

StarOutline::StarOutline(int sides, double innerRadius, double outerRadius, double gapWidth, double tipWidth,
                         double bulge, double irregularity, int seed, double alternation)
{
    const bool gapped = gapWidth != 0.0;
    const bool flat = tipWidth != 0.0;
    shape = gapped ? (flat ? GappedFlatTipped : Gapped) : (flat ? FlatTipped : Plain);
    // Indexed by shape, so the order must match the enumerators. Each count is the number of
    // vertices the builder leaves, the one pushed by EdgeFrame included.
    static const int kVertices[4] = {2, 3, 3, 4};
    vertexCount = kVertices[shape];
    const int n = sides > 0 ? sides : 0;
    edgeCount = 2 * n;
    edges.resize(static_cast<size_t>(edgeCount));
    for (StarEdge& e : edges)
        e.vertexCount = vertexCount;
    // Must come before the cosine below, which divides by edgeCount.
    if (n == 0)
        return;

    // Per-tip radii. A tip at rMin lies on the tangents of its neighbouring
    // valleys: tips there make a plain polygon.
    RandomGenerator random(seed);
    const double c = irregularity;
    const double k = std::cos(6.283185307 / edgeCount);
    // For 4 tips k is cos(45 degrees) = 0.707, so an innerRadius of 50 gives rMin = 70.7, the
    // corner distance of a square whose sides lie 50 from the centre.
    const double rMin = innerRadius / k;
    std::vector<double> inner(static_cast<size_t>(n));
    std::vector<double> outer(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const bool odd = (i & 1) != 0;
        if (alternation > 0.0) {
            inner[i] = innerRadius;
            if (odd) {
                const double s = random.NextDoubleInRange(0.3 - 0.3 * c, 0.3);
                // Odd tips are the short ones. With irregularity 0, s is 0.3, so alternation 1
                // leaves a factor of 0.2: rMin 50 and outerRadius 100 give 60, while even tips
                // reach 100.
                outer[i] = rMin + ((1.0 - 0.5 * alternation) - s) * (outerRadius - rMin);
            } else {
                const double s = random.NextDoubleInRange(1.0 - 0.3 * c, 1.0);
                outer[i] = rMin + s * (outerRadius - rMin);
            }
        } else {
            // Irregularity only shortens. At 0.5 the valleys keep 80 to 100 percent of
            // innerRadius, and the reach beyond rMin keeps 75 to 100 percent on even tips and 60
            // to 100 on odd ones.
            const double s1 = random.NextDoubleInRange(1.0 - 0.4 * c, 1.0);
            inner[i] = s1 * innerRadius;
            const double s2 =
                odd ? random.NextDoubleInRange(1.0 - 0.8 * c, 1.0) : random.NextDoubleInRange(1.0 - 0.5 * c, 1.0);
            outer[i] = rMin + s2 * (outerRadius - rMin);
        }
    }

    for (int i = 0; i < n; ++i) {
        // The last spike ends at tip 0, so all radii have to be drawn before the first edge is
        // built.
        const int j = (i + 1) % n;
        const double u = i * 6.283185307 / n;
        const double v = u + 3.1415926535 / n;
        const double w = (i + 1) * 6.283185307 / n;
        // The minus sign makes angles grow counter-clockwise on screen. With 5 tips, spike 0 has
        // its tip at 0 degrees, its valley at 36 and the next tip at 72.
        const V tip(outer[i] * std::cos(u), -outer[i] * std::sin(u));
        const V valley(inner[i] * std::cos(v), -inner[i] * std::sin(v));
        const V next(outer[j] * std::cos(w), -outer[j] * std::sin(w));
        // The second edge's flat tip follows this spike's radius, not the
        // next one's.
        const double gap = inner[i] / innerRadius * gapWidth;
        const double flatTip = outer[i] / outerRadius * tipWidth;
        // Edge number e covers the angles from e * pi / n to (e + 1) * pi / n, so the order in
        // `edges` follows the angle.
        StarEdge& first = edges[static_cast<size_t>(2 * i)];
        StarEdge& second = edges[static_cast<size_t>(2 * i + 1)];
        switch (shape) {
        case Plain:
            BuildPlainEdge(first, tip, valley, bulge, true);
            BuildPlainEdge(second, valley, next, bulge, false);
            break;
        case Gapped:
            BuildGappedEdge(first, tip, valley, gap, bulge, true);
            BuildGappedEdge(second, valley, next, gap, bulge, false);
            break;
        case FlatTipped:
            BuildFlatTippedEdge(first, tip, valley, flatTip, bulge, true);
            BuildFlatTippedEdge(second, valley, next, flatTip, bulge, false);
            break;
        default:
            BuildGappedFlatTippedEdge(first, tip, valley, gap, flatTip, bulge, true);
            BuildGappedFlatTippedEdge(second, valley, next, gap, flatTip, bulge, false);
            break;
        }
    }
}

} // namespace didora::star
