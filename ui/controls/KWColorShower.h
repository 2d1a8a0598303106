#pragma once
// The value fields of the colour dialog: hue, saturation and brightness, red,
// green and blue, six hexadecimal digits and, when the program serves an
// image editor, the editor's cyan, magenta, yellow and black (as percentages
// of ink), with the two-part swatch above them. A radio button before each of
// the six first fields chooses the dominant component of the dialog's field
// and strip.
//
// Every field edits the current colour; the others follow at once, written
// with their signals blocked so that no handler runs because of another's
// update. Conversions between RGB and CMYK are the host's (its
// IHostAdapter::ConvertColor). A colour last entered in the CMYK fields, or
// given as a CMYK colour, keeps its CMYK values ("CMYK entered"): the dialog
// then returns it as CMYK; any other change clears that.
//
// UI thread only.

#include "image/core/KWColor.h"
#include "ui/controls/ColorComponents.h"

#include <QColor>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace didora {

class KWColSpinBox;
class KWColorShowLabel;
class KWPercentSpinBox;

class KWColorShower : public QWidget {
    Q_OBJECT
public:
    /// `parent` is the dialog; the fields start empty until SetKWColor.
    KWColorShower(QWidget* parent, const KWColor& initial);
    ~KWColorShower() override;

    /// Shows `c` in every field and the swatch's upper half; emits nothing.
    /// Components outside their model's ranges are taken at the nearest end.
    void SetKWColor(const KWColor& c);
    /// Field labels and units, again after a language change.
    void RetranslateUi();

    QColor CurrentColor() const { return currentColor; }
    bool CmykShown() const { return cmykShown; }
    bool CmykEntered() const { return cmykEntered; }
    /// The entered CMYK values in the host's convention (255 is no ink).
    const float* EnteredCmyk() const { return enteredCmyk; }
    int DominantComponent() const { return dominant; }
    /// Sets the dominant component, its radio button (when 0..5) and tells
    /// the field and the strip (DominantColorComponentChanged).
    void SetDominantComponent(int component);

    KWColorShowLabel* Swatch() const { return swatch; }
    KWColSpinBox* HueField() const { return hueField; }
    KWPercentSpinBox* SaturationField() const { return saturationField; }
    KWPercentSpinBox* BrightnessField() const { return brightnessField; }
    KWColSpinBox* RedField() const { return redField; }
    KWColSpinBox* GreenField() const { return greenField; }
    KWColSpinBox* BlueField() const { return blueField; }
    QLineEdit* HexField() const { return hexField; }
    /// Cyan, magenta, yellow, black (0..3); null while CMYK is not shown.
    KWPercentSpinBox* CmykField(int i) const { return cmykFields[i]; }
    /// Hue, saturation, brightness, red, green, blue (0..5).
    QRadioButton* DominantButton(int id) const { return radios[id]; }

public slots:
    /// The strip's colour: every field follows; nothing is emitted.
    void setColor(const QColor& new_color);
    /// SetKWColor, then currentColorChanged (the swatch's revert).
    void setColorAndEmitColorChanged(const didora::KWColor& color);
    void rgbEd();
    void hsvEd();
    void CMYKEdited();
    void RawHexEdited(QString value);
    void HSV_H_Radio_Toggle(bool on);
    void HSV_S_Radio_Toggle(bool on);
    void HSV_V_Radio_Toggle(bool on);
    void RGB_R_Radio_Toggle(bool on);
    void RGB_G_Radio_Toggle(bool on);
    void RGB_B_Radio_Toggle(bool on);
    /// currentColorChanged with the current colour.
    void currentColorRequested();

signals:
    void currentColorChanged(const QColor& color);
    void DominantColorComponentChanged(int new_component);

private:
    void DominantToggled(int id, bool on);
    void ShowHsv();
    void ShowRgb();
    void ShowHex();
    /// The CMYK fields from the entered values.
    void ShowEnteredCmyk();
    /// The host's CMYK of the current colour into the CMYK fields.
    void ShowCmykOfCurrent();
    void UpdateSwatch();

    float enteredCmyk[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    QLabel* fieldLabels[11] = {};
    QLabel* unitLabels[7] = {};
    KWColSpinBox* hueField = nullptr;
    KWPercentSpinBox* saturationField = nullptr;
    KWPercentSpinBox* brightnessField = nullptr;
    KWColSpinBox* redField = nullptr;
    KWColSpinBox* greenField = nullptr;
    KWColSpinBox* blueField = nullptr;
    QLineEdit* hexField = nullptr;
    KWPercentSpinBox* cmykFields[4] = {};
    QRadioButton* radios[6] = {};
    KWColorShowLabel* swatch = nullptr;
    QColor currentColor;
    QWidget* dialog = nullptr;
    bool cmykEntered = false;
    bool cmykShown = false;
    int dominant = DominantBrightness;
};

} // namespace didora
