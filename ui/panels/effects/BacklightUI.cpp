// The Backlight panel: the direction and distance of the light rays (also a
// handle over the preview), the projection and the colours. No control
// depends on another.

#include "effects/Backlight/BacklightParameters.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ExtrudeInPreviewControl.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Uses this panel's own translation context, so the same English words in another panel can be
// translated differently.
QString Own(const char* text)
{
    return QCoreApplication::translate("BacklightUI", text);
}

} // namespace

// Keeps no pointers to its controls, since nothing has to be found again once the pages are built.
class BacklightUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    // Deliberately empty: no change of value enables, disables or rescales another control here.
    void OnParameterChanged(int, QVariant) override {}
};

// Lengths such as blur and streak size are made by MakeSizeSlider and added with
// AddScalingControlToTab; counts, opacity and the other plain amounts use MakeSlider and
// AddControlToTab. A new control should keep to the matching pair.
void BacklightUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    // The handle needs the panel's services and effect code as well as its parameter code, and it
    // is attached to the Basic page although it is worked over the preview.
    AddInPreviewControl(new ExtrudeInPreviewControl(Services(), backlight::kInPreview, EffectCode()), page);
    AddControlToTab(MakeSlider(backlight::kExpand, Own("Perspective expansion")), page);
    // Each option pairs a label from the shared "QObject" context with a hint from this panel's
    // own context.
    auto* mode = MakeRadioGroup(backlight::kMode, Own("Choose how light is projected"), 2, 1,
                                {{QObject::tr("Outline"), Own("Projects light through the selection outline")},
                                 {QObject::tr("Fill"), Own("Projects light through the full selection")}});
    AddControlToTab(mode, page);
    AddControlToTab(MakeSlider(backlight::kSlices, Own("Number of discrete slices to draw; 100 gives full coverage")),
                    page);
    AddScalingControlToTab(MakeSizeSlider(backlight::kBlur, Own("Blurs the projected colors")), page);
    AddControlToTab(MakeSlider(backlight::kStreaks, Own("Varies the opacity of the projected light to make streaks")),
                    page);
    AddScalingControlToTab(MakeSizeSlider(backlight::kStreakSize, Own("Controls the scale of the random streaks")),
                           page);
    // The seed is bound beside, unlike the other controls on this page, which take the default
    // binding.
    AddControlToTab(new RandomSeedControl(backlight::kRandomSeed), page, ControlBinding::Beside);

    // From here on `page` means the Color tab, so controls for the Basic tab have to be added
    // above this line.
    page = AddTab(Own("Color"));
    AddControlToTab(new ColorGradientControl(backlight::kGradient), page);
    AddControlToTab(MakeSlider(backlight::kOpacity, Own("Opacity of the projected colors")), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(BacklightUI, "lmbL")

#include "BacklightUI.moc"
