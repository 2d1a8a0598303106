#pragma once
// The modal colour picker the colour control's swatch opens: a square field
// and a vertical strip that together span one colour model (the radio
// buttons of the value fields choose the component the strip holds), and the
// value fields with the two-part swatch (KWColorShower).
//
// ExecForColor returns, after OK, the current colour as RGB, or as CMYK when
// it was last entered in the CMYK fields; after Cancel the colour the dialog
// was given, unchanged (model included). The dominant component is read from
// the per-user settings ("Color Picker Component Id", default brightness)
// and written back on OK only. UI thread only.

#include "image/core/KWColor.h"

#include <QColor>
#include <QDialog>

class QDialogButtonBox;

namespace didora {

class KWColorLuminancePicker;
class KWColorPicker;
class KWColorShower;

class KWColorDialog : public QDialog {
    Q_OBJECT
public:
    /// The settings key of the dominant component.
    static const char* const kComponentKey;

    KWColorDialog(const KWColor& initial, QWidget* parent = nullptr);
    ~KWColorDialog() override;

    /// Runs the dialog modally and returns its colour (see the class comment).
    KWColor ExecForColor();
    /// What ExecForColor returns for the run that has just ended.
    KWColor ResultColor() const;
    /// The last run ended without OK.
    bool WasCancelled() const { return cancelled; }
    /// The colour of the last OK; invalid before one and after Cancel.
    QColor SelectedColor() const { return selectedColor; }

    void done(int result) override;
    void setVisible(bool visible) override;

    KWColorPicker* Field() const { return field; }
    KWColorLuminancePicker* Strip() const { return strip; }
    KWColorShower* Shower() const { return shower; }

signals:
    void colorSelected(const QColor& color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetupUi(const KWColor& initial);

    QDialogButtonBox* buttonBox = nullptr;
    KWColorPicker* field = nullptr;
    KWColorLuminancePicker* strip = nullptr;
    KWColorShower* shower = nullptr;
    QColor selectedColor;
    bool cancelled = true;
};

} // namespace didora
