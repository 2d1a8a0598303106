// The Bevel panel: the bevel, its surface bumps, lighting and profile. The
// bump controls matter only with a surface; the bevel width's pixel size is
// measured inside or outside the selection, as the placement says.

#include "effects/Bevel/BevelParameters.h"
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
#include "ui/panels/effects/BevelPanel.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("BevelUI", text);
}

} // namespace

class BevelUI : public BevelPanel {
    Q_OBJECT
public:
    using BevelPanel::BevelPanel;

    void CreateControls() override;
};

void BevelUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    AddShapeControls(page, ControlBinding::Replace);
    AddControlToTab(
        MakeSlider(bevel::kDarkenDeep, Own("Darkens low-lying areas of the bevel, useful for carve effects")), page);
    AddControlToTab(MakeCheckbox(bevel::kShadeInterior, Own("Darkens the non-bevelled part of the selection")), page);
    AddSurfaceControls(page, ControlBinding::Replace, bevel::kRandomSeed);

    page = AddTab(Own("Lighting"));
    AddControlToTab(MakeLighting(bevel::kLighting, true), page);
    AddControlToTab(MakeColor(bevel::kShadowColor, Own("Color of the shadow")), page);

    page = AddTab(Own("Bevel Profile"));
    AddControlToTab(new BevelEditorControl(bevel::kProfile), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(BevelUI, "lmbV")

#include "BevelUI.moc"
