#pragma once
// The round handle an in-preview control places at a point of its figure (a
// centre, the end of a line, a corner). It is drawn as a disc of radius 7
// screen pixels with a 2-pixel outline and reacts to the pointer within 15
// screen pixels of its centre; sizes are divided by the preview zoom at
// every use, so the handle looks the same at every zoom.
//
// The handle's centre is its stored position; the item itself stays at the
// scene's origin. A drag keeps the offset from the pointer to the centre
// taken at the press (each axis truncated to whole pixels), so grabbing a
// handle off-centre does not make it jump. The parent hears
// GrabPointPressed(id), GrabPointMoved(id, centre) on every move and
// GrabPointReleased(id, centre) at the end.
//
// Like its control, the handle is active (drawn, reacting) only while its
// effect is the window's current one. Hiding it also disables it; showing it
// again enables it only while active. Drawn at rest with pen 1 and brush 5,
// hovered with pen 4 and brush 6, dragged with pen 4 (InPreviewStyle).
//
// Controls create their handles on the heap and put them into the scene;
// GrabPointOwnership deletes them with the control. UI thread only.

#include "ui/inpreview/DragHoverTracker.h"
#include "ui/inpreview/InPreviewActivateHelper.h"
#include "ui/inpreview/InPreviewContext.h"
#include "ui/inpreview/InPreviewCursors.h"
#include "ui/inpreview/InPreviewInterfaces.h"
#include "ui/inpreview/InPreviewStyle.h"

#include <QGraphicsItem>
#include <QPointer>

#include <utility>
#include <vector>

namespace didora {

class WindowServices;

class InPreviewGrabPoint : public QGraphicsItem, public DraggableItem {
public:
    /// A handle at (0, 0), without a parent item, accepting hover events,
    /// movable and selectable. Neither `window` nor `parent` is owned.
    InPreviewGrabPoint(int id, WindowServices* window, int mode, GrabPointParent* parent);
    ~InPreviewGrabPoint() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// Moves the centre (announcing the geometry change first).
    void SetPosition(const QPointF& p);
    QPointF Position() const { return position; }
    int Id() const { return id; }
    /// radius + 1 + (width of pen 1) / zoom: the margin by which controls
    /// shorten the lines they draw between handles.
    float OuterRadius() const;
    /// The modifiers of the press or of the last drag move; none after a
    /// release.
    Qt::KeyboardModifiers Modifiers() const { return tracker.Modifiers(); }
    bool IsHovered() const { return tracker.IsHovered(); }
    bool IsActive() const { return activation.IsActive(); }
    const InPreviewActivateHelper& Activation() const { return activation; }
    /// The handle's offset from the pointer taken at the press.
    QPointF GrabOffset() const { return grabOffset; }

    // DraggableItem
    void MousePressed(QPointF p) override;
    void MouseMoved(QPointF p) override;
    void MouseReleased(QPointF p) override;
    QCursor HoverCursor() override;
    QCursor DragCursor() override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    virtual void DrawNormal(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget);
    virtual void DrawPressed(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget);
    virtual void DrawHovered(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget);

private:
    /// The disc, in scene units at the current zoom.
    QPainterPath Disc() const;
    void DrawDisc(QPainter* painter, int penKey, int brushKey, bool setBrush);

    InPreviewStyle style;
    InPreviewActivateHelper activation;
    InPreviewContext context;
    QPointF position;
    InPreviewCursors cursors;
    float radius = 7.0f;
    float hitRadius = 15.0f;
    int id;
    QPointF grabOffset;
    GrabPointParent* parent;
    DragHoverTracker tracker;
};

/// The grab points a control made, deleted with the control. A handle the
/// scene has already deleted (the scene goes first when the window closes)
/// is skipped: each is watched through its activation helper, a QObject
/// that dies with it.
class GrabPointOwnership {
public:
    GrabPointOwnership() = default;
    GrabPointOwnership(const GrabPointOwnership&) = delete;
    GrabPointOwnership& operator=(const GrabPointOwnership&) = delete;
    /// Removes every living handle from its scene and deletes it.
    ~GrabPointOwnership();

    /// Takes `point` over; returns it.
    InPreviewGrabPoint* Own(InPreviewGrabPoint* point);

private:
    std::vector<std::pair<InPreviewGrabPoint*, QPointer<const QObject>>> points;
};

} // namespace didora
