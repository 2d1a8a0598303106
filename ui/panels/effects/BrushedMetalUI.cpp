// The Brushed Metal panel: one page. The brush controls (size, density,
// variation) act only in the hand-brushed style.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("BrushedMetalUI", text);
}

} // namespace

class BrushedMetalUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void RegisterSliderDescriptions() override;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    QPointer<ParameterControl> brushSize;
    QPointer<ParameterControl> brushDensity;
    QPointer<ParameterControl> brushVariation;
};

void BrushedMetalUI::RegisterSliderDescriptions()
{
    AddSliderDescriptions(FourCC("BMsm"), QObject::tr("Grain Length"), Text("Length of the streaks"));
    AddSliderDescriptions(FourCC("BMbs"), QObject::tr("Brush Size"),
                          Text("Size of the circular brush strokes in hand-brushed mode"));
}

void BrushedMetalUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    auto* style = new RadioGroupControl(FourCC("BMmo"), QObject::tr("Brush Style"),
                                        Text("Choose between straight, circular and hand-brushed styles"), 1, 3);
    style->AddButton(FourCC("BMml"), QObject::tr("Linear"), Text("Parallel brush lines"));
    style->AddButton(FourCC("BMmc"), QObject::tr("Circular"), Text("Circular brush lines"));
    style->AddButton(FourCC("BMmh"), QObject::tr("Hand-Brushed"), Text("Overlapping circular brush lines"));
    AddControlToTab(style, page, true);
    AddControlToTab(
        new RotationControl(FourCC("BMdi"), QObject::tr("Direction"),
                            Text("Controls the brush angle in linear mode and the light angle in all modes"), false),
        page, true);
    AddControlToTab(
        new ColorControl(FourCC("BMco"), QObject::tr("Metal Color"), Text("Base color for the material"), true), page,
        true);
    AddControlToTab(MakeSlider(FourCC("BMgw"), QObject::tr("Highlight Sharpness"),
                               Text("Controls the width of the shiny highlight")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("BMde"), QObject::tr("Grain Contrast"),
                               Text("Amount of brightness variation in the streaks")),
                    page, true);
    AddScalingControlToTab(MakeSizeSliderFromTable(FourCC("BMsm")), page, true);
    auto* size = MakeSizeSliderFromTable(FourCC("BMbs"));
    brushSize = size;
    AddScalingControlToTab(size, page, true);
    brushDensity = MakeSlider(FourCC("BMgd"), QObject::tr("Brush Density"),
                              Text("Controls spacing of the circular brush strokes in hand-brushed mode"));
    AddControlToTab(brushDensity.data(), page, true);
    brushVariation = MakeSlider(FourCC("BMbv"), QObject::tr("Brush Variation"),
                                Text("Varies the size and spacing of the circular brush strokes in hand-brushed mode"));
    AddControlToTab(brushVariation.data(), page, true);
    AddControlToTab(new RandomSeedControl(FourCC("BMrs")), page, false);
}

void BrushedMetalUI::OnParameterChanged(int key, QVariant value)
{
    if (key != FourCC("BMmo"))
        return;
    const bool handBrushed = VariantToInt(value) == FourCC("BMmh");
    for (ParameterControl* control : {brushSize.data(), brushDensity.data(), brushVariation.data()})
        SetControlEnabled(control, handBrushed);
}

} // namespace didora

DIDORA_EFFECT_PANEL(BrushedMetalUI, "lmbM")

#include "BrushedMetalUI.moc"
