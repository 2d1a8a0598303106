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

// Texts special to this panel use the "StoneWallUI" translation context.
QString Own(const char* text)
{
    return QCoreApplication::translate("StoneWallUI", text);
}

} // namespace

// Builds its controls and keeps no pointers to them. There is no OnParameterChanged here, so a
// control that should depend on another would need both a member and that override.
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
    // The stone size is the one length that follows the scaling mode, so it alone is added as a
    // scaling control. Mortar width is relative to the stone size and grows with it, which is why
    // a plain slider is enough.
    AddScalingControlToTab(MakeSizeSlider(kStoneSize, Own("Average size of the stones")), basic);
    AddControlToTab(MakeSlider(kSurfaceHeight, Own("Increases the height and contrast of the stone faces")), basic);
    AddControlToTab(MakeColor(kStoneColor, Own("Main color for the stones")), basic);
    AddControlToTab(MakeSlider(kMortarWidth, Own("Width of mortar grooves relative to stone size")), basic);
    AddControlToTab(MakeColor(kMortarColor, Own("Color for the gaps between stones")), basic);
    AddControlToTab(MakeSlider(kColorVariation, Own("Varies the color of the stones from the base color")), basic);
    AddControlToTab(MakeSlider(kEdgeRoughness, Own("Roughens the edges and surface of the stones")), basic);
    AddControlToTab(MakeSlider(kGrain, Own("Adds grainy texture to the stone faces")), basic);
    AddControlToTab(MakeCheckbox(kFlatMortar, Own("Make the mortar flat instead of curved")), basic);
    // The same sentence is used by the Swirl and Texture Noise panels; going through QObject::tr
    // lets them share one translation.
    AddControlToTab(MakeCheckbox(kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")),
                    basic);
    AddControlToTab(new RandomSeedControl(kRandomSeed), basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    // The direction of the light is one parameter edited by one control; the boost below is stored
    // separately under its own key.
    AddControlToTab(MakeLighting(kLighting, true), lighting);
    AddControlToTab(MakeSlider(kLightBoost, Own("Brightens the light shining on the surface")), lighting);
}

} // namespace didora

DIDORA_EFFECT_PANEL(StoneWallUI, "lmsW")

#include "StoneWallUI.moc"
