// The Corona panel: the corona itself, and an optional shift of the point it
// radiates from. That point exists only while the corona does not radiate
// from the selection edge, and the shift only while it is switched on.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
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

QString Text(const char* text)
{
    return QCoreApplication::translate("CoronaUI", text);
}

} // namespace

class CoronaUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    QPointer<CheckboxControl> offsetCenter;
    QPointer<ParameterControl> horizontalOffset;
    QPointer<ParameterControl> verticalOffset;
};

void CoronaUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    auto* type = new RadioGroupControl(FourCC("CObn"), QObject::tr("Corona Type"),
                                       Text("Choose the way the corona looks"), 2, 1);
    type->AddButton(FourCC("COsm"), QObject::tr("Streaky"), Text("Streaky mode generates long, pointed light streaks"));
    type->AddButton(FourCC("COtm"), QObject::tr("Turbulent"), Text("Turbulent mode creates complex, fiery wisps"));
    AddControlToTab(type, page, true);
    AddScalingControlToTab(MakeSizeSlider(FourCC("COgr"), QObject::tr("Corona Radius"),
                                          Text("Distance the glow extends from the selection")),
                           page, true);
    AddScalingControlToTab(
        MakeSizeSlider(FourCC("COls"), QObject::tr("Flare Width"), Text("Average width of streaks or puffs")), page,
        true);
    AddControlToTab(MakeSlider(FourCC("COst"), QObject::tr("Stretch"),
                               Text("Pull the flares toward the outer edges of the corona")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("COwa"), QObject::tr("Waver"), Text("Smoothly bends the flares to the side")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("CObl"), QObject::tr("Blur"), Text("Softens the edges of the glow")), page, true);
    AddControlToTab(MakeSlider(FourCC("COop"), QObject::tr("Overall Opacity"), Text("Opacity of the entire corona")),
                    page, true);
    AddControlToTab(new ColorGradientControl(FourCC("COge")), page, true);
    AddControlToTab(new CheckboxControl(
                        FourCC("COfs"), QObject::tr("Radiate from selection"),
                        Text("Stretches the effect from the edge of the selection rather than from a central point")),
                    page, true);
    AddControlToTab(new CheckboxControl(FourCC("COfo"), QObject::tr("Mask selection"),
                                        Text("Prevents the effect from appearing inside the selection")),
                    page, true);
    AddControlToTab(new RandomSeedControl(FourCC("COrs")), page, true);

    page = AddTab(Text("Corona Offset"));
    offsetCenter = new CheckboxControl(
        FourCC("COeo"), QObject::tr("Offset Corona center"),
        Text("Offsets the central point from which the corona radiates; enabled only when Radiate from Selection is "
             "cleared"));
    AddControlToTab(offsetCenter.data(), page, true);
    auto* horizontal =
        MakeSizeSlider(FourCC("COho"), QObject::tr("Horizontal Offset"),
                       Text("Offset the center of the corona horizontally left (negative) or right (positive)"));
    horizontalOffset = horizontal;
    AddScalingControlToTab(horizontal, page, true);
    auto* vertical =
        MakeSizeSlider(FourCC("COvo"), QObject::tr("Vertical Offset"),
                       Text("Offset the center of the corona vertically up (negative) or down (positive)"));
    verticalOffset = vertical;
    AddScalingControlToTab(vertical, page, true);
}

void CoronaUI::OnParameterChanged(int key, QVariant value)
{
    bool offsets = false;
    if (key == FourCC("COfs")) {
        const bool fromSelection = value.toBool();
        SetControlEnabled(offsetCenter, !fromSelection);
        offsets = !fromSelection && offsetCenter && offsetCenter->CheckBox()->isChecked();
    } else if (key == FourCC("COeo")) {
        offsets = value.toBool();
    } else {
        return;
    }
    SetControlEnabled(horizontalOffset, offsets);
    SetControlEnabled(verticalOffset, offsets);
}

} // namespace didora

DIDORA_EFFECT_PANEL(CoronaUI, "lmcO")

#include "CoronaUI.moc"
