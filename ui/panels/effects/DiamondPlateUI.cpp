// The Diamond Plate panel: the bar pattern, then colour, reflection map and
// light. No control depends on another.

#include "image/core/FourCC.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"
#include "ui/presets/maps/ReflectionMapControl.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("DiamondPlateUI", text);
}

} // namespace

class DiamondPlateUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int, QVariant) override {}
};

void DiamondPlateUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    AddScalingControlToTab(MakeSizeSlider(FourCC("MEds"), QObject::tr("Feature Size"),
                                          Text("Controls spacing and size of bars in diamond plate pattern")),
                           page, true);
    AddControlToTab(MakeSlider(FourCC("MEda"), QObject::tr("Aspect Ratio"), Text("Length of bars relative to width")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("MEdh"), QObject::tr("Diamond Height"),
                               Text("Increases the height and contrast of the pattern")),
                    page, true);
    AddControlToTab(
        MakeSlider(FourCC("MEdb"), QObject::tr("Bevel"), Text("Makes the slope more gradual on the sides of the bars")),
        page, true);
    AddControlToTab(MakeSlider(FourCC("MEdt"), QObject::tr("Taper"), Text("Makes the ends of the bars more pointed")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("MEdm"), QObject::tr("Smoothness"), Text("Makes the edges of the bars rounder")),
                    page, true);
    AddControlToTab(
        MakeSlider(FourCC("MEla"), QObject::tr("Surface Roughness"), Text("Adds random bumps and pits to the surface")),
        page, true);
    AddControlToTab(new RotationControl(FourCC("MEtd"), QObject::tr("Texture Orientation"),
                                        Text("Orientation of the diamond plate pattern"), false),
                    page, true);
    AddControlToTab(new CheckboxControl(FourCC("MEst"), QObject::tr("Seamless tile"),
                                        QObject::tr("Check this box to create a smoothly repeating pattern")),
                    page, true);
    AddControlToTab(new RandomSeedControl(FourCC("MEra")), page, true);

    page = AddTab(Text("Color and Lighting"));
    AddControlToTab(new ColorControl(FourCC("MEco"), QObject::tr("Metal Color"), Text("Main color of the metal"), true),
                    page, true);
    AddControlToTab(new ReflectionMapControl(FourCC("MErm"), true, true, true), page, true);
    AddControlToTab(new LightingControl(FourCC("MEli"), false, 0.0), page, true);
}

} // namespace didora

DIDORA_EFFECT_PANEL(DiamondPlateUI, "lmmE")

#include "DiamondPlateUI.moc"
