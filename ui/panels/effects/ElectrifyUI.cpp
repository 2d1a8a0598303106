// The Electrify panel: the arcs, then their glow and colours. No control
// depends on another.

#include "effects/Electrify/ElectrifyParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Translates in the context "ElectrifyUI"; a text without a translation is returned as it stands.
QString Own(const char* text)
{
    return QCoreApplication::translate("ElectrifyUI", text);
}

} // namespace

class ElectrifyUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    // Empty because every control stays usable whatever the other values are. A rule between two
    // controls would start here and would need pointers kept by CreateControls.
    void OnParameterChanged(int, QVariant) override {}
};

void ElectrifyUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    // Spacing and length are size sliders and go through AddScalingControlToTab. Arc thickness,
    // although also a width, is a plain slider and is added like the rest.
    AddScalingControlToTab(
        MakeSizeSlider(electrify::kArcSpacing, Own("Average distance between arcs along the edges of the selection")),
        page);
    AddScalingControlToTab(
        MakeSizeSlider(electrify::kArcLength, Own("Average distance arcs travel from the selection")), page);
    AddControlToTab(MakeSlider(electrify::kArcThickness, Own("Width of the beginning of the main arc")), page);
    AddControlToTab(MakeSlider(electrify::kJaggedness, Own("Higher values make arcs meander wildly")), page);
    AddControlToTab(MakeSlider(electrify::kBranching, Own("Higher values create more branches")), page);
    AddControlToTab(MakeSlider(electrify::kBranchSpread, Own("Controls the angle between a branch and its parent")),
                    page);
    AddControlToTab(MakeCheckbox(electrify::kRadiate, Own("Make all arcs come from the center of the selection")),
                    page);
    AddControlToTab(new RandomSeedControl(electrify::kRandomSeed), page, ControlBinding::Beside);

    // The second tab takes over the variable, so the glow and both colors are added there.
    page = AddTab(Own("Glow"));
    AddControlToTab(MakeSlider(electrify::kGlowWidth, Own("Controls how far the diffuse glow extends")), page);
    AddControlToTab(MakeSlider(electrify::kGlowOpacity, Own("Controls the transparency of the diffuse glow")), page);
    AddControlToTab(MakeColor(electrify::kInnerColor, Own("Color at the center of the arcs")), page);
    AddControlToTab(MakeColor(electrify::kOuterColor, Own("Color that tinges the diffuse glow")), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(ElectrifyUI, "lmeL")

#include "ElectrifyUI.moc"
