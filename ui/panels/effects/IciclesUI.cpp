// The Icicles panel: "Basic" (icicle shape, ice sheet, colour) and
// "Lighting" with its "Highlights" and "Shadow" sections. The shape sliders
// apply only while icicles can grow (a maximum length of at least 1), the
// ice height only while the ice does not cover the whole selection.

#include "effects/Icicles/IciclesParameters.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Both codes serve twice, for making a control and for recognising its changes in
// OnParameterChanged. The shared constants keep the two places in step.
constexpr int32_t kMaximumLength = icicles::kMaximumLength;
constexpr int32_t kIceOnSelection = icicles::kIceOnSelection;

// Texts are looked up in the "IciclesUI" context; one without a translation comes back as written
// here.
QString Own(const char* text)
{
    return QCoreApplication::translate("IciclesUI", text);
}

} // namespace

// Builds the controls once and afterwards only switches some of them on or off as two parameters
// change: the ice checkbox governs the ice height, the maximum length governs three shape sliders.
class IciclesUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // These pointers are null until CreateControls fills them, which is why OnParameterChanged
    // tests them before use. Only controls whose enabled state changes are kept here.
    MultiModeSliderControl* iceHeight = nullptr;
    SliderControl* density = nullptr;
    SliderControl* pointedness = nullptr;
    SliderControl* regularity = nullptr;
};

// Fills the two tabs and stores the controls that OnParameterChanged needs later. The enabled
// state is not set here; it follows from the parameter notifications.
void IciclesUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    AddScalingControlToTab(MakeSizeSlider(kMaximumLength, Own("Icicles grow up to this length")), basic);
    AddScalingControlToTab(MakeSizeSlider(icicles::kWidth, Own("Average width of icicles and lump size for ice sheet")),
                           basic);
    density =
        AddControlToTab(MakeSlider(icicles::kDensity, Own("Controls the number of icicles being rendered")), basic);
    pointedness =
        AddControlToTab(MakeSlider(icicles::kPointedness, Own("Sharpness of the tips of the icicles")), basic);
    regularity = AddControlToTab(
        MakeSlider(icicles::kRegularity, Own("The regularity of the length, width and spacing of the icicles")), basic);
    // Kept as a MultiModeSliderControl, since MakeSizeSlider makes a size with a unit, while the
    // three sliders above hold plain numbers.
    iceHeight = AddScalingControlToTab(
        MakeSizeSlider(icicles::kIceHeight,
                       Own("Length of the sheet of ice starting from the bottom of the selection")),
        basic);
    AddControlToTab(MakeCheckbox(kIceOnSelection, Own("Renders a sheet of ice on the entire selection")), basic);
    AddControlToTab(MakeColor(icicles::kIceColor, Own("Color the ice is tinted")), basic);
    AddControlToTab(MakeSlider(icicles::kOpacity, Own("Makes the ice less transparent")), basic);
    AddControlToTab(MakeSlider(icicles::kRefraction,
                               Own("Controls the distortion of the background image showing through the ice")),
                    basic);
    AddControlToTab(new RandomSeedControl(icicles::kRandomSeed), basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    KWRollUpControl* highlights = AddRollUp(Own("Highlights"), lighting, 3);
    AddControlToRollUp(MakeLighting(icicles::kLighting, true), highlights, ControlBinding::Beside);
    KWRollUpControl* shadow = AddRollUp(Own("Shadow"), lighting, 3);
    AddControlToRollUp(MakeSlider(icicles::kShadowStrength, Own("The strength of the shading")), shadow);
    AddControlToRollUp(MakeColor(icicles::kShadowColor, Own("The color of the shading")), shadow);
}

// Reacts to the two governing parameters and ignores other keys. It changes no values: a disabled
// slider keeps its setting and has it again when enabled.
void IciclesUI::OnParameterChanged(int key, QVariant value)
{
    if (key == kIceOnSelection) {
        // The state is inverted: a full sheet of ice leaves no height to choose, so a checked box
        // disables the slider.
        if (iceHeight)
            iceHeight->setEnabled(!value.toBool());
    } else if (key == kMaximumLength) {
        // Icicles shorter than one unit, pixels or percent, do not grow.
        const bool grows = ParseMultiModeValue(value.toString()).value >= 1.0;
        // The three sliders switch together on the bare number, whatever its unit: 0.9 disables
        // them, 1.0 enables them.
        for (SliderControl* slider : {density, pointedness, regularity}) {
            if (slider)
                slider->setEnabled(grows);
        }
    }
}

} // namespace didora

// Ties the panel class to its effect code. The code must match the effect's own, or the panel is
// not found for it.
DIDORA_EFFECT_PANEL(IciclesUI, "lmiC")

#include "IciclesUI.moc"
