// The Marble panel: one page. The style decides which controls apply: vein
// thickness and coverage for the veiny and fractured styles, the layer
// rotation for the layered one.

#include "effects/Marble/MarbleParameters.h"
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

// kStyle both creates the radio group and is recognised in OnParameterChanged. kLayered is the one
// style value the panel has to tell from the others.
constexpr int32_t kStyle = marble::kStyle;
constexpr int32_t kLayered = marble::kStyleLayered;

// Uses the "MarbleUI" context. The style captions and the tip of the seamless checkbox are looked
// up through QObject::tr, so they need their translations in the "QObject" context.
QString Own(const char* text)
{
    return QCoreApplication::translate("MarbleUI", text);
}

} // namespace

// Keeps the three controls that depend on the style. Like other Q_OBJECT classes declared in a
// .cpp, it needs its moc file included at the end.
class MarbleUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // Null until CreateControls has run; a style notification that comes earlier skips them.
    SliderControl* veinThickness = nullptr;
    SliderControl* coverage = nullptr;
    RotationControl* layerRotation = nullptr;
};

void MarbleUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);

    auto* style = MakeRadioGroup(kStyle, Own("Choose a marble pattern"), 1, 3,
                                 {{QObject::tr("Veiny"), Own("Commonly found vein pattern")},
                                  {QObject::tr("Layered"), Own("Layered styles")},
                                  {QObject::tr("Fractured"), Own("Thin cracks")}});
    AddControlToTab(style, page);

    AddControlToTab(MakeColor(marble::kBedrockColor, Own("Base color of the rock")), page);
    AddControlToTab(MakeColor(marble::kVeinColor, Own("Color of the veins or layers running through the rock")), page);
    // The feature size is the page's only size with a unit, hence the scaling calls; vein
    // thickness and coverage are plain sliders.
    AddScalingControlToTab(MakeSizeSlider(marble::kFeatureSize, Own("Overall size of the veins or layers")), page);
    veinThickness = AddControlToTab(MakeSlider(marble::kVeinThickness, Own("Average width of the veins")), page);
    coverage =
        AddControlToTab(MakeSlider(marble::kCoverage, Own("Percentage of the selection covered by veins")), page);
    AddControlToTab(MakeSlider(marble::kRoughness, Own("Amount of roughness and detail in the veins and layers")),
                    page);
    AddControlToTab(MakeSlider(marble::kGrain, Own("Adds detail and speckles")), page);
    // AddControlToTab returns the control it was given, so the dial is added and remembered in one
    // step.
    layerRotation = AddControlToTab(MakeDial(marble::kLayerRotation, Own("Rotates layered marble texture")), page);
    AddControlToTab(
        MakeCheckbox(marble::kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")), page);
    AddControlToTab(new RandomSeedControl(marble::kRandomSeed), page);
}

// Sets the dependent controls afresh from the style alone, so the result does not depend on the
// previous style. Values are left as they are: a disabled control keeps its setting.
void MarbleUI::OnParameterChanged(int key, QVariant value)
{
    if (key != kStyle)
        return;
    // Only the layered style is tested. A value other than kLayered, a new style included,
    // therefore counts as veined and enables thickness and coverage.
    const bool layered = value.toInt() == kLayered;
    if (veinThickness)
        veinThickness->setEnabled(!layered);
    if (coverage)
        coverage->setEnabled(!layered);
    // The opposite of the two above: the rotation acts on layers only.
    if (layerRotation)
        layerRotation->setEnabled(layered);
}

} // namespace didora

DIDORA_EFFECT_PANEL(MarbleUI, "lmmA")

#include "MarbleUI.moc"
