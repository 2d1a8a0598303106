/*
 * Builds the controls of an effect panel from the parameter rows that the installed effects
 * declare, so a panel mostly supplies codes and tooltips. Row finds the declaration of a code, and
 * most Make functions draw the label, the slider description or the choices from it. They return
 * controls that the caller still has to place on a page, whereas AddRollUp and AddScalingModeGroup
 * place theirs themselves. Size sliders carry one description for each scaling mode, either made
 * on the spot or taken from sliderDescriptions, which has to be filled before it is read. A code
 * that no effect declares ends in an exception.
 */
#include "ui/panels/SubFilterUI.h"

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"

#include <QVBoxLayout>

#include <stdexcept>
#include <string>

namespace didora {

namespace {

} // namespace

// Both descriptions are taken by value because their texts are changed here. The result is keyed
// by scaling mode: a label "Size" becomes "Size (pixels)" under fixed and "Size (%)" under
// adaptive, before translation.
std::map<int, SliderDescription> MakeMultiModeDescriptions(SliderDescription fixed, SliderDescription adaptive)
{
    fixed.label += SubFilterUI::tr(" (pixels)");
    // The mode's sentence goes in bold ahead of the caller's tooltip, and the closing tag sits in
    // the second translated piece. The translation context follows the class whose tr is called,
    // so swapping QObject::tr and SubFilterUI::tr can lose a translation.
    fixed.tooltip = QStringLiteral("<b>") + QObject::tr("Fixed Mode: Size of the effect is expressed in pixels") +
                    SubFilterUI::tr(".</b><br>") + fixed.tooltip;
    adaptive.label += SubFilterUI::tr(" (%)");
    adaptive.tooltip = QStringLiteral("<b>") +
                       QObject::tr("Adaptive Mode: Size of the effect is relative to the image size") +
                       SubFilterUI::tr(".</b><br>") + adaptive.tooltip;
    return {{kScalingModeFixed, fixed}, {kScalingModeAdaptive, adaptive}};
}

// Reads the same row twice, once for each scaling mode, so the two descriptions can differ in more
// than the texts added above.
std::map<int, SliderDescription> MakeMultiModeDescriptions(const EffectParameterDeclaration& row, const QString& label,
                                                           const QString& tooltip, int labelWidth)
{
    return MakeMultiModeDescriptions(MakeSliderDescription(row, label, tooltip, labelWidth, kScalingModeFixed),
                                     MakeSliderDescription(row, label, tooltip, labelWidth, kScalingModeAdaptive));
}

SubFilterUI::SubFilterUI(DidoraUI* window) : EffectPanel(window)
{
}

SubFilterUI::~SubFilterUI() = default;

// Does nothing by default; a panel overrides it when a change of one parameter has to affect
// something else in the panel.
void SubFilterUI::OnParameterChanged(int, QVariant)
{
}

// Searches in two passes: first the entries with this panel's own effect code, then the whole
// catalogue. A panel can thus show a parameter that another effect declares, while its own
// declaration wins when both exist.
const EffectParameterDeclaration& SubFilterUI::Row(int32_t code) const
{
    const std::vector<EffectCatalogEntry>& catalogue = InstalledEffectCatalog();
    // An entry may come without a declarations function; it then counts as not having the row.
    const auto find = [code](const EffectCatalogEntry& entry) -> const EffectParameterDeclaration* {
        return entry.declarations ? FindDeclaration(entry.declarations(), code) : nullptr;
    };
    for (const EffectCatalogEntry& entry : catalogue) {
        // A matching entry that lacks the row does not end the search, so a later entry with the
        // same effect code still gets its turn.
        if (entry.code == EffectCode()) {
            if (const EffectParameterDeclaration* row = find(entry))
                return *row;
        }
    }
    // The first hit in catalogue order is used, so when several other effects declare the code,
    // their order decides the label and range.
    for (const EffectCatalogEntry& entry : catalogue) {
        if (const EffectParameterDeclaration* row = find(entry))
            return *row;
    }
    // The function returns a reference and has no empty result to give, so callers can use the row
    // without a check.
    throw std::invalid_argument("no effect declares the parameter " + FourCCToString(code));
}

TabWidget* SubFilterUI::AddTab(const QString& title)
{
    return Window()->AddTab(title, ControlPane());
}

KWRollUpControl* SubFilterUI::AddRollUp(const QString& title, TabWidget* page, int extraMargin)
{
    auto* rollUp = new KWRollUpControl(title, 14, false, page);
    // Zero keeps the roll-up's own margins.
    if (extraMargin)
        rollUp->AddContentMargin(extraMargin);
    // Being a child of the page does not give the roll-up a place in its layout; it has to be
    // added to the column as well.
    page->ControlColumn()->addWidget(rollUp);
    return rollUp;
}

// The declared name is translated when the control is made, so a later change of language does not
// reach a label already built. An undeclared code throws from Row.
QString SubFilterUI::Label(int32_t code) const
{
    return QObject::tr(Row(code).displayName);
}

SliderControl* SubFilterUI::MakeSlider(int32_t code, const QString& tooltip)
{
    return MakeSlider(code, Label(code), tooltip);
}

SliderControl* SubFilterUI::MakeSlider(int32_t code, const QString& label, const QString& tooltip, int labelWidth)
{
    return new SliderControl(code, MakeSliderDescription(Row(code), label, tooltip, labelWidth));
}

MultiModeSliderControl* SubFilterUI::MakeSizeSlider(int32_t code, const QString& tooltip,
                                                    boost::shared_ptr<SliderScaler> scaler)
{
    return MakeSizeSlider(code, Label(code), tooltip, scaler);
}

MultiModeSliderControl* SubFilterUI::MakeSizeSlider(int32_t code, const QString& label, const QString& tooltip,
                                                    boost::shared_ptr<SliderScaler> scaler)
{
    // Without a scaler the slider gets one made for its own code. Callers that want several
    // sliders to share a scaler pass the same pointer to each.
    if (!scaler)
        scaler.reset(new ModeBasedSliderScaler(code));
    return new MultiModeSliderControl(code, MakeMultiModeDescriptions(Row(code), label, tooltip), scaler);
}

MultiModeSliderControl* SubFilterUI::MakeSizeSliderFromTable(int32_t code, boost::shared_ptr<SliderScaler> scaler)
{
    if (!scaler)
        scaler.reset(new ModeBasedSliderScaler(code));
    // A code never entered reads an empty table entry (the control then
    // falls back to its plain 0..100 description).
    return new MultiModeSliderControl(code, sliderDescriptions[code], scaler);
}

// emplace keeps an entry that already exists, so a second call for the same code leaves the first
// tooltip and description in place.
void SubFilterUI::AddSliderDescriptions(int32_t code, const QString& tooltip)
{
    sliderDescriptions.emplace(code, MakeMultiModeDescriptions(Row(code), Label(code), tooltip));
}

CheckboxControl* SubFilterUI::MakeCheckbox(int32_t code, const QString& tooltip)
{
    return new CheckboxControl(code, Label(code), tooltip);
}

ColorControl* SubFilterUI::MakeColor(int32_t code, const QString& tooltip)
{
    return new ColorControl(code, Label(code), tooltip, true);
}

RotationControl* SubFilterUI::MakeDial(int32_t code, const QString& tooltip)
{
    return new RotationControl(code, Label(code), tooltip, false);
}

// The lowest inclination comes from the parameter's row, so the control's limit follows the
// effect's declaration.
LightingControl* SubFilterUI::MakeLighting(int32_t code, bool showHighlightColor)
{
    return new LightingControl(code, showHighlightColor, Row(code).minimumInclination);
}

namespace {

// Returns the row's choices after checking that the panel names as many entries as the row has:
// three texts for a row of four choices throw. The message gives both counts and the parameter
// code.
const std::vector<int32_t>& ChoicesOf(const EffectParameterDeclaration& row, size_t count)
{
    if (row.choices.size() != count)
        throw std::invalid_argument("the panel names " + std::to_string(count) + " entries of " +
                                    FourCCToString(row.code) + ", its row " + std::to_string(row.choices.size()));
    return row.choices;
}

} // namespace

// Text i belongs to choice i of the row, so the texts must stand in the order of the declaration.
// A wrong count throws, but a wrong order passes and puts labels on the wrong values.
ListBoxControl* SubFilterUI::MakeList(int32_t code, const QString& tooltip, const QStringList& texts)
{
    // Checked before the list is created, so a mismatch throws with no control allocated yet.
    const std::vector<int32_t>& choices = ChoicesOf(Row(code), size_t(texts.size()));
    auto* list = new ListBoxControl(code, Label(code), tooltip);
    for (int i = 0; i < texts.size(); ++i)
        list->AddItem(choices[size_t(i)], texts[i]);
    return list;
}

// Pairs buttons with the row's choices by position, under the same count check as MakeList; the
// values come from the row and the button entries add text and tooltip.
RadioGroupControl* SubFilterUI::MakeRadioGroup(int32_t code, const QString& tooltip, int columns, int rows,
                                               const std::vector<Choice>& buttons)
{
    const std::vector<int32_t>& choices = ChoicesOf(Row(code), buttons.size());
    auto* group = new RadioGroupControl(code, Label(code), tooltip, columns, rows);
    for (size_t i = 0; i < buttons.size(); ++i)
        group->AddButton(choices[i], buttons[i].text, buttons[i].tooltip);
    return group;
}

// Uses the framework's scaling mode constants directly instead of a catalogue row, so it works for
// a panel whose effect does not declare the mode. The two buttons fill the one row of two columns.
RadioGroupControl* SubFilterUI::AddScalingModeGroup(TabWidget* page)
{
    auto* group = new RadioGroupControl(kScalingModeCode, QObject::tr("Scaling Mode"),
                                        tr("Specify the effect size based on the image size or in pixels"), 2, 1);
    group->AddButton(kScalingModeAdaptive, QObject::tr("Adaptive"),
                     QObject::tr("Adaptive Mode: Size of the effect is relative to the image size"));
    group->AddButton(kScalingModeFixed, QObject::tr("Fixed"),
                     QObject::tr("Fixed Mode: Size of the effect is expressed in pixels"));
    // The window is the receiver, so Qt drops the connection when either the group or the window
    // is destroyed.
    connect(group, &ParameterControl::ValueChanged, Window(), &DidoraUI::ShowFixedAdaptiveTipPanel);
    Window()->AddControlToTab(group, page, ControlBinding::Beside);
    return group;
}

} // namespace didora
