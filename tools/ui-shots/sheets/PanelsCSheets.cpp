// The panels of Shadow, Smoke, Snow Drift, Squint, Star and Stone Wall in the
// product window: each page of each panel with the effect chosen through the
// effect chooser and its preview rendered.

#include "image/core/FourCC.h"
#include "tools/ui-shots/UiSheets.h"
#include "tools/ui-shots/WindowWorld.h"
#include "ui/mainwindow/DidoraUI.h"

namespace didora::uishots {

DIDORA_PANEL_WINDOW_SHEET(shadow, "shadow", "lmsH", 0)
DIDORA_PANEL_WINDOW_SHEET(smoke, "smoke", "lmsM", 0)
DIDORA_PANEL_WINDOW_SHEET(smoke_color, "smoke-color", "lmsM", 1)
DIDORA_PANEL_WINDOW_SHEET(snowdrift, "snowdrift", "lmsD", 0)
DIDORA_PANEL_WINDOW_SHEET(snowdrift_lighting, "snowdrift-lighting", "lmsD", 1)
DIDORA_PANEL_WINDOW_SHEET(squint, "squint", "lmsQ", 0)
DIDORA_PANEL_WINDOW_SHEET(star, "star", "lmsT", 0)
DIDORA_PANEL_WINDOW_SHEET(star_colors, "star-colors", "lmsT", 1)
DIDORA_PANEL_WINDOW_SHEET(stonewall, "stonewall", "lmsW", 0)
DIDORA_PANEL_WINDOW_SHEET(stonewall_lighting, "stonewall-lighting", "lmsW", 1)

} // namespace didora::uishots
