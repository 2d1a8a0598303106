// The Wood panel: pages "Basic", "Knots" and "Grain". A seamless tile cannot
// honour an angled cut or knots, so turning it on disables Cut Offset and
// both knot controls.

#include "effects/Wood/WoodParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("WoodUI", text);
}

} // namespace

class WoodUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    QPointer<SliderControl> cutOffset;
    QPointer<SliderControl> knotCount;
    QPointer<MultiModeSliderControl> knotSize;
};

void WoodUI::CreateControls()
{
    using namespace wood;
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    AddScalingControlToTab(
        MakeSizeSlider(kRingThickness, QObject::tr("Ring Thickness"), Own("Distance between growth rings")), page);
    cutOffset = AddControlToTab(MakeSlider(kCutOffset, QObject::tr("Cut Offset"),
                                           Own("Amount the cut of the wood is angled in relation to the trunk")),
                                page);
    AddControlToTab(
        new ColorControl(kPulpColor, QObject::tr("Pulp Color"), Own("Color of the wide portion of the rings"), true),
        page);
    AddControlToTab(
        new ColorControl(kBarkColor, QObject::tr("Bark Color"), Own("Color of the thin portion of the rings"), true),
        page);
    AddControlToTab(MakeSlider(kVariationAmount, QObject::tr("Variation Amount"), Own("Distorts the ring lines")),
                    page);
    AddControlToTab(MakeSlider(kVariationRoughness, QObject::tr("Variation Roughness"),
                               Own("Larger values give finer detail in the ring variation")),
                    page);
    AddControlToTab(MakeSlider(kContrast, QObject::tr("Contrast"), Own("Adds height and shading to the rings")), page);
    AddControlToTab(new RotationControl(kOrientation, QObject::tr("Wood Orientation"),
                                        Own("Orientation of the wood pattern"), false),
                    page);
    AddControlToTab(new CheckboxControl(kSeamless, QObject::tr("Seamless tile"),
                                        QObject::tr("Check this box to create a smoothly repeating pattern")),
                    page);
    AddControlToTab(new RandomSeedControl(kRandomSeed), page);

    page = AddTab(Own("Knots"));
    knotCount =
        AddControlToTab(MakeSlider(kKnotCount, QObject::tr("Number of Knots"), Own("Number of knots to draw")), page);
    knotSize = AddScalingControlToTab(
        MakeSizeSlider(kKnotSize, QObject::tr("Knot Size"), Own("Average diameter of the knots")), page);

    page = AddTab(Own("Grain"));
    AddControlToTab(MakeSlider(kGrainSize, QObject::tr("Grain Size"), Own("Average size of the streaks")), page);
    AddControlToTab(
        MakeSlider(kGrainAspect, QObject::tr("Grain Aspect Ratio"), Own("Length of streaks compared to width")), page);
    AddControlToTab(MakeSlider(kGrainDensity, QObject::tr("Grain Density"), Own("Density of streaks relative to area")),
                    page);
    AddControlToTab(
        MakeSlider(kGrainOpacity, QObject::tr("Grain Opacity"), Own("Opacity for blending streaks into wood pattern")),
        page);
}

void WoodUI::OnParameterChanged(int key, QVariant value)
{
    if (key != wood::kSeamless)
        return;
    const bool tiled = value.toBool();
    SetControlEnabled(cutOffset, !tiled);
    SetControlEnabled(knotCount, !tiled);
    SetControlEnabled(knotSize, !tiled);
}

} // namespace didora

DIDORA_EFFECT_PANEL(WoodUI, "lmwO")

#include "WoodUI.moc"
