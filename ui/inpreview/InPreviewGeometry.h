#pragma once
// The geometry every in-preview control builds its figure from: the one
// mapping between parameter (image) points and scene points, rectangles,
// outlines, the hit band of a line between two handles and the shortening of
// such a line, the centre of a reference rectangle, and the turn of an
// offset into a direction in degrees.
//
// Directions are degrees counter-clockwise on the screen from +x, with y
// growing downwards (90 points up). The constants below are the ones every
// stored direction was made with and are kept exactly as they are.
//
// Pure functions of their arguments.

#include "image/core/Rect.h"
#include "ui/inpreview/Quadrilateral.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

namespace didora {

class InPreviewGeometry {
public:
    static constexpr double kTwoPi = 6.283185307;
    static constexpr double kDegreesPerRadian = 57.29577951;
    static constexpr double kRadiansPerDegree = 0.017453292;

    /// Image point to scene point and back: scene coordinates are image
    /// pixels, so the point is returned unchanged.
    static QPointF MapPoint(const QPointF& p) { return p; }

    /// (left, top, right - left, bottom - top) of a rectangle whose right
    /// and bottom are exclusive.
    static QRectF RectToRectF(const Rect& r);

    /// The outline p0, p1, p3, p2 (top-left, top-right, bottom-right,
    /// bottom-left), not closed by a repeated point.
    static QPolygonF QuadToPolygon(const Quadrilateral& q);

    /// The band of half-width w around the segment a-b: a - n w, a + n w,
    /// b + n w, b - n w with n the unit normal (b.y - a.y, a.x - b.x) / |b - a|,
    /// or (1, 0) when |b - a| < 1e-10.
    static QPolygonF SegmentBand(const QPointF& a, const QPointF& b, double w);

    /// a + u m and b - u m with u the unit vector from a to b, or (1, 0) when
    /// |b - a| < 1e-10. A margin above half the length makes the ends cross.
    static QList<QPointF> ShortenedSegment(const QPointF& a, const QPointF& b, double m);

    /// The middle between the first and the last pixel of `r`:
    /// ((right - left - 1) / 2 + left, (bottom - top - 1) / 2 + top).
    static QPointF Centre(const Rect& r);

    /// The direction of the offset (dx, dy) in degrees, 0 to 360 (degrees
    /// of atan2(-dy, dx), one turn added when negative). A zero offset to
    /// the right along the row (dy exactly 0, dx >= 0) gives -0.
    static double DirectionOf(double dx, double dy);

    /// The offset of length d in direction `degrees`: (cos a d, -sin a d)
    /// with a = degrees x kRadiansPerDegree.
    static QPointF OffsetAt(double degrees, double d);
};

} // namespace didora
