/*
 * Converts image rectangles, segments and angles into the points and shapes drawn over the
 * preview, with a fixed fallback direction for segments of almost no length.
 */
#include "ui/inpreview/InPreviewGeometry.h"

#include <cmath>

namespace didora {

namespace {

/// The unit vector from a to b, or (1, 0) for a segment shorter than 1e-10.
QPointF UnitFromTo(const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double length = std::sqrt(d.x() * d.x() + d.y() * d.y());
    if (length < 1e-10)
        return QPointF(1.0, 0.0);
    return d / length;
}

} // namespace

QRectF InPreviewGeometry::RectToRectF(const Rect& r)
{
    return QRectF(r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top);
}

QPolygonF InPreviewGeometry::QuadToPolygon(const Quadrilateral& q)
{
    return QPolygonF({q.p0, q.p1, q.p3, q.p2});
}

QPolygonF InPreviewGeometry::SegmentBand(const QPointF& a, const QPointF& b, double w)
{
    const QPointF d = b - a;
    const double length = std::sqrt(d.x() * d.x() + d.y() * d.y());
    // For a = (0, 0), b = (10, 0) and w = 3, n is (0, -1) and the corners are (0, 3), (0, -3),
    // (10, -3), (10, 3).
    const QPointF n = length < 1e-10 ? QPointF(1.0, 0.0) : QPointF(d.y(), -d.x()) / length;
    return QPolygonF({a - n * w, a + n * w, b + n * w, b - n * w});
}

QList<QPointF> InPreviewGeometry::ShortenedSegment(const QPointF& a, const QPointF& b, double m)
{
    const QPointF u = UnitFromTo(a, b);
    return {a + u * m, b - u * m};
}

QPointF InPreviewGeometry::Centre(const Rect& r)
{
    // The last pixel is right - 1, so a span from 0 to 100 is centred at 49.5.
    return QPointF((double(r.right) - r.left - 1.0) * 0.5 + r.left, (double(r.bottom) - r.top - 1.0) * 0.5 + r.top);
}

double InPreviewGeometry::DirectionOf(double dx, double dy)
{
    // Negating dy makes up positive: (0, -10) gives 90, while (0, 10) gives -90 degrees from atan2
    // and 270 after the added turn.
    double t = std::atan2(-dy, dx);
    if (t < 0.0)
        t += kTwoPi;
    return t * kDegreesPerRadian;
}

QPointF InPreviewGeometry::OffsetAt(double degrees, double d)
{
    const double a = degrees * kRadiansPerDegree;
    return QPointF(std::cos(a) * d, -std::sin(a) * d);
}

} // namespace didora
