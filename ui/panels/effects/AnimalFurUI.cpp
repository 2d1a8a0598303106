// The Animal Fur panel: pattern, hairs and lighting. The pattern controls
// follow the pattern type (none of them matters for "Original Image"), and
// Edge Cover is off for a seamless tile, whose edges wrap.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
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

QString Text(const char* text)
{
    return QCoreApplication::translate("AnimalFurUI", text);
}

} // namespace

class AnimalFurUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    QPointer<ParameterControl> baseColor;
    QPointer<ParameterControl> spotColor;
    QPointer<ParameterControl> speckle;
    QPointer<ParameterControl> patternSpacing;
    QPointer<ParameterControl> spotSize;
    QPointer<ParameterControl> patternVariation;
    QPointer<ParameterControl> edgeCover;
};

void AnimalFurUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Pattern"));
    AddScalingModeGroup(page);

    auto* pattern = new ListBoxControl(FourCC("FUpa"), QObject::tr("Pattern Type"),
                                       Text("The pattern can come from the original image or spots can be generated"));
    pattern->AddItem(FourCC("FUpo"), QObject::tr("Original Image"));
    pattern->AddItem(FourCC("FUpc"), QObject::tr("Cheetah"));
    pattern->AddItem(FourCC("FUpd"), QObject::tr("Dalmatian"));
    pattern->AddItem(FourCC("FUpg"), QObject::tr("Giraffe"));
    pattern->AddItem(FourCC("FUpl"), QObject::tr("Leopard"));
    pattern->AddItem(FourCC("FUpt"), QObject::tr("Tiger"));
    pattern->AddItem(FourCC("FUpz"), QObject::tr("Zebra"));
    AddControlToTab(pattern, page, true);

    baseColor =
        new ColorControl(FourCC("FUpb"), QObject::tr("Base Color"), Text("Color of the fur in between spots"), true);
    AddControlToTab(baseColor.data(), page, true);
    spotColor = new ColorControl(FourCC("FUpf"), QObject::tr("Spot Color"), Text("Color of the spots"), true);
    AddControlToTab(spotColor.data(), page, true);
    speckle = MakeSlider(FourCC("FUsp"), QObject::tr("Speckle"), Text("Randomly tweak the color of some hairs"));
    AddControlToTab(speckle.data(), page, true);
    auto* spacing = MakeSizeSlider(FourCC("FUps"), QObject::tr("Pattern Spacing"),
                                   Text("Average distance between spots or stripes"));
    patternSpacing = spacing;
    AddScalingControlToTab(spacing, page, true);
    spotSize = MakeSlider(FourCC("FUss"), QObject::tr("Spot Size"),
                          Text("Spot or stripe width relative to the pattern spacing"));
    AddControlToTab(spotSize.data(), page, true);
    patternVariation = MakeSlider(FourCC("FUsd"), QObject::tr("Pattern Variation"),
                                  Text("Amount spots or stripes vary in shape and size"));
    AddControlToTab(patternVariation.data(), page, true);
    AddControlToTab(new CheckboxControl(FourCC("FUdo"), QObject::tr("Draws outside selection"),
                                        Text("Allow hairs to extend a little outside of the selection")),
                    page, true);
    AddControlToTab(new CheckboxControl(FourCC("FUST"), QObject::tr("Seamless tile"),
                                        QObject::tr("Check this box to create a smoothly repeating pattern")),
                    page, true);
    AddControlToTab(new RandomSeedControl(FourCC("FUrs")), page, true);

    page = AddTab(Text("Hairs"));
    AddControlToTab(new RotationControl(FourCC("FUdi"), QObject::tr("Main Hair Direction"),
                                        Text("General direction in which the hairs grow"), false),
                    page, true);
    AddScalingControlToTab(
        MakeSizeSlider(FourCC("FUhl"), QObject::tr("Hair Length"), Text("Length of each individual hair")), page, true);
    AddControlToTab(MakeSlider(FourCC("FUwi"), QObject::tr("Wave Strength"),
                               Text("Degree to which broad curves are noticeable in the coat")),
                    page, true);
    AddScalingControlToTab(MakeSizeSlider(FourCC("FUws"), QObject::tr("Wave Spacing"),
                                          Text("Average curl size in the broad curves in the coat")),
                           page, true);
    AddControlToTab(
        MakeSlider(FourCC("FUst"), QObject::tr("Stiffness"),
                   Text("Low values let most hair curve in the main direction.  High values cause bed head.")),
        page, true);
    edgeCover = MakeSlider(FourCC("FUec"), QObject::tr("Edge Cover"),
                           Text("Degree to which hairs stick out over all the selection edges"));
    AddControlToTab(edgeCover.data(), page, true);

    page = AddTab(Text("Lighting"));
    auto* highlights = AddRollUp(Text("Highlights"), page, 3);
    AddControlToRollUp(new LightingControl(FourCC("FULi"), true, 0.0), highlights, false);
    AddControlToTab(MakeSlider(FourCC("FUsh"), QObject::tr("Shadow Strength"),
                               Text("Darkness of the shadow at the base of each hair")),
                    page, true);
}

void AnimalFurUI::OnParameterChanged(int key, QVariant value)
{
    if (key == FourCC("FUST")) {
        SetControlEnabled(edgeCover, !value.toBool());
    } else if (key == FourCC("FUpa")) {
        const bool pattern = VariantToInt(value) != FourCC("FUpo");
        for (ParameterControl* control : {baseColor.data(), spotColor.data(), speckle.data(), spotSize.data(),
                                          patternVariation.data(), patternSpacing.data()})
            SetControlEnabled(control, pattern);
    }
}

} // namespace didora

DIDORA_EFFECT_PANEL(AnimalFurUI, "lmfU")

#include "AnimalFurUI.moc"
