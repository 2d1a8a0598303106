// The Extrude panel: one page with the extrusion's in-preview control (a
// draggable end point over the preview, and its direction dial and distance
// slider on the page), the side faces, the light direction and a
// "Highlights" section. No control depends on another.

#include "effects/Extrude/ExtrudeParameters.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ExtrudeInPreviewControl.h"

#include <QCoreApplication>

namespace didora {

namespace {

QString Own(const char* text)
{
    return QCoreApplication::translate("ExtrudeUI", text);
}

} // namespace

class ExtrudeUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
};

void ExtrudeUI::CreateControls()
{
    TabWidget* page = AddTab(Own("Basic"));
    AddScalingModeGroup(page);
    AddInPreviewControl(new ExtrudeInPreviewControl(Services(), extrude::kInPreview, EffectCode()), page);
    AddControlToTab(MakeSlider(extrude::kTaper, Own("Tapers the extrusion to simulate perspective")), page);
    AddScalingControlToTab(
        MakeSizeSlider(extrude::kSmoothness, Own("Softens the shading on the side faces of the extrusion")), page);
    AddControlToTab(new LayerFillControl(extrude::kSideColor, QObject::tr("Color of Side Faces"),
                                         QObject::tr("Solid Color"), Own("Choose a solid color"), QObject::tr("Color"),
                                         QString(), QObject::tr("Color from Original"),
                                         Own("Extends colors from the original image"), QString(), QString()),
                    page);
    AddControlToTab(MakeDial(extrude::kLightDirection, Own("Direction from which the light originates")), page);

    KWRollUpControl* highlights = AddRollUp(Own("Highlights"), page, 3);
    AddControlToRollUp(MakeSlider(extrude::kHighlightBrightness, Own("Intensity of the shiny highlights")), highlights);
    AddControlToRollUp(MakeColor(extrude::kHighlightColor, Own("Color of the shiny highlights")), highlights);

    // Below the section, not inside it.
    AddControlToTab(MakeSlider(extrude::kShadowing, Own("Darkens the side faces of the extrusion")), page);
}

} // namespace didora

DIDORA_EFFECT_PANEL(ExtrudeUI, "lmeX")

#include "ExtrudeUI.moc"
