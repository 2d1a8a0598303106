// The Rust panel: one page with a "Streaks" section. The streak sliders apply
// only while water streaks are drawn and the texture is not seamless; "Draw
// water streaks" itself is off while the texture is seamless.

#include "effects/Rust/RustParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace didora {

namespace {

constexpr int32_t kDrawStreaks = rust::kDrawStreaks;
constexpr int32_t kSeamless = rust::kSeamless;

// Uses the fixed context "RustUI", which must match the context in the translation files;
// otherwise the English text is shown.
QString Own(const char* text)
{
    return QCoreApplication::translate("RustUI", text);
}

// A box that has not been created yet counts as not ticked, so either box can be asked about
// before CreateControls has stored it.
bool Ticked(const CheckboxControl* box)
{
    return box && box->CheckBox()->isChecked();
}

} // namespace

class RustUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    void EnableStreakSliders(bool on);

    // All four stay null until CreateControls stores the controls; the two boxes are kept for
    // their state as well as for enabling.
    CheckboxControl* drawStreaks = nullptr;
    CheckboxControl* seamless = nullptr;
    MultiModeSliderControl* streakLength = nullptr;
    SliderControl* streakOpacity = nullptr;
};

void RustUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    AddScalingControlToTab(
        MakeSizeSlider(rust::kFeatureSize, Own("Controls the size of rust spots and texture detail")), page);
    AddControlToTab(MakeSlider(rust::kCoverage, Own("Percentage of the selected area covered with rust spots")), page);
    AddControlToTab(MakeSlider(rust::kEdgeRoughness, Own("Makes the edges of the spots more ragged")), page);
    AddControlToTab(MakeSlider(rust::kSoftenSpots, Own("Makes the rust transition more gradual")), page);
    AddControlToTab(MakeSlider(rust::kTextureVariation,
                               Own("Adds roughness and color variation to the rust texture within the spots")),
                    page);
    AddControlToTab(MakeColor(rust::kRustColor, Own("Average color of the rust texture")), page);

    KWRollUpControl* streaks = AddRollUp(Own("Streaks"), page, 3);
    drawStreaks = AddControlToRollUp(
        MakeCheckbox(kDrawStreaks, Own("Smears the rust downwards to simulate water streaks")), streaks);
    streakLength =
        AddScalingControlToRollUp(MakeSizeSlider(rust::kStreakLength, Own("Average length of water streaks")), streaks);
    streakOpacity = AddControlToRollUp(
        MakeSlider(rust::kStreakOpacity, Own("Average opacity at the top of the water streaks")), streaks);

    seamless = AddControlToTab(
        MakeCheckbox(kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")), page);
    AddControlToTab(new RandomSeedControl(rust::kRandomSeed), page);
}

// Two parameters decide together about the streak sliders, so each branch combines the newly
// reported value with the tick of the other box.
void RustUI::OnParameterChanged(int key, QVariant value)
{
    // The other box's state is read from the box itself.
    if (key == kDrawStreaks) {
        // Turning streaks on while the seamless box is ticked gives true && !true, so the sliders
        // stay off; with that box clear the result is true and they are enabled.
        EnableStreakSliders(value.toBool() && !Ticked(seamless));
    } else if (key == kSeamless) {
        const bool tiled = value.toBool();
        if (drawStreaks)
            drawStreaks->setEnabled(!tiled);
        // With streaks ticked, going seamless gives !true && true and greys the sliders; leaving
        // it gives !false && true and brings them back. That relies on the streaks box keeping its
        // tick while it is disabled.
        EnableStreakSliders(!tiled && Ticked(drawStreaks));
    }
}

// Keeps the two sliders in the same state; a slider that does not exist yet is skipped.
void RustUI::EnableStreakSliders(bool on)
{
    if (streakLength)
        streakLength->setEnabled(on);
    if (streakOpacity)
        streakOpacity->setEnabled(on);
}

} // namespace didora

DIDORA_EFFECT_PANEL(RustUI, "lmrU")

#include "RustUI.moc"
