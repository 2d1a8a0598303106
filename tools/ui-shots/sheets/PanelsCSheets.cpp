// The panels of Shadow, Smoke, Snow Drift, Squint, Star and Stone Wall in the
// product window: each page of each panel with the effect chosen through the
// effect chooser and its preview rendered.

#include "image/core/FourCC.h"
#include "tools/ui-shots/UiSheets.h"
#include "tools/ui-shots/WindowWorld.h"
#include "ui/mainwindow/DidoraUI.h"

namespace didora::uishots {

DIDORA_UI_SHEET(panels_shadow, "panels", "shadow")
{
    return ProductWindowSheet(FourCC("lmsH"));
}
DIDORA_UI_SHEET(panels_smoke, "panels", "smoke")
{
    return ProductWindowSheet(FourCC("lmsM"));
}
DIDORA_UI_SHEET(panels_smoke_color, "panels", "smoke-color")
{
    return ProductWindowSheet(FourCC("lmsM"), 1);
}
DIDORA_UI_SHEET(panels_snowdrift, "panels", "snowdrift")
{
    return ProductWindowSheet(FourCC("lmsD"));
}
DIDORA_UI_SHEET(panels_snowdrift_lighting, "panels", "snowdrift-lighting")
{
    return ProductWindowSheet(FourCC("lmsD"), 1);
}
DIDORA_UI_SHEET(panels_squint, "panels", "squint")
{
    return ProductWindowSheet(FourCC("lmsQ"));
}
DIDORA_UI_SHEET(panels_star, "panels", "star")
{
    return ProductWindowSheet(FourCC("lmsT"));
}
DIDORA_UI_SHEET(panels_star_colors, "panels", "star-colors")
{
    return ProductWindowSheet(FourCC("lmsT"), 1);
}
DIDORA_UI_SHEET(panels_stonewall, "panels", "stonewall")
{
    return ProductWindowSheet(FourCC("lmsW"));
}
DIDORA_UI_SHEET(panels_stonewall_lighting, "panels", "stonewall-lighting")
{
    return ProductWindowSheet(FourCC("lmsW"), 1);
}

} // namespace didora::uishots
