// The Animal Fur panel: pattern, hairs and lighting. The pattern controls
// follow the pattern type (none of them matters for "Original Image"), and
// Edge Cover is off for a seamless tile, whose edges wrap.

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

// Looks the text up under the context "AnimalFurUI", which has to match the context in the
// translation catalogue. A text without a translation comes back as written here, so the panel
// still reads in the source language. Strings passed to QObject::tr instead belong to the
// "QObject" context, so wording used by several panels, such as the seamless-tile hint, is
// translated once.
QString Own(const char* text)
{
    return QCoreApplication::translate("AnimalFurUI", text);
}

} // namespace

// CreateControls builds the pages and remembers the controls that can be disabled;
// OnParameterChanged later finds them through those pointers. Because the class uses Q_OBJECT
// inside a .cpp file, the moc output has to be included at the end of that file.
class AnimalFurUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // These pointers do not own the controls: a QPointer turns null when its object is destroyed.
    // This one and the five after it follow the pattern type together.
    QPointer<ParameterControl> baseColor;
    QPointer<ParameterControl> spotColor;
    QPointer<ParameterControl> speckle;
    QPointer<ParameterControl> patternSpacing;
    QPointer<ParameterControl> spotSize;
    QPointer<ParameterControl> patternVariation;
    // Follows the seamless-tile box, which sits on another page, so it has to be remembered apart
    // from the pattern controls.
    QPointer<ParameterControl> edgeCover;
};

// Controls are added in the order of the calls, and `page` is reassigned for each tab, so moving a
// call across an AddTab line moves its control to another page. The remembered pointers are null
// until this has run.
void AnimalFurUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Pattern"));
    AddScalingModeGroup(page);

    // The names are passed without values of their own, so a new or moved entry has to be checked
    // against the pattern type's values. OnParameterChanged tests for the "Original Image" one.
    auto* pattern = MakeList(
        animalfur::kFurPatternType, Own("The pattern can come from the original image or spots can be generated"),
        {QObject::tr("Original Image"), QObject::tr("Cheetah"), QObject::tr("Dalmatian"), QObject::tr("Giraffe"),
         QObject::tr("Leopard"), QObject::tr("Tiger"), QObject::tr("Zebra")});
    AddControlToTab(pattern, page);

    baseColor = MakeColor(animalfur::kFurBaseColor, Own("Color of the fur in between spots"));
    AddControlToTab(baseColor.data(), page);
    spotColor = MakeColor(animalfur::kFurSpotColor, Own("Color of the spots"));
    AddControlToTab(spotColor.data(), page);
    speckle = MakeSlider(animalfur::kFurSpeckle, Own("Randomly tweak the color of some hairs"));
    AddControlToTab(speckle.data(), page);
    // The local keeps the slider's own type for AddScalingControlToTab, while the field holds the
    // same object as a plain ParameterControl.
    auto* spacing = MakeSizeSlider(animalfur::kFurPatternSpacing, Own("Average distance between spots or stripes"));
    patternSpacing = spacing;
    AddScalingControlToTab(spacing, page);
    spotSize = MakeSlider(animalfur::kFurSpotSize, Own("Spot or stripe width relative to the pattern spacing"));
    AddControlToTab(spotSize.data(), page);
    patternVariation =
        MakeSlider(animalfur::kFurPatternVariation, Own("Amount spots or stripes vary in shape and size"));
    AddControlToTab(patternVariation.data(), page);
    AddControlToTab(
        MakeCheckbox(animalfur::kFurDrawsOutside, Own("Allow hairs to extend a little outside of the selection")),
        page);
    AddControlToTab(
        MakeCheckbox(animalfur::kFurSeamlessTile, QObject::tr("Check this box to create a smoothly repeating pattern")),
        page);
    AddControlToTab(new RandomSeedControl(animalfur::kFurRandomSeed), page);

    page = AddTab(Own("Hairs"));
    AddControlToTab(MakeDial(animalfur::kFurMainDirection, Own("General direction in which the hairs grow")), page);
    AddScalingControlToTab(MakeSizeSlider(animalfur::kFurHairLength, Own("Length of each individual hair")), page);
    AddControlToTab(
        MakeSlider(animalfur::kFurWaveStrength, Own("Degree to which broad curves are noticeable in the coat")), page);
    AddScalingControlToTab(
        MakeSizeSlider(animalfur::kFurWaveSpacing, Own("Average curl size in the broad curves in the coat")), page);
    AddControlToTab(
        MakeSlider(animalfur::kFurStiffness,
                   Own("Low values let most hair curve in the main direction.  High values cause bed head.")),
        page);
    // Remembered because the seamless-tile box on the Pattern page switches it.
    edgeCover =
        MakeSlider(animalfur::kFurEdgeCover, Own("Degree to which hairs stick out over all the selection edges"));
    AddControlToTab(edgeCover.data(), page);

    page = AddTab(Own("Lighting"));
    auto* highlights = AddRollUp(Own("Highlights"), page, 3);
    // The only control of this panel that asks for ControlBinding::Beside; the others take the
    // default binding.
    AddControlToRollUp(MakeLighting(animalfur::kFurLighting, true), highlights, ControlBinding::Beside);
    AddControlToTab(MakeSlider(animalfur::kFurShadowStrength, Own("Darkness of the shadow at the base of each hair")),
                    page);
}

// Each handled code drives its own set of controls, and the two sets do not overlap, so the order
// in which the two changes arrive does not matter. Other codes fall through without effect.
void AnimalFurUI::OnParameterChanged(int key, QVariant value)
{
    if (key == animalfur::kFurSeamlessTile) {
        // The value is inverted: a ticked box gives true, so Edge Cover gets false and is
        // disabled; unticking enables it again.
        SetControlEnabled(edgeCover, !value.toBool());
    } else if (key == animalfur::kFurPatternType) {
        // True for every type except the original image. Choosing Zebra enables the six controls
        // below, and going back to Original Image disables them all.
        const bool pattern = VariantToInt(value) != animalfur::kFurPatternOriginal;
        // A new control that only makes sense for generated spots has to be added to this list as
        // well as to the fields. The random seed and the hair and lighting controls are left out
        // and keep their state whatever the pattern.
        for (ParameterControl* control : {baseColor.data(), spotColor.data(), speckle.data(), spotSize.data(),
                                          patternVariation.data(), patternSpacing.data()})
            SetControlEnabled(control, pattern);
    }
}

} // namespace didora

// Pairs the class with the effect code 'lmfU'. The class name is given bare although this line
// stands outside the namespace.
DIDORA_EFFECT_PANEL(AnimalFurUI, "lmfU")

#include "AnimalFurUI.moc"
