#pragma once
// The hover and press bookkeeping of a draggable in-preview item: the item
// forwards its graphics-item mouse and hover events here (instead of to
// QGraphicsItem's defaults), and the tracker turns them into DraggableItem
// calls, keeps "hovered" (pointer over the item, or dragging it) and
// "pressed" (dragging), sets the item's cursor and repaints it.
//
// While the item's activation is inactive every event is ignored, so a
// press passes on to whatever lies below. An accepted press makes the item
// the scene's mouse grabber: the moves and the release reach it even when
// the pointer leaves it.
//
// The modifiers are those of the press or of the last move of a drag; the
// release clears them. UI thread only.

#include <Qt>

class QGraphicsItem;
class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;

namespace didora {

class DraggableItem;
class InPreviewActivateHelper;

class DragHoverTracker {
public:
    /// None of the three is owned; `draggable` may be null.
    DragHoverTracker(const InPreviewActivateHelper* activation, QGraphicsItem* item, DraggableItem* draggable);

    void MousePress(QGraphicsSceneMouseEvent* event);
    void MouseMove(QGraphicsSceneMouseEvent* event);
    void MouseRelease(QGraphicsSceneMouseEvent* event);
    void HoverEnter(QGraphicsSceneHoverEvent* event);
    void HoverMove(QGraphicsSceneHoverEvent* event);
    void HoverLeave(QGraphicsSceneHoverEvent* event);

    bool IsHovered() const { return hovered; }
    bool IsPressed() const { return pressed; }
    Qt::KeyboardModifiers Modifiers() const { return modifiers; }

private:
    bool Active() const;
    void Repaint();

    bool hovered = false;
    bool pressed = false;
    const InPreviewActivateHelper* activation;
    QGraphicsItem* item;
    DraggableItem* draggable;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

} // namespace didora
