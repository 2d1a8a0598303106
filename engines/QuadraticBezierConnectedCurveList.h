#pragma once
// Chains of quadratic Bezier curves that follow one another end to start,
// the inside test of a closed chain with the distance to its outline, and
// the distance from a point to one curve.
//
// A curve holds three control points: start P0, control point P1, end P2;
// B(t) = (1 - t)^2 P0 + 2t(1 - t) P1 + t^2 P2 for t in [0, 1], and
// B'(t) = 2(1 - t)(P1 - P0) + 2t(P2 - P1). A straight piece is stored with
// its control point at the midpoint of its ends. Coordinates are in any
// frame; the star outline uses its own (y downward).
//
// Nothing checks that each curve starts where the previous one ends; the
// builders that fill a list make chains that do. A list is filled once and
// then only read: reads are safe on any number of threads.

#include "image/core/Vector2.h"

#include <array>
#include <vector>

namespace didora {

/// Start, control point, end.
using QuadraticCurve = std::array<Vector2<double>, 3>;

class QuadraticBezierConnectedCurveList {
public:
    QuadraticBezierConnectedCurveList() = default;
    QuadraticBezierConnectedCurveList(const QuadraticBezierConnectedCurveList&) = default;
    QuadraticBezierConnectedCurveList& operator=(const QuadraticBezierConnectedCurveList&) = default;
    virtual ~QuadraticBezierConnectedCurveList() = default;

    /// Adds a copy of `curve` at the end. When the list already holds curves
    /// and `curve` ends within 1e-8 of the first curve's start, that start is
    /// set to exactly the end: the last curve of a loop closes it.
    void Append(const QuadraticCurve& curve);

    /// Adds copies of `other`'s curves at the end, in order; before each, when
    /// the list holds curves and the curve ends less than 1.0 (one pixel) from
    /// the first curve's start, that start is set to the curve's end. Joining
    /// lists whose last end misses the first start by a rounding error thus
    /// closes the chain.
    void AppendList(const QuadraticBezierConnectedCurveList& other);

    /// The inside test of the closed chain and the distance from p to its
    /// nearest curve. *inside (may be null) tells whether a ray from p toward
    /// +x crosses the chain an odd number of times (a ray through a joint is
    /// counted by both curves that meet there; a horizontal straight piece
    /// adds nothing). By `mode`: 0 returns 0 at once; 1 returns 0 when p is
    /// outside, 2 when p is inside; otherwise the result is the distance
    /// (1e11 for an empty list) when p is inside and its negation when p is
    /// outside. A curve counts as straight when
    /// |(P2.x - P1.x)(P0.y - P1.y) - (P0.x - P1.x)(P2.y - P1.y)| < 1e-5 and is
    /// then measured as the segment P0-P2.
    double SignedDistance(const Vector2<double>& p, int mode, bool* inside) const;

    const std::vector<QuadraticCurve>& Curves() const { return m_curves; }
    bool Empty() const { return m_curves.empty(); }

private:
    /// What SignedDistance reads of a curve besides its points, kept beside
    /// it: whether it counts as straight, and the box of its control points,
    /// which holds the curve.
    struct Shape {
        bool straight = false;
        double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    };
    static Shape ShapeOf(const QuadraticCurve& curve);
    void Push(const QuadraticCurve& curve);
    void MoveFirstStart(const Vector2<double>& start);

    std::vector<QuadraticCurve> m_curves;
    std::vector<Shape> m_shapes; ///< one per curve
};

/// The distance from p to the curve, and *side (may be null): whether
/// cross(B'(t*), B(t*) - p) >= 0 at the nearest parameter t*, with
/// cross(a, b) = a.x b.y - a.y b.x. The candidates are the nearer end point
/// (P2 when both are as near) and the real roots of the cubic
/// k3 t^3 + k2 t^2 + k1 t + k0 whose roots are the stationary points of
/// |B(t) - p|^2 (k3 = 2 C.C, k2 = 6 A.C, k1 = 4 A.A + 2 M.C, k0 = 2 M.A with
/// A = P1 - P0, C = P0 - 2 P1 + P2, M = P0 - p), each clamped to [0, 1]; a
/// root replaces the best only when strictly nearer. Coefficients below
/// 1e-16 count as 0; a cubic that degenerates to a quadratic without real
/// roots (or to no equation at all) leaves the end points alone to compete.
double NearestPointOnCurve(const QuadraticCurve& curve, const Vector2<double>& p, bool* side);

/// The real roots of x^3 + p x + q = 0 (p != 0): three from the
/// trigonometric form when 4p^3 + 27q^2 < 0, else one from the hyperbolic
/// form; each is refined by Newton steps while they bring the polynomial
/// nearer to 0, so the roots hold full double precision. Returns the count
/// written to `roots`.
int SolveDepressedCubic(double p, double q, double roots[3]);

} // namespace didora
