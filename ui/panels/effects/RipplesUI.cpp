// The Ripples panel: "Basic" and "Lighting" (lighting ball and the
// reflection map of the water surface). The ripple generator has no control
// of its own; when it changes, the panel enables exactly the controls that
// apply to it: the raindrops for raindrops, the time for raindrops and the
// selection edge, drawing outside for all but the selection edge.

#include "effects/Ripples/RipplesParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/presets/maps/ReflectionMapControl.h"

#include <QCoreApplication>

namespace didora {

namespace {

constexpr int32_t kGenerator = ripples::kGenerator;
constexpr int32_t kRaindrop = ripples::kRaindrop;
constexpr int32_t kSelectionEdge = ripples::kSelectionEdge;

QString Own(const char* text)
{
    return QCoreApplication::translate("RipplesUI", text);
}

} // namespace

class RipplesUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    SliderControl* raindrops = nullptr;
    SliderControl* time = nullptr;
    CheckboxControl* drawOutside = nullptr;
};

void RipplesUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    raindrops = AddControlToTab(MakeSlider(ripples::kRaindrops, Own("Number of ripple centers")), basic);
    AddScalingControlToTab(MakeSizeSlider(ripples::kWavelength, Own("Distance between peaks of ripples")), basic);
    time = AddControlToTab(
        MakeSlider(ripples::kTime, Own("Controls the expansion and dispersion of the concentric ripples")), basic);
    AddControlToTab(MakeSlider(ripples::kWaveAmplitude, Own("Height of random waves drawn over the entire surface")),
                    basic);
    AddControlToTab(
        MakeSlider(ripples::kWaveWavelength, Own("Wavelength of random waves relative to concentric ripples")), basic);
    AddControlToTab(MakeSlider(ripples::kRefraction, Own("Amount image is distorted by the water")), basic);
    drawOutside =
        AddControlToTab(MakeCheckbox(ripples::kDrawOutside, Own("Draws the effect over the entire image")), basic);
    AddControlToTab(new RandomSeedControl(ripples::kRandomSeed), basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    AddControlToTab(MakeLighting(ripples::kLighting, true), lighting);
    AddControlToTab(new ReflectionMapControl(ripples::kReflectionMap, true, true, true), lighting);
}

void RipplesUI::OnParameterChanged(int key, QVariant value)
{
    if (key != kGenerator)
        return;
    const int generator = value.toInt();
    if (raindrops)
        raindrops->setEnabled(generator == kRaindrop);
    if (time)
        time->setEnabled(generator == kRaindrop || generator == kSelectionEdge);
    if (drawOutside)
        drawOutside->setEnabled(generator != kSelectionEdge);
}

} // namespace didora

DIDORA_EFFECT_PANEL(RipplesUI, "lmrI")

#include "RipplesUI.moc"
