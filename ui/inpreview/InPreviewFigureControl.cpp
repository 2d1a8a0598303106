/*
 * Drags a whole figure by turning successive pointer positions into steps for the derived control.
 * The tracker, fed by the forwarded events, calls the press, move and release methods in that
 * order. Only the release reports the value and an undo step from here.
 */
#include "ui/inpreview/InPreviewFigureControl.h"

#include "ui/inpreview/InPreviewGeometry.h"

namespace didora {

namespace {

/// Half the width of a line figure's drag band, in screen pixels.
constexpr double kBandHalfWidth = 7.0;

} // namespace

InPreviewFigureControl::InPreviewFigureControl(WindowServices* owner, int key, int effectCode)
    : InPreviewHandleControl(owner, key, effectCode), tracker(&activation, this, this)
{
    ForwardEventsTo(&tracker);
}

InPreviewFigureControl::~InPreviewFigureControl() = default;

void InPreviewFigureControl::MousePressed(QPointF position)
{
    lastDragPosition = position;
}

void InPreviewFigureControl::MouseMoved(QPointF position)
{
    // Must come before MoveFigureBy changes the bounds, or the scene keeps looking for the figure
    // in its old area.
    QGraphicsItem::prepareGeometryChange();
    const QPointF delta = position - lastDragPosition;
    lastDragPosition = position;
    MoveFigureBy(delta);
}

void InPreviewFigureControl::MouseReleased(QPointF)
{
    emit ValueChanged(OwnKey(), ValueText());
    emit AddUndoStep();
}

QCursor InPreviewFigureControl::HoverCursor()
{
    return FigureCursor();
}

QCursor InPreviewFigureControl::DragCursor()
{
    return FigureCursor();
}

QPolygonF InPreviewFigureControl::LineBand(const QPointF& a, const QPointF& b, double radius) const
{
    if (!context.CanDraw())
        return QPolygonF();
    // Dividing by the zoom keeps the band equally wide on screen: zoom 2 gives 3.5 scene units,
    // zoom 0.5 gives 14.
    const double h = kBandHalfWidth / context.Zoom();
    if (!(h > 1e-7))
        return QPolygonF();
    const QList<QPointF> line = InPreviewGeometry::ShortenedSegment(a, b, radius);
    return InPreviewGeometry::SegmentBand(line[0], line[1], h);
}

QPainterPath InPreviewFigureControl::ClosedPath(const QPolygonF& polygon)
{
    QPainterPath path;
    if (polygon.isEmpty())
        return path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

} // namespace didora
