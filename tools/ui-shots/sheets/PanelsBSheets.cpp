// The panels of Extrude, Fire, Glass, Glow, Icicles, Lightning, Marble,
// Motion Trail, Reptile Skin, Ripples and Rust: every page of a panel side
// by side, as the product window built them with the effect's default
// setting; and the product window with Lightning chosen and the bolt's
// handles over the preview.

#include "effects/framework/parameters/FrameworkCodes.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "tools/ui-shots/WindowWorld.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/panels/SubFilterUI.h"

#include <QFrame>

#include <stdexcept>

namespace didora::uishots {
namespace {

/// Keeps the hidden window whose pages a sheet shows, and the world under
/// it; made the sheet's last child, so the pages go first.
class HiddenWindow : public QObject {
public:
    ~HiddenWindow() override
    {
        delete window;
        world.reset();
    }
    std::unique_ptr<WindowWorld> world;
    DidoraUI* window = nullptr;
};

/// Every page of the effect's panel, side by side: the pages are taken out
/// of the tabs of a product window that stays hidden.
QWidget* PanelPages(int32_t effect)
{
    if (RegisteredEffectPanels().isEmpty())
        InstallEffectPanels();
    auto keep = std::make_unique<HiddenWindow>();
    keep->world = MakeWorld(1);
    keep->window = new DidoraUI(nullptr);
    keep->window->PrepareForShow();
    keep->window->OnUIParameterChanged(kFilterModeCode, effect);
    ControlLayoutWidget* pane = keep->window->PaneOf(effect);
    if (!pane || !pane->Tabs())
        throw std::runtime_error("the effect has no panel");
    QList<QWidget*> pages;
    while (pane->Tabs()->count() > 0) {
        QWidget* page = pane->Tabs()->widget(0);
        pane->Tabs()->removeTab(0);
        page->show();
        pages << page;
    }
    QFrame* sheet = PanelWindow(pages);
    keep.release()->setParent(sheet);
    return sheet;
}

} // namespace

DIDORA_UI_SHEET(panels_extrude, "panels", "extrude")
{
    return PanelPages(FourCC("lmeX"));
}
DIDORA_UI_SHEET(panels_fire, "panels", "fire")
{
    return PanelPages(FourCC("lmfI"));
}
DIDORA_UI_SHEET(panels_glass, "panels", "glass")
{
    return PanelPages(FourCC("lmgS"));
}
DIDORA_UI_SHEET(panels_glow_pages, "panels", "glow-pages")
{
    return PanelPages(FourCC("lmgL"));
}
DIDORA_UI_SHEET(panels_icicles, "panels", "icicles")
{
    return PanelPages(FourCC("lmiC"));
}
DIDORA_UI_SHEET(panels_lightning, "panels", "lightning")
{
    return PanelPages(FourCC("lmLi"));
}
DIDORA_UI_SHEET(panels_marble, "panels", "marble")
{
    return PanelPages(FourCC("lmmA"));
}
DIDORA_UI_SHEET(panels_motiontrail, "panels", "motiontrail")
{
    return PanelPages(FourCC("lmmT"));
}
DIDORA_UI_SHEET(panels_reptileskin, "panels", "reptileskin")
{
    return PanelPages(FourCC("lmrS"));
}
DIDORA_UI_SHEET(panels_ripples, "panels", "ripples")
{
    return PanelPages(FourCC("lmrI"));
}
DIDORA_UI_SHEET(panels_rust, "panels", "rust")
{
    return PanelPages(FourCC("lmrU"));
}

DIDORA_UI_SHEET(panels_lightning_handles, "panels", "lightning-handles")
{
    DidoraUI* window = ProductWindowSheet(FourCC("lmLi"));
    if (window->ToolBar().InPreviewToolButton())
        window->ToolBar().InPreviewToolButton()->click();
    WaitForFullPreview(window);
    return window;
}

} // namespace didora::uishots
