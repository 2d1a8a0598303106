#pragma once
// The start and end points of Lightning's bolt ('LIip'), edited over the
// preview only: two round handles (the start, id 0, and the end, id 1), each
// dragged on its own, and the bolt's axis, a dashed two-tone line between
// them, which drags both points together. The control has no panel widgets.
//
// Each coordinate is an offset from the reference rectangle's left or top
// edge (the selection, or the image without one), in percent of the
// selection's width or height ('FSad') or in pixels ('FSfx'); each keeps its
// own mode. No limits apply to drags: a point may lie outside the image.
// Handles are placed where the effect draws the points (kept near the
// reference rectangle, as the render keeps them).
//
// Signals: a handle drag emits ValueChanged with the whole text on every
// move and once more at the release, followed by one AddUndoStep; a drag of
// the bolt emits nothing while it moves and one ValueChanged and one
// AddUndoStep at the release. A scaling-mode switch (ScalingModeChanged)
// converts the four coordinates and emits the text without an undo step;
// the same switch arriving as 'FSmo' through SetValueWithKey converts
// silently. SetValueWithKey never emits.
//
// The handles are scene items of their own, enter the scene of the
// control's item with the first value shown there (or when the item enters a
// scene) and are deleted with the control. UI thread only.

#include "effects/Lightning/LightningEndpoints.h"
#include "ui/inpreview/InPreviewFigureControl.h"
#include "ui/inpreview/InPreviewGrabPoint.h"

namespace didora {

class WindowServices;

class LightningInPreviewControl : public InPreviewFigureControl {
    Q_OBJECT
public:
    /// `owner` (not owned, may be null) supplies the scaling-mode and effect
    /// signals and the zoom; `key` is 'LIip'.
    LightningInPreviewControl(WindowServices* owner, int key);
    ~LightningInPreviewControl() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    const lightning::LightningEndpoints& Endpoints() const { return endpoints; }
    /// Where a point stands in the scene: the reference rectangle's top-left
    /// corner plus the coordinates in pixels, kept near the rectangle.
    QPointF EndpointPosition(const MultiModeValue& x, const MultiModeValue& y) const;
    /// The band of 7 screen pixels on either side of the axis between the
    /// handles' outer radii: where a press starts a drag of the bolt. Empty
    /// when nothing can be drawn.
    QPolygonF BoltPolygon() const;
    bool IsHovered() const { return tracker.IsHovered(); }

    InPreviewGrabPoint* StartHandle() const { return startHandle; }
    InPreviewGrabPoint* EndHandle() const { return endHandle; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void OnScalingChanged(int new_mode);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void ApplyHandleDrag(int id, const QPointF& position) override;
    void MoveFigureBy(const QPointF& delta) override;
    QString ValueText() const override;

private:
    /// The four coordinates converted into `mode` ('FSad' or 'FSfx'; any
    /// other code changes nothing). True when it was one of the two.
    bool ConvertTo(int mode);
    /// The point of a handle's centre, stored into the start (id 0) or end
    /// (id 1) coordinates, each in its own mode.
    void StorePoint(int id, const QPointF& position);
    void PlaceHandles();
    void AddHandlesToScene();

    lightning::LightningEndpoints endpoints;
    GrabPointOwnership handles;
    InPreviewGrabPoint* startHandle = nullptr;
    InPreviewGrabPoint* endHandle = nullptr;
};

} // namespace didora
