// The Squint panel: one page with the ghost's radius and the brightness of
// the streaks. No control depends on another.

#include "effects/Squint/SquintParameters.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("SquintUI", text);
}

} // namespace

class SquintUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
};

void SquintUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    AddScalingControlToTab(
        MakeSizeSlider(squint::kGhostRadius, Own("Distance the image is shifted when it is turned into a blurry halo")),
        basic);
    AddControlToTab(MakeSlider(squint::kStreakBrightness, Own("Overall brightness of the streaks")), basic);
}

} // namespace didora

DIDORA_EFFECT_PANEL(SquintUI, "lmsQ")

#include "SquintUI.moc"
