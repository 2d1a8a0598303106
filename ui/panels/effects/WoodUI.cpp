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

// Builds the three Wood tabs and links the seamless checkbox to the controls it rules out.
// CreateControls adds everything and keeps pointers to the cut offset, knot count and knot size;
// OnParameterChanged uses them whenever the seamless value changes. The checkbox sits on Basic
// while the knot controls sit on Knots, so the link crosses tabs.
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
    // These three are filled by CreateControls and must be set before a seamless change can act on
    // them. QPointer does not own its control and turns null when the control is destroyed.
    QPointer<SliderControl> cutOffset;
    QPointer<SliderControl> knotCount;
    // Typed differently from its neighbours because a size slider has two scaling modes, while the
    // cut offset and knot count are plain sliders.
    QPointer<MultiModeSliderControl> knotSize;
};

void WoodUI::CreateControls()
{
    using namespace wood;
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    AddScalingControlToTab(MakeSizeSlider(kRingThickness, Own("Distance between growth rings")), page);
    cutOffset = AddControlToTab(
        MakeSlider(kCutOffset, Own("Amount the cut of the wood is angled in relation to the trunk")), page);
    AddControlToTab(MakeColor(kPulpColor, Own("Color of the wide portion of the rings")), page);
    AddControlToTab(MakeColor(kBarkColor, Own("Color of the thin portion of the rings")), page);
    AddControlToTab(MakeSlider(kVariationAmount, Own("Distorts the ring lines")), page);
    AddControlToTab(MakeSlider(kVariationRoughness, Own("Larger values give finer detail in the ring variation")),
                    page);
    AddControlToTab(MakeSlider(kContrast, Own("Adds height and shading to the rings")), page);
    AddControlToTab(MakeDial(kOrientation, Own("Orientation of the wood pattern")), page);
    AddControlToTab(new CheckboxControl(kSeamless, QObject::tr("Seamless tile"),
                                        QObject::tr("Check this box to create a smoothly repeating pattern")),
                    page);
    AddControlToTab(new RandomSeedControl(kRandomSeed), page);

    // From here on the variable means the Knots tab, and after the next AddTab the Grain tab, so
    // the position of an Add call decides its tab.
    page = AddTab(Own("Knots"));
    knotCount = AddControlToTab(MakeSlider(kKnotCount, Own("Number of knots to draw")), page);
    knotSize = AddScalingControlToTab(MakeSizeSlider(kKnotSize, Own("Average diameter of the knots")), page);

    page = AddTab(Own("Grain"));
    AddControlToTab(MakeSlider(kGrainSize, Own("Average size of the streaks")), page);
    AddControlToTab(MakeSlider(kGrainAspect, Own("Length of streaks compared to width")), page);
    AddControlToTab(MakeSlider(kGrainDensity, Own("Density of streaks relative to area")), page);
    AddControlToTab(MakeSlider(kGrainOpacity, Own("Opacity for blending streaks into wood pattern")), page);
}

void WoodUI::OnParameterChanged(int key, QVariant value)
{
    // Seamless is the only value that switches controls in this panel.
    if (key != wood::kSeamless)
        return;
    // An invalid variant converts to false, which leaves all three controls enabled. One flag
    // drives all three, so they cannot disagree: true disables them together and false enables
    // them together.
    const bool tiled = value.toBool();
    SetControlEnabled(cutOffset, !tiled);
    SetControlEnabled(knotCount, !tiled);
    SetControlEnabled(knotSize, !tiled);
}

} // namespace didora

DIDORA_EFFECT_PANEL(WoodUI, "lmwO")

#include "WoodUI.moc"
