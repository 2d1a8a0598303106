/*
 * Supplies the control base's default event and activity handling. Each hover or mouse event goes
 * either to the registered tracker or to QGraphicsItem, not to both.
 */
#include "ui/inpreview/InPreviewInterfaces.h"

#include "ui/inpreview/DragHoverTracker.h"

namespace didora {

QCursor FigureCursor()
{
    return QCursor(Qt::SizeAllCursor);
}

InPreviewParameterControl::InPreviewParameterControl(int key) : ParameterControl(nullptr), QGraphicsItem(nullptr)
{
    keyList.append(key);
}

InPreviewParameterControl::~InPreviewParameterControl() = default;

QVector<int> InPreviewParameterControl::ParameterKeys() const
{
    return keyList;
}

bool InPreviewParameterControl::FollowsActivity(GraphicsItemChange change, const QVariant& value, bool active, bool& on)
{
    bool shown = false;
    // The new enabled value itself is not read: an item enabled from outside while inactive is
    // switched off again, and one disabled while visible and active is switched back on.
    if (change == ItemVisibleHasChanged)
        shown = value.toBool();
    else if (change == ItemEnabledHasChanged)
        shown = QGraphicsItem::isVisible();
    else
        return false;
    on = shown && active;
    QGraphicsItem::setAcceptHoverEvents(on);
    // If this changes the enabled state, Qt calls itemChange again with ItemEnabledHasChanged. The
    // nested call arrives at the same `on`, its setEnabled then changes nothing, and the recursion
    // ends there.
    QGraphicsItem::setEnabled(on);
    return true;
}

void InPreviewParameterControl::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (eventTracker)
        eventTracker->HoverEnter(event);
    else
        QGraphicsItem::hoverEnterEvent(event);
}

void InPreviewParameterControl::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (eventTracker)
        eventTracker->HoverMove(event);
    else
        QGraphicsItem::hoverMoveEvent(event);
}

void InPreviewParameterControl::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (eventTracker)
        eventTracker->HoverLeave(event);
    else
        QGraphicsItem::hoverLeaveEvent(event);
}

void InPreviewParameterControl::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (eventTracker)
        eventTracker->MousePress(event);
    else
        QGraphicsItem::mousePressEvent(event);
}

void InPreviewParameterControl::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (eventTracker)
        eventTracker->MouseMove(event);
    else
        QGraphicsItem::mouseMoveEvent(event);
}

void InPreviewParameterControl::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (eventTracker)
        eventTracker->MouseRelease(event);
    else
        QGraphicsItem::mouseReleaseEvent(event);
}

} // namespace didora
