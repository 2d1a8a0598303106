// The Marble panel: one page. The style decides which controls apply: vein
// thickness and coverage for the veiny and fractured styles, the layer
// rotation for the layered one.

#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

constexpr int32_t kStyle = FourCC("MMmo");
constexpr int32_t kLayered = FourCC("MMla");

QString Own(const char* text)
{
    return QCoreApplication::translate("MarbleUI", text);
}

} // namespace

class MarbleUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    SliderControl* veinThickness = nullptr;
    SliderControl* coverage = nullptr;
    RotationControl* layerRotation = nullptr;
};

void MarbleUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);

    auto* style = new RadioGroupControl(kStyle, QObject::tr("Style"), Own("Choose a marble pattern"), 1, 3);
    style->AddButton(FourCC("MMst"), QObject::tr("Veiny"), Own("Commonly found vein pattern"));
    style->AddButton(kLayered, QObject::tr("Layered"), Own("Layered styles"));
    style->AddButton(FourCC("MMfr"), QObject::tr("Fractured"), Own("Thin cracks"));
    AddControlToTab(style, page);

    AddControlToTab(new ColorControl(FourCC("MAbc"), QObject::tr("Bedrock Color"), Own("Base color of the rock"), true),
                    page);
    AddControlToTab(new ColorControl(FourCC("MAvc"), QObject::tr("Vein Color"),
                                     Own("Color of the veins or layers running through the rock"), true),
                    page);
    AddScalingControlToTab(
        MakeSizeSlider(FourCC("MAfs"), QObject::tr("Feature Size"), Own("Overall size of the veins or layers")), page);
    veinThickness = AddControlToTab(
        MakeSlider(FourCC("MAth"), QObject::tr("Vein Thickness"), Own("Average width of the veins")), page);
    coverage = AddControlToTab(
        MakeSlider(FourCC("MAco"), QObject::tr("Coverage"), Own("Percentage of the selection covered by veins")), page);
    AddControlToTab(MakeSlider(FourCC("MAro"), QObject::tr("Roughness"),
                               Own("Amount of roughness and detail in the veins and layers")),
                    page);
    AddControlToTab(MakeSlider(FourCC("MAga"), QObject::tr("Grain"), Own("Adds detail and speckles")), page);
    layerRotation = AddControlToTab(new RotationControl(FourCC("MArt"), QObject::tr("Layer Rotation"),
                                                        Own("Rotates layered marble texture"), false),
                                    page);
    AddControlToTab(new CheckboxControl(FourCC("MAst"), QObject::tr("Seamless tile"),
                                        QObject::tr("Check this box to create a smoothly repeating pattern")),
                    page);
    AddControlToTab(new RandomSeedControl(FourCC("MArs")), page);
}

void MarbleUI::OnParameterChanged(int key, QVariant value)
{
    if (key != kStyle)
        return;
    const bool layered = value.toInt() == kLayered;
    if (veinThickness)
        veinThickness->setEnabled(!layered);
    if (coverage)
        coverage->setEnabled(!layered);
    if (layerRotation)
        layerRotation->setEnabled(layered);
}

} // namespace didora

DIDORA_EFFECT_PANEL(MarbleUI, "lmmA")

#include "MarbleUI.moc"
