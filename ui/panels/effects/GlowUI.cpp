// The Glow panel: one page, where the glow lies, how far it reaches, its
// corners, opacity and distortion, its colours and the distortion's seed.
// No control depends on another.

#include "effects/Glow/GlowParameters.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Looks a text up in the "GlowUI" translation context. The captions of the glow types go through
// QObject::tr instead and so belong to the "QObject" context: a text moved from one call to the
// other loses its translation and shows in its source wording.
QString Own(const char* text)
{
    return QCoreApplication::translate("GlowUI", text);
}

} // namespace

// Because this Q_OBJECT class is declared in a .cpp, the moc output must be included at the end of
// the same file. Without it the meta-object code is missing and the link fails.
class GlowUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
};

void GlowUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);

    auto* type = MakeRadioGroup(glow::kGlowType, Own("Choose the glow type"), 3, 1,
                                {{QObject::tr("Inside Glow"), Own("Only renders glow inwards from selection")},
                                 {QObject::tr("Outside Glow"), Own("Only renders glow outwards from selection")},
                                 {QObject::tr("Both"), Own("Renders glow both inwards and outwards from selection")}});
    AddControlToTab(type, page);

    // The radius is the one size on this page, so it is made and added by the scaling variants of
    // the calls. The sliders below hold plain numbers and use the ordinary ones.
    AddScalingControlToTab(
        MakeSizeSlider(glow::kGlowRadius, Own("Distance the glow extends from the edge of the selection")), page);
    AddControlToTab(MakeSlider(glow::kSoftenCorners, Own("Softens the glow around sharp corners")), page);
    AddControlToTab(MakeSlider(glow::kOpacity, Own("Opacity of the glow")), page);
    AddControlToTab(MakeSlider(glow::kDistortion, Own("The amount of non-regular warping added to the glow")), page);
    AddControlToTab(MakeSlider(glow::kLumpSize, Own("The size of the lumps in the warping field")), page);
    AddControlToTab(new ColorGradientControl(glow::kGradient), page);
    AddControlToTab(new RandomSeedControl(glow::kRandomSeed), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(GlowUI, "lmgL")

#include "GlowUI.moc"
