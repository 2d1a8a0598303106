// The Brick Wall panel: the bricks and mortar, and the offset of the pattern
// from the selection's corner. No control depends on another.

#include "effects/BrickWall/BrickWallParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Covers the labels and hints written for this panel; the pattern names and the seamless-tile hint
// go through QObject::tr and its shared context instead.
QString Own(const char* text)
{
    return QCoreApplication::translate("BrickWallUI", text);
}

} // namespace

// Splits its setup in two: the texts of three size sliders are registered by code, and the
// controls themselves are built in CreateControls.
class BrickWallUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void RegisterSliderDescriptions() override;
    void CreateControls() override;
    // No brick or mortar setting switches another control, so changes are ignored here.
    void OnParameterChanged(int, QVariant) override {}
};

// Supplies the hints for the sliders that CreateControls makes with MakeSizeSliderFromTable, which
// is given only a code. The two lists have to match: brick height and the two offsets appear in
// both, and a further slider of that kind needs an entry here too.
void BrickWallUI::RegisterSliderDescriptions()
{
    AddSliderDescriptions(brickwall::kBrickHeight, Own("Vertical spacing of brick pattern"));
    AddSliderDescriptions(brickwall::kOffsetX,
                          Own("Offset the bricks horizontally from the left side of the selection"));
    AddSliderDescriptions(brickwall::kOffsetY, Own("Offset the bricks vertically from the bottom of the selection"));
}

// Everything that shapes the bricks goes on the first page and only the two offsets on the second,
// with `page` reassigned in between.
void BrickWallUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    // Brick height is the one size on this page. It is added as a scaling control, so it belongs
    // with the scaling-mode group above it.
    AddScalingControlToTab(MakeSizeSliderFromTable(brickwall::kBrickHeight), page);
    // A ratio to the brick height rather than a size, so it is a plain slider outside the scaling
    // controls; the mortar thickness below is relative to the brick in the same way.
    AddControlToTab(MakeSlider(brickwall::kAspectRatio, Own("Length of bricks relative to height")), page);
    // Six names are passed in a fixed order without values beside them, so reordering them could
    // make a name stand for a different layout.
    auto* pattern = MakeList(brickwall::kPattern, Own("Pattern for laying out the bricks"),
                             {QObject::tr("Running"), QObject::tr("One-Third Running"), QObject::tr("Stack"),
                              QObject::tr("Common"), QObject::tr("English"), QObject::tr("Dutch")});
    AddControlToTab(pattern, page);
    AddControlToTab(MakeColor(brickwall::kBrickColor, Own("Main color for the brick faces")), page);
    AddControlToTab(MakeSlider(brickwall::kMortarThickness, Own("Width of mortar grooves relative to brick size")),
                    page);
    AddControlToTab(MakeSlider(brickwall::kMortarDepth, Own("Depth of the mortar grooves")), page);
    AddControlToTab(MakeColor(brickwall::kMortarColor, Own("Color for the gaps between bricks")), page);
    AddControlToTab(MakeCheckbox(brickwall::kFlatMortar, Own("Make the mortar flat instead of curved")), page);
    AddControlToTab(MakeSlider(brickwall::kColorVariation, Own("Amount to vary the color between bricks")), page);
    AddControlToTab(
        MakeSlider(brickwall::kSurfaceDetail, Own("Add texture relief detail to the brick face and mortar")), page);
    AddControlToTab(MakeSlider(brickwall::kEdgeRoughness, Own("Roughness of the brick edges")), page);
    AddControlToTab(MakeSlider(brickwall::kHighlight, Own("Add shiny highlights")), page);
    // Uses the same words and shared context as the seamless-tile hints in Animal Fur and Clouds,
    // so one translation serves all three; changing the wording here would split it off.
    AddControlToTab(
        MakeCheckbox(brickwall::kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")), page);
    // The seed is the only control here bound beside; the rest use the default binding.
    AddControlToTab(new RandomSeedControl(brickwall::kRandomSeed), page, ControlBinding::Beside);

    page = AddTab(Own("Texture Offset"));
    // Both offsets are sizes, so they are added as scaling controls even though the scaling-mode
    // group itself sits on the Basic page.
    AddScalingControlToTab(MakeSizeSliderFromTable(brickwall::kOffsetX), page);
    AddScalingControlToTab(MakeSizeSliderFromTable(brickwall::kOffsetY), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(BrickWallUI, "lmbW")

#include "BrickWallUI.moc"
