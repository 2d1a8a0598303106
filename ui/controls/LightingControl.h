#pragma once
// The control of one lighting parameter: its value is the text form of a
// LightingModel (direction, inclination, highlight brightness and size, and
// the highlight colour). It shows a shaded ball on which the user drags the
// light, edit boxes for the direction (0..360) and the inclination (the
// minimum inclination..90), sliders for the highlight's brightness and size
// and, when asked for, a colour control for the highlight colour. The parts
// are built with key 0 (they edit no parameter of their own); the control
// alone reports its key.
//
// Every edit emits ValueChanged(key, lighting text) with brightness and size
// kept within 0..100; committed edits then emit AddUndoStep(). A drag on the
// ball emits ValueChanged for every move and one AddUndoStep at the release.
// A pushed value is read as LightingModel::FromString does (unreadable
// numbers are 0, brightness and size are clamped, an unreadable colour is
// RGB 192, 192, 192; highlight samples outside 0..255 are taken at the
// nearest end) and shown without emitting. UI thread only.

#include "engines/LightingModel.h"
#include "image/core/KWColor.h"
#include "ui/controls/ColorComponents.h"
#include "ui/controls/ParameterControl.h"

namespace didora {

class ColorControl;
class DoubleSliderControl;
class LightingBall;
class SliderEditBox;

class LightingControl : public ParameterControl {
    Q_OBJECT
public:
    LightingControl(int key, bool showHighlightColor, double minimumInclination);
    ~LightingControl() override;

    QVector<int> ParameterKeys() const override;

    const LightingModel& Model() const { return model; }
    /// The value text of the model (brightness and size within 0..100).
    QString LightingText() const;

    LightingBall* Ball() const { return ball; }
    SliderEditBox* DirectionBox() const { return directionBox; }
    SliderEditBox* InclinationBox() const { return inclinationBox; }
    DoubleSliderControl* BrightnessSlider() const { return brightnessSlider; }
    DoubleSliderControl* SizeSlider() const { return sizeSlider; }
    ColorControl* HighlightColorControl() const { return colorControl; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void directionChanged(double direction);
    void inclinationChanged(double inclination);
    void highlightBrightnessChanged(int ignore, QVariant val);
    void highlightSizeChanged(int ignore, QVariant val);
    void highlightColorChanged(didora::KWColor c);
    void lightingBallChanged(double direction, double inclination);
    void lightingBallDoneChanging();
    void EmitAddUndo();

signals:
    void AddUndoStep();

private:
    /// The ball shows the model; ValueChanged with its text.
    void Publish();

    int key;
    LightingBall* ball = nullptr;
    SliderEditBox* directionBox = nullptr;
    SliderEditBox* inclinationBox = nullptr;
    DoubleSliderControl* brightnessSlider = nullptr;
    DoubleSliderControl* sizeSlider = nullptr;
    ColorControl* colorControl = nullptr;
    LightingModel model;
};

} // namespace didora
