#pragma once
// Where the star of the Star effect sits, how large and how turned it is
// ('STip'), edited in two places at once: in the effect's panel as an
// "Orientation" dial and a radius slider (percent of the image diagonal or
// pixels), and over the preview as two handles, the star's centre (id 0)
// and a tip handle at the radius in the orientation's direction (id 1),
// joined by a dashed guide line that drags the whole star.
//
// Value text: StarGeometry's ("0|0 1179869540|18|21 1179869540": angle and
// distance of the centre from the reference centre, orientation, radius). A
// value pushed in is shown as it comes; every drag step and every radius
// change keeps the whole geometry to its ranges (a dial change only the
// orientation). Handles stand where the effect draws the star.
//
// Signals: every drag step and every panel change emits ValueChanged with
// the whole text; a handle release or the end of a star drag emits it once
// more and then one AddUndoStep; the panel asks for none. SetValueWithKey
// never emits.
//
// The handles are scene items of their own; they enter the scene of the
// control's item with the first value shown there (or when the item enters
// a scene) and are deleted with the control. UI thread only.

#include "effects/Star/StarGeometry.h"
#include "ui/inpreview/InPreviewCursors.h"
#include "ui/inpreview/InPreviewFigureControl.h"
#include "ui/inpreview/InPreviewGrabPoint.h"

#include <QMap>

namespace didora {

class MultiModeSliderControl;
class RotationControl;
class WindowServices;

class StarInPreviewControl : public InPreviewFigureControl {
    Q_OBJECT
public:
    enum HandleId : int { kCentreHandle = 0, kTipHandle = 1 };

    /// `window` (not owned, may be null) supplies the scaling-mode and effect
    /// signals and the zoom; `key` is 'STip'.
    StarInPreviewControl(WindowServices* window, int key);
    ~StarInPreviewControl() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    const star::StarGeometry& Geometry() const { return geometry; }
    /// "begin" (the star's centre) and "end" (the tip handle) as the effect
    /// draws the star, in scene coordinates.
    QMap<QString, QPointF> HandlePoints() const;
    /// The band of 7 screen pixels on either side of the guide line between
    /// the handles' outer radii: where a press drags the whole star.
    QPolygonF GuidePolygon() const;

    InPreviewGrabPoint* CentreHandle() const { return centreHandle; }
    InPreviewGrabPoint* TipHandle() const { return tipHandle; }
    RotationControl* Orientation() const { return orientationControl; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void OnRotationChanged(int, QVariant val);
    void OnDistanceChanged(int, QVariant val);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void ApplyHandleDrag(int id, const QPointF& position) override;
    void MoveFigureBy(const QPointF& delta) override;
    QString ValueText() const override;

private:
    void UpdateHandles();
    void AddHandlesToScene();
    /// The star's centre moved to p: angle and distance from the reference centre.
    void MoveCentreTo(const QPointF& p);
    /// Dial and slider show the geometry; ValueChanged with its text.
    void ShowAndEmit();

    star::StarGeometry geometry;
    InPreviewCursors cursors;
    GrabPointOwnership handles;
    InPreviewGrabPoint* centreHandle = nullptr;
    InPreviewGrabPoint* tipHandle = nullptr;
    RotationControl* orientationControl = nullptr;
    MultiModeSliderControl* radiusControl = nullptr;
};

} // namespace didora
