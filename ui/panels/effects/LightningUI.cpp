/*
 * Builds the Lightning panel and decides when the cached setting thumbnails are rendered anew. The
 * work is split in two: OnParameterChanged only notes that the bolt's points changed, and
 * RunPendingReRender, connected to the window's FilterStep2 signal, does the rendering later. The
 * flag reRenderPending is the only link between them, so several changes before one signal lead to
 * a single render.
 */
#include "ui/panels/effects/LightningUI.h"
#include "effects/Lightning/LightningParameters.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/effects/LightningInPreviewControl.h"
#include "ui/preview/ThumbnailWidget.h"

#include <QCoreApplication>

namespace didora {

namespace {

// Names the parameter for both the preview control and the test in OnParameterChanged; the two
// must agree for point changes to be noticed.
constexpr int32_t kEndpoints = lightning::kEndpoints;

QString Own(const char* text)
{
    return QCoreApplication::translate("LightningUI", text);
}

} // namespace

void LightningUI::CreateControls()
{
    TabWidget* basic = AddTab(Own("Basic"));
    AddScalingModeGroup(basic);
    // The points have no widgets on the page. This control works over the preview and reports
    // under kEndpoints.
    AddInPreviewControl(new LightningInPreviewControl(Services(), kEndpoints), basic);
    AddControlToTab(MakeCheckbox(lightning::kTaper, Own("When on, the main arc starts thick and ends thin")), basic);
    AddControlToTab(MakeSlider(lightning::kArcThickness, Own("Width of the beginning of the main arc")), basic);
    AddControlToTab(MakeSlider(lightning::kJaggedness, Own("Higher values make arcs meander wildly")), basic);
    AddControlToTab(MakeSlider(lightning::kBranching, Own("Higher values create more branches")), basic);
    AddControlToTab(MakeSlider(lightning::kBranchSpread, Own("Controls the angle between a branch and its parent")),
                    basic);
    AddControlToTab(new RandomSeedControl(lightning::kRandomSeed), basic, ControlBinding::Beside);

    TabWidget* glow = AddTab(Own("Glow"));
    AddControlToTab(MakeSlider(lightning::kFlashSize, Own("Size of the bright flash at the beginning of the main arc")),
                    glow);
    AddControlToTab(MakeSlider(lightning::kFlashPerspective,
                               Own("Perspective of the bright flash at the beginning of the main arc")),
                    glow);
    AddControlToTab(MakeSlider(lightning::kGlowWidth, Own("Controls how far the diffuse glow extends")), glow);
    AddControlToTab(MakeSlider(lightning::kGlowOpacity, Own("Controls the transparency of the diffuse glow")), glow);
    AddControlToTab(MakeColor(lightning::kInnerColor, Own("Color at the center of the arcs")), glow);
    AddControlToTab(MakeColor(lightning::kOuterColor, Own("Color that tinges the diffuse glow")), glow);

    // The preview's full pass after a change is where a drag settles.
    connect(Window(), &FilterWindow::FilterStep2, this, &LightningUI::RunPendingReRender);
}

// Sets the flag only if the points changed and the chosen effect is this panel's own. The new
// value itself does not matter. A missing bridge or a missing effect entry counts as not chosen.
void LightningUI::OnParameterChanged(int key, QVariant)
{
    if (key != kEndpoints)
        return;
    const GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return;
    // constFind does not insert a missing key, as the map's non-const operator[] would.
    const auto found = bridge->currentParameters.constFind(kFilterModeCode);
    if (found == bridge->currentParameters.constEnd())
        return;
    // Starts as true because the branch for an int leaves it alone. In the other branch toInt
    // clears it for a text that is no number, so the 0 returned then is not taken for an effect
    // code.
    bool converted = true;
    const int selected = found->type() == QVariant::Int ? found->toInt() : found->toInt(&converted);
    if (converted && selected == EffectCode())
        reRenderPending = true;
}

void LightningUI::RunPendingReRender()
{
    if (!reRenderPending)
        return;
    // Cleared before the render, so that a point change reported while it runs sets the flag again
    // and is served by the next pass.
    reRenderPending = false;
    // A replacement set through SetReRenderForTesting takes precedence. With neither it nor a
    // navigator the request is dropped, not kept for later.
    if (reRenderOverride)
        reRenderOverride();
    else if (ThumbnailWidget* navigator = Window()->Navigator())
        navigator->ReRenderCachedSettings();
}

} // namespace didora

DIDORA_EFFECT_PANEL(LightningUI, "lmLi")
