// The Glass panel: "Basic" (the bevel of the glass edge, its colour and light
// transmission, the shadows), "Lighting" (light and reflection map) and
// "Bevel Profile". The bevel controls edit the codes Glass shares with Bevel
// and Chrome and are bound beside theirs. Bevel Width measures the selection
// on the side the bevel lies on, as the other two bevel panels do, so the
// three width sliders convert a size alike.

#include "effects/framework/parameters/DistanceTransFormSliderScaler.h"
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

constexpr int32_t kWidth = FourCC("Wdth");
constexpr int32_t kPlacement = FourCC("BEty");
constexpr int32_t kInside = FourCC("beT0");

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

    widthScaler.reset(new DistanceTransFormSliderScaler(kWidth));
    AddScalingControlToTab(MakeSizeSlider(kWidth, QObject::tr("Bevel Width"),
                                          Own("Width of the bevel at the selection edge"), widthScaler),
                           basic, false);
    AddControlToTab(
        MakeSlider(FourCC("Smth"), QObject::tr("Bevel Smoothness"), Own("Smoothes away wrinkles and ridges")), basic,
        false);
    AddControlToTab(MakeSlider(FourCC("BErc"), QObject::tr("Round Selection Corners"),
                               Own("Rounds the corners of the original selection or object")),
                    basic, false);
    auto* placement = new RadioGroupControl(kPlacement, QObject::tr("Bevel Placement"),
                                            Own("Draws bevel inside or outside the selection edge"), 2, 1);
    placement->AddButton(kInside, QObject::tr("Inside Selection"), Own("Draws bevel inside selection edge"));
    placement->AddButton(FourCC("beT1"), QObject::tr("Outside Selection"), Own("Draws bevel outside selection edge"));
    AddControlToTab(placement, basic, false);

    AddControlToTab(new ColorControl(FourCC("GSfc"), QObject::tr("Glass Color"), Own("Color of glass"), true), basic);
    AddControlToTab(MakeSlider(FourCC("Opct"), QObject::tr("Opacity"),
                               Own("Amount light is prevented from passing through the glass")),
                    basic);
    AddControlToTab(MakeSlider(FourCC("GSta"), QObject::tr("Tinting"),
                               Own("Amount light is colored as it passes through the glass")),
                    basic);
    AddControlToTab(
        MakeSlider(FourCC("GSre"), QObject::tr("Refraction"), Own("Distorts the light as it passes through the glass")),
        basic);
    // The fourth character of this code is a blank.
    AddControlToTab(MakeSlider(FourCC("Fcs "), QObject::tr("Inner Shadow Opacity"),
                               Own("Amount to darken the inside edges of the glass")),
                    basic);
    AddControlToTab(MakeSlider(FourCC("GSso"), QObject::tr("Drop Shadow Opacity"),
                               Own("Strength of drop shadow drawn below the glass")),
                    basic);
    AddScalingControlToTab(MakeSizeSlider(FourCC("GSsf"), QObject::tr("Shadow Offset"),
                                          Own("Distance that the shadows extend away from the light direction")),
                           basic);
    AddControlToTab(MakeSlider(FourCC("GLsg"), QObject::tr("Shadow Glow"),
                               Own("Amount the drop shadow is brightened by light passed through the glass")),
                    basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    AddControlToTab(new LightingControl(FourCC("GLli"), true, 0.0), lighting, false);
    AddControlToTab(new ReflectionMapControl(FourCC("GLrm"), true, true, true), lighting);

    TabWidget* profile = AddTab(Own("Bevel Profile"));
    AddControlToTab(new BevelEditorControl(FourCC("BEpr")), profile, false);
}

void GlassUI::OnParameterChanged(int key, QVariant value)
{
    // Inside the selection the width converts with the inside measure.
    if (key == kPlacement && widthScaler)
        widthScaler->SetTypeFlag(value.toInt() == kInside);
}

} // namespace didora

DIDORA_EFFECT_PANEL(GlassUI, "lmgS")

#include "GlassUI.moc"
