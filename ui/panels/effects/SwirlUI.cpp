// The Swirl panel: one page. The swirl is drawn over a solid colour or over
// the image itself, and a seamless tile is offered only for the random
// pattern (a pattern taken from the image's features cannot repeat).

#include "effects/Swirl/SwirlParameters.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

// Texts passed through here are translated in the "SwirlUI" context; those given to QObject::tr
// are looked up under "QObject".
QString Own(const char* text)
{
    return QCoreApplication::translate("SwirlUI", text);
}

} // namespace

// Builds one page, then reacts to a single parameter: the pattern decides whether the seamless box
// can be used.
class SwirlUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // A QPointer becomes null by itself when the checkbox is deleted, so this member cannot be
    // left pointing at a dead widget.
    QPointer<CheckboxControl> seamless;
};

void SwirlUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);

    // One control covers the choice between colour and image as well as the colour itself, so no
    // separate colour control is added and OnParameterChanged has no case for it.
    AddControlToTab(new LayerFillControl(
                        swirl::kColorSource, QObject::tr("Color Source"), QObject::tr("Add Swirl to a Solid Color"),
                        Own("Start with a solid color and add the swirl texture"), Own("Color"), QString(),
                        QObject::tr("Add Swirl to Original Image"),
                        Own("Keep the original image and add the swirl texture"), QString(), QString()),
                    page);

    auto* pattern =
        MakeRadioGroup(swirl::kPattern, Own("Choose the source for the swirl pattern"), 2, 1,
                       {{QObject::tr("Swirl Random"), Own("Swirl pattern generated at random")},
                        {QObject::tr("Image Features"), Own("Swirl pattern based on gradients in the image")}});
    AddControlToTab(pattern, page);

    // Feature size and smear length are lengths, so they are added as scaling controls and follow
    // the mode chosen at the top of the page. Twist and streak detail are amounts and use plain
    // sliders.
    AddScalingControlToTab(
        MakeSizeSlider(swirl::kFeatureSize, Own("Approximate distance between whirlpools in swirl pattern")), page);
    AddScalingControlToTab(MakeSizeSlider(swirl::kSmearLength, Own("Length of blur along flow lines")), page);
    AddControlToTab(
        MakeSlider(swirl::kTwist, Own("Amount flow lines spiral around, rather than flow out of, whirlpools")), page);
    AddControlToTab(MakeSlider(swirl::kStreakDetail, Own("Varies the brightness along flow lines")), page);
    seamless = AddControlToTab(
        MakeCheckbox(swirl::kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")), page);
    AddControlToTab(new RandomSeedControl(swirl::kRandomSeed), page);
}

void SwirlUI::OnParameterChanged(int key, QVariant value)
{
    // The test is for the random pattern, not against the image pattern, so a value the panel does
    // not know also turns the box off. Choosing random again turns it back on.
    if (key == swirl::kPattern)
        SetControlEnabled(seamless, VariantToInt(value) == swirl::kPatternRandom);
}

} // namespace didora

DIDORA_EFFECT_PANEL(SwirlUI, "lmsL")

#include "SwirlUI.moc"
