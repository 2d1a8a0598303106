// The Glow panel: one page, where the glow lies, how far it reaches, its
// corners, opacity and distortion, its colours and the distortion's seed.
// No control depends on another.

#include "effects/Glow/GlowParameters.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

namespace didora {

class GlowUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
};

void GlowUI::CreateControls()
{
    TabWidget* page = AddTab(tr("Basic"));
    AddScalingModeGroup(page);

    auto* type = new RadioGroupControl(glow::kGlowType, QObject::tr("Glow Type"), tr("Choose the glow type"), 3, 1);
    type->AddButton(glow::kInsideGlow, QObject::tr("Inside Glow"), tr("Only renders glow inwards from selection"));
    type->AddButton(glow::kOutsideGlow, QObject::tr("Outside Glow"), tr("Only renders glow outwards from selection"));
    type->AddButton(glow::kBothGlow, QObject::tr("Both"), tr("Renders glow both inwards and outwards from selection"));
    AddControlToTab(type, page);

    AddScalingControlToTab(MakeSizeSlider(glow::kGlowRadius, QObject::tr("Glow Radius"),
                                          tr("Distance the glow extends from the edge of the selection")),
                           page);
    AddControlToTab(
        MakeSlider(glow::kSoftenCorners, QObject::tr("Soften Corners"), tr("Softens the glow around sharp corners")),
        page);
    AddControlToTab(MakeSlider(glow::kOpacity, QObject::tr("Overall Opacity"), tr("Opacity of the glow")), page);
    AddControlToTab(MakeSlider(glow::kDistortion, QObject::tr("Distortion Amount"),
                               tr("The amount of non-regular warping added to the glow")),
                    page);
    AddControlToTab(MakeSlider(glow::kLumpSize, QObject::tr("Distortion Lump Size"),
                               tr("The size of the lumps in the warping field")),
                    page);
    AddControlToTab(new ColorGradientControl(glow::kGradient), page);
    AddControlToTab(new RandomSeedControl(glow::kRandomSeed), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(GlowUI, "lmgL")

#include "GlowUI.moc"
