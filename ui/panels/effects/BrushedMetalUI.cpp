// The Brushed Metal panel: one page. The brush controls (size, density,
// variation) act only in the hand-brushed style.

#include "effects/BrushedMetal/BrushedMetalParameters.h"
#include "effects/framework/parameters/ParameterMap.h"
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

// The context name is a plain string, so renaming the class alone leaves the lookups working,
// while changing this string cuts the panel off from its existing translations.
QString Own(const char* text)
{
    return QCoreApplication::translate("BrushedMetalUI", text);
}

} // namespace

// The style decides which controls are usable: CreateControls remembers the three brush controls
// and OnParameterChanged switches them as one group.
class BrushedMetalUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void RegisterSliderDescriptions() override;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // Null until CreateControls has run and again once the control is destroyed, as for the two
    // pointers below; the panel does not own the controls through them.
    QPointer<ParameterControl> brushSize;
    QPointer<ParameterControl> brushDensity;
    QPointer<ParameterControl> brushVariation;
};

// Grain length and brush size are made from the table by code alone, so their hints are given
// here. Brush density and variation are plain sliders and carry their hints in the call that makes
// them.
void BrushedMetalUI::RegisterSliderDescriptions()
{
    AddSliderDescriptions(brushedmetal::kGrainLength, Own("Length of the streaks"));
    AddSliderDescriptions(brushedmetal::kBrushSize, Own("Size of the circular brush strokes in hand-brushed mode"));
}

void BrushedMetalUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    // The third option is the one that OnParameterChanged looks for; the first two leave the brush
    // controls disabled.
    auto* style =
        MakeRadioGroup(brushedmetal::kStyle, Own("Choose between straight, circular and hand-brushed styles"), 1, 3,
                       {{QObject::tr("Linear"), Own("Parallel brush lines")},
                        {QObject::tr("Circular"), Own("Circular brush lines")},
                        {QObject::tr("Hand-Brushed"), Own("Overlapping circular brush lines")}});
    AddControlToTab(style, page);
    // Not tied to the style, because the dial also sets the light angle, which matters in circular
    // and hand-brushed mode too.
    AddControlToTab(MakeDial(brushedmetal::kDirection,
                             Own("Controls the brush angle in linear mode and the light angle in all modes")),
                    page);
    AddControlToTab(MakeColor(brushedmetal::kColor, Own("Base color for the material")), page);
    AddControlToTab(MakeSlider(brushedmetal::kHighlightSharpness, Own("Controls the width of the shiny highlight")),
                    page);
    AddControlToTab(MakeSlider(brushedmetal::kGrainContrast, Own("Amount of brightness variation in the streaks")),
                    page);
    // A size like the brush size below, but used for the streaks in general, so it is not
    // remembered and stays enabled in each style.
    AddScalingControlToTab(MakeSizeSliderFromTable(brushedmetal::kGrainLength), page);
    // Held in a local of the slider's own type for the scaling call, since the field knows it only
    // as a ParameterControl.
    auto* size = MakeSizeSliderFromTable(brushedmetal::kBrushSize);
    brushSize = size;
    AddScalingControlToTab(size, page);
    brushDensity = MakeSlider(brushedmetal::kBrushDensity,
                              Own("Controls spacing of the circular brush strokes in hand-brushed mode"));
    AddControlToTab(brushDensity.data(), page);
    brushVariation = MakeSlider(brushedmetal::kBrushVariation,
                                Own("Varies the size and spacing of the circular brush strokes in hand-brushed mode"));
    AddControlToTab(brushVariation.data(), page);
    AddControlToTab(new RandomSeedControl(brushedmetal::kRandomSeed), page, ControlBinding::Beside);
}

void BrushedMetalUI::OnParameterChanged(int key, QVariant value)
{
    // Leaving early matters: the value of any other parameter would otherwise be read as a style
    // and could disable the brush controls.
    if (key != brushedmetal::kStyle)
        return;
    // Tests for the one style that uses the brush, so Linear and Circular both give false, and so
    // would a style added later.
    const bool handBrushed = VariantToInt(value) == brushedmetal::kStyleHandBrushed;
    // The three are switched together, so going from Hand-Brushed to Linear disables size, density
    // and variation in one pass, and going back enables them again.
    for (ParameterControl* control : {brushSize.data(), brushDensity.data(), brushVariation.data()})
        SetControlEnabled(control, handBrushed);
}

} // namespace didora

DIDORA_EFFECT_PANEL(BrushedMetalUI, "lmbM")

#include "BrushedMetalUI.moc"
