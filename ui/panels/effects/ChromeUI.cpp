// The Chrome panel: the bevel (its codes are the ones Bevel and Glass use
// too, so its controls are entered beside theirs), tint, reflection map and
// profile. Reacts to the surface and the placement as the Bevel panel does.

#include "effects/framework/parameters/ModeBasedSliderScaler.h"
#include "image/core/FourCC.h"
#include "ui/controls/BevelEditorControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/BevelReactions.h"
#include "ui/panels/effects/ControlStates.h"
#include "ui/presets/maps/ReflectionMapControl.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace didora {

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("ChromeUI", text);
}

} // namespace

class ChromeUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    BevelReactions reactions;
};

void ChromeUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    reactions.widthScaler.reset(new DistanceTransFormSliderScaler(FourCC("Wdth")));
    AddScalingControlToTab(MakeSizeSlider(FourCC("Wdth"), QObject::tr("Bevel Width"),
                                          Text("Width of the bevel at the selection edge"), reactions.widthScaler),
                           page, false);
    AddControlToTab(MakeSlider(FourCC("Cntr"), QObject::tr("Bevel Height"),
                               Text("Amount the selection appears to swell out of the screen")),
                    page, false);
    AddControlToTab(MakeSlider(FourCC("Smth"), QObject::tr("Smoothness"), Text("Smoothes away wrinkles and ridges")),
                    page, false);
    AddControlToTab(MakeSlider(FourCC("BErc"), QObject::tr("Round Corners"),
                               Text("Rounds the corners of the original selection or object")),
                    page, false);
    auto* placement = new RadioGroupControl(FourCC("BEty"), QObject::tr("Bevel Placement"),
                                            Text("Draws bevel inside or outside the selection edge"), 2, 1);
    placement->AddButton(FourCC("beT0"), QObject::tr("Inside Selection"), Text("Draws bevel inside selection edge"));
    placement->AddButton(FourCC("beT1"), QObject::tr("Outside Selection"), Text("Draws bevel outside selection edge"));
    AddControlToTab(placement, page, false);
    auto* surface = new ListBoxControl(FourCC("BEbs"), QObject::tr("Surface"),
                                       Text("Specified the type of bumpy texture to add to the surface"));
    surface->AddItem(FourCC("suR0"), QObject::tr("None"));
    surface->AddItem(FourCC("suR1"), QObject::tr("Pits"));
    surface->AddItem(FourCC("suR2"), QObject::tr("Lumps"));
    surface->AddItem(FourCC("suR3"), QObject::tr("Rough"));
    AddControlToTab(surface, page, false);
    reactions.bumpDepth = MakeSlider(FourCC("BmpA"), QObject::tr("Bump Depth"), Text("Depth of the surface bumps"));
    AddControlToTab(reactions.bumpDepth.data(), page, false);
    auto* spacing =
        MakeSizeSlider(FourCC("Spcn"), QObject::tr("Bump Spacing"), Text("Spacing between the surface bumps"));
    reactions.bumpSpacing = spacing;
    AddScalingControlToTab(spacing, page, false);
    reactions.randomSeed = new RandomSeedControl(FourCC("CHrs"));
    AddControlToTab(reactions.randomSeed.data(), page, false);

    page = AddTab(Text("Lighting"));
    auto* highlights = AddRollUp(Text("Highlights"), page, 3);
    AddControlToRollUp(new LightingControl(FourCC("BEli"), true, 0.0), highlights, false);
    auto* tint = AddRollUp(Text("Tint"), page, 3);
    AddControlToRollUp(
        MakeSlider(FourCC("CHta"), QObject::tr("Tint Amount"), Text("Amount to color the surface with the Tint Color")),
        tint, true);
    AddControlToRollUp(new ColorControl(FourCC("CHtc"), QObject::tr("Tint Color"),
                                        Text("Base color of the metal, like yellow for gold"), true),
                       tint, true);
    AddControlToTab(new ReflectionMapControl(FourCC("CHrm"), false, false, true), page, true);

    page = AddTab(Text("Bevel Profile"));
    AddControlToTab(new BevelEditorControl(FourCC("BEpr")), page, false);
}

void ChromeUI::OnParameterChanged(int key, QVariant value)
{
    reactions.OnParameterChanged(key, value);
}

} // namespace didora

DIDORA_EFFECT_PANEL(ChromeUI, "lmcR")

#include "ChromeUI.moc"
