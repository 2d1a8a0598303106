// The Rust panel: one page with a "Streaks" section. The streak sliders apply
// only while water streaks are drawn and the texture is not seamless; "Draw
// water streaks" itself is off while the texture is seamless.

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

constexpr int32_t kDrawStreaks = FourCC("RUds");
constexpr int32_t kSeamless = FourCC("RUsi");

QString Own(const char* text)
{
    return QCoreApplication::translate("RustUI", text);
}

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

    CheckboxControl* drawStreaks = nullptr;
    CheckboxControl* seamless = nullptr;
    MultiModeSliderControl* streakLength = nullptr;
    SliderControl* streakOpacity = nullptr;
};

void RustUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    AddScalingControlToTab(MakeSizeSlider(FourCC("RUss"), QObject::tr("Feature Size"),
                                          Own("Controls the size of rust spots and texture detail")),
                           page);
    AddControlToTab(MakeSlider(FourCC("RUcv"), QObject::tr("Coverage"),
                               Own("Percentage of the selected area covered with rust spots")),
                    page);
    AddControlToTab(
        MakeSlider(FourCC("RUsr"), QObject::tr("Edge Roughness"), Own("Makes the edges of the spots more ragged")),
        page);
    AddControlToTab(
        MakeSlider(FourCC("RUes"), QObject::tr("Soften Spots"), Own("Makes the rust transition more gradual")), page);
    AddControlToTab(MakeSlider(FourCC("RUtr"), QObject::tr("Texture Variation"),
                               Own("Adds roughness and color variation to the rust texture within the spots")),
                    page);
    AddControlToTab(
        new ColorControl(FourCC("RUco"), QObject::tr("Rust Color"), Own("Average color of the rust texture"), true),
        page);

    KWRollUpControl* streaks = AddRollUp(Own("Streaks"), page, 3);
    drawStreaks = AddControlToRollUp(new CheckboxControl(kDrawStreaks, QObject::tr("Draw water streaks"),
                                                         Own("Smears the rust downwards to simulate water streaks")),
                                     streaks);
    streakLength = AddScalingControlToRollUp(
        MakeSizeSlider(FourCC("RUsl"), QObject::tr("Streak Length"), Own("Average length of water streaks")), streaks);
    streakOpacity = AddControlToRollUp(MakeSlider(FourCC("RUst"), QObject::tr("Streak Opacity"),
                                                  Own("Average opacity at the top of the water streaks")),
                                       streaks);

    seamless =
        AddControlToTab(new CheckboxControl(kSeamless, QObject::tr("Seamless tile"),
                                            QObject::tr("Check this box to create a smoothly repeating pattern")),
                        page);
    AddControlToTab(new RandomSeedControl(FourCC("RUrs")), page);
}

void RustUI::OnParameterChanged(int key, QVariant value)
{
    // The other box's state is read from the box itself.
    if (key == kDrawStreaks) {
        EnableStreakSliders(value.toBool() && !Ticked(seamless));
    } else if (key == kSeamless) {
        const bool tiled = value.toBool();
        if (drawStreaks)
            drawStreaks->setEnabled(!tiled);
        EnableStreakSliders(!tiled && Ticked(drawStreaks));
    }
}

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
