// The Electrify panel: the arcs, then their glow and colours. No control
// depends on another.

#include "image/core/FourCC.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("ElectrifyUI", text);
}

} // namespace

class ElectrifyUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int, QVariant) override {}
};

void ElectrifyUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    AddScalingControlToTab(MakeSizeSlider(FourCC("ELas"), QObject::tr("Arc Spacing"),
                                          Text("Average distance between arcs along the edges of the selection")),
                           page, true);
    AddScalingControlToTab(MakeSizeSlider(FourCC("ELal"), QObject::tr("Arc Length"),
                                          Text("Average distance arcs travel from the selection")),
                           page, true);
    AddControlToTab(
        MakeSlider(FourCC("ELth"), QObject::tr("Arc Thickness"), Text("Width of the beginning of the main arc")), page,
        true);
    AddControlToTab(
        MakeSlider(FourCC("ELja"), QObject::tr("Jaggedness"), Text("Higher values make arcs meander wildly")), page,
        true);
    AddControlToTab(MakeSlider(FourCC("ELbr"), QObject::tr("Branching"), Text("Higher values create more branches")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("ELbs"), QObject::tr("Branch Spread"),
                               Text("Controls the angle between a branch and its parent")),
                    page, true);
    AddControlToTab(new CheckboxControl(FourCC("ELrf"), QObject::tr("Radiate from center"),
                                        Text("Make all arcs come from the center of the selection")),
                    page, true);
    AddControlToTab(new RandomSeedControl(FourCC("ELrs")), page, false);

    page = AddTab(Text("Glow"));
    AddControlToTab(
        MakeSlider(FourCC("ELgw"), QObject::tr("Glow Width"), Text("Controls how far the diffuse glow extends")), page,
        true);
    AddControlToTab(
        MakeSlider(FourCC("ELop"), QObject::tr("Glow Opacity"), Text("Controls the transparency of the diffuse glow")),
        page, true);
    AddControlToTab(
        new ColorControl(FourCC("ELic"), QObject::tr("Inner Color"), Text("Color at the center of the arcs"), true),
        page, true);
    AddControlToTab(
        new ColorControl(FourCC("ELoc"), QObject::tr("Outer Color"), Text("Color that tinges the diffuse glow"), true),
        page, true);
}

} // namespace didora

DIDORA_EFFECT_PANEL(ElectrifyUI, "lmeL")

#include "ElectrifyUI.moc"
