// The Star panel: "Basic" (the kind of star, its centre, size and turn as an
// in-preview control, and the shape) and "Colors". The curved-shape sliders
// apply to every star but the classic one, the irregular-shape controls only
// to the irregular star; a single colour and the gradient exclude each other.

#include "effects/Star/StarParameters.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ColorGradientControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"
#include "ui/panels/effects/StarInPreviewControl.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Looks the text up in the "StarUI" translation context. The names of the star types go through
// QObject::tr instead, so their translations live in the "QObject" context.
QString Own(const char* text)
{
    return QCoreApplication::translate("StarUI", text);
}

} // namespace

// CreateControls fills the pointers and OnParameterChanged uses them to switch controls on and
// off, so the controls have to be created first. Only controls whose state depends on another
// parameter are kept as members; the others are handed to their tab and not remembered.
class StarUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    SliderControl* bulge = nullptr;
    SliderControl* flattenTips = nullptr;
    SliderControl* gap = nullptr;
    SliderControl* irregularity = nullptr;
    SliderControl* alternation = nullptr;
    RandomSeedControl* seed = nullptr;
    ColorControl* starColor = nullptr;
    ColorGradientControl* gradient = nullptr;
    CheckboxControl* radiate = nullptr;
};

void StarUI::CreateControls()
{
    using namespace star;
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    auto* type = MakeRadioGroup(
        kStarType, Own("Choose the type of star"), 1, 3,
        {{QObject::tr("Classic"), Own("Renders sharp edged polygons and stars")},
         {QObject::tr("Curvy"), Own("Renders more complex stars and gears with curved edges and more shape options")},
         {QObject::tr("Irregular"), Own("Renders stars and gears with irregular and alternating tip lengths")}});
    AddControlToTab(type, basic);
    // Centre, radius and orientation travel as one text under kGeometry, so the panel needs no
    // separate parameter or slider for any of them.
    AddInPreviewControl(new StarInPreviewControl(Services(), kGeometry), basic);
    AddControlToTab(MakeSlider(kSides, Own("Number of points on the star")), basic);
    AddControlToTab(MakeSlider(kIndentation, Own("Amount of indentation to the center of the star")), basic);
    bulge = AddControlToTab(MakeSlider(kBulge, Own("Amount of curvy bend of the star edges")), basic);
    flattenTips = AddControlToTab(MakeSlider(kFlattenTips, Own("Amount the tips of the star are squared off")), basic);
    gap = AddControlToTab(MakeSlider(kGap, Own("Distance between the base of the points")), basic);
    irregularity = AddControlToTab(
        MakeSlider(kIrregularity, Own("Increases the variability of the tip lengths and angles")), basic);
    alternation = AddControlToTab(
        MakeSlider(kAlternation, Own("Increases the difference in length between alternating tips")), basic);
    // Kept as a member, unlike a seed that always applies, because only the irregular star uses
    // it.
    seed = AddControlToTab(new RandomSeedControl(kRandomSeed), basic);

    TabWidget* colors = AddTab(Own("Colors"));
    // No pointer is needed: the state of the box comes back through OnParameterChanged with
    // kSingleColor.
    AddControlToTab(MakeCheckbox(kSingleColor, Own("Fill the star with a single color")), colors);
    starColor = AddControlToTab(MakeColor(kStarColor, Own("The single color used to fill the star")), colors);
    gradient = AddControlToTab(new ColorGradientControl(kGradient), colors);
    radiate = AddControlToTab(
        MakeCheckbox(kRadiate, Own("Color extends from the center point of the star instead of the edges")), colors);
    AddControlToTab(MakeSlider(kOpacity, Own("Opacity of the effect")), colors);
}

// Two separate switches, each setting its whole group whenever its parameter arrives, so the
// result does not depend on the earlier state. The classic star turns all six shape controls off,
// the curvy one turns on bulge, flattenTips and gap, and the irregular one, which also counts as
// curved, turns on all six.
void StarUI::OnParameterChanged(int key, QVariant value)
{
    if (key == star::kStarType) {
        // A type the panel does not know counts as curved, not irregular.
        const int32_t type = VariantToInt(value);
        const bool curved = type != star::kClassic;
        const bool irregular = type == star::kIrregular;
        for (QWidget* control : std::initializer_list<QWidget*>{bulge, flattenTips, gap})
            SetControlEnabled(control, curved);
        // The element type is spelled out because sliders and the seed control are different
        // classes, and a plain braced list could not deduce a common one.
        for (QWidget* control : std::initializer_list<QWidget*>{irregularity, alternation, seed})
            SetControlEnabled(control, irregular);
    } else if (key == star::kSingleColor) {
        const bool single = value.toBool();
        // Exactly one side is on: a ticked box leaves starColor usable and turns gradient and
        // radiate off. Opacity applies to both and is not touched.
        SetControlEnabled(starColor, single);
        SetControlEnabled(gradient, !single);
        SetControlEnabled(radiate, !single);
    }
}

} // namespace didora

// The same code as kStarCode in StarInPreviewControl.cpp, which the in-preview control passes to
// its base and its handles; the two have to agree.
DIDORA_EFFECT_PANEL(StarUI, "lmsT")

#include "StarUI.moc"
