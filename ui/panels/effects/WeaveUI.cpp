// The Weave panel: pages "Basic" and "Advanced". Two layer-fill choices, the
// ribbons' colours and what fills the gaps; smearing the original image
// applies only while the ribbons take their colours from it.

#include "effects/Weave/WeaveParameters.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

// Builds the two Weave tabs and keeps one dependency between their controls up to date.
// CreateControls adds the controls and remembers the smear checkbox; OnParameterChanged later
// reads each new ribbon colour value and enables or disables that checkbox. The two sit on
// different tabs, so the choice made on Basic shows its effect on Advanced. Texts passed through
// Own are looked up under the WeaveUI context, those passed through QObject::tr under QObject's.
QString Own(const char* text)
{
    return QCoreApplication::translate("WeaveUI", text);
}

} // namespace

class WeaveUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // Null until CreateControls has run, and null again once Qt destroys the checkbox, because
    // QPointer tracks the object without owning it. The tab's widgets keep the ownership.
    QPointer<CheckboxControl> smearOriginal;
};

void WeaveUI::CreateControls()
{
    using namespace weave;
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);

    auto* pattern =
        MakeRadioGroup(kPattern, Own("Select a weave pattern to define how the ribbons are interleaved"), 2, 2,
                       {{QObject::tr("Plain"), Own("Single ribbon in a criss-cross pattern")},
                        {QObject::tr("Basket"), Own("Two ribbons in a criss-cross pattern")},
                        {QObject::tr("Twill"), Own("Ribbons form a diagonal-looking pattern")},
                        {QObject::tr("Satin"), Own("Long vertical ribbons")}});
    AddControlToTab(pattern, page);

    AddControlToTab(MakeDial(kOrientation, Own("Orientation of the weave pattern")), page);
    // The ribbon width, like the smear length on the second tab, is a length and so goes in
    // through the scaling call; plain amounts use AddControlToTab.
    AddScalingControlToTab(MakeSizeSlider(kRibbonWidth, Own("Width of strips")), page);
    AddControlToTab(new LayerFillControl(kRibbonColor, QObject::tr("Ribbon Color"), QObject::tr("Solid Colors"),
                                         Own("Choose a solid color for the horizontal and vertical ribbons"),
                                         QObject::tr("Horizontal Ribbon Color"), QObject::tr("Vertical Ribbon Color"),
                                         QObject::tr("Colors from Original"),
                                         Own("Get ribbon colors from the original image"), QString(), QString()),
                    page);
    AddControlToTab(MakeSlider(kGapWidth, Own("Width of gaps between adjacent strips")), page);
    AddControlToTab(new LayerFillControl(kGapFill, QObject::tr("Gap Fill"), QObject::tr("Fill with Solid Color"),
                                         Own("Choose the solid fill color"), Own("Fill Color"), QString(),
                                         QObject::tr("Keep Original Image"),
                                         Own("Leaves the original image under the effect"),
                                         QObject::tr("Make Gaps Transparent"),
                                         Own("Makes the selected pixels transparent before drawing the effect")),
                    page);
    AddControlToTab(MakeSlider(kShadowStrength, Own("Controls the darkness of shading and shadows on the ribbons")),
                    page);
    AddControlToTab(MakeCheckbox(kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")),
                    page);
    AddControlToTab(new RandomSeedControl(kRandomSeed), page);

    // The same variable now points to the second tab, so a control added below this line lands on
    // Advanced. Moving an Add call across it moves the control to the other tab.
    page = AddTab(Own("Advanced"));
    AddControlToTab(MakeSlider(kThreadDetail, Own("Adds contrasting streaks to ribbons")), page);
    AddScalingControlToTab(MakeSizeSlider(kSmearLength, Own("Length that thread texture is smeared")), page);
    // The one control kept for later, since OnParameterChanged has to reach it when the ribbon
    // colours change.
    smearOriginal = AddControlToTab(MakeCheckbox(kSmearOriginal, Own("Smears color along ribbons")), page);
    AddControlToTab(MakeSlider(kDistortion, Own("Randomly distorts ribbons from side to side")), page);
    AddControlToTab(MakeSlider(kRoughness, Own("Add a rough fringe to the edges of the ribbons")), page);
}

void WeaveUI::OnParameterChanged(int key, QVariant value)
{
    // No other key affects a control here. The gap fill also carries a layer-fill value, but its
    // changes must not touch the smear checkbox, so the key is tested before the value is parsed.
    if (key != weave::kRibbonColor)
        return;
    // An unreadable text or an unknown mode reads as the solid colours.
    const LayerFillValue ribbons = LayerFillValue::FromString(VariantToString(value), true);
    // The second mode is the one that takes colours from the original image. With solid colours,
    // or with a text that falls back to them, the comparison is false and the checkbox is
    // disabled; only its enabled state is set here, not its checked value.
    SetControlEnabled(smearOriginal, ribbons.mode == kLayerFillMode2);
}

} // namespace didora

DIDORA_EFFECT_PANEL(WeaveUI, "lmwE")

#include "WeaveUI.moc"
