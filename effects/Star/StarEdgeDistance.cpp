/*
 * Tells how deep a point lies inside one star edge from the signs and sizes of cross products.
 * Edges run counter-clockwise on screen while y points down, so along a piece a negative cross
 * product is the inner side and a positive one the outside. Boundary points decide which piece
 * answers for a point: ClassicEdgeDistance settles on one piece, CurvyEdgeDistance takes the
 * smallest distance over several.
 */
#include "effects/Star/StarEdgeDistance.h"

#include "engines/QuadraticBezierConnectedCurveList.h"

#include <cmath>

namespace didora::star {

namespace {

using V = Vector2<double>;

inline V Sub(const V& a, const V& b)
{
    return V(a.x - b.x, a.y - b.y);
}
inline double Cross(const V& a, const V& b)
{
    return a.x * b.y - a.y * b.x;
}
inline double Dot(const V& a, const V& b)
{
    return a.x * b.x + a.y * b.y;
}
inline double Length(const V& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}
inline V Unit(const V& a)
{
    const double l = Length(a);
    return l < 1e-10 ? V(1.0, 0.0) : V(a.x / l, a.y / l);
}
inline V Position(const StarEdgeVertex& v)
{
    return V(v.x, v.y);
}
inline V Boundary(const StarEdgeVertex& v)
{
    return V(v.boundaryX, v.boundaryY);
}

} // namespace

void ToPolar(const V& v, double& r, double& a)
{
    r = std::sqrt(v.x * v.x + v.y * v.y);
    a = std::atan2(-v.y, v.x);
    // atan2 gives -pi to pi: (0, 1), pointing down on screen, comes out as -pi/2 and becomes about
    // 4.712.
    if (a < 0.0)
        a += 6.283185307;
}

double ClassicEdgeDistance(const StarEdge& edge, const V& p)
{
    const auto& vs = edge.vertices;
    const size_t m = vs.size();
    if (m < 2)
        return 0.0;
    const V p0 = Position(vs[0]);
    const V q0 = Boundary(vs[0]);
    if (Cross(Sub(p0, q0), Sub(p, q0)) > 0.0)
        return 0.0;
    const V pl = Position(vs[m - 1]);
    const V ql = Boundary(vs[m - 1]);
    if (Cross(Sub(pl, ql), Sub(p, ql)) < 0.0)
        return 0.0;
    for (size_t j = 1; j < m; ++j) {
        const V pj = Position(vs[j]);
        // A positive value puts p past the boundary through Pj, so a later piece has to answer.
        if (Cross(Sub(Boundary(vs[j]), pj), Sub(p, pj)) > 0.0)
            continue;
        const V prev = Position(vs[j - 1]);
        const V piece = Sub(pj, prev);
        // From (10, 0) to (0, -10), the centre gives c = -100 and a distance of 100 / 14.14 =
        // 7.07.
        const double c = Cross(piece, Sub(p, prev));
        if (c > 0.0)
            return 0.0;
        const double l = Length(piece);
        return l <= 0.001 ? std::fabs(c) : std::fabs(c) / l;
    }
    return 0.0;
}

double CurvyEdgeDistance(const StarEdge& edge, const V& p)
{
    double best = 100000000.0;
    const auto& vs = edge.vertices;
    for (size_t j = 1; j < vs.size(); ++j) {
        const V a = Position(vs[j - 1]);
        const V b = Position(vs[j]);
        // True when p lies strictly between the boundary lines through both ends. A bent piece
        // whose wedge misses p is measured by its chord instead.
        const bool wedge =
            Cross(Sub(Boundary(vs[j]), b), Sub(p, b)) < 0.0 && Cross(Sub(Boundary(vs[j - 1]), a), Sub(p, a)) > 0.0;
        double candidate;
        if (vs[j].bulge != 0.0 && wedge) {
            bool side = false;
            candidate = NearestPointOnCurve(edge.sideCurve, p, &side);
            if (!side)
                return 0.0;
        } else {
            const double side = Cross(Sub(a, b), Sub(p, b));
            if (side < 0.0) {
                if (wedge)
                    return 0.0;
                continue;
            }
            candidate = DistanceToSegment(p, a, b);
        }
        if (candidate < best)
            best = candidate;
    }
    return best;
}

double DistanceToSegment(const V& p, const V& a, const V& b)
{
    const double dA = Length(Sub(p, a));
    const double dB = Length(Sub(p, b));
    // A negative dot product means p lies beyond the nearer end: a = (0, 0), b = (10, 0), p = (-3,
    // 4) gives -0.6, so the result is dA = 5.
    if (dB > dA && Dot(Unit(Sub(b, a)), Unit(Sub(p, a))) < 0.0)
        return dA;
    if (dB <= dA && Dot(Unit(Sub(a, b)), Unit(Sub(p, b))) < 0.0)
        return dB;
    const V ab = Sub(b, a);
    const double c = std::fabs(Cross(ab, Sub(p, a)));
    const double l = Length(ab);
    return l <= 0.001 ? c : c / l;
}

double DistanceToLine(const V& p, const V& origin, const V& d)
{
    const double c = std::fabs(Cross(d, Sub(p, origin)));
    const double l = Length(d);
    return l <= 0.001 ? c : c / l;
}

} // namespace didora::star
