#pragma once
// The base of the in-preview controls whose figure (Lightning's bolt, the
// Star's guide line, the Shadow's outline) is dragged as a whole beside its
// handles. The item's hover and mouse events go to the tracker; the cursor
// over the figure and while it is dragged is the four-way arrow.
//
// The figure protocol: a press remembers the point; every move hands the
// step since the last one to MoveFigureBy (after prepareGeometryChange); the
// release emits ValueChanged with ValueText() and then one AddUndoStep.
// Handles follow InPreviewHandleControl's protocol. UI thread only.

#include "ui/inpreview/DragHoverTracker.h"
#include "ui/inpreview/InPreviewHandleControl.h"

#include <QPainterPath>
#include <QPolygonF>

namespace didora {

class InPreviewFigureControl : public InPreviewHandleControl, public DraggableItem {
    Q_OBJECT
    Q_INTERFACES(didora::DraggableItem)
public:
    ~InPreviewFigureControl() override;

    void MousePressed(QPointF position) final;
    void MouseMoved(QPointF position) final;
    void MouseReleased(QPointF position) final;
    QCursor HoverCursor() final;
    QCursor DragCursor() final;

protected:
    InPreviewFigureControl(WindowServices* owner, int key, int effectCode);

    /// Moves the figure by `delta` (scene coordinates) during its drag.
    virtual void MoveFigureBy(const QPointF& delta) = 0;
    /// The whole value text, as ValueChanged reports it.
    virtual QString ValueText() const = 0;

    /// The band of 7 screen pixels on either side of the line from `a` to
    /// `b`, shortened by `radius` at both ends (the handles' outer radius):
    /// where a press drags a figure drawn as a line. Empty when nothing can
    /// be drawn.
    QPolygonF LineBand(const QPointF& a, const QPointF& b, double radius) const;
    /// `polygon` as a closed path (empty for an empty polygon).
    static QPainterPath ClosedPath(const QPolygonF& polygon);

    DragHoverTracker tracker;

private:
    QPointF lastDragPosition;
};

} // namespace didora
