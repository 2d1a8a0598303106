// The Smoke panel: "Basic" (the kind of smoke, its direction, the column and
// its puffs, how it spreads and wavers) and "Color and Lighting". No control
// depends on another.

#include "effects/Smoke/SmokeParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Looks text up in the "SmokeUI" context. Strings passed to QObject::tr below belong to the
// "QObject" context instead, so swapping one call for the other loses the existing translation.
QString Own(const char* text)
{
    return QCoreApplication::translate("SmokeUI", text);
}

} // namespace

// Keeps no pointers to its controls, as nothing here reads or switches them after creation.
// Because Q_OBJECT stands in a .cpp file, the SmokeUI.moc include at the end is required; without
// it the meta-object code would be missing at link time.
class SmokeUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
};

void SmokeUI::CreateControls()
{
    using namespace smoke;
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    // Each entry pairs a label with its tool tip, and the two are translated in different
    // contexts.
    auto* type = MakeRadioGroup(kSmokeType, Own("Type of smoke"), 2, 1,
                                {{QObject::tr("Wispy"), Own("Wispy mode creates thin, wavering columns of smoke")},
                                 {QObject::tr("Billowing"), Own("Billowing mode creates thick, puffy smoke")}});
    AddControlToTab(type, basic);
    AddControlToTab(MakeDial(kDirection, Own("Direction the smoke moves away from the selection")), basic);
    // Column length and puff size are sizes, so they are added as scaling controls, unlike the
    // plain sliders after them.
    AddScalingControlToTab(MakeSizeSlider(kColumnLength, Own("Total length of the smoke")), basic);
    AddScalingControlToTab(MakeSizeSlider(kPuffSize, Own("Average width of the puffs within each column")), basic);
    AddControlToTab(MakeSlider(kExpansion, Own("Amount the smoke spreads from the column")), basic);
    AddControlToTab(MakeSlider(kWaver, Own("Amount the smoke meanders from the main direction")), basic);
    AddControlToTab(MakeSlider(kRoughness, Own("Amount of detail in the puffs/wisps of smoke")), basic);
    AddControlToTab(MakeSlider(kOpacity, Own("Opacity of smoke effect")), basic);
    AddControlToTab(MakeCheckbox(kLayered, Own("Renders an additional, overlapping layer of smoke")), basic);
    AddControlToTab(
        MakeCheckbox(kStartFromBottom, QObject::tr("Starts the effect from the bottom of the selection rather "
                                                   "than the top")),
        basic);
    AddControlToTab(
        MakeCheckbox(kMaskSelection, QObject::tr("Prevents the effect from appearing inside the selection")), basic);
    // Built directly from its key, with no description passed, unlike the controls made by the
    // helpers above.
    AddControlToTab(new RandomSeedControl(kRandomSeed), basic);

    // This page gets no scaling mode group because none of its controls is a size slider.
    TabWidget* color = AddTab(Own("Color and Lighting"));
    AddControlToTab(MakeColor(kSmokeColor, Own("Color of the smoke particles")), color);
    AddControlToTab(MakeSlider(kSoot, Own("Makes the smoke darker around the edges and contrast more")), color);
    AddControlToTab(MakeDial(kLightDirection, Own("Direction of incoming light")), color);
    AddControlToTab(MakeSlider(kLightStrength, Own("The brightness of the light source")), color);
    AddControlToTab(MakeColor(kLightColor, Own("Color of the light source")), color);
}

} // namespace didora

// Stands outside the namespace and names the class unqualified, with the code the panel is
// registered under.
DIDORA_EFFECT_PANEL(SmokeUI, "lmsM")

#include "SmokeUI.moc"
