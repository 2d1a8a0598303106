#pragma once
// The three small interfaces through which the in-preview handles, the
// controls and the effect window talk, and the control base.
//
// GrabPointParent: the owner of grab points hears their drags: a press (no
//   position), every move with the handle's new centre (already stored in
//   the handle; the parent may correct it with SetPosition), and the release
//   with the handle's centre at that moment. Scene coordinates.
// DraggableItem: an item that can be dragged as a whole (every grab point;
//   the Lightning, Shadow and Star figures): press, move and release with
//   the event position in the item's coordinates, and the cursors shown
//   over it and while it is dragged. Figures use FigureCursor() for both.
// ObjectWithActiveMode: the effect code ('FiMO' value) for which the item is
//   the in-preview tool; the window shows a control only while its effect is
//   the current one and offers the in-preview tool only when some control
//   answers the current effect.
//
// InPreviewParameterControl: a parameter control (a QWidget, for the panel)
// that is also the item standing in the preview scene; a control whose
// figure can be dragged hands the item's hover and mouse events to its
// DragHoverTracker (ForwardEventsTo). Concrete controls add
// GrabPointParent, then DraggableItem where their figure can be dragged, then
// ObjectWithActiveMode. The window finds the faces with dynamic_cast (or
// qobject_cast by the interface ids below). Members that QWidget and
// QGraphicsItem both have (setVisible, setEnabled, update, scene, setToolTip,
// setCursor, ...) are always named with their class.
//
// UI thread only.

#include "ui/controls/ParameterControl.h"

#include <QCursor>
#include <QGraphicsItem>
#include <QPointF>
#include <QVector>

class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;

namespace didora {

class DragHoverTracker;

class GrabPointParent {
public:
    virtual ~GrabPointParent() = default;
    virtual void GrabPointPressed(int id) = 0;
    virtual void GrabPointMoved(int id, QPointF position) = 0;
    virtual void GrabPointReleased(int id, QPointF position) = 0;
};

class DraggableItem {
public:
    virtual ~DraggableItem() = default;
    virtual void MousePressed(QPointF position) = 0;
    virtual void MouseMoved(QPointF position) = 0;
    /// Items that need no position ignore it.
    virtual void MouseReleased(QPointF position) = 0;
    virtual QCursor HoverCursor() = 0;
    virtual QCursor DragCursor() = 0;
};

class ObjectWithActiveMode {
public:
    virtual ~ObjectWithActiveMode() = default;
    virtual int ActiveMode() = 0;
};

/// The cursor over and during a drag of a whole figure: the four-way arrow.
QCursor FigureCursor();

class InPreviewParameterControl : public ParameterControl, public QGraphicsItem {
    Q_OBJECT
public:
    /// A control without a parent widget, an item without a parent item at
    /// the scene's origin (item coordinates are scene coordinates), editing
    /// the one parameter `key`.
    explicit InPreviewParameterControl(int key);
    ~InPreviewParameterControl() override;

    /// A copy of the key list: the one key given to the constructor.
    QVector<int> ParameterKeys() const override;

protected:
    /// For itemChange: when the item's visibility or enabled state has
    /// changed, `on` = shown and `active`, the item accepts hover events and
    /// is enabled exactly when on, and the answer is true (the control then
    /// shows or hides its handles with `on`). False for other changes. The
    /// enabled change counts too, so that an item already shown when its
    /// effect is chosen still brings its handles.
    bool FollowsActivity(GraphicsItemChange change, const QVariant& value, bool active, bool& on);
    /// True when `key` is the control's own key.
    bool IsOwnKey(int key) const { return !keyList.isEmpty() && key == keyList.first(); }
    int OwnKey() const { return keyList.value(0); }
    /// From now on the item's hover and mouse events go to `tracker` (not
    /// owned), for a figure that can be dragged as a whole; without one they
    /// take QGraphicsItem's own course.
    void ForwardEventsTo(DragHoverTracker* tracker) { eventTracker = tracker; }

    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

    QVector<int> keyList;

private:
    DragHoverTracker* eventTracker = nullptr;
};

} // namespace didora

Q_DECLARE_INTERFACE(didora::GrabPointParent, "com.dodedida.didora.GrabPointParent")
Q_DECLARE_INTERFACE(didora::DraggableItem, "com.dodedida.didora.DraggableItem")
Q_DECLARE_INTERFACE(didora::ObjectWithActiveMode, "com.dodedida.didora.ObjectWithActiveMode")
