#pragma once
// Where the Shadow effect's shadow lies ('SHip', a ShadowGeometry), edited in
// two places at once. In the effect's panel: the shadow mode (drop or
// perspective), the direction and distance of the shadow's centre from the
// centre of the selection (or image), and "Reset Bounding Box". Over the
// preview: the shadow's outline as a dashed two-tone quadrilateral that can
// be dragged as a whole, with a handle on each corner (ids 16 top-right, 17
// top-left, 18 bottom-left, 19 bottom-right) and, for a perspective shadow,
// one in the middle of each side (20 right, 21 left, 22 bottom, 23 top).
//
// A drop shadow stays an axis-parallel rectangle: its corner handles scale it
// about the opposite corner and its side handles are hidden. A perspective
// shadow's handles move freely, or constrained by Shift and Control (see
// shadowoutline::DraggedCorners); every move of a perspective drag starts
// from the outline as it was at the press, a drop drag from the current one.
//
// Signals: every handle or outline move, dial turn, slider change, mode
// choice and reset emits ValueChanged with the whole text; a handle release
// and the end of an outline drag emit it once more and then one AddUndoStep;
// of the panel only the slider asks for undo steps (forwarded). SetValueWithKey
// never emits.
//
// Without an image (empty reference rectangle) the corners are all (0, 0):
// drags and panel changes leave the value as it is but still report it, and
// the dial and slider keep what they show.
//
// The handles are scene items of their own; they enter the scene of the
// control's item when the item is shown there for its effect, follow its
// visibility and the shadow mode, and are deleted with the control. UI
// thread only.

#include "effects/Shadow/ShadowGeometry.h"
#include "ui/inpreview/GrabPointSet.h"
#include "ui/inpreview/InPreviewFigureControl.h"
#include "ui/inpreview/InPreviewGrabPoint.h"
#include "ui/inpreview/Quadrilateral.h"

#include <map>

class QPushButton;

namespace didora {

class MultiModeSliderControl;
class RadioGroupControl;
class RotationControl;
class WindowServices;

class ShadowInPreviewControl : public InPreviewFigureControl {
    Q_OBJECT
public:
    /// `window` (not owned, may be null) supplies the scaling-mode and effect
    /// signals, the zoom and the control width; `key` is 'SHip'.
    ShadowInPreviewControl(WindowServices* window, int key);
    ~ShadowInPreviewControl() override;

    /// True while the value describes a drop shadow (the panel enables its
    /// other Shadow controls by it).
    bool IsDropShadow() const { return geometry.dropShadow; }
    const shadow::ShadowGeometry& Geometry() const { return geometry; }
    /// The outline in scene coordinates: four (0, 0) corners without an image.
    Quadrilateral Corners() const;

    /// The whole-pixel box of the outline's corners (empty without an image):
    /// where a press drags the whole outline.
    QPainterPath shape() const override;
    /// The box widened by the line's width.
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    InPreviewGrabPoint* Handle(int id) const { return grabPoints.Find(id); }
    RotationControl* DirectionDial() const { return directionControl; }
    MultiModeSliderControl* DistanceSlider() const { return distanceControl; }
    RadioGroupControl* ModeGroup() const { return modeControl; }
    QPushButton* ResetButton() const { return resetButton; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void OnDirectionChanged(int, QVariant val);
    void OnDistanceChanged(int, QVariant val);
    void OnShadowModeChanged(int, QVariant val);
    void OnResetClicked(bool checked);
    void OnFilterModeChanged(int newMode);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    /// Keeps the outline of the press: a perspective drag starts from it.
    void HandlePressed(int id) override;
    void ApplyHandleDrag(int id, const QPointF& position) override;
    void MoveFigureBy(const QPointF& delta) override;
    QString ValueText() const override;

private:
    void EmitValue();
    /// Dial and slider show the centre offset (with an image; the distance in
    /// the window's scaling mode once the window has named one, before that
    /// in the unit of the first drop offset), the radio group the mode;
    /// nothing is emitted.
    void UpdatePanelControls();
    void UpdateGrabPoints();
    void UpdateGrabPointVisibility();
    void UpdateGrabPointToolTips();
    void FillToolTipTables();
    /// The corners a drag of handle `id` to `position` gives, by mode and
    /// the modifier keys the handle recorded.
    Quadrilateral DraggedCorners(int id, const QPointF& position) const;
    /// The corners written into the value (not without an image), then
    /// handles, panel and tool tips follow and the value is reported.
    void TakeCorners(const Quadrilateral& corners);
    /// The handles put into the item's scene and placed, when the item is
    /// shown there for its effect.
    void BringHandles();

    shadow::ShadowGeometry geometry;
    GrabPointOwnership ownership;
    GrabPointSet grabPoints;
    RotationControl* directionControl = nullptr;
    MultiModeSliderControl* distanceControl = nullptr;
    RadioGroupControl* modeControl = nullptr;
    QPushButton* resetButton = nullptr;
    std::map<int, QString> perspectiveToolTips;
    std::map<int, QString> dropToolTips;
    Quadrilateral pressCorners;
    /// The window's last ScalingModeChanged; 0 before the first.
    int windowScalingMode = 0;
};

} // namespace didora
