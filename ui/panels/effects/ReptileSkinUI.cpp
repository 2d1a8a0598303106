// The Reptile Skin panel: "Basic", "Distortion" and "Lighting". Shrink Bumps
// and Edge Bumps apply to lizard scales only; drawing outside the selection
// is off while the texture is made seamless.

#include "effects/ReptileSkin/ReptileSkinParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"

#include <QCoreApplication>

namespace didora {

namespace {

constexpr int32_t kReptileType = reptileskin::kReptileType;
constexpr int32_t kLizard = reptileskin::kTypeLizard;
constexpr int32_t kSeamless = reptileskin::kSeamless;

// Looks the text up in the "ReptileSkinUI" translation context and gives the English text back
// when no translation is found. Texts passed to QObject::tr belong to another context, so a string
// moved from one call to the other needs its translation moved too.
QString Own(const char* text)
{
    return QCoreApplication::translate("ReptileSkinUI", text);
}

} // namespace

// CreateControls keeps pointers to the three controls whose use depends on another parameter.
// OnParameterChanged then only enables or disables these and sets no values.
class ReptileSkinUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // Null until CreateControls has stored the control, so OnParameterChanged tests each pointer
    // before using it.
    SliderControl* shrinkBumps = nullptr;
    CheckboxControl* drawOutside = nullptr;
    SliderControl* edgeBumps = nullptr;
};

void ReptileSkinUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);

    // The pointer is needed only to hand the group to AddControlToTab. The choice reaches the
    // dependent sliders through OnParameterChanged with the kReptileType key, not through a
    // connection made here.
    auto* type =
        MakeRadioGroup(kReptileType, Own("Choose a style for the reptile scales"), 2, 1,
                       {{QObject::tr("Lizard"), Own("Lizard style draws non-overlapping bumps of adjustable size")},
                        {QObject::tr("Snake(Overlapping)"), Own("Snake style draws dense overlapping scales")}});
    AddControlToTab(type, basic);
    AddControlToTab(new LayerFillControl(reptileskin::kSkinColor, QObject::tr("Skin Color"), QObject::tr("Solid Color"),
                                         Own("Use a solid color for reptile scales"), Own("Color"), QString(),
                                         QObject::tr("Color from Original"), Own("Get color from original image"),
                                         QString(), QString()),
                    basic);
    AddScalingControlToTab(MakeSizeSlider(reptileskin::kFeatureSize, Own("Average size and spacing of the scales")),
                           basic);
    AddControlToTab(MakeSlider(reptileskin::kSurfaceHeight, Own("Average height of the scales")), basic);
    AddControlToTab(MakeSlider(reptileskin::kAspectRatio, Own("Width of scales relative to height")), basic);
    AddControlToTab(MakeDial(reptileskin::kOrientation, Own("Rotate the reptile skin texture")), basic);
    shrinkBumps = AddControlToTab(
        MakeSlider(reptileskin::kShrinkBumps, Own("Make the bumps smaller without changing the grid spacing")), basic);
    AddControlToTab(MakeSlider(reptileskin::kFlattenBumps, Own("Squash the bumps to make them flatter in the center")),
                    basic);
    AddControlToTab(MakeSlider(reptileskin::kMakePointed,
                               Own("Stretch the corners of the bumps to make a diamond instead of a circle")),
                    basic);
    AddControlToTab(
        MakeSlider(reptileskin::kEdgeShading, Own("Darken edges when positive, lighten edges when negative")), basic);
    drawOutside = AddControlToTab(MakeCheckbox(reptileskin::kDrawOutside, Own("Draw whole scales")), basic);
    AddControlToTab(MakeCheckbox(kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")),
                    basic);
    AddControlToTab(new RandomSeedControl(reptileskin::kRandomSeed), basic);

    TabWidget* distortion = AddTab(Own("Distortion"));
    AddControlToTab(MakeSlider(reptileskin::kDistortion, Own("Warp the texture randomly")), distortion);
    AddControlToTab(MakeSlider(reptileskin::kRoughness, Own("Add roughness to the surface texture")), distortion);
    // This slider sits on the Distortion page but depends on the type chosen on the Basic page, so
    // its pointer has to be kept in a member.
    edgeBumps = AddControlToTab(
        MakeSlider(reptileskin::kEdgeBumps, Own("Add extra rough bumps to the regions around the main scales")),
        distortion);

    TabWidget* lighting = AddTab(Own("Lighting"));
    AddControlToTab(MakeLighting(reptileskin::kLighting, true), lighting);
    AddControlToTab(MakeSlider(reptileskin::kLightBoost, Own("Brightens the light shining on the surface")), lighting);
}

// Keys without dependent controls fall through untouched. Each branch decides from the reported
// value alone and asks no other control, so the two parameters may be reported in either order.
void ReptileSkinUI::OnParameterChanged(int key, QVariant value)
{
    if (key == kReptileType) {
        // Any value other than kLizard counts as not lizard: choosing the snake type makes this
        // false and greys both sliders, and choosing lizard again enables both.
        const bool lizard = value.toInt() == kLizard;
        if (shrinkBumps)
            shrinkBumps->setEnabled(lizard);
        if (edgeBumps)
            edgeBumps->setEnabled(lizard);
    } else if (key == kSeamless && drawOutside) {
        // The rule is inverted here: a value of 1 converts to true and disables the box, while 0
        // enables it again.
        drawOutside->setEnabled(!value.toBool());
    }
}

} // namespace didora

DIDORA_EFFECT_PANEL(ReptileSkinUI, "lmrS")

#include "ReptileSkinUI.moc"
