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
    AddScalingControlToTab(
        MakeSizeSlider(kDriftHeight, QObject::tr("Drift Height"), Own("The maximum height of the snow drift")), basic);
    clumping = AddControlToTab(
        MakeSlider(kClumping, QObject::tr("Clumping"), Own("Controls the lumpiness of the snow drift")), basic);
    roughness = AddControlToTab(
        MakeSlider(kRoughness, QObject::tr("Surface Roughness"), Own("Adds some surface bumpiness to the snow drift")),
        basic);
    droop = AddControlToTab(MakeSlider(kDroop, QObject::tr("Droop"),
                                       Own("Controls how far the snow drift dips below the selection contour")),
                            basic);
    fromBottom = AddControlToTab(
        new CheckboxControl(kFromBottom, QObject::tr("Start from selection bottom"),
                            Own("When check box is selected, this puts the snow drift at the bottom of the selection")),
        basic);
    AddControlToTab(MakeSlider(kDustAll, QObject::tr("Dust on All Features"),
                               Own("Renders an even dusting of snow on the entire selection")),
                    basic);
    AddControlToTab(MakeSlider(kDustBright, QObject::tr("Dust on Bright Features"),
                               Own("Renders additional snow dust on bright areas")),
                    basic);
    brightThreshold = AddControlToTab(MakeSlider(kBrightThreshold, QObject::tr("Bright Features Threshold"),
                                                 Own("Extends snow dust coverage into dark areas")),
                                      basic);
    AddControlToTab(new RandomSeedControl(kRandomSeed), basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    AddControlToTab(
        new RotationControl(kLightDirection, QObject::tr("Light Direction"), Own("Direction of incoming light"), false),
        lighting);
    AddControlToTab(MakeSlider(kShadowStrength, QObject::tr("Shadow Strength"), Own("The strength of the shading")),
                    lighting);
    AddControlToTab(new ColorControl(kShadowColor, QObject::tr("Shadow Color"), Own("The color of the shading"), true),
                    lighting);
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
