// The Drip panel: drips, melt and the drips' lighting. Each part is switched
// on by its length: while a length is zero the other controls of that part
// are disabled (the lengths themselves stay editable).

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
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

QString Text(const char* text)
{
    return QCoreApplication::translate("DripUI", text);
}

} // namespace

class DripUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    QVector<QPointer<QWidget>> dripControls;
    QVector<QPointer<QWidget>> meltControls;
};

void DripUI::CreateControls()
{
    dripControls.clear();
    meltControls.clear();

    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    AddScalingControlToTab(
        MakeSizeSlider(FourCC("DRdl"), QObject::tr("Drip Length"), Text("Maximum length of the drips")), page, true);
    auto* width = MakeSizeSlider(FourCC("DRdw"), QObject::tr("Width"), Text("Maximum width of the drips"));
    AddScalingControlToTab(width, page, true);
    dripControls << width;
    for (SliderControl* slider :
         {MakeSlider(FourCC("DRds"), QObject::tr("Density"), Text("Controls the number of drips being rendered")),
          MakeSlider(FourCC("DRdt"), QObject::tr("Taper"), Text("Amount the drips thin as they move down")),
          MakeSlider(FourCC("DRdd"), QObject::tr("Dribble"), Text("Amount of variation in the drip shape"))}) {
        AddControlToTab(slider, page, true);
        dripControls << slider;
    }
    auto* seed = new RandomSeedControl(FourCC("DRrs"));
    AddControlToTab(seed, page, true);
    dripControls << seed;

    page = AddTab(Text("Melt"));
    AddScalingControlToTab(MakeSizeSlider(FourCC("DRml"), QObject::tr("Melt Length"),
                                          Text("Maximum amount the selection will be stretched downward")),
                           page, true);
    auto* ripple = MakeSizeSlider(FourCC("DRmw"), QObject::tr("Ripple Width"), Text("Size of the wavy variations"));
    AddScalingControlToTab(ripple, page, true);
    meltControls << ripple;
    auto* pooling = MakeSlider(FourCC("DRmp"), QObject::tr("Pooling"), Text("Amount the image collects at the bottom"));
    AddControlToTab(pooling, page, true);
    meltControls << pooling;

    page = AddTab(Text("Lighting"));
    auto* highlights = AddRollUp(Text("Highlights"), page, 3);
    auto* lighting = new LightingControl(FourCC("DRli"), true, 55.0);
    AddControlToRollUp(lighting, highlights, false);
    dripControls << lighting;
    auto* shadow = AddRollUp(Text("Shadow"), page, 3);
    auto* strength = MakeSlider(FourCC("ICdl"), QObject::tr("Shadow Strength"), Text("The strength of the shading"));
    AddControlToRollUp(strength, shadow, true);
    dripControls << strength;
    auto* color = new ColorControl(FourCC("ICdc"), QObject::tr("Shadow Color"), Text("The color of the shading"), true);
    AddControlToRollUp(color, shadow, true);
    dripControls << color;
    auto* coverage =
        MakeSlider(FourCC("DRlc"), QObject::tr("Lighting Coverage"), Text("How far the shading goes up the drip"));
    AddControlToTab(coverage, page, true);
    dripControls << coverage;
}

void DripUI::OnParameterChanged(int key, QVariant value)
{
    const QVector<QPointer<QWidget>>* part = nullptr;
    if (key == FourCC("DRdl"))
        part = &dripControls;
    else if (key == FourCC("DRml"))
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
