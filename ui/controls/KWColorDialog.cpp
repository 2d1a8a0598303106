/*
 * Builds a modal colour dialog and joins its three parts by signals. KWColorShower holds the
 * current colour and sends it to the field and the strip. A pick in the field goes to the strip,
 * which adds its own component and sends the resulting colour to the shower; a pick on the strip
 * goes to both others. OK and Cancel end in done, which stores the outcome that ResultColor then
 * turns into the returned colour.
 */
#include "ui/controls/KWColorDialog.h"

#include "ui/controls/KWColorLuminancePicker.h"
#include "ui/controls/KWColorPicker.h"
#include "ui/controls/KWColorShowLabel.h"
#include "ui/controls/KWColorShower.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace didora {

const char* const KWColorDialog::kComponentKey = "Color Picker Component Id";

KWColorDialog::KWColorDialog(const KWColor& initial, QWidget* parent) : QDialog(parent)
{
    SetupUi(initial);
    // The shower's constructor stores the colour but leaves the value fields unfilled. SetKWColor
    // fills them and keeps a CMYK colour's components as entered, so OK without an edit returns
    // CMYK. It emits nothing, hence the request that follows.
    shower->SetKWColor(initial);
    shower->currentColorRequested();
}

KWColorDialog::~KWColorDialog() = default;

void KWColorDialog::SetupUi(const KWColor& initial)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setWindowTitle(QCoreApplication::translate("KWColorDialog", "Select Color"));

    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
    const int s = mainLayout->spacing();

    auto* pickers = new QHBoxLayout;
    pickers->addSpacing(s / 2);
    field = new KWColorPicker;
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pickers->addWidget(field);
    pickers->addSpacing(s / 2);
    strip = new KWColorLuminancePicker;
    strip->setFixedWidth(30);
    pickers->addWidget(strip);
    pickers->addStretch();
    mainLayout->addLayout(pickers);

    auto* right = new QVBoxLayout;
    shower = new KWColorShower(this, initial);
    right->addWidget(shower);
    buttonBox = new QDialogButtonBox;
    QPushButton* cancel = buttonBox->addButton(QDialogButtonBox::Cancel);
    QPushButton* ok = buttonBox->addButton(QDialogButtonBox::Ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setDefault(true);
    right->addWidget(buttonBox);
    mainLayout->addLayout(right);

    connect(strip, &KWColorLuminancePicker::newColor, shower, &KWColorShower::setColor);
    connect(shower, &KWColorShower::DominantColorComponentChanged, field, &KWColorPicker::setDominantColorComponent);
    connect(shower, &KWColorShower::DominantColorComponentChanged, strip,
            &KWColorLuminancePicker::setDominantColorComponent);
    connect(shower, &KWColorShower::currentColorChanged, field, &KWColorPicker::setCurrentColor);
    connect(shower, &KWColorShower::currentColorChanged, strip, &KWColorLuminancePicker::setCurrentColor);
    connect(strip, &KWColorLuminancePicker::newDominantValue, field, &KWColorPicker::setDominantValue);
    connect(field, &KWColorPicker::newNonDominantValues, strip, &KWColorLuminancePicker::setNonDominantComponentValues);
    connect(field, &KWColorPicker::needCurrentColor, shower, &KWColorShower::currentColorRequested);
    connect(strip, &KWColorLuminancePicker::needCurrentColor, shower, &KWColorShower::currentColorRequested);

    // Not a number reads as 0; a number outside 0..5 chooses no button and
    // leaves the field and the strip black until a button is chosen.
    const int component = QSettings().value(QLatin1String(kComponentKey), 2).toInt();
    // This must follow the connections: the signal it emits sets the component in the field and
    // the strip, and each answers with needCurrentColor, which brings them the shower's colour.
    shower->SetDominantComponent(component);

    shower->RetranslateUi();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KWColor KWColorDialog::ExecForColor()
{
    exec();
    return ResultColor();
}

KWColor KWColorDialog::ResultColor() const
{
    if (cancelled)
        return shower->Swatch()->StartingColor();
    if (shower->CmykEntered()) {
        // The entered components are floats, so they are rounded to the nearest integer: 127.4
        // gives 127 and 127.5 gives 128.
        const float* cmyk = shower->EnteredCmyk();
        int16_t c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = static_cast<int16_t>(std::floor(cmyk[i] + 0.5f));
        return KWColor::FromComponents(ColorModelCMYK, c[0], c[1], c[2], c[3]);
    }
    return KWColor(selectedColor);
}

void KWColorDialog::done(int result)
{
    // QDialog::done hides the dialog and emits accepted or rejected and finished, so slots on
    // those signals run before selectedColor is set; colorSelected comes after it. exec returns
    // only once this method has ended, so ExecForColor reads the new values.
    QDialog::done(result);
    if (result == QDialog::Accepted) {
        selectedColor = shower->CurrentColor();
        cancelled = false;
        QSettings().setValue(QLatin1String(kComponentKey), shower->DominantComponent());
        emit colorSelected(selectedColor);
    } else {
        selectedColor = QColor();
        cancelled = true;
    }
}

void KWColorDialog::setVisible(bool visible)
{
    // The dialog may be asked for a state it already has. Returning early then keeps
    // selectedColor; a real show clears it, so that the colour of an earlier run does not remain.
    if (visible) {
        if (testAttribute(Qt::WA_WState_ExplicitShowHide) && !testAttribute(Qt::WA_WState_Hidden))
            return;
    } else if (testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden)) {
        return;
    }
    if (visible)
        selectedColor = QColor();
    QDialog::setVisible(visible);
}

void KWColorDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        shower->RetranslateUi();
    QWidget::changeEvent(event);
}

} // namespace didora
