#pragma once
// Lines through an origin along a unit direction, and line pieces bounded to
// a parameter interval. A convex polygon is a list of PolygonEdge in boundary
// order, clockwise as seen on the image (y grows downward), so that its
// interior is where NormalDistance is positive for every edge.
//
// All operations are pure functions of their arguments and safe on any thread.

#include "image/core/Rect.h"
#include "image/core/Vector2.h"

#include <cmath>
#include <limits>
#include <list>

namespace didora {

class ParametricLine {
public:
    /// Origin (0, 0), direction (1, 0).
    ParametricLine() : direction(1.0, 0.0) {}

    /// Origin a, direction (b - a) / |b - a|; (1, 0) when |b - a| < 1e-10.
    /// (Inline: the quad fills make three per quad.)
    static ParametricLine FromPoints(const DoublePoint& a, const DoublePoint& b)
    {
        ParametricLine line;
        line.origin = a;
        line.direction = UnitOrXAxis(b.x - a.x, b.y - a.y);
        return line;
    }
    /// Origin `origin`; direction v as given when `isUnit`, else v / |v|
    /// ((1, 0) when |v| < 1e-10).
    static ParametricLine FromOriginAndDirection(const DoublePoint& origin, const Vector2<double>& v, bool isUnit);
    /// The perpendicular bisector of p and q: origin (p + q) / 2, direction
    /// (p.y - q.y, q.x - p.x) / |q - p| ((1, 0) below 1e-10), so that p lies
    /// on its right as seen on the image (NormalDistance(p) > 0).
    static ParametricLine Bisector(const DoublePoint& p, const DoublePoint& q);

    const Vector2<double>& Direction() const { return direction; }
    /// origin + t * direction; t is the distance from the origin.
    DoublePoint PointAt(double t) const
    {
        return DoublePoint(origin.x + t * direction.x, origin.y + t * direction.y);
    }
    /// Negates the direction in place; the origin stays.
    void Reverse()
    {
        direction.x = -direction.x;
        direction.y = -direction.y;
    }
    /// A copy moved by d along (-dir.y, dir.x), the side where NormalDistance
    /// is positive; same direction.
    ParametricLine OffsetAlongNormal(double d) const;

    /// (p - origin) x direction: positive on the left of the direction as seen
    /// on the image (for direction (1, 0): above the line).
    double SignedDistance(const DoublePoint& p) const
    {
        return (p.x - origin.x) * direction.y - (p.y - origin.y) * direction.x;
    }
    /// (p - origin) . (-dir.y, dir.x): positive on the right of the direction
    /// as seen on the image.
    double NormalDistance(const DoublePoint& p) const
    {
        return (p.x - origin.x) * -direction.y + (p.y - origin.y) * direction.x;
    }

    /// Solves origin + tThis * dir = other.origin + tOther * other.dir by
    /// elimination with partial pivoting. result 0 with both parameters, or -1
    /// (parameters untouched) when a pivot is below 1e-10 in magnitude: the
    /// lines count as parallel.
    void IntersectParameters(const ParametricLine& other, int& result, double& tThis, double& tOther) const;
    /// result 0 and the crossing point (this line at tThis), or -1 with the
    /// point untouched.
    void Intersect(const ParametricLine& other, int& result, DoublePoint& point) const;

    DoublePoint origin;
    Vector2<double> direction; ///< unit length after every constructor above

private:
    /// (x, y) / |(x, y)|, or (1, 0) when the length is below 1e-10 or NaN.
    static Vector2<double> UnitOrXAxis(double x, double y)
    {
        const double length = std::sqrt(x * x + y * y);
        // Written as a negated comparison so that NaN also falls back to (1, 0).
        if (!(length >= 1e-10))
            return Vector2<double>(1.0, 0.0);
        return Vector2<double>(x / length, y / length);
    }
};

/// The part of `line` between the parameters start and end. An unbounded side
/// has start = lowest double or end = highest double.
struct PolygonEdge {
    static constexpr double kUnboundedStart = std::numeric_limits<double>::lowest();
    static constexpr double kUnboundedEnd = std::numeric_limits<double>::max();

    PolygonEdge() = default;
    PolygonEdge(const ParametricLine& l, double s, double e) : line(l), start(s), end(e) {}
    /// An edge unbounded on both sides.
    explicit PolygonEdge(const ParametricLine& l) : line(l) {}

    /// The edge's first vertex (its line at start) and last vertex (at end).
    DoublePoint StartPoint() const { return line.PointAt(start); }
    DoublePoint EndPoint() const { return line.PointAt(end); }
    double Length() const { return end - start; }

    ParametricLine line;
    double start = kUnboundedStart;
    double end = kUnboundedEnd;
};

/// A convex polygon: edges in boundary order, clockwise on the image; each
/// edge's end meets the next edge's start. Empty means an empty shape.
using PolygonEdgeList = std::list<PolygonEdge>;

} // namespace didora
