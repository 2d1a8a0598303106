// The effect panels in the product window: one sheet per panel (a page other
// than the first as a second sheet where it matters), the effect chosen over
// the sample landscape.

#include "image/core/FourCC.h"
#include "tools/ui-shots/UiSheets.h"
#include "tools/ui-shots/WindowWorld.h"
#include "ui/mainwindow/DidoraUI.h"

namespace didora::uishots {

DIDORA_PANEL_WINDOW_SHEET(glow, "glow", "lmgL", 0)

} // namespace didora::uishots
