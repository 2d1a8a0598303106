/*
 * Draws a round handle of constant screen size and lets the user drag it. Qt events go to the
 * tracker, which calls back the press, move and release methods here; these update the stored
 * position and tell the parent by id. Hit testing, painting and dragging all work from that one
 * position. GrabPointOwnership deletes the handles at the end, leaving out those already destroyed
 * elsewhere.
 */
#include "ui/inpreview/InPreviewGrabPoint.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace didora {

InPreviewGrabPoint::InPreviewGrabPoint(int i, WindowServices* window, int mode, GrabPointParent* p)
    : QGraphicsItem(nullptr), activation(window, mode, this), context(window), id(i), parent(p),
      tracker(&activation, this, this)
{
    setAcceptHoverEvents(true);
    // The mouse handlers below do not call QGraphicsItem's own, so a drag of this handle changes
    // `position` rather than the item's pos().
    setFlag(ItemIsMovable);
    setFlag(ItemIsSelectable);
}

InPreviewGrabPoint::~InPreviewGrabPoint() = default;

QRectF InPreviewGrabPoint::boundingRect() const
{
    const float zoom = static_cast<float>(context.Zoom());
    // Screen pixels become scene units here: a hitRadius of 10 at zoom 2 would reach 5 units each
    // way. The result follows the zoom, so it must not be cached.
    const double h = static_cast<double>(hitRadius / zoom);
    return QRectF(position.x() - h, position.y() - h, 2.0 * h, 2.0 * h);
}

QPainterPath InPreviewGrabPoint::shape() const
{
    QPainterPath path;
    path.addEllipse(boundingRect());
    return path;
}

// The visible circle uses radius while shape() uses hitRadius, so the area that reacts to the
// pointer can differ from the one drawn.
QPainterPath InPreviewGrabPoint::Disc() const
{
    const double d = static_cast<double>(radius / static_cast<float>(context.Zoom()));
    QPainterPath path;
    path.addEllipse(QRectF(position.x() - d, position.y() - d, 2.0 * d, 2.0 * d));
    return path;
}

void InPreviewGrabPoint::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (!activation.IsActive() || !context.CanDraw())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    if (!tracker.IsHovered())
        DrawNormal(painter, option, widget);
    else if (tracker.IsPressed())
        DrawPressed(painter, option, widget);
    else
        DrawHovered(painter, option, widget);
}

void InPreviewGrabPoint::DrawDisc(QPainter* painter, int penKey, int brushKey, bool setBrush)
{
    painter->setPen(style.ScaledPen(penKey, context.Zoom()));
    // When setBrush is false the brush key is ignored and the painter's current brush stays in
    // use.
    if (setBrush)
        painter->setBrush(style.Brush(brushKey));
    painter->drawPath(Disc());
}

void InPreviewGrabPoint::DrawNormal(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    DrawDisc(painter, InPreviewStyle::kGrabPointPen, InPreviewStyle::kGrabPointBrush, true);
}

void InPreviewGrabPoint::DrawPressed(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    DrawDisc(painter, InPreviewStyle::kGrabPointActivePen, 0, false);
}

void InPreviewGrabPoint::DrawHovered(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    DrawDisc(painter, InPreviewStyle::kGrabPointActivePen, InPreviewStyle::kGrabPointHoverBrush, true);
}

void InPreviewGrabPoint::SetPosition(const QPointF& p)
{
    // boundingRect() is computed from `position`, so the scene must be told before it changes. The
    // parent is not notified on this path.
    prepareGeometryChange();
    position = p;
}

float InPreviewGrabPoint::OuterRadius() const
{
    const float zoom = static_cast<float>(context.Zoom());
    return radius + 1.0f + static_cast<float>(style.Pen(InPreviewStyle::kGrabPointPen).widthF()) / zoom;
}

void InPreviewGrabPoint::MousePressed(QPointF p)
{
    // Remembers where inside the handle it was grabbed, in whole units, so it does not jump to the
    // pointer. A handle at x 100.6 pressed at 98.1 keeps an offset of 2, and a move to 108.1 puts
    // it at 110.1.
    grabOffset = QPointF(std::trunc(position.x() - p.x()), std::trunc(position.y() - p.y()));
    if (parent)
        parent->GrabPointPressed(id);
}

void InPreviewGrabPoint::MouseMoved(QPointF p)
{
    prepareGeometryChange();
    position = p + grabOffset;
    if (parent)
        parent->GrabPointMoved(id, position);
}

void InPreviewGrabPoint::MouseReleased(QPointF)
{
    // Reports the stored position, not the pointer's, so a correction made through SetPosition
    // during the drag is kept.
    if (parent)
        parent->GrabPointReleased(id, position);
}

QCursor InPreviewGrabPoint::HoverCursor()
{
    return cursors.Cursor(InPreviewCursors::kGrabCursor);
}

QCursor InPreviewGrabPoint::DragCursor()
{
    return cursors.Cursor(InPreviewCursors::kGrabCursor);
}

void InPreviewGrabPoint::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    tracker.HoverEnter(event);
}

void InPreviewGrabPoint::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    tracker.HoverMove(event);
}

void InPreviewGrabPoint::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    tracker.HoverLeave(event);
}

void InPreviewGrabPoint::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    tracker.MousePress(event);
}

void InPreviewGrabPoint::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    tracker.MouseMove(event);
}

void InPreviewGrabPoint::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    tracker.MouseRelease(event);
}

QVariant InPreviewGrabPoint::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemVisibleHasChanged) {
        // Being shown is not enough: a handle made visible while its effect is inactive, as
        // GrabPointSet::ShowAll can do, stays disabled and without hover.
        const bool on = value.toBool() && activation.IsActive();
        setAcceptHoverEvents(on);
        setEnabled(on);
    }
    return QGraphicsItem::itemChange(change, value);
}

GrabPointOwnership::~GrabPointOwnership()
{
    for (auto& [point, alive] : points) {
        // A null `alive` means the handle is already gone, so `point` must not be dereferenced.
        if (!alive)
            continue;
        if (QGraphicsScene* scene = point->scene())
            scene->removeItem(point);
        delete point;
    }
}

InPreviewGrabPoint* GrabPointOwnership::Own(InPreviewGrabPoint* point)
{
    // A graphics item is not a QObject and cannot be watched by QPointer, so its activation
    // helper, which lives and dies with it, is watched instead. A handle recorded twice is still
    // deleted once, because the first deletion clears both entries.
    if (point)
        points.emplace_back(point, QPointer<const QObject>(&point->Activation()));
    return point;
}

} // namespace didora
