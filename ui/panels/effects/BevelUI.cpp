// The Bevel panel: the bevel, its surface bumps, lighting and profile. The
// bump controls matter only with a surface; the bevel width's pixel size is
// measured inside or outside the selection, as the placement says.

#include "image/core/FourCC.h"
#include "ui/controls/BevelEditorControl.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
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

#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("BevelUI", text);
}

} // namespace

class BevelUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void RegisterSliderDescriptions() override;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    BevelReactions reactions;
};

void BevelUI::RegisterSliderDescriptions()
{
    AddSliderDescriptions(FourCC("Wdth"), QObject::tr("Bevel Width"), Text("Width of the bevel at the selection edge"));
    AddSliderDescriptions(FourCC("Spcn"), QObject::tr("Bump Spacing"), Text("Spacing between the surface bumps"));
}

void BevelUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    reactions.widthScaler.reset(new DistanceTransFormSliderScaler(FourCC("Wdth")));
    AddScalingControlToTab(MakeSizeSliderFromTable(FourCC("Wdth"), reactions.widthScaler), page, true);
    AddControlToTab(MakeSlider(FourCC("Cntr"), QObject::tr("Bevel Height"),
                               Text("Amount the selection appears to swell out of the screen")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("Smth"), QObject::tr("Smoothness"), Text("Smoothes away wrinkles and ridges")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("BErc"), QObject::tr("Round Corners"),
                               Text("Rounds the corners of the original selection or object")),
                    page, true);
    auto* placement = new RadioGroupControl(FourCC("BEty"), QObject::tr("Bevel Placement"),
                                            Text("Draws bevel inside or outside the selection edge"), 2, 1);
    placement->AddButton(FourCC("beT0"), QObject::tr("Inside Selection"), Text("Draws bevel inside selection edge"));
    placement->AddButton(FourCC("beT1"), QObject::tr("Outside Selection"), Text("Draws bevel outside selection edge"));
    AddControlToTab(placement, page, true);
    AddControlToTab(MakeSlider(FourCC("Drkn"), QObject::tr("Darken Deep Areas"),
                               Text("Darkens low-lying areas of the bevel, useful for carve effects")),
                    page, true);
    AddControlToTab(new CheckboxControl(FourCC("BEfi"), QObject::tr("Shade interior"),
                                        Text("Darkens the non-bevelled part of the selection")),
                    page, true);
    auto* surface = new ListBoxControl(FourCC("BEbs"), QObject::tr("Surface"),
                                       Text("Specified the type of bumpy texture to add to the surface"));
    surface->AddItem(FourCC("suR0"), QObject::tr("None"));
    surface->AddItem(FourCC("suR1"), QObject::tr("Pits"));
    surface->AddItem(FourCC("suR2"), QObject::tr("Lumps"));
    surface->AddItem(FourCC("suR3"), QObject::tr("Rough"));
    AddControlToTab(surface, page, true);
    reactions.bumpDepth = MakeSlider(FourCC("BmpA"), QObject::tr("Bump Depth"), Text("Depth of the surface bumps"));
    AddControlToTab(reactions.bumpDepth.data(), page, true);
    auto* spacing = MakeSizeSliderFromTable(FourCC("Spcn"));
    reactions.bumpSpacing = spacing;
    AddScalingControlToTab(spacing, page, true);
    reactions.randomSeed = new RandomSeedControl(FourCC("BErS"));
    AddControlToTab(reactions.randomSeed.data(), page, false);

    page = AddTab(Text("Lighting"));
    AddControlToTab(new LightingControl(FourCC("BEli"), true, 0.0), page, true);
    AddControlToTab(new ColorControl(FourCC("sdwC"), QObject::tr("Shadow Color"), Text("Color of the shadow"), true),
                    page, true);

    page = AddTab(Text("Bevel Profile"));
    AddControlToTab(new BevelEditorControl(FourCC("BEpr")), page, true);
}

void BevelUI::OnParameterChanged(int key, QVariant value)
{
    reactions.OnParameterChanged(key, value);
}

} // namespace didora

DIDORA_EFFECT_PANEL(BevelUI, "lmbV")

#include "BevelUI.moc"
