#include "ui/panels/effects/LightningUI.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/inpreview/LightningInPreviewControl.h"
#include "ui/preview/ThumbnailWidget.h"

#include <QCoreApplication>

namespace didora {

namespace {

constexpr int32_t kLightning = FourCC("lmLi");
constexpr int32_t kEndpoints = FourCC("LIip");

QString Own(const char* text)
{
    return QCoreApplication::translate("LightningUI", text);
}

} // namespace

void LightningUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    AddInPreviewControl(new LightningInPreviewControl(Services(), kEndpoints), basic);
    AddControlToTab(new CheckboxControl(FourCC("LItm"), QObject::tr("Taper main arc"),
                                        Own("When on, the main arc starts thick and ends thin")),
                    basic);
    AddControlToTab(
        MakeSlider(FourCC("LIth"), QObject::tr("Arc Thickness"), Own("Width of the beginning of the main arc")), basic);
    AddControlToTab(
        MakeSlider(FourCC("LIja"), QObject::tr("Jaggedness"), Own("Higher values make arcs meander wildly")), basic);
    AddControlToTab(MakeSlider(FourCC("LIbr"), QObject::tr("Branching"), Own("Higher values create more branches")),
                    basic);
    AddControlToTab(MakeSlider(FourCC("LIbs"), QObject::tr("Branch Spread"),
                               Own("Controls the angle between a branch and its parent")),
                    basic);
    AddControlToTab(new RandomSeedControl(FourCC("LIrs")), basic, false);

    TabWidget* glow = AddTab(Own("Glow"));
    AddControlToTab(MakeSlider(FourCC("LIfs"), QObject::tr("Flash Size"),
                               Own("Size of the bright flash at the beginning of the main arc")),
                    glow);
    AddControlToTab(MakeSlider(FourCC("LIfp"), QObject::tr("Flash Perspective"),
                               Own("Perspective of the bright flash at the beginning of the main arc")),
                    glow);
    AddControlToTab(
        MakeSlider(FourCC("LIgw"), QObject::tr("Glow Width"), Own("Controls how far the diffuse glow extends")), glow);
    AddControlToTab(
        MakeSlider(FourCC("LIop"), QObject::tr("Glow Opacity"), Own("Controls the transparency of the diffuse glow")),
        glow);
    AddControlToTab(
        new ColorControl(FourCC("LIic"), QObject::tr("Inner Color"), Own("Color at the center of the arcs"), true),
        glow);
    AddControlToTab(
        new ColorControl(FourCC("LIoc"), QObject::tr("Outer Color"), Own("Color that tinges the diffuse glow"), true),
        glow);

    // The preview's full pass after a change is where a drag settles.
    connect(Window(), &FilterWindow::FilterStep2, this, &LightningUI::RunPendingReRender);
}

void LightningUI::OnParameterChanged(int key, QVariant)
{
    if (key != kEndpoints)
        return;
    const GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return;
    const auto found = bridge->currentParameters.constFind(kFilterModeCode);
    if (found == bridge->currentParameters.constEnd())
        return;
    bool converted = true;
    const int selected = found->type() == QVariant::Int ? found->toInt() : found->toInt(&converted);
    if (converted && selected == kLightning)
        reRenderPending = true;
}

void LightningUI::RunPendingReRender()
{
    if (!reRenderPending)
        return;
    reRenderPending = false;
    if (reRenderOverride)
        reRenderOverride();
    else if (ThumbnailWidget* navigator = Window()->Navigator())
        navigator->ReRenderCachedSettings();
}

} // namespace didora

DIDORA_EFFECT_PANEL(LightningUI, "lmLi")
