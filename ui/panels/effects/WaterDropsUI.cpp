// The Water Drops panel: one page with every control, the lighting ball
// included. No control depends on another.

#include "effects/WaterDrops/WaterDropsParameters.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Fills one tab with the water-drop controls, each bound to a key from the waterdrops namespace,
// with their texts translated under the WaterDropsUI context. CreateControls does the whole job in
// a single pass and keeps no pointer to what it adds, since no parameter change is answered here.
QString Own(const char* text)
{
    // translate() hands back the source text itself when it finds no translation, so a reworded
    // text shows untranslated until the translations follow.
    return QCoreApplication::translate("WaterDropsUI", text);
}

} // namespace

class WaterDropsUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
};

void WaterDropsUI::CreateControls()
{
    using namespace waterdrops;
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    // Only the drop size goes in through the scaling call, because it is the one length here whose
    // meaning depends on the scaling mode group above.
    AddScalingControlToTab(MakeSizeSlider(kDropSize, Own("The maximum size of the drops")), page);
    AddControlToTab(MakeSlider(kCoverage, Own("The percentage of the selected area covered with water")), page);
    AddControlToTab(MakeSlider(kClumping, Own("The tendency of drops to combine into larger drops")), page);
    AddControlToTab(MakeSlider(kFocus, Own("Adds shading to the edge and brightens the interior of the drops")), page);
    AddControlToTab(MakeSlider(kRefraction, Own("Distorts the light as it passes through the liquid")), page);
    AddControlToTab(MakeSlider(kOpacity, Own("Makes the drops less transparent")), page);
    AddControlToTab(MakeSlider(kTinting, Own("Amount light is colored as it passes through the liquid")), page);
    AddControlToTab(MakeColor(kLiquidColor, Own("Color used in tinting and opacity effects")), page);
    AddControlToTab(MakeLighting(kLighting, true), page);
    AddControlToTab(new RandomSeedControl(kRandomSeed), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(WaterDropsUI, "lmwD")

#include "WaterDropsUI.moc"
