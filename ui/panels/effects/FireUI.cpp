// The Fire panel: "Basic" (direction, column length, the shape of the
// flames) and "Colors", whose gradient editor is disabled while the natural
// flame colours are chosen.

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

constexpr int32_t kNaturalColors = FourCC("FInf");

QString Own(const char* text)
{
    return QCoreApplication::translate("FireUI", text);
}

} // namespace

class FireUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    ColorGradientControl* gradient = nullptr;
};

void FireUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    AddControlToTab(new RotationControl(FourCC("FIsd"), QObject::tr("Fire Direction"),
                                        Own("Direction the fire moves away from the selection"), false),
                    basic);
    AddScalingControlToTab(
        MakeSizeSlider(FourCC("FIsl"), QObject::tr("Column Length"), Own("Total length of the fire")), basic);
    // Flame Width and Start from bottom are Fire's although their codes
    // carry other prefixes.
    AddControlToTab(
        MakeSlider(FourCC("SMps"), QObject::tr("Flame Width"), Own("Average width of the individual flames")), basic);
    AddControlToTab(
        MakeSlider(FourCC("FIsw"), QObject::tr("Expansion"), Own("Amount the flames spread out from the column")),
        basic);
    AddControlToTab(
        MakeSlider(FourCC("FIss"), QObject::tr("Waver"), Own("Amount of drift of the flames from the main direction")),
        basic);
    AddControlToTab(MakeSlider(FourCC("FItu"), QObject::tr("Turbulence"), Own("Adds rough flicker to the flame waver")),
                    basic);
    AddControlToTab(
        MakeSlider(FourCC("FIsc"), QObject::tr("Flame Intensity"), Own("Increases the strength of the flames")), basic);
    AddControlToTab(MakeSlider(FourCC("FIse"), QObject::tr("Soften Edges"),
                               Own("Pulls the flames away from the selection and makes the flames less sharp")),
                    basic);
    AddControlToTab(new CheckboxControl(FourCC("STbo"), QObject::tr("Start from bottom"),
                                        QObject::tr("Starts the effect from the bottom of the selection rather "
                                                    "than the top")),
                    basic);
    AddControlToTab(new CheckboxControl(FourCC("FIdb"), QObject::tr("Mask selection"),
                                        QObject::tr("Prevents the effect from appearing inside the selection")),
                    basic);
    AddControlToTab(new RandomSeedControl(FourCC("FIrs")), basic);

    TabWidget* colors = AddTab(Own("Colors"));
    AddControlToTab(
        new CheckboxControl(kNaturalColors, QObject::tr("Natural flame colors"), Own("Use natural fire colors")),
        colors);
    gradient = AddControlToTab(new ColorGradientControl(FourCC("FIge")), colors);
}

void FireUI::OnParameterChanged(int key, QVariant value)
{
    if (key == kNaturalColors && gradient)
        gradient->setEnabled(!value.toBool());
}

} // namespace didora

DIDORA_EFFECT_PANEL(FireUI, "lmfI")

#include "FireUI.moc"
