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

DIDORA_PANEL_WINDOW_SHEET(swirl, "swirl", "lmsL", 0)
DIDORA_PANEL_WINDOW_SHEET(texturenoise, "texturenoise", "lmtN", 0)
DIDORA_PANEL_WINDOW_SHEET(waterdrops, "waterdrops", "lmwD", 0)
DIDORA_PANEL_WINDOW_SHEET(weave, "weave", "lmwE", 0)
DIDORA_PANEL_WINDOW_SHEET(weave_advanced, "weave-advanced", "lmwE", 1)
DIDORA_PANEL_WINDOW_SHEET(wood, "wood", "lmwO", 0)
DIDORA_PANEL_WINDOW_SHEET(wood_knots, "wood-knots", "lmwO", 1)
DIDORA_PANEL_WINDOW_SHEET(wood_grain, "wood-grain", "lmwO", 2)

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
