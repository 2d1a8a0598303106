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

QString Own(const char* text)
{
    return QCoreApplication::translate("SmokeUI", text);
}

} // namespace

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
    auto* type = new RadioGroupControl(kSmokeType, QObject::tr("Smoke Type"), Own("Type of smoke"), 2, 1);
    type->AddButton(kWispy, QObject::tr("Wispy"), Own("Wispy mode creates thin, wavering columns of smoke"));
    type->AddButton(kBillowing, QObject::tr("Billowing"), Own("Billowing mode creates thick, puffy smoke"));
    AddControlToTab(type, basic);
    AddControlToTab(new RotationControl(kDirection, QObject::tr("Smoke Direction"),
                                        Own("Direction the smoke moves away from the selection"), false),
                    basic);
    AddScalingControlToTab(
        MakeSizeSlider(kColumnLength, QObject::tr("Column Length"), Own("Total length of the smoke")), basic);
    AddScalingControlToTab(
        MakeSizeSlider(kPuffSize, QObject::tr("Puff Size"), Own("Average width of the puffs within each column")),
        basic);
    AddControlToTab(MakeSlider(kExpansion, QObject::tr("Expansion"), Own("Amount the smoke spreads from the column")),
                    basic);
    AddControlToTab(MakeSlider(kWaver, QObject::tr("Waver"), Own("Amount the smoke meanders from the main direction")),
                    basic);
    AddControlToTab(
        MakeSlider(kRoughness, QObject::tr("Roughness"), Own("Amount of detail in the puffs/wisps of smoke")), basic);
    AddControlToTab(MakeSlider(kOpacity, QObject::tr("Overall Opacity"), Own("Opacity of smoke effect")), basic);
    AddControlToTab(new CheckboxControl(kLayered, QObject::tr("Layered smoke"),
                                        Own("Renders an additional, overlapping layer of smoke")),
                    basic);
    AddControlToTab(new CheckboxControl(kStartFromBottom, QObject::tr("Start from bottom"),
                                        QObject::tr("Starts the effect from the bottom of the selection rather "
                                                    "than the top")),
                    basic);
    AddControlToTab(new CheckboxControl(kMaskSelection, QObject::tr("Mask selection"),
                                        QObject::tr("Prevents the effect from appearing inside the selection")),
                    basic);
    AddControlToTab(new RandomSeedControl(kRandomSeed), basic);

    TabWidget* color = AddTab(Own("Color and Lighting"));
    AddControlToTab(
        new ColorControl(kSmokeColor, QObject::tr("Smoke Color"), Own("Color of the smoke particles"), true), color);
    AddControlToTab(
        MakeSlider(kSoot, QObject::tr("Soot"), Own("Makes the smoke darker around the edges and contrast more")),
        color);
    AddControlToTab(
        new RotationControl(kLightDirection, QObject::tr("Light Direction"), Own("Direction of incoming light"), false),
        color);
    AddControlToTab(
        MakeSlider(kLightStrength, QObject::tr("Light Strength"), Own("The brightness of the light source")), color);
    AddControlToTab(new ColorControl(kLightColor, QObject::tr("Light Color"), Own("Color of the light source"), true),
                    color);
}

} // namespace didora

DIDORA_EFFECT_PANEL(SmokeUI, "lmsM")

#include "SmokeUI.moc"
