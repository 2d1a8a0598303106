// The Reptile Skin panel: "Basic", "Distortion" and "Lighting". Shrink Bumps
// and Edge Bumps apply to lizard scales only; drawing outside the selection
// is off while the texture is made seamless.

#include "ui/controls/CheckboxControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

constexpr int32_t kReptileType = FourCC("RSol");
constexpr int32_t kLizard = FourCC("RSli");
constexpr int32_t kSeamless = FourCC("RSst");

QString Own(const char* text)
{
    return QCoreApplication::translate("ReptileSkinUI", text);
}

} // namespace

class ReptileSkinUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    SliderControl* shrinkBumps = nullptr;
    CheckboxControl* drawOutside = nullptr;
    SliderControl* edgeBumps = nullptr;
};

void ReptileSkinUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);

    auto* type = new RadioGroupControl(kReptileType, QObject::tr("Reptile Type"),
                                       Own("Choose a style for the reptile scales"), 2, 1);
    type->AddButton(kLizard, QObject::tr("Lizard"), Own("Lizard style draws non-overlapping bumps of adjustable size"));
    type->AddButton(FourCC("RSsn"), QObject::tr("Snake(Overlapping)"),
                    Own("Snake style draws dense overlapping scales"));
    AddControlToTab(type, basic);
    AddControlToTab(new LayerFillControl(FourCC("RSco"), QObject::tr("Skin Color"), QObject::tr("Solid Color"),
                                         Own("Use a solid color for reptile scales"), Own("Color"), QString(),
                                         QObject::tr("Color from Original"), Own("Get color from original image"),
                                         QString(), QString()),
                    basic);
    AddScalingControlToTab(
        MakeSizeSlider(FourCC("RScs"), QObject::tr("Feature Size"), Own("Average size and spacing of the scales")),
        basic);
    AddControlToTab(MakeSlider(FourCC("RSht"), QObject::tr("Surface Height"), Own("Average height of the scales")),
                    basic);
    AddControlToTab(MakeSlider(FourCC("RSas"), QObject::tr("Aspect Ratio"), Own("Width of scales relative to height")),
                    basic);
    AddControlToTab(
        new RotationControl(FourCC("RSro"), QObject::tr("Orientation"), Own("Rotate the reptile skin texture"), false),
        basic);
    shrinkBumps = AddControlToTab(MakeSlider(FourCC("RSds"), QObject::tr("Shrink Bumps"),
                                             Own("Make the bumps smaller without changing the grid spacing")),
                                  basic);
    AddControlToTab(MakeSlider(FourCC("RSpo"), QObject::tr("Flatten Bumps"),
                               Own("Squash the bumps to make them flatter in the center")),
                    basic);
    AddControlToTab(MakeSlider(FourCC("RSsh"), QObject::tr("Make Pointed"),
                               Own("Stretch the corners of the bumps to make a diamond instead of a circle")),
                    basic);
    AddControlToTab(MakeSlider(FourCC("RSde"), QObject::tr("Lighten/Darken Edges"),
                               Own("Darken edges when positive, lighten edges when negative")),
                    basic);
    drawOutside = AddControlToTab(
        new CheckboxControl(FourCC("RSdu"), QObject::tr("Draw outside selection"), Own("Draw whole scales")), basic);
    AddControlToTab(new CheckboxControl(kSeamless, QObject::tr("Seamless tile"),
                                        QObject::tr("Check this box to create a smoothly repeating pattern")),
                    basic);
    AddControlToTab(new RandomSeedControl(FourCC("RSrs")), basic);

    TabWidget* distortion = AddTab(Own("Distortion"));
    AddControlToTab(MakeSlider(FourCC("RSda"), QObject::tr("Distortion"), Own("Warp the texture randomly")),
                    distortion);
    AddControlToTab(
        MakeSlider(FourCC("RSls"), QObject::tr("Surface Roughness"), Own("Add roughness to the surface texture")),
        distortion);
    edgeBumps = AddControlToTab(MakeSlider(FourCC("RSba"), QObject::tr("Edge Bumps"),
                                           Own("Add extra rough bumps to the regions around the main scales")),
                                distortion);

    TabWidget* lighting = AddTab(Own("Lighting"));
    AddControlToTab(new LightingControl(FourCC("RSlt"), true, 30.0), lighting);
    AddControlToTab(
        MakeSlider(FourCC("RSlb"), QObject::tr("Light Boost"), Own("Brightens the light shining on the surface")),
        lighting);
}

void ReptileSkinUI::OnParameterChanged(int key, QVariant value)
{
    if (key == kReptileType) {
        const bool lizard = value.toInt() == kLizard;
        if (shrinkBumps)
            shrinkBumps->setEnabled(lizard);
        if (edgeBumps)
            edgeBumps->setEnabled(lizard);
    } else if (key == kSeamless && drawOutside) {
        drawOutside->setEnabled(!value.toBool());
    }
}

} // namespace didora

DIDORA_EFFECT_PANEL(ReptileSkinUI, "lmrS")

#include "ReptileSkinUI.moc"
