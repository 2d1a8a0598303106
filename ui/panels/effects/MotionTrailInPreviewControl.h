#pragma once
// The trail of Motion Trail ('MTip'), edited in two places at once: in the
// effect's panel as a dial (the direction) above a size slider (the length,
// percent of the image diagonal or pixels), and over the preview as the
// trail itself, a dashed two-tone curve from the centre of the selection,
// with two handles: the end (id 2: direction and length) and the curvature
// point (id 1: the bend, as fractions along and across the trail).
//
// Value text: MotionTrailGeometry's ("60|20 1179869540|0.5|0"). A value
// pushed in is stored as it comes; every user change keeps the direction to
// 0..360, the length to 0..100 percent or 0..5000 pixels, the curvature to
// -0.2..1.2 along and -0.6..0.6 across (a dial change only the direction).
// The curve and the handles show the trail as the effect renders it.
//
// Signals: each handle move and each panel change emits ValueChanged with
// the whole text; a handle release emits it once more and then one
// AddUndoStep, as does the slider at the end of its change. SetValueWithKey
// never emits.
//
// The handles are scene items of their own; they enter the scene of the
// control's item when the item is first shown there, follow its visibility
// and are deleted with the control. UI thread only.

#include "effects/framework/parameters/MotionTrailGeometry.h"
#include "ui/inpreview/DirectionDistanceInPreviewControl.h"
#include "ui/inpreview/GrabPointSet.h"
#include "ui/inpreview/InPreviewCursors.h"
#include "ui/inpreview/InPreviewGrabPoint.h"

#include <QMap>

namespace didora {

class WindowServices;

class MotionTrailInPreviewControl : public DirectionDistanceInPreviewControl {
    Q_OBJECT
public:
    enum HandleId : int { kCurvatureHandle = 1, kEndHandle = 2 };

    /// `owner` (not owned, may be null) supplies the scaling-mode and effect
    /// signals and the zoom; `key` is 'MTip'.
    MotionTrailInPreviewControl(WindowServices* owner, int key);
    ~MotionTrailInPreviewControl() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    const MotionTrailGeometry& Geometry() const { return geometry; }
    /// "begin", "middle" and "end" of the trail as the effect renders it,
    /// in scene coordinates.
    QMap<QString, QPointF> NamedPoints() const;
    /// The points the curve is drawn through, about 5 scene pixels apart.
    QPolygonF CurvePoints() const;

    InPreviewGrabPoint* Handle(int id) const { return grabPoints.Find(id); }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void OnRotationChanged(int, QVariant val) override;
    void OnDistanceChanged(int, QVariant val) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void ApplyHandleDrag(int id, const QPointF& position) override;

private:
    void ApplyLimits();
    void UpdateGrabPoints();
    /// The trail vector as the effect renders it.
    QPointF TrailVector() const;

    MotionTrailGeometry geometry;
    InPreviewCursors cursors;
    GrabPointOwnership ownership;
    GrabPointSet grabPoints;
};

} // namespace didora
