// The Brick Wall panel: the bricks and mortar, and the offset of the pattern
// from the selection's corner. No control depends on another.

#include "image/core/FourCC.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("BrickWallUI", text);
}

} // namespace

class BrickWallUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void RegisterSliderDescriptions() override;
    void CreateControls() override;
    void OnParameterChanged(int, QVariant) override {}
};

void BrickWallUI::RegisterSliderDescriptions()
{
    AddSliderDescriptions(FourCC("BKys"), QObject::tr("Brick Height"), Text("Vertical spacing of brick pattern"));
    AddSliderDescriptions(FourCC("BKox"), QObject::tr("Horizontal Offset"),
                          Text("Offset the bricks horizontally from the left side of the selection"));
    AddSliderDescriptions(FourCC("BKoy"), QObject::tr("Vertical Offset"),
                          Text("Offset the bricks vertically from the bottom of the selection"));
}

void BrickWallUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddScalingModeGroup(page);
    AddScalingControlToTab(MakeSizeSliderFromTable(FourCC("BKys")), page, true);
    AddControlToTab(
        MakeSlider(FourCC("BKas"), QObject::tr("Aspect Ratio"), Text("Length of bricks relative to height")), page,
        true);
    auto* pattern =
        new ListBoxControl(FourCC("BPmo"), QObject::tr("Brick Pattern"), Text("Pattern for laying out the bricks"));
    pattern->AddItem(FourCC("BPru"), QObject::tr("Running"));
    pattern->AddItem(FourCC("BPth"), QObject::tr("One-Third Running"));
    pattern->AddItem(FourCC("BPst"), QObject::tr("Stack"));
    pattern->AddItem(FourCC("BPco"), QObject::tr("Common"));
    pattern->AddItem(FourCC("BPen"), QObject::tr("English"));
    pattern->AddItem(FourCC("BPdu"), QObject::tr("Dutch"));
    AddControlToTab(pattern, page, true);
    AddControlToTab(
        new ColorControl(FourCC("BKco"), QObject::tr("Brick Color"), Text("Main color for the brick faces"), true),
        page, true);
    AddControlToTab(MakeSlider(FourCC("BKgr"), QObject::tr("Mortar Thickness"),
                               Text("Width of mortar grooves relative to brick size")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("BKde"), QObject::tr("Mortar Depth"), Text("Depth of the mortar grooves")), page,
                    true);
    AddControlToTab(
        new ColorControl(FourCC("BKgc"), QObject::tr("Mortar Color"), Text("Color for the gaps between bricks"), true),
        page, true);
    AddControlToTab(
        new CheckboxControl(FourCC("MOfl"), QObject::tr("Flat mortar"), Text("Make the mortar flat instead of curved")),
        page, true);
    AddControlToTab(
        MakeSlider(FourCC("BKcv"), QObject::tr("Color Variation"), Text("Amount to vary the color between bricks")),
        page, true);
    AddControlToTab(MakeSlider(FourCC("BKst"), QObject::tr("Surface Detail"),
                               Text("Add texture relief detail to the brick face and mortar")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("BKer"), QObject::tr("Edge Roughness"), Text("Roughness of the brick edges")),
                    page, true);
    AddControlToTab(MakeSlider(FourCC("BKhi"), QObject::tr("Highlight Brightness"), Text("Add shiny highlights")), page,
                    true);
    AddControlToTab(new CheckboxControl(FourCC("BKST"), QObject::tr("Seamless tile"),
                                        QObject::tr("Check this box to create a smoothly repeating pattern")),
                    page, true);
    AddControlToTab(new RandomSeedControl(FourCC("BKrs")), page, false);

    page = AddTab(Text("Texture Offset"));
    AddScalingControlToTab(MakeSizeSliderFromTable(FourCC("BKox")), page, true);
    AddScalingControlToTab(MakeSizeSliderFromTable(FourCC("BKoy")), page, true);
}

} // namespace didora

DIDORA_EFFECT_PANEL(BrickWallUI, "lmbW")

#include "BrickWallUI.moc"
