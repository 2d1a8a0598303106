/*
 * Keeps one colour in step across HSV, RGB, hex and CMYK fields and a swatch. An edit handler
 * computes currentColor from the fields of its own model, rewrites the other fields with signals
 * blocked, and emits currentColorChanged. cmykEntered records whether the colour came from CMYK
 * values; enteredCmyk then holds them, since currentColor is only their RGB conversion. SetKWColor
 * and setColor take a colour from outside silently. The radio buttons choose the dominant
 * component, announced through DominantColorComponentChanged.
 */
#include "ui/controls/KWColorShower.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "ui/controls/ColorFieldBoxes.h"
#include "ui/controls/HostColors.h"
#include "ui/controls/KWColorShowLabel.h"
#include "ui/controls/SignalBlockScope.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

// The values index fieldLabels and the texts in RetranslateUi, and loops count on from kH, kR and
// kC, so the order must stay the same in all these places. kBlue is spelled out because kB is the
// brightness label.
enum FieldLabel { kH, kS, kB, kR, kG, kBlue, kHash, kC, kM, kY, kK };

QString Tr(const char* text)
{
    return QCoreApplication::translate("KWColorDialog", text);
}

bool ShowsCmyk()
{
    IHostAdapter* host = CurrentHostAdapter();
    GeneralFilter* bridge = GeneralFilter::Instance();
    // Both pointers are tested before use, since either may be null. The CMYK fields need a host
    // that is not standalone and a filter that supports CMYK.
    return host && bridge && !host->IsStandalone() && bridge->SupportsCMYK();
}

void SetBlocked(QSpinBox* field, int value)
{
    // Without the block, setValue would call the edit handlers, which would compute the colour
    // again from the field values and clear cmykEntered.
    SignalBlockScope block(field);
    field->setValue(value);
}

int Component(int16_t v)
{
    return std::clamp<int>(v, 0, 255);
}

} // namespace

KWColorShower::KWColorShower(QWidget* parent, const KWColor& initial) : QWidget(parent), dialog(parent)
{
    cmykShown = ShowsCmyk();
    KWColor start = initial;
    start.Clamp();
    currentColor = start.ToQColor();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    swatch = new KWColorShowLabel(start, dialog);
    swatch->setFixedSize(60, 60);
    column->addWidget(swatch);
    connect(swatch, &KWColorShowLabel::colorReverted, this, &KWColorShower::setColorAndEmitColorChanged);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(grid->spacing(), grid->spacing(), grid->spacing(), grid->spacing());
    column->addLayout(grid);

    for (QLabel*& label : fieldLabels)
        label = new QLabel;
    for (QLabel*& label : unitLabels)
        label = new QLabel;
    for (QRadioButton*& radio : radios)
        radio = new QRadioButton;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

    hueField = new KWColSpinBox;
    hueField->setRange(0, 359);
    saturationField = new KWPercentSpinBox(nullptr, 255.0f);
    brightnessField = new KWPercentSpinBox(nullptr, 255.0f);
    QSpinBox* hsv[3] = {hueField, saturationField, brightnessField};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(radios[i], i + 1, 0);
        grid->addWidget(fieldLabels[kH + i], i + 1, 1, left);
        grid->addWidget(hsv[i], i + 1, 2);
        grid->addWidget(unitLabels[i], i + 1, 3, left);
    }
    radios[DominantBrightness]->setChecked(true);

    auto* gap = new QLabel;
    gap->setMaximumHeight(1);
    gap->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(gap, 4, 1);

    redField = new KWColSpinBox;
    greenField = new KWColSpinBox;
    blueField = new KWColSpinBox;
    QSpinBox* rgb[3] = {redField, greenField, blueField};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(radios[DominantRed + i], i + 5, 0);
        grid->addWidget(fieldLabels[kR + i], i + 5, 1, left);
        grid->addWidget(rgb[i], i + 5, 2);
    }

    grid->addWidget(fieldLabels[kHash], 8, 0, right);
    hexField = new QLineEdit;
    hexField->setAlignment(left);
    // At least wide enough for the widest six digits in the program's font.
    const int hexWidth = hexField->fontMetrics().horizontalAdvance(QStringLiteral("ww ww ww")) + 8;
    hexField->setMaximumWidth(std::max(60, hexWidth));
    hexField->setMinimumWidth(std::max(60, hexWidth));
    hexField->setMaxLength(8);
    hexField->setValidator(new HexStringValidator(hexField));
    hexField->setInputMask(QStringLiteral("Hh hh hh"));
    grid->addWidget(hexField, 8, 1, 1, 2);
    grid->setColumnMinimumWidth(4, 30);

    if (cmykShown) {
        for (int i = 0; i < 4; ++i) {
            cmykFields[i] = new KWPercentSpinBox(nullptr, 255.0f);
            grid->addWidget(fieldLabels[kC + i], i + 1, 6, right);
            grid->addWidget(cmykFields[i], i + 1, 7);
            grid->addWidget(unitLabels[3 + i], i + 1, 8, left);
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            // These labels have no parent and were not added to the grid, so nothing else would
            // delete them. The null pointers make RetranslateUi pass over them.
            delete fieldLabels[kC + i];
            fieldLabels[kC + i] = nullptr;
            delete unitLabels[3 + i];
            unitLabels[3 + i] = nullptr;
        }
    }

    // The connections come last, so configuring the fields above does not run the edit handlers.
    for (QSpinBox* field : hsv)
        connect(field, qOverload<int>(&QSpinBox::valueChanged), this, &KWColorShower::hsvEd);
    for (QSpinBox* field : rgb)
        connect(field, qOverload<int>(&QSpinBox::valueChanged), this, &KWColorShower::rgbEd);
    for (KWPercentSpinBox* field : cmykFields) {
        if (field)
            connect(field, qOverload<int>(&QSpinBox::valueChanged), this, &KWColorShower::CMYKEdited);
    }
    connect(hexField, &QLineEdit::textEdited, this, &KWColorShower::RawHexEdited);
    // SetDominantComponent picks radios by component number, so each index here must match the
    // component its slot passes on.
    connect(radios[0], &QRadioButton::toggled, this, &KWColorShower::HSV_H_Radio_Toggle);
    connect(radios[1], &QRadioButton::toggled, this, &KWColorShower::HSV_S_Radio_Toggle);
    connect(radios[2], &QRadioButton::toggled, this, &KWColorShower::HSV_V_Radio_Toggle);
    connect(radios[3], &QRadioButton::toggled, this, &KWColorShower::RGB_R_Radio_Toggle);
    connect(radios[4], &QRadioButton::toggled, this, &KWColorShower::RGB_G_Radio_Toggle);
    connect(radios[5], &QRadioButton::toggled, this, &KWColorShower::RGB_B_Radio_Toggle);

    RetranslateUi();
    cmykEntered = false;
}

KWColorShower::~KWColorShower() = default;

void KWColorShower::RetranslateUi()
{
    const char* const texts[] = {"H:", "S:", "B:", "R:", "G:", "B:", "#", "C:", "M:", "Y:", "K:"};
    for (int i = 0; i < 11; ++i) {
        if (fieldLabels[i])
            fieldLabels[i]->setText(Tr(texts[i]));
    }
    unitLabels[0]->setText(QString(QChar(0x00b0)));
    for (int i = 1; i < 7; ++i) {
        if (unitLabels[i])
            unitLabels[i]->setText(Tr("%"));
    }
}

void KWColorShower::ShowHsv()
{
    // A colour without hue shows the field's minimum.
    SetBlocked(hueField, currentColor.hsvHue());
    SetBlocked(saturationField, saturationField->PercentOf(currentColor.hsvSaturation()));
    SetBlocked(brightnessField, brightnessField->PercentOf(currentColor.value()));
}

void KWColorShower::ShowRgb()
{
    SetBlocked(redField, currentColor.red());
    SetBlocked(greenField, currentColor.green());
    SetBlocked(blueField, currentColor.blue());
}

void KWColorShower::ShowHex()
{
    // The mask drops alpha and the padding keeps six digits: red 0, green 10, blue 255 gives
    // 000aff.
    const QString hex = QStringLiteral("%1").arg(currentColor.rgb() & 0xffffffu, 6, 16, QLatin1Char('0'));
    SignalBlockScope block(hexField);
    hexField->setText(hex);
}

void KWColorShower::ShowEnteredCmyk()
{
    // enteredCmyk counts down from 255, so it is inverted for the fields: a stored 255 becomes
    // component 0, no ink, and a stored 0 becomes component 255.
    for (int i = 0; i < 4; ++i) {
        if (cmykFields[i])
            SetBlocked(cmykFields[i], cmykFields[i]->PercentOf(255.0 - enteredCmyk[i]));
    }
}

void KWColorShower::ShowCmykOfCurrent()
{
    if (!cmykShown)
        return;
    const int16_t source[4] = {static_cast<int16_t>(currentColor.red()), static_cast<int16_t>(currentColor.green()),
                               static_cast<int16_t>(currentColor.blue()), 255};
    // A host that does not answer leaves the fields as they are.
    int16_t cmyk[4];
    for (int i = 0; i < 4; ++i)
        cmyk[i] = static_cast<int16_t>(255 - cmykFields[i]->ComponentOf(cmykFields[i]->value()));
    HostConvertColor(ColorModelRGB, source, ColorModelCMYK, cmyk);
    for (int i = 0; i < 4; ++i)
        SetBlocked(cmykFields[i], cmykFields[i]->PercentOf(255 - Component(cmyk[i])));
}

void KWColorShower::UpdateSwatch()
{
    swatch->SetCurrentColor(KWColor(currentColor));
}

void KWColorShower::rgbEd()
{
    // From here on the CMYK fields show a conversion, so the dialog's result is RGB again. The RGB
    // fields are not rewritten, as they are the source of this edit.
    cmykEntered = false;
    currentColor = QColor(redField->value(), greenField->value(), blueField->value());
    ShowHsv();
    ShowCmykOfCurrent();
    ShowHex();
    UpdateSwatch();
    emit currentColorChanged(currentColor);
}

void KWColorShower::hsvEd()
{
    cmykEntered = false;
    currentColor = HsvColor(hueField->value(), saturationField->ComponentOf(saturationField->value()),
                            brightnessField->ComponentOf(brightnessField->value()));
    ShowRgb();
    ShowCmykOfCurrent();
    ShowHex();
    UpdateSwatch();
    emit currentColorChanged(currentColor);
}

void KWColorShower::CMYKEdited()
{
    if (!cmykShown)
        return;
    cmykEntered = true;
    int16_t source[4];
    for (int i = 0; i < 4; ++i) {
        enteredCmyk[i] = static_cast<float>(255 - cmykFields[i]->ComponentOf(cmykFields[i]->value()));
        source[i] = static_cast<int16_t>(enteredCmyk[i]);
    }
    // The array starts as the present colour, so a host that does not answer leaves currentColor
    // as it was. Component then limits the answer to 0..255, the range QColor accepts.
    int16_t rgb[4] = {static_cast<int16_t>(currentColor.red()), static_cast<int16_t>(currentColor.green()),
                      static_cast<int16_t>(currentColor.blue()), 255};
    HostConvertColor(ColorModelCMYK, source, ColorModelRGB, rgb);
    currentColor = QColor(Component(rgb[0]), Component(rgb[1]), Component(rgb[2]));
    ShowRgb();
    ShowHsv();
    ShowHex();
    UpdateSwatch();
    emit currentColorChanged(currentColor);
}

void KWColorShower::RawHexEdited(QString value)
{
    cmykEntered = false;
    // The input mask's blanks are removed first, so ff 80 00 reads as ff8000, or (255, 128, 0).
    // Unfinished input counts as well: 12 alone gives (0, 0, 18).
    value.remove(QLatin1Char(' '));
    bool ok = false;
    const uint rgb = value.toUInt(&ok, 16);
    // More than six digits is no colour either.
    if (!ok || rgb > 0xffffffu)
        return;
    currentColor = QColor(QRgb(rgb));
    // The hex field itself is not rewritten, or digits still being typed would be padded to six.
    ShowHsv();
    ShowRgb();
    ShowCmykOfCurrent();
    UpdateSwatch();
    emit currentColorChanged(currentColor);
}

void KWColorShower::setColor(const QColor& new_color)
{
    // The strip calls this through newColor. Nothing is emitted, because a reply would make the
    // field and the strip work out their components again from the colour they have just produced.
    cmykEntered = false;
    currentColor = new_color;
    ShowHsv();
    ShowRgb();
    ShowHex();
    ShowCmykOfCurrent();
    UpdateSwatch();
}

void KWColorShower::SetKWColor(const KWColor& given)
{
    KWColor c = given;
    c.Clamp();
    currentColor = c.ToQColor();
    if (c.model == ColorModelCMYK) {
        // A CMYK colour keeps its own components, and the fields show those, not a conversion by
        // the host. This also holds without CMYK fields: ShowEnteredCmyk skips null pointers and
        // the result is still CMYK.
        for (int i = 0; i < 4; ++i)
            enteredCmyk[i] = c.components[i];
        cmykEntered = true;
        ShowEnteredCmyk();
    } else {
        cmykEntered = false;
        ShowCmykOfCurrent();
    }
    ShowHsv();
    ShowRgb();
    ShowHex();
    UpdateSwatch();
}

void KWColorShower::setColorAndEmitColorChanged(const KWColor& color)
{
    // The swatch calls this on a revert. The field and the strip have not seen that colour yet, so
    // unlike setColor this has to emit.
    SetKWColor(color);
    emit currentColorChanged(currentColor);
}

void KWColorShower::SetDominantComponent(int component)
{
    dominant = component;
    if (component >= 0 && component < 6) {
        // The block stops the button's toggled signal, so the change is announced once, below,
        // even when the button was already checked.
        SignalBlockScope block(radios[component]);
        radios[component]->setChecked(true);
    }
    emit DominantColorComponentChanged(component);
}

void KWColorShower::DominantToggled(int id, bool on)
{
    // One choice toggles two buttons, one off and one on; only the one switched on reports.
    if (!on)
        return;
    dominant = id;
    emit DominantColorComponentChanged(id);
}

void KWColorShower::HSV_H_Radio_Toggle(bool on)
{
    DominantToggled(DominantHue, on);
}

void KWColorShower::HSV_S_Radio_Toggle(bool on)
{
    DominantToggled(DominantSaturation, on);
}

void KWColorShower::HSV_V_Radio_Toggle(bool on)
{
    DominantToggled(DominantBrightness, on);
}

void KWColorShower::RGB_R_Radio_Toggle(bool on)
{
    DominantToggled(DominantRed, on);
}

void KWColorShower::RGB_G_Radio_Toggle(bool on)
{
    DominantToggled(DominantGreen, on);
}

void KWColorShower::RGB_B_Radio_Toggle(bool on)
{
    DominantToggled(DominantBlue, on);
}

// Answers needCurrentColor from the field or the strip by sending the colour to both, so a request
// from one also refreshes the other.
void KWColorShower::currentColorRequested()
{
    emit currentColorChanged(currentColor);
}

} // namespace didora
