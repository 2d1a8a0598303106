/*
 * Turns an item's mouse and hover events into state flags, repaints and calls on the draggable.
 * Each handler first checks the activation, and only a press that passes starts a drag, which
 * moves continue and a release ends. The hovered and pressed flags are set before the draggable is
 * called, so its callbacks read the current state.
 */
#include "ui/inpreview/DragHoverTracker.h"

#include "ui/inpreview/InPreviewActivateHelper.h"
#include "ui/inpreview/InPreviewInterfaces.h"

#include <QGraphicsItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>

namespace didora {

DragHoverTracker::DragHoverTracker(const InPreviewActivateHelper* a, QGraphicsItem* i, DraggableItem* d)
    : activation(a), item(i), draggable(d)
{
}

bool DragHoverTracker::Active() const
{
    return activation && activation->IsActive();
}

void DragHoverTracker::Repaint()
{
    if (item)
        item->update(item->boundingRect());
}

void DragHoverTracker::MousePress(QGraphicsSceneMouseEvent* event)
{
    if (!Active()) {
        event->ignore();
        return;
    }
    hovered = true;
    Repaint();
    pressed = true;
    // Stored before MousePressed runs, so the callback can already ask for Modifiers().
    modifiers = event->modifiers();
    if (draggable) {
        item->setCursor(draggable->DragCursor());
        draggable->MousePressed(event->pos());
    }
}

void DragHoverTracker::MouseMove(QGraphicsSceneMouseEvent* event)
{
    if (!Active())
        return;
    hovered = true;
    Repaint();
    // A move without an accepted press only refreshes the hover state.
    if (!pressed)
        return;
    modifiers = event->modifiers();
    if (draggable)
        draggable->MouseMoved(event->pos());
}

void DragHoverTracker::MouseRelease(QGraphicsSceneMouseEvent* event)
{
    if (!Active())
        return;
    hovered = true;
    Repaint();
    pressed = false;
    if (draggable) {
        item->setCursor(draggable->HoverCursor());
        draggable->MouseReleased(event->pos());
    }
    // Cleared last, so MouseReleased still sees the modifiers of the press or last move; those of
    // the release event are not read.
    modifiers = Qt::NoModifier;
}

void DragHoverTracker::HoverEnter(QGraphicsSceneHoverEvent*)
{
    if (!Active())
        return;
    hovered = true;
    Repaint();
    if (draggable)
        item->setCursor(draggable->HoverCursor());
}

void DragHoverTracker::HoverMove(QGraphicsSceneHoverEvent*)
{
    if (!Active())
        return;
    hovered = true;
    Repaint();
}

void DragHoverTracker::HoverLeave(QGraphicsSceneHoverEvent*)
{
    if (!Active())
        return;
    hovered = false;
    Repaint();
}

} // namespace didora
