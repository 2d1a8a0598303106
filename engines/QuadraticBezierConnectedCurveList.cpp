/*
 * Builds chains of quadratic curves and measures points against them. Each stored curve has a
 * derived shape beside it, a straightness flag and a box, which must be refreshed whenever a
 * control point changes. SignedDistance first counts crossings to settle inside or outside, then
 * looks for the nearest curve, using the boxes to skip candidates. Straight pieces are measured as
 * segments; curved ones go to NearestPointOnCurve, which removes the square term from its cubic
 * and hands the general case to SolveDepressedCubic.
 */
#include "engines/QuadraticBezierConnectedCurveList.h"

#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

using V = Vector2<double>;

inline double Dot(const V& a, const V& b)
{
    return a.x * b.x + a.y * b.y;
}

inline double Cross(const V& a, const V& b)
{
    return a.x * b.y - a.y * b.x;
}

inline double Length(const V& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

inline V Minus(const V& a, const V& b)
{
    return V(a.x - b.x, a.y - b.y);
}

// At t = 0 and t = 1 the weights are exactly 1, 0, 0 and 0, 0, 1, so the end points come back
// without rounding.
inline V PointAt(const QuadraticCurve& c, double t)
{
    const double u = 1.0 - t;
    const double a = u * u;
    const double b = 2.0 * t * u;
    const double d = t * t;
    return V(a * c[0].x + b * c[1].x + d * c[2].x, a * c[0].y + b * c[1].y + d * c[2].y);
}

inline V DerivativeAt(const QuadraticCurve& c, double t)
{
    const double u = 2.0 * (1.0 - t);
    const double w = 2.0 * t;
    return V(u * (c[1].x - c[0].x) + w * (c[2].x - c[1].x), u * (c[1].y - c[0].y) + w * (c[2].y - c[1].y));
}

// The tested value is twice the area of the control triangle: (0, 0), (1, 1), (2, 0) give 2, which
// counts as curved.
inline bool IsStraight(const QuadraticCurve& c)
{
    const V& p0 = c[0];
    const V& p1 = c[1];
    const V& p2 = c[2];
    return std::fabs((p2.x - p1.x) * (p0.y - p1.y) - (p0.x - p1.x) * (p2.y - p1.y)) < 1e-5;
}

/// Distance from p to the segment a-b.
double SegmentDistance(const V& p, const V& a, const V& b)
{
    const V ab = Minus(b, a);
    // A negative projection puts the foot of the perpendicular before a, which makes a the nearest
    // point; the next test does the same for b.
    if (Dot(ab, Minus(p, a)) < 0.0)
        return Length(Minus(p, a));
    if (Dot(ab, Minus(p, b)) > 0.0)
        return Length(Minus(p, b));
    const double l = Length(ab);
    const V u = l < 1e-10 ? V(1.0, 0.0) : V(ab.x / l, ab.y / l);
    return std::fabs(u.y * (p.x - a.x) - u.x * (p.y - a.y));
}

/// x - f(x) / f'(x) on x^3 + p x + q while it brings f nearer to 0.
double Polish(double x, double p, double q)
{
    double f = (x * x + p) * x + q;
    for (int i = 0; i < 4 && f != 0.0; ++i) {
        const double d = 3.0 * x * x + p;
        if (d == 0.0)
            break;
        const double next = x - f / d;
        const double g = (next * next + p) * next + q;
        // Written as a negation so that a NaN also ends the loop, leaving x at its last accepted
        // value.
        if (!(std::fabs(g) < std::fabs(f)))
            break;
        x = next;
        f = g;
    }
    return x;
}

} // namespace

int SolveDepressedCubic(double p, double q, double roots[3])
{
    if (p < 0.0 && 4.0 * p * p * p + 27.0 * q * q < 0.0) {
        const double r = 2.0 * std::sqrt(-p / 3.0);
        // Rounding can push the argument just past 1 in size, where acos would give NaN.
        const double a = std::clamp(1.5 * q / p * std::sqrt(-3.0 / p), -1.0, 1.0);
        const double theta = std::acos(a) / 3.0;
        const double third = 2.0943951023931957; // 2 pi / 3
        // The roots come out largest first: p = -7 and q = 6 give 2, 1 and -3.
        for (int k = 0; k < 3; ++k)
            roots[k] = Polish(r * std::cos(theta - third * k), p, q);
        return 3;
    }
    double x;
    if (p > 0.0) {
        x = -2.0 * std::sqrt(p / 3.0) * std::sinh(std::asinh(1.5 * q / p * std::sqrt(3.0 / p)) / 3.0);
    } else {
        // acosh is undefined below 1, which rounding could otherwise reach at the border. The
        // absolute value drops the sign of q, so the next line puts it back.
        const double a = std::max(1.0, -1.5 * std::fabs(q) / p * std::sqrt(-3.0 / p));
        x = -2.0 * (q < 0.0 ? -1.0 : 1.0) * std::sqrt(-p / 3.0) * std::cosh(std::acosh(a) / 3.0);
    }
    roots[0] = Polish(x, p, q);
    return 1;
}

QuadraticBezierConnectedCurveList::Shape QuadraticBezierConnectedCurveList::ShapeOf(const QuadraticCurve& c)
{
    Shape s;
    s.straight = IsStraight(c);
    s.left = std::min({c[0].x, c[1].x, c[2].x});
    s.right = std::max({c[0].x, c[1].x, c[2].x});
    s.top = std::min({c[0].y, c[1].y, c[2].y});
    s.bottom = std::max({c[0].y, c[1].y, c[2].y});
    return s;
}

// Both vectors grow together, so index i names a curve and its shape alike.
void QuadraticBezierConnectedCurveList::Push(const QuadraticCurve& curve)
{
    m_curves.push_back(curve);
    m_shapes.push_back(ShapeOf(curve));
}

// The list must not be empty. The shape is recomputed because the old box may no longer hold the
// moved curve.
void QuadraticBezierConnectedCurveList::MoveFirstStart(const V& start)
{
    m_curves.front()[0] = start;
    m_shapes.front() = ShapeOf(m_curves.front());
}

void QuadraticBezierConnectedCurveList::Append(const QuadraticCurve& curve)
{
    // Tested before the push, so the first curve of a list is never compared with its own start.
    if (!m_curves.empty() && Length(Minus(m_curves.front()[0], curve[2])) < 1e-8)
        MoveFirstStart(curve[2]);
    Push(curve);
}

void QuadraticBezierConnectedCurveList::AppendList(const QuadraticBezierConnectedCurveList& other)
{
    // Copied first: `other` may be this list.
    const std::vector<QuadraticCurve> added = other.m_curves;
    m_curves.reserve(m_curves.size() + added.size());
    m_shapes.reserve(m_shapes.size() + added.size());
    for (const QuadraticCurve& c : added) {
        if (!m_curves.empty() && Length(Minus(m_curves.front()[0], c[2])) < 1.0)
            MoveFirstStart(c[2]);
        Push(c);
    }
}

double QuadraticBezierConnectedCurveList::SignedDistance(const V& p, int mode, bool* inside) const
{
    const size_t n = m_curves.size();
    int crossings = 0;
    for (size_t i = 0; i < n; ++i) {
        const Shape& shape = m_shapes[i];
        // A curve crosses the row of p only within the heights of its control
        // points (the curve lies in their hull), and only at or right of p.
        if (p.y < shape.top || p.y > shape.bottom || shape.right < p.x)
            continue;
        const QuadraticCurve& c = m_curves[i];
        const V& p0 = c[0];
        const V& p1 = c[1];
        const V& p2 = c[2];
        if (shape.straight) {
            const double dy = p2.y - p0.y;
            if (std::fabs(dy) <= 1e-16)
                continue;
            const double s = (p.y - p0.y) / dy;
            if (s >= 0.0 && s <= 1.0 && p0.x + (p2.x - p0.x) * s > p.x)
                ++crossings;
            continue;
        }
        double t[2];
        // Solves for the parameters where the curve meets the row of p. Heights 0, 1, 0 with p.y =
        // 0.375 give -2t^2 + 2t - 0.375 = 0, so t = 0.25 and 0.75.
        const int roots = SolveQuadratic(p0.y - 2.0 * p1.y + p2.y, 2.0 * p1.y - 2.0 * p0.y, p0.y - p.y, t[0], t[1]);
        for (int k = 0; k < std::min(roots, 2); ++k)
            if (t[k] >= 0.0 && t[k] <= 1.0 && PointAt(c, t[k]).x >= p.x)
                ++crossings;
    }
    const bool in = (crossings & 1) != 0;
    // Set before the early returns, so a call with mode 0 still delivers the flag.
    if (inside)
        *inside = in;
    if (mode == 0 || (mode == 1 && !in) || (mode == 2 && in))
        return 0.0;
    // An empty list has no crossings and so yields -1e11 here; returning now also keeps the access
    // to m_shapes[0] below valid.
    if (n == 0)
        return in ? 1e11 : -1e11;

    // The nearest curve: the box of its control points holds a curve, so the
    // distance to the box bounds the distance to the curve from below. The
    // curve of the nearest box is measured first; any other whose box is no
    // nearer than the best so far cannot lower the minimum.
    auto boxDistance = [&](const Shape& s) {
        const double dx = p.x < s.left ? s.left - p.x : (p.x > s.right ? p.x - s.right : 0.0);
        const double dy = p.y < s.top ? s.top - p.y : (p.y > s.bottom ? p.y - s.bottom : 0.0);
        return std::sqrt(dx * dx + dy * dy);
    };
    auto measure = [&](size_t i) {
        const QuadraticCurve& c = m_curves[i];
        return m_shapes[i].straight ? SegmentDistance(p, c[0], c[2]) : NearestPointOnCurve(c, p, nullptr);
    };
    size_t first = 0;
    double firstBox = boxDistance(m_shapes[0]);
    // A box at distance 0 cannot be beaten, so the search stops there.
    for (size_t i = 1; i < n && firstBox > 0.0; ++i) {
        const double b = boxDistance(m_shapes[i]);
        if (b < firstBox) {
            firstBox = b;
            first = i;
        }
    }
    double best = std::min(1e11, measure(first));
    for (size_t i = 0; i < n; ++i) {
        // With a best of 3, a box 3.5 away is skipped unmeasured; best can only shrink as the loop
        // runs.
        if (i == first || boxDistance(m_shapes[i]) >= best)
            continue;
        best = std::min(best, measure(i));
    }
    return in ? best : -best;
}

double NearestPointOnCurve(const QuadraticCurve& curve, const V& p, bool* side)
{
    const V& p0 = curve[0];
    const V& p1 = curve[1];
    const V& p2 = curve[2];
    const double d0 = Length(Minus(p, p0));
    const double d2 = Length(Minus(p, p2));
    double bestT = d0 < d2 ? 0.0 : 1.0;
    double best = d0 < d2 ? d0 : d2;

    const V A = Minus(p1, p0);
    const V C(p0.x - 2.0 * p1.x + p2.x, p0.y - 2.0 * p1.y + p2.y);
    const V M = Minus(p0, p);
    // The coefficients are those of 2 (M + 2At + Ct^2).(A + Ct), half the derivative of the
    // squared distance; the factor does not move the roots.
    const double k3 = 2.0 * Dot(C, C);
    const double k2 = 6.0 * Dot(A, C);
    const double k1 = 4.0 * Dot(A, A) + 2.0 * Dot(M, C);
    const double k0 = 2.0 * Dot(M, A);

    double roots[3];
    int count = 0;
    bool quadratic = true;
    if (std::fabs(k3) > 1e-16) {
        // Substituting t = x - s leaves k3 x^3 + P x + Q. P and Q are not yet divided by k3, hence
        // the divisions further down.
        const double s = k2 / (3.0 * k3);
        double P = k1 - k2 * k2 / (3.0 * k3);
        double Q = k0 - k1 * k2 / (3.0 * k3) + 2.0 * k2 * k2 * k2 / (27.0 * k3 * k3);
        if (std::fabs(Q) < 1e-16)
            Q = 0.0;
        if (std::fabs(P) < 1e-16)
            P = 0.0;
        double x[3];
        int n = 0;
        if (Q == 0.0 && P != 0.0) {
            x[n++] = 0.0;
        } else if (P == 0.0 && Q != 0.0) {
            const double r = Q / k3;
            x[n++] = -(r < 0.0 ? -1.0 : 1.0) * std::cbrt(std::fabs(r));
        } else if (P != 0.0 && Q != 0.0) {
            const double m = -3.0 * Q / P;
            const double ratio = Q / P;
            // K compares the two terms of the discriminant: a magnitude below 1 means three real
            // roots, above 1 a single one.
            const double K = 1.0 + 13.5 * ratio * ratio * k3 / P;
            const double magnitude = std::fabs(K);
            if (magnitude >= 0.9999999999998 && magnitude <= 1.0000000000002) {
                // At the border between one and three roots: a double root.
                if (K > 0.0) {
                    x[n++] = -0.5 * m;
                    x[n++] = m;
                } else {
                    // With k3 = 1, P = -3 and Q = 2, K is -1 and m is 2, giving the simple root -2
                    // and the double root 1.
                    x[n++] = -m;
                    x[n++] = 0.5 * m;
                }
            } else {
                n = SolveDepressedCubic(P / k3, Q / k3, x);
            }
        }
        if (n > 0) {
            quadratic = false;
            for (int i = 0; i < n; ++i)
                roots[count++] = x[i] - s;
        }
    }
    if (quadratic) {
        double r1, r2;
        const int n = SolveQuadratic(k2, k1, k0, r1, r2);
        // No real root (0) or no equation (-1): the end points alone compete.
        if (n >= 1)
            roots[count++] = r1;
        if (n == 2)
            roots[count++] = r2;
    }
    for (int i = 0; i < count; ++i) {
        // A root outside the range becomes an end point, which cannot be strictly nearer than the
        // starting best, so it changes nothing.
        const double t = std::clamp(roots[i], 0.0, 1.0);
        const double d = Length(Minus(p, PointAt(curve, t)));
        if (d < best) {
            best = d;
            bestT = t;
        }
    }
    const V bt = PointAt(curve, bestT);
    // For a curve running toward +x at y = 5 and p.y = 3 the cross product is positive, so the
    // flag is true.
    if (side)
        *side = Cross(DerivativeAt(curve, bestT), Minus(bt, p)) >= 0.0;
    return Length(Minus(p, bt));
}

} // namespace didora
