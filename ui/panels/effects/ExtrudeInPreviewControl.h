#pragma once
// The direction and distance of Extrude ('EXip') and of Backlight ('BLip'),
// edited in two places at once: in the effect's panel as a dial (the
// direction) above a size slider (the distance, percent of the image
// diagonal or pixels), and over the preview as a dashed two-tone line from
// the centre of the selection to a round handle that sets both when dragged.
// The effect code given to the constructor picks the panel's texts and the
// effect for which the control is active.
//
// Value text: "<direction>|<distance>", the direction in general format with
// six significant digits, the distance as a size-value text
// ("30|12.5 1179869540"). A value pushed in is stored as it comes (the
// effect keeps the distance to its range when it renders); every user change
// keeps the direction to 0..360 and the distance to the effect's range for
// its scaling mode. The line and the handle show the distance as the effect
// renders it.
//
// Signals: each handle move and each panel change emits ValueChanged with
// the whole text; a handle release emits it once more and then one
// AddUndoStep, as does the slider at the end of its change (the dial's own
// undo requests are not passed on). SetValueWithKey never emits.
//
// The handle is a scene item of its own. It enters the scene of the
// control's item with the first value shown there (or when the item enters a
// scene) and is deleted with the control. UI thread only.

#include "effects/framework/parameters/DirectionDistanceValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "ui/inpreview/DirectionDistanceInPreviewControl.h"
#include "ui/inpreview/InPreviewGrabPoint.h"

#include <map>
#include <string>

namespace didora {

class WindowServices;

class ExtrudeInPreviewControl : public DirectionDistanceInPreviewControl {
    Q_OBJECT
public:
    /// `owner` (not owned, may be null) supplies the scaling-mode and
    /// effect signals and the zoom; `key` is 'EXip' or 'BLip', `effectCode`
    /// 'lmeX' or 'lmbL' (any other code gives the generic texts).
    ExtrudeInPreviewControl(WindowServices* owner, int key, int effectCode);
    ~ExtrudeInPreviewControl() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// The value text of the current value.
    QString ValueText() const;
    const DirectionDistanceValue& Value() const { return value; }
    /// Where the handle stands for the current value (scene coordinates).
    QPointF HandlePosition() const;
    /// The translated text of a text key ("Direction", "Distance fixed", ...).
    QString Text(const std::string& textKey) const;

    InPreviewGrabPoint* GrabPoint() const { return grabPoint; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void OnRotationChanged(int, QVariant val) override;
    void OnDistanceChanged(int, QVariant val) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void ApplyHandleDrag(int id, const QPointF& position) override;

private:
    /// The translated texts of `effectCode` by text key.
    static std::map<std::string, QString> TextsOf(int effectCode);
    /// The panel's texts out of TextsOf.
    static PanelTexts PanelTextsOf(const std::map<std::string, QString>& texts);
    /// Keeps the direction to 0..360 and the distance to its mode's range
    /// ('FSad' 0 for an unknown mode).
    void ApplyLimits();
    /// The distance in pixels as the effect renders it.
    double DistanceInPixels() const;
    void MoveHandle();
    void ShowInPanel();

    std::map<std::string, QString> texts;
    DirectionDistanceValue value;
    ValueRange percentRange;
    ValueRange pixelRange;
    GrabPointOwnership handles;
    InPreviewGrabPoint* grabPoint = nullptr;
};

} // namespace didora
