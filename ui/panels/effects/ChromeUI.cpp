// The Chrome panel: the bevel (its codes are the ones Bevel and Glass use
// too, so its controls are entered beside theirs), tint, reflection map and
// profile. Reacts to the surface and the placement as the Bevel panel does.

#include "effects/Chrome/ChromeParameters.h"
#include "effects/framework/parameters/ModeBasedSliderScaler.h"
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
#include "ui/panels/effects/BevelPanel.h"
#include "ui/presets/maps/ReflectionMapControl.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("ChromeUI", text);
}

} // namespace

class ChromeUI : public BevelPanel {
    Q_OBJECT
public:
    using BevelPanel::BevelPanel;

    void CreateControls() override;
};

void ChromeUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    AddShapeControls(page, ControlBinding::Beside);
    AddSurfaceControls(page, ControlBinding::Beside, chrome::kRandomSeed);

    page = AddTab(Own("Lighting"));
    auto* highlights = AddRollUp(Own("Highlights"), page, 3);
    AddControlToRollUp(MakeLighting(chrome::kLighting, true), highlights, ControlBinding::Beside);
    auto* tint = AddRollUp(Own("Tint"), page, 3);
    AddControlToRollUp(MakeSlider(chrome::kTintAmount, Own("Amount to color the surface with the Tint Color")), tint);
    AddControlToRollUp(MakeColor(chrome::kTintColor, Own("Base color of the metal, like yellow for gold")), tint);
    AddControlToTab(new ReflectionMapControl(chrome::kReflectionMap, false, false, true), page);

    page = AddTab(Own("Bevel Profile"));
    AddControlToTab(new BevelEditorControl(chrome::kProfile), page, ControlBinding::Beside);
}

} // namespace didora

DIDORA_EFFECT_PANEL(ChromeUI, "lmcR")

#include "ChromeUI.moc"
