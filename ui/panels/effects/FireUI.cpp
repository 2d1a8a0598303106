// The Fire panel: "Basic" (direction, column length, the shape of the
// flames) and "Colors", whose gradient editor is disabled while the natural
// flame colours are chosen.

#include "effects/Fire/FireParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

constexpr int32_t kNaturalColors = fire::kNaturalColors;

// Translates in the context "FireUI" and returns the source text when no translation exists. The
// two checkbox tips on the first tab use QObject::tr and are looked up under "QObject" instead.
QString Own(const char* text)
{
    return QCoreApplication::translate("FireUI", text);
}

} // namespace

// CreateControls builds both tabs and keeps only the gradient editor, the one control that
// OnParameterChanged has to reach later. The moc include at the end of the file belongs to this
// class.
class FireUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // Null until CreateControls has built the second tab.
    ColorGradientControl* gradient = nullptr;
};

void FireUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    AddControlToTab(MakeDial(fire::kDirection, Own("Direction the fire moves away from the selection")), basic);
    // The only size slider here, so the only one added through AddScalingControlToTab; flame width
    // is a plain slider.
    AddScalingControlToTab(MakeSizeSlider(fire::kColumnLength, Own("Total length of the fire")), basic);
    // Flame Width and Start from bottom are Fire's although their codes
    // carry other prefixes.
    AddControlToTab(MakeSlider(fire::kFlameWidth, Own("Average width of the individual flames")), basic);
    AddControlToTab(MakeSlider(fire::kExpansion, Own("Amount the flames spread out from the column")), basic);
    AddControlToTab(MakeSlider(fire::kWaver, Own("Amount of drift of the flames from the main direction")), basic);
    AddControlToTab(MakeSlider(fire::kTurbulence, Own("Adds rough flicker to the flame waver")), basic);
    AddControlToTab(MakeSlider(fire::kIntensity, Own("Increases the strength of the flames")), basic);
    AddControlToTab(
        MakeSlider(fire::kSoftenEdges, Own("Pulls the flames away from the selection and makes the flames less sharp")),
        basic);
    AddControlToTab(
        MakeCheckbox(fire::kStartFromBottom, QObject::tr("Starts the effect from the bottom of the selection rather "
                                                         "than the top")),
        basic);
    AddControlToTab(
        MakeCheckbox(fire::kMaskSelection, QObject::tr("Prevents the effect from appearing inside the selection")),
        basic);
    AddControlToTab(new RandomSeedControl(fire::kRandomSeed), basic);

    TabWidget* colors = AddTab(Own("Colors"));
    AddControlToTab(MakeCheckbox(kNaturalColors, Own("Use natural fire colors")), colors);
    // AddControlToTab hands back the control it was given, which lets the editor be added and
    // remembered in one step.
    gradient = AddControlToTab(new ColorGradientControl(fire::kGradient), colors);
}

// Natural colors true disables the gradient editor, false enables it again; the gradient itself is
// not changed. Other keys do nothing, and the null test covers a change that arrives before the
// controls exist.
void FireUI::OnParameterChanged(int key, QVariant value)
{
    if (key == kNaturalColors && gradient)
        gradient->setEnabled(!value.toBool());
}

} // namespace didora

DIDORA_EFFECT_PANEL(FireUI, "lmfI")

#include "FireUI.moc"
