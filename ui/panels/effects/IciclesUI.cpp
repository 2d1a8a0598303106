// The Icicles panel: "Basic" (icicle shape, ice sheet, colour) and
// "Lighting" with its "Highlights" and "Shadow" sections. The shape sliders
// apply only while icicles can grow (a maximum length of at least 1), the
// ice height only while the ice does not cover the whole selection.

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

constexpr int32_t kMaximumLength = FourCC("ICil");
constexpr int32_t kIceOnSelection = FourCC("ICes");

QString Own(const char* text)
{
    return QCoreApplication::translate("IciclesUI", text);
}

} // namespace

class IciclesUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    MultiModeSliderControl* iceHeight = nullptr;
    SliderControl* density = nullptr;
    SliderControl* pointedness = nullptr;
    SliderControl* regularity = nullptr;
};

void IciclesUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    AddScalingControlToTab(
        MakeSizeSlider(kMaximumLength, QObject::tr("Maximum Length"), Own("Icicles grow up to this length")), basic);
    AddScalingControlToTab(MakeSizeSlider(FourCC("ICiw"), QObject::tr("Width"),
                                          Own("Average width of icicles and lump size for ice sheet")),
                           basic);
    density = AddControlToTab(
        MakeSlider(FourCC("ICid"), QObject::tr("Density"), Own("Controls the number of icicles being rendered")),
        basic);
    pointedness = AddControlToTab(
        MakeSlider(FourCC("ICip"), QObject::tr("Pointedness"), Own("Sharpness of the tips of the icicles")), basic);
    regularity = AddControlToTab(MakeSlider(FourCC("ICir"), QObject::tr("Icicle Regularity"),
                                            Own("The regularity of the length, width and spacing of the icicles")),
                                 basic);
    iceHeight = AddScalingControlToTab(
        MakeSizeSlider(FourCC("ICri"), QObject::tr("Ice Height"),
                       Own("Length of the sheet of ice starting from the bottom of the selection")),
        basic);
    AddControlToTab(new CheckboxControl(kIceOnSelection, QObject::tr("Ice on entire selection"),
                                        Own("Renders a sheet of ice on the entire selection")),
                    basic);
    AddControlToTab(new ColorControl(FourCC("ICic"), QObject::tr("Ice Color"), Own("Color the ice is tinted"), true),
                    basic);
    AddControlToTab(MakeSlider(FourCC("ICio"), QObject::tr("Opacity"), Own("Makes the ice less transparent")), basic);
    AddControlToTab(MakeSlider(FourCC("ICre"), QObject::tr("Refraction"),
                               Own("Controls the distortion of the background image showing through the ice")),
                    basic);
    AddControlToTab(new RandomSeedControl(FourCC("ICrs")), basic);

    TabWidget* lighting = AddTab(Own("Lighting"));
    KWRollUpControl* highlights = AddRollUp(Own("Highlights"), lighting, 3);
    AddControlToRollUp(new LightingControl(FourCC("ICli"), true, 55.0), highlights, false);
    KWRollUpControl* shadow = AddRollUp(Own("Shadow"), lighting, 3);
    AddControlToRollUp(MakeSlider(FourCC("ICss"), QObject::tr("Shadow Strength"), Own("The strength of the shading")),
                       shadow);
    AddControlToRollUp(
        new ColorControl(FourCC("ICsc"), QObject::tr("Shadow Color"), Own("The color of the shading"), true), shadow);
}

void IciclesUI::OnParameterChanged(int key, QVariant value)
{
    if (key == kIceOnSelection) {
        if (iceHeight)
            iceHeight->setEnabled(!value.toBool());
    } else if (key == kMaximumLength) {
        // Icicles shorter than one unit, pixels or percent, do not grow.
        const bool grows = ParseMultiModeValue(value.toString()).value >= 1.0;
        for (SliderControl* slider : {density, pointedness, regularity}) {
            if (slider)
                slider->setEnabled(grows);
        }
    }
}

} // namespace didora

DIDORA_EFFECT_PANEL(IciclesUI, "lmiC")

#include "IciclesUI.moc"
