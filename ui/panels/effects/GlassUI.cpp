// The Glass panel: "Basic" (the bevel of the glass edge, its colour and light
// transmission, the shadows), "Lighting" (light and reflection map) and
// "Bevel Profile". The bevel controls edit the codes Glass shares with Bevel
// and Chrome and are bound beside theirs. Bevel Width measures the selection
// on the side the bevel lies on, as the other two bevel panels do, so the
// three width sliders convert a size alike.

#include "effects/Glass/GlassParameters.h"
#include "effects/framework/parameters/DistanceTransFormSliderScaler.h"
#include "surfaces/BevelSettings.h"
#include "ui/controls/BevelEditorControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/presets/maps/ReflectionMapControl.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("GlassUI", text);
}

} // namespace

class GlassUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    boost::shared_ptr<DistanceTransFormSliderScaler> widthScaler;
};

void GlassUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);

    widthScaler.reset(new DistanceTransFormSliderScaler(glass::kWidth));
    AddScalingControlToTab(MakeSizeSlider(glass::kWidth, Own("Width of the bevel at the selection edge"), widthScaler),
                           basic, ControlBinding::Beside);
    AddControlToTab(
        MakeSlider(glass::kSmoothness, QObject::tr("Bevel Smoothness"), Own("Smoothes away wrinkles and ridges")),
        basic, ControlBinding::Beside);
    AddControlToTab(MakeSlider(glass::kRoundCorners, QObject::tr("Round Selection Corners"),
                               Own("Rounds the corners of the original selection or object")),
                    basic, ControlBinding::Beside);
    auto* placement = MakeRadioGroup(glass::kPlacement, Own("Draws bevel inside or outside the selection edge"), 2, 1,
                                     {{QObject::tr("Inside Selection"), Own("Draws bevel inside selection edge")},
                                      {QObject::tr("Outside Selection"), Own("Draws bevel outside selection edge")}});
    AddControlToTab(placement, basic, ControlBinding::Beside);

    AddControlToTab(MakeColor(glass::kGlassColor, Own("Color of glass")), basic);
    AddControlToTab(MakeSlider(glass::kOpacity, Own("Amount light is prevented from passing through the glass")),
                    basic);
    AddControlToTab(MakeSlider(glass::kTinting, Own("Amount light is colored as it passes through the glass")), basic);
    AddControlToTab(MakeSlider(glass::kRefraction, Own("Distorts the light as it passes through the glass")), basic);
    AddControlToTab(MakeSlider(glass::kInnerShadowOpacity, Own("Amount to darken the inside edges of the glass")),
                    basic);
    AddControlToTab(MakeSlider(glass::kDropShadowOpacity, Own("Strength of drop shadow drawn below the glass")), basic);
    AddScalingControlToTab(
        MakeSizeSlider(glass::kShadowOffset, Own("Distance that the shadows extend away from the light direction")),
        basic);
    AddControlToTab(
        MakeSlider(glass::kShadowGlow, Own("Amount the drop shadow is brightened by light passed through the glass")),
        basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    AddControlToTab(MakeLighting(glass::kLighting, true), lighting, ControlBinding::Beside);
    AddControlToTab(new ReflectionMapControl(glass::kReflectionMap, true, true, true), lighting);

    TabWidget* profile = AddTab(Own("Bevel Profile"));
    AddControlToTab(new BevelEditorControl(glass::kProfile), profile, ControlBinding::Beside);
}

void GlassUI::OnParameterChanged(int key, QVariant value)
{
    // Inside the selection the width converts with the inside measure.
    if (key == glass::kPlacement && widthScaler)
        widthScaler->SetTypeFlag(value.toInt() == BevelPlacementInside);
}

} // namespace didora

DIDORA_EFFECT_PANEL(GlassUI, "lmgS")

#include "GlassUI.moc"
