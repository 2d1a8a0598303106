/*
 * Closed-form plane geometry in which coincident points and zero vectors get a fixed answer
 * instead of a NaN. The functions hold no state and do not call one another.
 */
#include "engines/PlaneGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace didora {

double SignedDistanceToLine(const Vector2<double>& p, const Vector2<double>& a, const Vector2<double>& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0)
        return std::numeric_limits<double>::max();
    return ((a.y - b.y) * p.x + (b.x - a.x) * p.y + (a.x * b.y - b.x * a.y)) / length;
}

Vector2<double> ClosestPointOnSegment(const Vector2<double>& a, const Vector2<double>& b, const Vector2<double>& p)
{
    Vector2<double> u(b.x - a.x, b.y - a.y);
    const double length = std::sqrt(u.x * u.x + u.y * u.y);
    if (length < 1e-10)
        u = Vector2<double>(1.0, 0.0);
    else
        u = Vector2<double>(u.x / length, u.y / length);
    // Length of the projection of p - a on u. For a = (0, 0), b = (10, 0), p = (4, 7) gives m = 4
    // and the point (4, 0), while p = (12, 1) passes b and returns b.
    const double m = (p.x - a.x) * u.x + (p.y - a.y) * u.y;
    if (m <= 0.0)
        return a;
    if ((p.x - b.x) * u.x + (p.y - b.y) * u.y >= 0.0)
        return b;
    return Vector2<double>(a.x + m * u.x, a.y + m * u.y);
}

Vector2<double> BisectorDirection(const Vector2<double>& u, const Vector2<double>& v)
{
    // Weighting by the other vector's length makes both terms equally long without a division: (3,
    // 0) and (0, 1) give (3, 3).
    const double lu = std::sqrt(u.x * u.x + u.y * u.y);
    const double lv = std::sqrt(v.x * v.x + v.y * v.y);
    return Vector2<double>(u.x * lv + v.x * lu, u.y * lv + v.y * lu);
}

double AngleBetween(const Vector2<double>& u, const Vector2<double>& v)
{
    const double lengths = std::sqrt(u.x * u.x + u.y * u.y) * std::sqrt(v.x * v.x + v.y * v.y);
    const double q = (u.x * v.x + u.y * v.y) / lengths;
    if (std::isnan(q))
        return 0.0; // a zero vector
    return std::acos(std::clamp(q, -1.0, 1.0));
}

} // namespace didora
