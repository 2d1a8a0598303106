#pragma once
// The control of a layer-fill parameter: what fills a layer of an effect,
// a solid colour (one or two colour controls), the original image ("none")
// or transparency. It shows up to three radio buttons and the colour
// controls in a titled section; an empty text leaves its choice or colour
// control out. The value is a LayerFillValue that always carries two
// colours, written as its text after every user edit (ValueChanged, then
// AddUndoStep).
//
// The colour controls are enabled exactly while the colour choice is
// checked. Transparency is offered only where the host's current image
// allows it: a pushed transparent fill on an image that does not shows the
// none choice (the parameter keeps its text until the user changes the
// fill). A pushed text is read leniently (LayerFillValue::SetFromString: an
// unknown mode is the colour choice, colours are taken to their model's
// ranges); a pushed value that is not a text is ignored. UI thread only.

#include "effects/framework/parameters/LayerFillValue.h"
#include "image/core/KWColor.h"
#include "ui/controls/ColorComponents.h"
#include "ui/controls/ParameterControl.h"

class QRadioButton;

namespace didora {

class ColorControl;
class KWRollUpControl;

class LayerFillControl : public ParameterControl {
    Q_OBJECT
public:
    LayerFillControl(int key, QString title, QString colorText, QString colorTooltip, QString colorLabel0,
                     QString colorLabel1, QString noneText, QString noneTooltip, QString transparentText,
                     QString transparentTooltip);
    ~LayerFillControl() override;

    QVector<int> ParameterKeys() const override;

    const LayerFillValue& Value() const { return value; }
    QRadioButton* ColorRadio() const { return colorRadio; }
    QRadioButton* NoneRadio() const { return noneRadio; }
    QRadioButton* TransparentRadio() const { return transparentRadio; }
    ColorControl* FirstColorControl() const { return firstColor; }
    ColorControl* SecondColorControl() const { return secondColor; }
    KWRollUpControl* Section() const { return section; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void onRadioFillNoneChanged(bool on);
    void onRadioFillColorChanged(bool on);
    void onRadioFillTransparentChanged(bool on);
    void onFillColorChange_0(didora::KWColor color);
    void onFillColorChange_1(didora::KWColor color);

signals:
    void AddUndoStep();

private:
    /// The value's fill mode becomes `mode`, its colours are taken to their
    /// models and the value is published.
    void ChooseFill(int32_t mode);
    void Publish();
    /// Whether the host's current image may be made transparent.
    static bool TransparencyAllowed();

    int key;
    QString title;
    QString colorText;
    QString colorTooltip;
    QString colorLabel0;
    QString colorLabel1;
    QString noneText;
    QString noneTooltip;
    QString transparentText;
    QString transparentTooltip;
    KWRollUpControl* section = nullptr;
    QRadioButton* colorRadio = nullptr;
    QRadioButton* noneRadio = nullptr;
    QRadioButton* transparentRadio = nullptr;
    ColorControl* firstColor = nullptr;
    ColorControl* secondColor = nullptr;
    LayerFillValue value;
};

} // namespace didora
