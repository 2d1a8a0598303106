// The Backlight panel: the direction and distance of the light rays (also a
// handle over the preview), the projection and the colours. No control
// depends on another.

#include "image/core/FourCC.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/inpreview/ExtrudeInPreviewControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("BacklightUI", text);
}

} // namespace

class BacklightUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int, QVariant) override {}
};

void BacklightUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    AddInPreviewControl(new ExtrudeInPreviewControl(Services(), FourCC("BLip"), EffectCode()), page);
    AddControlToTab(MakeSlider(FourCC("BLdc"), QObject::tr("Expand"), Text("Perspective expansion")), page, true);
    auto* mode =
        new RadioGroupControl(FourCC("BLmo"), QObject::tr("Drawing Mode"), Text("Choose how light is projected"), 2, 1);
    mode->AddButton(FourCC("BLol"), QObject::tr("Outline"), Text("Projects light through the selection outline"));
    mode->AddButton(FourCC("BLso"), QObject::tr("Fill"), Text("Projects light through the full selection"));
    AddControlToTab(mode, page, true);
    AddControlToTab(MakeSlider(FourCC("BLri"), QObject::tr("Slices"),
                               Text("Number of discrete slices to draw; 100 gives full coverage")),
                    page, true);
    AddScalingControlToTab(MakeSizeSlider(FourCC("BLbl"), QObject::tr("Blur"), Text("Blurs the projected colors")),
                           page, true);
    AddControlToTab(MakeSlider(FourCC("BLda"), QObject::tr("Streaks"),
                               Text("Varies the opacity of the projected light to make streaks")),
                    page, true);
    AddScalingControlToTab(
        MakeSizeSlider(FourCC("BLds"), QObject::tr("Streak Size"), Text("Controls the scale of the random streaks")),
        page, true);
    AddControlToTab(new RandomSeedControl(FourCC("BLrs")), page, false);

    page = AddTab(Text("Color"));
    AddControlToTab(new ColorGradientControl(FourCC("BLge")), page, true);
    AddControlToTab(MakeSlider(FourCC("BLop"), QObject::tr("Overall Opacity"), Text("Opacity of the projected colors")),
                    page, true);
}

} // namespace didora

DIDORA_EFFECT_PANEL(BacklightUI, "lmbL")

#include "BacklightUI.moc"
