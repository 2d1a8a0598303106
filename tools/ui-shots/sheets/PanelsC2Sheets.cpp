// The panels of Swirl, Texture Noise, Water Drops, Weave and Wood in the
// product window (1280 x 800, the effect chosen through the chooser, the
// preview rendered): each page of each panel, and two states a user reaches
// with one click: Swirl on "Image Features" (no seamless tile) and Wood with
// "Seamless tile" ticked (no cut offset, no knots).

#include "image/core/FourCC.h"
#include "tools/ui-shots/UiSheets.h"
#include "tools/ui-shots/WindowWorld.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/WindowServices.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/PaneWidgets.h"

#include <QCheckBox>
#include <QRadioButton>

namespace didora::uishots {

DIDORA_UI_SHEET(panels_swirl, "panels", "swirl")
{
    return ProductWindowSheet(FourCC("lmsL"));
}
DIDORA_UI_SHEET(panels_texturenoise, "panels", "texturenoise")
{
    return ProductWindowSheet(FourCC("lmtN"));
}
DIDORA_UI_SHEET(panels_waterdrops, "panels", "waterdrops")
{
    return ProductWindowSheet(FourCC("lmwD"));
}
DIDORA_UI_SHEET(panels_weave, "panels", "weave")
{
    return ProductWindowSheet(FourCC("lmwE"));
}
DIDORA_UI_SHEET(panels_weave_advanced, "panels", "weave-advanced")
{
    return ProductWindowSheet(FourCC("lmwE"), 1);
}
DIDORA_UI_SHEET(panels_wood, "panels", "wood")
{
    return ProductWindowSheet(FourCC("lmwO"));
}
DIDORA_UI_SHEET(panels_wood_knots, "panels", "wood-knots")
{
    return ProductWindowSheet(FourCC("lmwO"), 1);
}
DIDORA_UI_SHEET(panels_wood_grain, "panels", "wood-grain")
{
    return ProductWindowSheet(FourCC("lmwO"), 2);
}

DIDORA_UI_SHEET(panels_swirl_image_features, "panels", "swirl-image-features")
{
    DidoraUI* window = ProductWindowSheet(FourCC("lmsL"));
    for (ParameterControl* control : window->Services()->ControlsFor(FourCC("SWmo"))) {
        if (auto* pattern = qobject_cast<RadioGroupControl*>(control))
            pattern->Button(FourCC("SWig"))->click();
    }
    WaitForFullPreview(window);
    return window;
}

DIDORA_UI_SHEET(panels_wood_seamless, "panels", "wood-seamless")
{
    DidoraUI* window = ProductWindowSheet(FourCC("lmwO"), 1);
    for (ParameterControl* control : window->Services()->ControlsFor(FourCC("WOst"))) {
        if (auto* seamless = qobject_cast<CheckboxControl*>(control))
            seamless->CheckBox()->click();
    }
    WaitForFullPreview(window);
    return window;
}

} // namespace didora::uishots
