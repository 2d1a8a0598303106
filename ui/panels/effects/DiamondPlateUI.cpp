// The Diamond Plate panel: the bar pattern, then colour, reflection map and
// light. No control depends on another.

#include "effects/DiamondPlate/DiamondPlateParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/presets/maps/ReflectionMapControl.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Uses the translation context "DiamondPlateUI"; a text without a translation comes back
// unchanged. The context string must match the one in the translation files, so it cannot be
// renamed on its own.
QString Own(const char* text)
{
    return QCoreApplication::translate("DiamondPlateUI", text);
}

} // namespace

// Only builds controls and keeps no pointer to them, as nothing here has to reach a control after
// it has been added to its tab. The moc include at the end of the file is needed because the
// Q_OBJECT class is declared in this .cpp.
class DiamondPlateUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    // Deliberately does nothing: no parameter value enables or disables a control here. A future
    // dependency would need kept pointers as well as a body for this method.
    void OnParameterChanged(int, QVariant) override {}
};

void DiamondPlateUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    // The one size slider of this panel, hence the only one added through AddScalingControlToTab;
    // the sliders below are plain ones.
    AddScalingControlToTab(
        MakeSizeSlider(diamondplate::kFeatureSize, Own("Controls spacing and size of bars in diamond plate pattern")),
        page);
    AddControlToTab(MakeSlider(diamondplate::kAspectRatio, Own("Length of bars relative to width")), page);
    AddControlToTab(MakeSlider(diamondplate::kDiamondHeight, Own("Increases the height and contrast of the pattern")),
                    page);
    AddControlToTab(MakeSlider(diamondplate::kBevel, Own("Makes the slope more gradual on the sides of the bars")),
                    page);
    AddControlToTab(MakeSlider(diamondplate::kTaper, Own("Makes the ends of the bars more pointed")), page);
    AddControlToTab(MakeSlider(diamondplate::kSmoothness, Own("Makes the edges of the bars rounder")), page);
    AddControlToTab(MakeSlider(diamondplate::kRoughness, Own("Adds random bumps and pits to the surface")), page);
    AddControlToTab(MakeDial(diamondplate::kOrientation, Own("Orientation of the diamond plate pattern")), page);
    // This text goes through QObject::tr, so its translation is found under "QObject" and not
    // under this panel's context.
    AddControlToTab(
        MakeCheckbox(diamondplate::kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")),
        page);
    AddControlToTab(new RandomSeedControl(diamondplate::kRandomSeed), page);

    // From here on page means the second tab; the order of the calls gives the order in which the
    // controls are added.
    page = AddTab(Own("Color and Lighting"));
    AddControlToTab(MakeColor(diamondplate::kMetalColor, Own("Main color of the metal")), page);
    AddControlToTab(new ReflectionMapControl(diamondplate::kReflectionMap, true, true, true), page);
    AddControlToTab(MakeLighting(diamondplate::kLighting, false), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(DiamondPlateUI, "lmmE")

#include "DiamondPlateUI.moc"
