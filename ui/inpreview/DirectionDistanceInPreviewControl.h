#pragma once
// What the in-preview controls of Extrude (and Backlight) and of Motion
// Trail share: a direction and a distance edited in the effect's panel as a
// dial (the direction, 0..360) above a size slider (the distance, percent of
// the image diagonal or pixels), and over the preview by dragging handles.
//
// The handles follow InPreviewHandleControl's protocol: a press changes
// nothing; every move applies the drag (ApplyHandleDrag, which moves the
// handles, shows the value in the panel and emits ValueChanged); a release
// applies it once more and then emits one AddUndoStep, as the slider does at
// the end of its change. The dial's own undo requests are not passed on.
//
// The control is active (drawn, its handles shown) only while the window's
// current effect is the effect code given to the constructor. UI thread only.

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "ui/inpreview/InPreviewHandleControl.h"

namespace didora {

class MultiModeSliderControl;
class RotationControl;
class WindowServices;

class DirectionDistanceInPreviewControl : public InPreviewHandleControl {
    Q_OBJECT
public:
    /// The panel's texts: the dial's label and tooltip, the slider's label
    /// and tooltip in pixels ('FSfx') and in percent ('FSad').
    struct PanelTexts {
        QString direction;
        QString directionTooltip;
        QString fixed;
        QString fixedTooltip;
        QString adaptive;
        QString adaptiveTooltip;
    };

    RotationControl* Rotation() const { return rotation; }
    MultiModeSliderControl* DistanceSlider() const { return distanceSlider; }

public slots:
    virtual void OnRotationChanged(int, QVariant val) = 0;
    virtual void OnDistanceChanged(int, QVariant val) = 0;

protected:
    /// `owner` (not owned, may be null) supplies the scaling-mode and effect
    /// signals and the zoom. The dial edits `directionKey`, the slider
    /// `distanceKey` over `pixels` ('FSfx', curve 0.8, starting at 800) and
    /// `percent` ('FSad', linear); neither is bound to the window: their
    /// changes reach OnRotationChanged and OnDistanceChanged.
    DirectionDistanceInPreviewControl(WindowServices* owner, int key, int effectCode, int directionKey, int distanceKey,
                                      const PanelTexts& texts, const ValueRange& pixels, const ValueRange& percent);
    ~DirectionDistanceInPreviewControl() override;

    /// Shows the direction (modulo 360, as the dial shows it) and the
    /// distance in the panel without emitting.
    void ShowInPanel(double direction, const MultiModeValue& distance);
    /// The direction kept to 0..360.
    static double KeepDirection(double degrees);
    /// Keeps the direction to 0..360 and the distance to `percent` or
    /// `pixels` by its mode; a distance of another mode becomes 'FSad' 0.
    static void KeepToRanges(double& direction, MultiModeValue& distance, const ValueRange& percent,
                             const ValueRange& pixels);

    WindowServices* owner;

private:
    int directionKey;
    int distanceKey;
    RotationControl* rotation = nullptr;
    MultiModeSliderControl* distanceSlider = nullptr;
};

} // namespace didora
