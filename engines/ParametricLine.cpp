/*
 * Builds lines from points or directions, shifts them sideways and finds where two cross.
 * Intersect delegates to IntersectParameters, which eliminates one unknown and substitutes back.
 * Its fixed thresholds presume unit directions, which the factories compute unless isUnit passes v
 * through.
 */
#include "engines/ParametricLine.h"

#include <cmath>

namespace didora {

namespace {

constexpr double kTinyLength = 1e-10;

} // namespace

ParametricLine ParametricLine::FromOriginAndDirection(const DoublePoint& origin, const Vector2<double>& v, bool isUnit)
{
    ParametricLine line;
    line.origin = origin;
    line.direction = isUnit ? v : UnitOrXAxis(v.x, v.y);
    return line;
}

ParametricLine ParametricLine::Bisector(const DoublePoint& p, const DoublePoint& q)
{
    ParametricLine line;
    line.origin = DoublePoint((p.x + q.x) * 0.5, (p.y + q.y) * 0.5);
    line.direction = UnitOrXAxis(p.y - q.y, q.x - p.x);
    return line;
}

ParametricLine ParametricLine::OffsetAlongNormal(double d) const
{
    ParametricLine line = *this;
    line.origin.x += d * -direction.y;
    line.origin.y += d * direction.x;
    return line;
}

void ParametricLine::IntersectParameters(const ParametricLine& other, int& result, double& tThis, double& tOther) const
{
    // Rows (a0, a1 | b) of the system in (tThis, tOther).
    double r0[3] = {direction.x, -other.direction.x, other.origin.x - origin.x};
    double r1[3] = {direction.y, -other.direction.y, other.origin.y - origin.y};
    double* pivotRow = r0;
    double* otherRow = r1;
    if (std::fabs(r1[0]) > std::fabs(r0[0])) {
        pivotRow = r1;
        otherRow = r0;
    }
    const double pivot = pivotRow[0];
    // For a unit direction the larger component is at least about 0.707, so this catches NaN or a
    // near-zero direction.
    if (!(std::fabs(pivot) >= kTinyLength)) {
        result = -1;
        return;
    }
    pivotRow[1] /= pivot;
    pivotRow[2] /= pivot;
    const double factor = otherRow[0];
    const double second = otherRow[1] - factor * pivotRow[1];
    const double rhs = otherRow[2] - factor * pivotRow[2];
    // In magnitude, second is the sine of the angle between unit directions divided by the pivot,
    // so nearly parallel lines stop here.
    if (!(std::fabs(second) >= kTinyLength)) {
        result = -1;
        return;
    }
    // tThis needs tOther first. Origin (0, 0), direction (1, 0) against (3, -2), (0, 1): second
    // -1, rhs -2, tOther 2, tThis 3.
    tOther = rhs / second;
    tThis = pivotRow[2] - pivotRow[1] * tOther;
    result = 0;
}

void ParametricLine::Intersect(const ParametricLine& other, int& result, DoublePoint& point) const
{
    double tThis = 0.0;
    double tOther = 0.0;
    IntersectParameters(other, result, tThis, tOther);
    if (result == 0)
        point = PointAt(tThis);
}

} // namespace didora
