// The Snow Drift panel: "Basic" (the drift and the dusting of snow) and
// "Lighting" (direction, strength and colour of the shading). A drift of no
// height has no shape to control; the bright-features threshold has nothing
// to act on while no dust falls on bright features.

#include "effects/SnowDrift/SnowDriftParameters.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("SnowDriftUI", text);
}

/// Heights up to this are no drift at all.
constexpr double kNoHeight = 0.000001;

} // namespace

class SnowDriftUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    SliderControl* clumping = nullptr;
    SliderControl* roughness = nullptr;
    SliderControl* droop = nullptr;
    CheckboxControl* fromBottom = nullptr;
    SliderControl* brightThreshold = nullptr;
};

void SnowDriftUI::CreateControls()
{
    using namespace snowdrift;
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    AddScalingControlToTab(MakeSizeSlider(kDriftHeight, Own("The maximum height of the snow drift")), basic);
    clumping = AddControlToTab(MakeSlider(kClumping, Own("Controls the lumpiness of the snow drift")), basic);
    roughness = AddControlToTab(MakeSlider(kRoughness, Own("Adds some surface bumpiness to the snow drift")), basic);
    droop = AddControlToTab(MakeSlider(kDroop, Own("Controls how far the snow drift dips below the selection contour")),
                            basic);
    fromBottom = AddControlToTab(
        MakeCheckbox(kFromBottom,
                     Own("When check box is selected, this puts the snow drift at the bottom of the selection")),
        basic);
    AddControlToTab(MakeSlider(kDustAll, Own("Renders an even dusting of snow on the entire selection")), basic);
    AddControlToTab(MakeSlider(kDustBright, Own("Renders additional snow dust on bright areas")), basic);
    brightThreshold =
        AddControlToTab(MakeSlider(kBrightThreshold, Own("Extends snow dust coverage into dark areas")), basic);
    AddControlToTab(new RandomSeedControl(kRandomSeed), basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    AddControlToTab(MakeDial(kLightDirection, Own("Direction of incoming light")), lighting);
    AddControlToTab(MakeSlider(kShadowStrength, Own("The strength of the shading")), lighting);
    AddControlToTab(MakeColor(kShadowColor, Own("The color of the shading")), lighting);
}

void SnowDriftUI::OnParameterChanged(int key, QVariant value)
{
    if (key == snowdrift::kDriftHeight) {
        // Only the number counts, in either mode.
        const bool drift = ParseMultiModeValue(VariantToString(value)).value > kNoHeight;
        for (QWidget* control : std::initializer_list<QWidget*>{clumping, roughness, droop, fromBottom})
            SetControlEnabled(control, drift);
    } else if (key == snowdrift::kDustBright) {
        SetControlEnabled(brightThreshold, VariantToInt(value) > 0);
    }
}

} // namespace didora

DIDORA_EFFECT_PANEL(SnowDriftUI, "lmsD")

#include "SnowDriftUI.moc"
