// The Clouds panel: the clouds, then camera and sky. None of its controls is
// a size, so it has no scaling-mode group. The camera needs perspective,
// which a seamless tile excludes; the sky colours need the sky background.

#include "effects/Clouds/CloudsParameters.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

// Serves the texts that belong to this panel alone; the cloud shape names and the seamless-tile
// hint use the shared "QObject" context.
QString Own(const char* text)
{
    return QCoreApplication::translate("CloudsUI", text);
}

// Reads the state shown by the box. A box not created yet, or already destroyed, counts as
// unticked, because the null test comes first and stops the call through the pointer.
bool IsChecked(const QPointer<CheckboxControl>& box)
{
    return box && box->CheckBox()->isChecked();
}

} // namespace

// Three check boxes govern seven other controls, and one of the boxes also governs another. The
// panel stores no flags of its own: the state is worked out afresh from the boxes at each relevant
// change.
class CloudsUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    // The three boxes are kept with their own type, because IsChecked needs CheckBox(); the
    // controls below are only enabled or disabled, so the base type is enough for them.
    QPointer<CheckboxControl> seamless;
    QPointer<CheckboxControl> perspective;
    QPointer<CheckboxControl> drawSky;
    QPointer<ParameterControl> elevation;
    QPointer<ParameterControl> fieldOfView;
    QPointer<ParameterControl> cloudHeight;
    QPointer<ParameterControl> zenithColor;
    QPointer<ParameterControl> horizonColor;
    QPointer<ParameterControl> haze;
    QPointer<ParameterControl> skyGradient;
};

// Only the second page has controls that depend on others, so the first page's controls are added
// without being remembered.
void CloudsUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddControlToTab(MakeSlider(clouds::kPuffSize, Own("Controls the size of the clouds")), page);
    AddControlToTab(MakeSlider(clouds::kCoverage, Own("Controls the density of the clouds")), page);
    AddControlToTab(
        MakeSlider(clouds::kEdgeSharpness,
                   Own("Low values make diffuse soft clouds.  High values make discrete individual clouds.")),
        page);
    AddControlToTab(MakeColor(clouds::kBaseColor, Own("Color of the dense centers of clouds")), page);
    AddControlToTab(MakeColor(clouds::kEdgeColor, Own("Color of the diffuse edges of clouds")), page);
    auto* mode = MakeRadioGroup(clouds::kMode, Own("Selects the type of cloud shape"), 1, 3,
                                {{QObject::tr("Fluffy"), Own("Fluffy clouds")},
                                 {QObject::tr("Wispy"), Own("Thin and wispy clouds")},
                                 {QObject::tr("Puffy"), Own("Discrete puffs")}});
    AddControlToTab(mode, page);
    AddControlToTab(new RandomSeedControl(clouds::kRandomSeed), page);

    page = AddTab(Own("Camera and Sky"));
    // Assigned to the field before being added, since OnParameterChanged reads this box rather
    // than the value it is passed.
    seamless = MakeCheckbox(clouds::kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern"));
    AddControlToTab(seamless.data(), page);
    perspective = MakeCheckbox(clouds::kPerspective, Own("Draw clouds with perspective (Seamless Tile must be off)"));
    AddControlToTab(perspective.data(), page);
    elevation = MakeSlider(clouds::kElevation, Own("Angle that the bottom of the camera is tilted up from horizontal"));
    AddControlToTab(elevation.data(), page);
    fieldOfView = MakeSlider(clouds::kFieldOfView, Own("Higher values zoom out and show more of the sky"));
    AddControlToTab(fieldOfView.data(), page);
    cloudHeight = MakeSlider(clouds::kCloudHeight, Own("Controls how high the clouds are above the ground"));
    AddControlToTab(cloudHeight.data(), page);
    drawSky = MakeCheckbox(clouds::kDrawSky, Own("Draw sky background over original image"));
    AddControlToTab(drawSky.data(), page);
    zenithColor = MakeColor(clouds::kZenithColor, Own("Color of the sky straight up at the zenith"));
    AddControlToTab(zenithColor.data(), page);
    horizonColor = MakeColor(clouds::kHorizonColor, Own("Color of the sky straight forward at the horizon"));
    AddControlToTab(horizonColor.data(), page);
    haze = MakeSlider(clouds::kHaze, Own("Controls how much smog or dust obscures the clouds"));
    AddControlToTab(haze.data(), page);
    skyGradient = MakeSlider(clouds::kSkyGradient, Own("Controls how high the Horizon Color spreads into the sky"));
    AddControlToTab(skyGradient.data(), page);
}

// Any of the three boxes leads to the same full recalculation, so the result depends on their
// present states and not on the order in which they were changed.
void CloudsUI::OnParameterChanged(int key, QVariant)
{
    if (key != clouds::kSeamless && key != clouds::kPerspective && key != clouds::kDrawSky)
        return;
    // The three boxes show the values already; the passed one is not needed.
    const bool tile = IsChecked(seamless);
    // The tile wins over perspective. With both ticked this is false and the camera sliders are
    // disabled; nothing here clears the perspective tick, so unticking the tile brings the camera
    // back.
    const bool camera = IsChecked(perspective) && !tile;
    const bool sky = IsChecked(drawSky);
    for (ParameterControl* control : {elevation.data(), fieldOfView.data(), cloudHeight.data()})
        SetControlEnabled(control, camera);
    // Depends on the tile alone. Using `camera` here would disable the box as soon as it was
    // unticked, leaving no way to tick it again.
    SetControlEnabled(perspective, !tile);
    // The zenith colour needs no horizon in view, so the sky background is enough for it, with or
    // without perspective.
    SetControlEnabled(zenithColor, sky);
    // These three describe the sky towards the horizon and need both conditions. With the sky
    // ticked and perspective unticked, the zenith colour is enabled while horizon colour, haze and
    // gradient are disabled; ticking perspective, with no tile, enables them too.
    for (ParameterControl* control : {horizonColor.data(), haze.data(), skyGradient.data()})
        SetControlEnabled(control, sky && camera);
}

} // namespace didora

// The panel is paired with its effect by the code 'lmcL', which differs from the Chrome panel's
// 'lmcR' only in the last letter.
DIDORA_EFFECT_PANEL(CloudsUI, "lmcL")

#include "CloudsUI.moc"
