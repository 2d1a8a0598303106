// The parameter controls: sliders of every kind, and the sections, lists,
// radio groups, check boxes and seed control, each enabled and disabled, on
// tab pages as a panel shows them. Rows and values of real effects.

#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderDescription.h"
#include "ui/controls/TabWidget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace didora::uishots {
namespace {

// The effect whose rows fill most of both pages below; rows of other effects name their own code
// at the call.
const int32_t kBrickWall = FourCC("lmbW");

// Builds both descriptions of a size slider from one declaration, keyed by scaling mode. They
// differ in the mode handed to MakeSliderDescription and in the unit added to the label: "Brick
// Height" becomes "Brick Height (pixels)" for the fixed mode and "Brick Height (%)" for the
// adaptive one.
std::map<int, SliderDescription> SizeModes(const EffectParameterDeclaration& row, const QString& label)
{
    return {{kScalingModeFixed,
             MakeSliderDescription(row, label + QStringLiteral(" (pixels)"), QString(), 0, kScalingModeFixed)},
            {kScalingModeAdaptive,
             MakeSliderDescription(row, label + QStringLiteral(" (%)"), QString(), 0, kScalingModeAdaptive)}};
}

/// One page of sliders, bound to `window` and showing preset-like values.
TabWidget* SliderPage(SheetWindowServices* window)
{
    auto* page = new TabWidget;
    // Gives each multi-mode slider a scaler of its own, tied to that slider's parameter code.
    const auto scaler = [](const EffectParameterDeclaration& row) {
        return boost::shared_ptr<SliderScaler>(new ModeBasedSliderScaler(row.code));
    };
    const EffectParameterDeclaration& height = Row(kBrickWall, FourCC("BKys"));
    const EffectParameterDeclaration& offset = Row(kBrickWall, FourCC("BKox"));
    const EffectParameterDeclaration& ratio = Row(kBrickWall, FourCC("BKas"));
    const EffectParameterDeclaration& mortar = Row(kBrickWall, FourCC("BKgr"));
    const EffectParameterDeclaration& bulge = Row(FourCC("lmsT"), FourCC("STbu"));
    const EffectParameterDeclaration& edges = Row(FourCC("lmrS"), FourCC("RSde"));

    // Height and offset have two scaling modes, so they are added as scaling controls with a
    // scaler; the sliders after them have one description each and go in as ordinary controls.
    window->AddScalingControlToTab(
        new MultiModeSliderControl(height.code, SizeModes(height, QStringLiteral("Brick Height")), scaler(height)),
        page, ControlBinding::Beside);
    window->AddScalingControlToTab(
        new MultiModeSliderControl(offset.code, SizeModes(offset, QStringLiteral("Horizontal Offset")), scaler(offset)),
        page, ControlBinding::Beside);
    window->AddControlToTab(
        new SliderControl(ratio.code, MakeSliderDescription(ratio, QStringLiteral("Aspect Ratio"), QString(), 0)), page,
        ControlBinding::Beside);
    window->AddControlToTab(
        new SliderControl(mortar.code, MakeSliderDescription(mortar, QStringLiteral("Mortar Thickness"), QString(), 0)),
        page, ControlBinding::Beside);
    window->AddControlToTab(
        new SliderControl(bulge.code, MakeSliderDescription(bulge, QStringLiteral("Side Bulge"), QString(), 0)), page,
        ControlBinding::Beside);
    window->AddControlToTab(
        new SliderControl(edges.code,
                          MakeSliderDescription(edges, QStringLiteral("Lighten/Darken Edges"), QString(), 0)),
        page, ControlBinding::Beside);
    const EffectParameterDeclaration& expansion = Row(FourCC("lmfI"), FourCC("FIsw"));
    window->AddControlToTab(
        new SliderControl(expansion.code, MakeSliderDescription(expansion, QStringLiteral("Expansion"), QString(), 80)),
        page, ControlBinding::Beside);
    return page;
}

// The keys must be the codes of the controls that SliderPage makes: a slider added there needs a
// line here to show a chosen value.
void PushSliderValues(SheetWindowServices* window)
{
    // The two multi-mode sliders take a text of two numbers, the amount first; the plain sliders
    // below take a bare number.
    window->Push(FourCC("BKys"), QStringLiteral("180 1179870840"));
    window->Push(FourCC("BKox"), QStringLiteral("-12.5 1179869540"));
    window->Push(FourCC("BKas"), 2.75);
    window->Push(FourCC("BKgr"), 20);
    window->Push(FourCC("STbu"), -12);
    window->Push(FourCC("RSde"), 7.0);
    window->Push(FourCC("FIsw"), 30);
}

} // namespace
} // namespace didora::uishots

using namespace didora;
using namespace didora::uishots;

DIDORA_UI_SHEET(controls_sliders, "controls", "sliders")
{
    // Size conversions as for a 1200 x 900 pixel image.
    SliderScalerHost host;
    // Both functions capture nothing, so they stay valid after this sheet function has returned.
    host.currentImageId = [] { return 1; };
    host.imageBounds = [] { return Rect(0, 0, 1200, 900); };
    // Has to come before the panel is built, so that the size sliders find these bounds when they
    // are made and given their values.
    SetSliderScalerHost(host);

    // The page is passed as a function, not as a widget: every call makes new controls bound to
    // the window it is given, so the enabled and the disabled page share none.
    return EnabledAndDisabledPanel(SliderPage, PushSliderValues);
}

namespace didora::uishots {
namespace {

TabWidget* ChoicePage(SheetWindowServices* window)
{
    auto* page = new TabWidget;
    const EffectParameterDeclaration& pattern = Row(kBrickWall, FourCC("BPmo"));
    auto* section = new KWRollUpControl(QStringLiteral("Bricks"), 14, false);
    auto* list = new ListBoxControl(pattern.code, QStringLiteral("Pattern"), QStringLiteral("How the bricks are laid"));
    const QStringList names{QStringLiteral("Running Bond"), QStringLiteral("One-Third Running"),
                            QStringLiteral("Stack Bond"),   QStringLiteral("Common Bond"),
                            QStringLiteral("English Bond"), QStringLiteral("Flemish Bond")};
    // Pairs codes and names by position, so the names must keep the order of the declaration's
    // choices. A choice beyond the sixth would get an empty name, since value() returns a default
    // string when the index is out of range.
    for (size_t i = 0; i < pattern.choices.size(); ++i)
        list->AddItem(pattern.choices[i], names.value(static_cast<int>(i)));
    auto* seamless = new CheckboxControl(FourCC("BKST"), QStringLiteral("Seamless tile"), QString());
    auto* flat = new CheckboxControl(FourCC("MOfl"), QStringLiteral("Flat mortar"), QString());
    // The casts give the braced list one element type; with three different pointer types the loop
    // would not compile.
    for (ParameterControl* control : {static_cast<ParameterControl*>(list), static_cast<ParameterControl*>(seamless),
                                      static_cast<ParameterControl*>(flat)}) {
        // Controls inside a section take two steps: registering binds them to the window,
        // AddWidget places them in the section. Without the first, a control would be visible but
        // not bound to the window's values.
        window->RegisterParameterControl(control, ControlBinding::Beside);
        section->AddWidget(control);
    }
    // The section may grow from the control width up to the pane less the scroll bar's room: with
    // a pane of 290 and an allowance of 20, the limit is 270.
    section->setMinimumWidth(window->ControlWidth());
    section->setMaximumWidth(window->ControlPaneWidth() - window->ScrollBarAllowance());
    page->ControlColumn()->addWidget(section);

    // The button codes are the values the group can take, so what is pushed under kScalingModeCode
    // must be one of these two.
    auto* scaling = new RadioGroupControl(kScalingModeCode, QStringLiteral("Scaling Mode"), QString(), 2, 1);
    scaling->AddButton(kScalingModeAdaptive, QStringLiteral("Adaptive"), QString());
    scaling->AddButton(kScalingModeFixed, QStringLiteral("Fixed"), QString());
    window->AddControlToTab(scaling, page, ControlBinding::Beside);
    window->AddControlToTab(new RandomSeedControl(FourCC("BKrs")), page, ControlBinding::Beside);

    auto* folding = new KWRollUpControl(QStringLiteral("Mortar"), 18, true);
    const EffectParameterDeclaration& depth = Row(kBrickWall, FourCC("BKde"));
    auto* slider =
        new SliderControl(depth.code, MakeSliderDescription(depth, QStringLiteral("Mortar Depth"), QString(), 0));
    // Registered by hand like the controls of the first section, because this slider too sits in a
    // section and not directly on the page.
    window->RegisterParameterControl(slider, ControlBinding::Beside);
    folding->AddWidget(slider);
    folding->setMinimumWidth(window->ControlWidth());
    folding->setMaximumWidth(window->ControlPaneWidth() - window->ScrollBarAllowance());
    page->ControlColumn()->addWidget(folding);
    return page;
}

void PushChoiceValues(SheetWindowServices* window)
{
    // Index 3 is the fourth choice, which ChoicePage names "Common Bond". Reading the code from
    // the declaration keeps it equal to the list's item; the declaration must have at least four
    // choices.
    window->Push(FourCC("BPmo"), Row(kBrickWall, FourCC("BPmo")).choices.at(3));
    // One check box is set and the other cleared, so the page shows both states.
    window->Push(FourCC("BKST"), true);
    window->Push(FourCC("MOfl"), false);
    window->Push(kScalingModeCode, kScalingModeFixed);
    window->Push(FourCC("BKrs"), 4711);
    window->Push(FourCC("BKde"), 35);
}

} // namespace
} // namespace didora::uishots

DIDORA_UI_SHEET(controls_rollup_lists, "controls", "rollup-lists")
{
    // No scaler host is set here, unlike in the slider sheet: this page's one slider has a single
    // description and no size modes.
    return EnabledAndDisabledPanel(ChoicePage, PushChoiceValues);
}
