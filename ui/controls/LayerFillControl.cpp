/*
 * Edits one layer-fill value through radio buttons and colour controls, with data running two
 * ways. A user's choice passes through a radio handler to ChooseFill, or a new colour through
 * onFillColorChange_0 or onFillColorChange_1, and both paths end in Publish. A value pushed from
 * outside enters by SetValueWithKey, which updates the widgets with the radios' signals blocked
 * and never calls Publish itself. The widgets of choices that were left out stay null, so the code
 * tests for them before use.
 */
#include "ui/controls/LayerFillControl.h"

#include "effects/framework/IHostAdapter.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/HostColors.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/SignalBlockScope.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace didora {

namespace {

/// Checks or unchecks a radio button of the group, also the checked one (which
/// an exclusive group does not let go otherwise).
void ShowChecked(QRadioButton* radio, bool checked)
{
    // A choice left out of the control has no button, and a button already in the wanted state
    // needs no change.
    if (!radio || radio->isChecked() == checked)
        return;
    if (!checked) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        // Exclusivity must come back on, or a later click would leave two choices checked.
        radio->setAutoExclusive(true);
    } else {
        radio->setChecked(true);
    }
}

} // namespace

// Builds only the choices whose text is given. The second colour label counts only together with a
// colour text, because its control is made inside that branch. No radio is checked here; that
// waits for a pushed value or a click.
LayerFillControl::LayerFillControl(int key_, QString title_, QString colorText_, QString colorTooltip_,
                                   QString colorLabel0_, QString colorLabel1_, QString noneText_, QString noneTooltip_,
                                   QString transparentText_, QString transparentTooltip_)
    : key(key_), title(std::move(title_)), colorText(std::move(colorText_)), colorTooltip(std::move(colorTooltip_)),
      colorLabel0(std::move(colorLabel0_)), colorLabel1(std::move(colorLabel1_)), noneText(std::move(noneText_)),
      noneTooltip(std::move(noneTooltip_)), transparentText(std::move(transparentText_)),
      transparentTooltip(std::move(transparentTooltip_))
{
    // Set even when no second colour control is built, so the published text has the same form for
    // every control of this kind.
    value.twoColors = true;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    section = new KWRollUpControl(title, 14, false);
    outer->addWidget(section);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    // The grid joins the section while still empty; widgets added to it afterwards get their
    // parent at once.
    section->AddLayout(grid);

    // Counts only rows in use, so a missing choice leaves no gap: with one colour and the none
    // choice, the rows are colour radio 0, colour control 1, none radio 2.
    int row = 0;
    if (!colorText.isEmpty()) {
        colorRadio = new QRadioButton(colorText);
        colorRadio->setToolTip(colorTooltip);
        connect(colorRadio, &QRadioButton::toggled, this, &LayerFillControl::onRadioFillColorChanged);
        grid->addWidget(colorRadio, row++, 0);
        // A colour choice always has a first colour control, labelled or not.
        firstColor = new ColorControl(-1, colorLabel0, tr("Choose a solid color"), true);
        connect(firstColor, &ColorControl::valueChanged, this, &LayerFillControl::onFillColorChange_0);
        grid->addWidget(firstColor, row++, 0);
        if (!colorLabel1.isEmpty()) {
            secondColor = new ColorControl(-1, colorLabel1, tr("Choose a solid color"), true);
            connect(secondColor, &ColorControl::valueChanged, this, &LayerFillControl::onFillColorChange_1);
            grid->addWidget(secondColor, row++, 0);
            // The two swatches stand one above the other.
            const int labelWidth =
                std::max(firstColor->Label()->sizeHint().width(), secondColor->Label()->sizeHint().width());
            // Both labels get the wider one's width: hints of 40 and 62 pixels make both at least
            // 62.
            firstColor->Label()->setMinimumWidth(labelWidth);
            secondColor->Label()->setMinimumWidth(labelWidth);
        }
    }
    if (!noneText.isEmpty()) {
        noneRadio = new QRadioButton(noneText);
        noneRadio->setToolTip(noneTooltip);
        connect(noneRadio, &QRadioButton::toggled, this, &LayerFillControl::onRadioFillNoneChanged);
        grid->addWidget(noneRadio, row++, 0);
    }
    if (!transparentText.isEmpty()) {
        transparentRadio = new QRadioButton(transparentText);
        transparentRadio->setToolTip(transparentTooltip);
        connect(transparentRadio, &QRadioButton::toggled, this, &LayerFillControl::onRadioFillTransparentChanged);
        grid->addWidget(transparentRadio, row++, 0);
    }
}

LayerFillControl::~LayerFillControl() = default;

QVector<int> LayerFillControl::ParameterKeys() const
{
    return QVector<int>{key};
}

// Without a host, or with a negative image id, the answer is no.
bool LayerFillControl::TransparencyAllowed()
{
    IHostAdapter* host = CurrentHostAdapter();
    if (!host)
        return false;
    const int id = host->CurrentImageId();
    return id >= 0 && host->IsImageFlagged(id);
}

void LayerFillControl::Publish()
{
    emit ValueChanged(key, QVariant(value.ToString()));
    emit AddUndoStep();
}

// A mode that is not a known fill falls back to the colour choice. The colours are clamped before
// Publish, so the text sent out holds them within their ranges.
void LayerFillControl::ChooseFill(int32_t mode)
{
    value.mode = IsLayerFillMode(mode) ? mode : kLayerFillMode0;
    value.color0.Clamp();
    value.color1.Clamp();
    Publish();
}

// Moving to another choice toggles two radios, one off and one on. Only the one going on
// publishes, so a click gives one value and one undo step; the off call still has to run here to
// disable the colour controls.
void LayerFillControl::onRadioFillColorChanged(bool on)
{
    if (on)
        ChooseFill(kLayerFillMode0);
    if (firstColor)
        firstColor->setEnabled(on);
    if (secondColor)
        secondColor->setEnabled(on);
}

void LayerFillControl::onRadioFillNoneChanged(bool on)
{
    if (on)
        ChooseFill(kLayerFillMode2);
}

void LayerFillControl::onRadioFillTransparentChanged(bool on)
{
    if (on)
        ChooseFill(kLayerFillMode1);
}

// Changes the colour alone and leaves the fill mode as it is.
void LayerFillControl::onFillColorChange_0(KWColor color)
{
    value.color0 = color;
    Publish();
}

void LayerFillControl::onFillColorChange_1(KWColor color)
{
    value.Color(1) = color;
    Publish();
}

void LayerFillControl::SetValueWithKey(int in_key, QVariant val)
{
    // A foreign key or a value that is not a text leaves both the value and the widgets untouched.
    if (in_key != key || val.userType() != QMetaType::QString)
        return;
    value.SetFromString(val.toString());
    const bool transparencyAllowed = TransparencyAllowed();
    // Done before the radios are set, so that they show the replaced mode. The replacement stays
    // in this control and is not published.
    if (value.mode == kLayerFillMode1 && !transparencyAllowed) {
        value.mode = kLayerFillMode2;
        value.color0.Clamp();
        value.color1.Clamp();
    }

    // Shown with every radio's signals blocked: checking one unchecks the others.
    SignalBlockScope blockColor(colorRadio);
    SignalBlockScope blockNone(noneRadio);
    SignalBlockScope blockTransparent(transparentRadio);
    // If the value's mode has no radio in this control, all the others end unchecked, which is why
    // ShowChecked must be able to clear a checked one.
    ShowChecked(colorRadio, value.mode == kLayerFillMode0);
    ShowChecked(transparentRadio, value.mode == kLayerFillMode1);
    ShowChecked(noneRadio, value.mode == kLayerFillMode2);
    // Asked anew with each pushed value, so the button follows the host's current image from one
    // push to the next.
    if (transparentRadio)
        transparentRadio->setEnabled(transparencyAllowed);
    // onRadioFillColorChanged did not run because its signal was blocked, so the colour controls
    // are enabled or disabled here.
    const bool colorChosen = colorRadio && colorRadio->isChecked();
    if (firstColor) {
        firstColor->SetColor(value.color0);
        firstColor->setEnabled(colorChosen);
    }
    if (secondColor) {
        secondColor->SetColor(value.Color(1));
        secondColor->setEnabled(colorChosen);
    }
}

} // namespace didora
