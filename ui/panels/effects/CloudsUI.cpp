// The Clouds panel: the clouds, then camera and sky. None of its controls is
// a size, so it has no scaling-mode group. The camera needs perspective,
// which a seamless tile excludes; the sky colours need the sky background.

#include "image/core/FourCC.h"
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

QString Text(const char* text)
{
    return QCoreApplication::translate("CloudsUI", text);
}

bool IsChecked(const QPointer<CheckboxControl>& box)
{
    return box && box->CheckBox()->isChecked();
}

} // namespace

class CloudsUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;

    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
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

void CloudsUI::CreateControls()
{
    TabWidget* page = AddTab(Text("Basic"));
    AddControlToTab(MakeSlider(FourCC("CLps"), QObject::tr("Puff Size"), Text("Controls the size of the clouds")), page,
                    true);
    AddControlToTab(MakeSlider(FourCC("CLco"), QObject::tr("Coverage"), Text("Controls the density of the clouds")),
                    page, true);
    AddControlToTab(
        MakeSlider(FourCC("CLes"), QObject::tr("Edge Sharpness"),
                   Text("Low values make diffuse soft clouds.  High values make discrete individual clouds.")),
        page, true);
    AddControlToTab(
        new ColorControl(FourCC("CLbc"), QObject::tr("Base Color"), Text("Color of the dense centers of clouds"), true),
        page, true);
    AddControlToTab(
        new ColorControl(FourCC("CLsc"), QObject::tr("Edge Color"), Text("Color of the diffuse edges of clouds"), true),
        page, true);
    auto* mode =
        new RadioGroupControl(FourCC("CLty"), QObject::tr("Cloud Mode"), Text("Selects the type of cloud shape"), 1, 3);
    mode->AddButton(FourCC("CLfb"), QObject::tr("Fluffy"), Text("Fluffy clouds"));
    mode->AddButton(FourCC("CLvl"), QObject::tr("Wispy"), Text("Thin and wispy clouds"));
    mode->AddButton(FourCC("CLtu"), QObject::tr("Puffy"), Text("Discrete puffs"));
    AddControlToTab(mode, page, true);
    AddControlToTab(new RandomSeedControl(FourCC("CLrs")), page, true);

    page = AddTab(Text("Camera and Sky"));
    seamless = new CheckboxControl(FourCC("CLst"), QObject::tr("Seamless tile"),
                                   QObject::tr("Check this box to create a smoothly repeating pattern"));
    AddControlToTab(seamless.data(), page, true);
    perspective = new CheckboxControl(FourCC("CLpe"), QObject::tr("Perspective"),
                                      Text("Draw clouds with perspective (Seamless Tile must be off)"));
    AddControlToTab(perspective.data(), page, true);
    elevation = MakeSlider(FourCC("CLel"), QObject::tr("View Elevation"),
                           Text("Angle that the bottom of the camera is tilted up from horizontal"));
    AddControlToTab(elevation.data(), page, true);
    fieldOfView = MakeSlider(FourCC("CLfv"), QObject::tr("Field of View"),
                             Text("Higher values zoom out and show more of the sky"));
    AddControlToTab(fieldOfView.data(), page, true);
    cloudHeight = MakeSlider(FourCC("CLhe"), QObject::tr("Cloud Height"),
                             Text("Controls how high the clouds are above the ground"));
    AddControlToTab(cloudHeight.data(), page, true);
    drawSky = new CheckboxControl(FourCC("CLsk"), QObject::tr("Draw sky background"),
                                  Text("Draw sky background over original image"));
    AddControlToTab(drawSky.data(), page, true);
    zenithColor = new ColorControl(FourCC("CLzc"), QObject::tr("Zenith Color"),
                                   Text("Color of the sky straight up at the zenith"), true);
    AddControlToTab(zenithColor.data(), page, true);
    horizonColor = new ColorControl(FourCC("CLhc"), QObject::tr("Horizon Color"),
                                    Text("Color of the sky straight forward at the horizon"), true);
    AddControlToTab(horizonColor.data(), page, true);
    haze = MakeSlider(FourCC("CLhp"), QObject::tr("Haze"), Text("Controls how much smog or dust obscures the clouds"));
    AddControlToTab(haze.data(), page, true);
    skyGradient = MakeSlider(FourCC("CLgp"), QObject::tr("Sky Gradient"),
                             Text("Controls how high the Horizon Color spreads into the sky"));
    AddControlToTab(skyGradient.data(), page, true);
}

void CloudsUI::OnParameterChanged(int key, QVariant)
{
    if (key != FourCC("CLst") && key != FourCC("CLpe") && key != FourCC("CLsk"))
        return;
    // The three boxes show the values already; the passed one is not needed.
    const bool tile = IsChecked(seamless);
    const bool camera = IsChecked(perspective) && !tile;
    const bool sky = IsChecked(drawSky);
    for (ParameterControl* control : {elevation.data(), fieldOfView.data(), cloudHeight.data()})
        SetControlEnabled(control, camera);
    SetControlEnabled(perspective, !tile);
    SetControlEnabled(zenithColor, sky);
    for (ParameterControl* control : {horizonColor.data(), haze.data(), skyGradient.data()})
        SetControlEnabled(control, sky && camera);
}

} // namespace didora

DIDORA_EFFECT_PANEL(CloudsUI, "lmcL")

#include "CloudsUI.moc"
