// The Corona panel: the corona itself, and an optional shift of the point it
// radiates from. That point exists only while the corona does not radiate
// from the selection edge, and the shift only while it is switched on.

#include "effects/Corona/CoronaParameters.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

// Looks the text up in the translation context "CoronaUI". Without a matching translation Qt
// returns the text itself, so the panel stays readable. A few strings below use QObject::tr
// instead and so belong to the context "QObject"; moving a string from one to the other loses its
// translation.
QString Own(const char* text)
{
    return QCoreApplication::translate("CoronaUI", text);
}

} // namespace

// CreateControls builds two tabs and keeps three controls of the second; OnParameterChanged then
// decides from the changed parameter which of the three can be used. The class is declared in a
// .cpp file, so the moc output has to be included below it, at the end of the file, or the
// Q_OBJECT code is not built.
class CoronaUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // Null until CreateControls has run and null again once Qt deletes the control, which is why
    // the handler can pass these pointers to SetControlEnabled at any time.
    QPointer<CheckboxControl> offsetCenter;
    QPointer<ParameterControl> horizontalOffset;
    QPointer<ParameterControl> verticalOffset;
};

void CoronaUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    auto* type = MakeRadioGroup(corona::kCoronaType, Own("Choose the way the corona looks"), 2, 1,
                                {{QObject::tr("Streaky"), Own("Streaky mode generates long, pointed light streaks")},
                                 {QObject::tr("Turbulent"), Own("Turbulent mode creates complex, fiery wisps")}});
    AddControlToTab(type, page);
    // Sliders made by MakeSizeSlider are added through AddScalingControlToTab, all other controls
    // through AddControlToTab. Keep that pairing when adding a slider.
    AddScalingControlToTab(MakeSizeSlider(corona::kRadius, Own("Distance the glow extends from the selection")), page);
    AddScalingControlToTab(MakeSizeSlider(corona::kFlareWidth, Own("Average width of streaks or puffs")), page);
    AddControlToTab(MakeSlider(corona::kStretch, Own("Pull the flares toward the outer edges of the corona")), page);
    AddControlToTab(MakeSlider(corona::kWaver, Own("Smoothly bends the flares to the side")), page);
    AddControlToTab(MakeSlider(corona::kBlur, Own("Softens the edges of the glow")), page);
    AddControlToTab(MakeSlider(corona::kOpacity, Own("Opacity of the entire corona")), page);
    AddControlToTab(new ColorGradientControl(corona::kGradient), page);
    AddControlToTab(
        MakeCheckbox(corona::kFromSelection,
                     Own("Stretches the effect from the edge of the selection rather than from a central point")),
        page);
    AddControlToTab(
        MakeCheckbox(corona::kMaskSelection, Own("Prevents the effect from appearing inside the selection")), page);
    AddControlToTab(new RandomSeedControl(corona::kRandomSeed), page);

    // The variable is reused, so every control added from here on lands on the second tab.
    page = AddTab(Own("Corona Offset"));
    offsetCenter = MakeCheckbox(
        corona::kOffsetCenter,
        Own("Offsets the central point from which the corona radiates; enabled only when Radiate from Selection is "
            "cleared"));
    AddControlToTab(offsetCenter.data(), page);
    auto* horizontal =
        MakeSizeSlider(corona::kHorizontalOffset,
                       Own("Offset the center of the corona horizontally left (negative) or right (positive)"));
    // Kept only so that it can be enabled and disabled, for which the base type is enough.
    horizontalOffset = horizontal;
    AddScalingControlToTab(horizontal, page);
    auto* vertical = MakeSizeSlider(corona::kVerticalOffset,
                                    Own("Offset the center of the corona vertically up (negative) or down (positive)"));
    verticalOffset = vertical;
    AddScalingControlToTab(vertical, page);
}

// Works out one flag for both offset sliders. With kFromSelection true, the checkbox and both
// sliders are disabled. With it false, the checkbox is enabled, and the sliders follow its tick:
// ticked enables them, unticked leaves them disabled.
void CoronaUI::OnParameterChanged(int key, QVariant value)
{
    bool offsets = false;
    if (key == corona::kFromSelection) {
        const bool fromSelection = value.toBool();
        SetControlEnabled(offsetCenter, !fromSelection);
        // The value passed in belongs to kFromSelection, so the state of the other parameter has
        // to be read from its checkbox. The null test comes first because the checkbox may not
        // exist.
        offsets = !fromSelection && offsetCenter && offsetCenter->CheckBox()->isChecked();
    } else if (key == corona::kOffsetCenter) {
        offsets = value.toBool();
    } else {
        // Other parameters must leave before the two calls below, or any slider move would disable
        // the offsets, since the flag starts as false.
        return;
    }
    SetControlEnabled(horizontalOffset, offsets);
    SetControlEnabled(verticalOffset, offsets);
}

} // namespace didora

DIDORA_EFFECT_PANEL(CoronaUI, "lmcO")

#include "CoronaUI.moc"
