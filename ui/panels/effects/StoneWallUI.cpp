// The Stone Wall panel: "Basic" (stones and mortar) and "Lighting" (the
// lighting ball, which keeps the light at least 45 degrees above the wall,
// and the boost). No control depends on another.

#include "effects/StoneWall/StoneWallParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("StoneWallUI", text);
}

/// The lowest inclination of the lighting ball, in degrees.
constexpr double kMinimumInclination = 45.0;

} // namespace

class StoneWallUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
};

void StoneWallUI::CreateControls()
{
    using namespace stonewall;
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    AddScalingControlToTab(MakeSizeSlider(kStoneSize, QObject::tr("Stone Size"), Own("Average size of the stones")),
                           basic);
    AddControlToTab(MakeSlider(kSurfaceHeight, QObject::tr("Surface Height"),
                               Own("Increases the height and contrast of the stone faces")),
                    basic);
    AddControlToTab(new ColorControl(kStoneColor, QObject::tr("Stone Color"), Own("Main color for the stones"), true),
                    basic);
    AddControlToTab(MakeSlider(kMortarWidth, QObject::tr("Mortar Thickness"),
                               Own("Width of mortar grooves relative to stone size")),
                    basic);
    AddControlToTab(
        new ColorControl(kMortarColor, QObject::tr("Mortar Color"), Own("Color for the gaps between stones"), true),
        basic);
    AddControlToTab(MakeSlider(kColorVariation, QObject::tr("Color Variation"),
                               Own("Varies the color of the stones from the base color")),
                    basic);
    AddControlToTab(
        MakeSlider(kEdgeRoughness, QObject::tr("Edge Roughness"), Own("Roughens the edges and surface of the stones")),
        basic);
    AddControlToTab(MakeSlider(kGrain, QObject::tr("Add Grain"), Own("Adds grainy texture to the stone faces")), basic);
    AddControlToTab(
        new CheckboxControl(kFlatMortar, QObject::tr("Flat mortar"), Own("Make the mortar flat instead of curved")),
        basic);
    AddControlToTab(new CheckboxControl(kSeamless, QObject::tr("Seamless tile"),
                                        QObject::tr("Check this box to create a smoothly repeating pattern")),
                    basic);
    AddControlToTab(new RandomSeedControl(kRandomSeed), basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    AddControlToTab(new LightingControl(kLighting, true, kMinimumInclination), lighting);
    AddControlToTab(
        MakeSlider(kLightBoost, QObject::tr("Light Boost"), Own("Brightens the light shining on the surface")),
        lighting);
}

} // namespace didora

DIDORA_EFFECT_PANEL(StoneWallUI, "lmsW")

#include "StoneWallUI.moc"
