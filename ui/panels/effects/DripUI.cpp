// The Drip panel: drips, melt and the drips' lighting. Each part is switched
// on by its length: while a length is zero the other controls of that part
// are disabled (the lengths themselves stay editable).

#include "effects/Drip/DripParameters.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QVector>

namespace didora {

namespace {

// Translates in the context "DripUI" and gives back the source text when there is no translation.
QString Own(const char* text)
{
    return QCoreApplication::translate("DripUI", text);
}

} // namespace

// CreateControls sorts the controls into two lists while it builds the tabs, and
// OnParameterChanged switches a whole list at once. A new control that depends on a length only
// has to be appended to the right list.
class DripUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // The lists do not own their controls. An entry turns null when Qt deletes its control, and
    // SetControlEnabled skips it.
    QVector<QPointer<QWidget>> dripControls;
    QVector<QPointer<QWidget>> meltControls;
};

void DripUI::CreateControls()
{
    // Emptied first, so that building the controls again does not append to entries from an
    // earlier run.
    dripControls.clear();
    meltControls.clear();

    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    // The slider is deliberately not put into dripControls. If it were, a length of zero would
    // disable the very slider needed to raise it again. The melt length below is left out of
    // meltControls for the same reason.
    AddScalingControlToTab(MakeSizeSlider(drip::kDripLength, Own("Maximum length of the drips")), page);
    auto* width = MakeSizeSlider(drip::kDripWidth, Own("Maximum width of the drips"));
    AddScalingControlToTab(width, page);
    dripControls << width;
    // A braced list is evaluated from left to right, so the sliders are created, added and listed
    // in the order written.
    for (SliderControl* slider : {MakeSlider(drip::kDensity, Own("Controls the number of drips being rendered")),
                                  MakeSlider(drip::kTaper, Own("Amount the drips thin as they move down")),
                                  MakeSlider(drip::kDribble, Own("Amount of variation in the drip shape"))}) {
        AddControlToTab(slider, page);
        dripControls << slider;
    }
    auto* seed = new RandomSeedControl(drip::kRandomSeed);
    AddControlToTab(seed, page);
    dripControls << seed;

    page = AddTab(Own("Melt"));
    AddScalingControlToTab(
        MakeSizeSlider(drip::kMeltLength, Own("Maximum amount the selection will be stretched downward")), page);
    auto* ripple = MakeSizeSlider(drip::kRippleWidth, Own("Size of the wavy variations"));
    AddScalingControlToTab(ripple, page);
    meltControls << ripple;
    auto* pooling = MakeSlider(drip::kPooling, Own("Amount the image collects at the bottom"));
    AddControlToTab(pooling, page);
    meltControls << pooling;

    // Everything on this tab goes into dripControls, although it sits on another tab than the drip
    // length: with no drips there is nothing to light or shade.
    page = AddTab(Own("Lighting"));
    auto* highlights = AddRollUp(Own("Highlights"), page, 3);
    auto* lighting = MakeLighting(drip::kLighting, true);
    AddControlToRollUp(lighting, highlights, ControlBinding::Beside);
    dripControls << lighting;
    auto* shadow = AddRollUp(Own("Shadow"), page, 3);
    auto* strength = MakeSlider(drip::kShadowStrength, Own("The strength of the shading"));
    AddControlToRollUp(strength, shadow);
    dripControls << strength;
    auto* color = MakeColor(drip::kShadowColor, Own("The color of the shading"));
    AddControlToRollUp(color, shadow);
    dripControls << color;
    // Added to the page itself and not to the "Shadow" section, yet it still depends on the drip
    // length.
    auto* coverage = MakeSlider(drip::kLightingCoverage, Own("How far the shading goes up the drip"));
    AddControlToTab(coverage, page);
    dripControls << coverage;
}

// Picks the list that belongs to the changed length and enables or disables all of it. A length
// text such as "12.5 1179869540" gives the number 12.5, which is above the threshold, so the part
// is on; 0 or a negative number turns it off.
void DripUI::OnParameterChanged(int key, QVariant value)
{
    // Points at the member list and does not copy it. It is never null after the chain below,
    // because any other key returns there.
    const QVector<QPointer<QWidget>>* part = nullptr;
    if (key == drip::kDripLength)
        part = &dripControls;
    else if (key == drip::kMeltLength)
        part = &meltControls;
    else
        return;
    // Only the number counts, in either mode; NaN leaves the part off.
    const bool on = ParseMultiModeValue(VariantToString(value)).value > 0.000001;
    for (const QPointer<QWidget>& control : *part)
        SetControlEnabled(control, on);
}

} // namespace didora

DIDORA_EFFECT_PANEL(DripUI, "lmdR")

#include "DripUI.moc"
