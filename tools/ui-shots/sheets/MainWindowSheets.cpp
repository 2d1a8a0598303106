// The effect dialog's main window at 1280 x 800 over three generated photos
// in the standalone host (preview rendered, navigator, strip of the three
// images, preset trees, tool bar, OK/Cancel row), and the preferences dialog
// as the standalone program shows it.

#include "app/StandaloneHostAdapter.h"
#include "app/tests/fixtures/ImageFixtures.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/SheetSupport.h"
#include "tools/ui-shots/UiSheets.h"
#include "tools/ui-shots/WindowWorld.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/FilterWindow.h"
#include "ui/mainwindow/PreferencesDialog.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/preview/Preview.h"
#include "ui/preview/TileRenderer.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

namespace didora::uishots {

DIDORA_UI_SHEET(mainwindow_window, "mainwindow", "window")
{
    auto world = MakeWorld(3);
    auto* window = new FilterWindow(nullptr);
    window->PrepareForShow();
    world.release()->setParent(window); // the last child: released after the widgets
    window->resize(1280, 800);
    window->show();
    WaitForFullPreview(window);
    return window;
}

DIDORA_UI_SHEET(mainwindow_preferences, "mainwindow", "preferences")
{
    auto world = MakeWorld(1);
    auto* dialog = new PreferencesDialog(nullptr);
    world.release()->setParent(dialog);
    return dialog;
}

/// The product window after the user chose Glass (Glow while Glass has no
/// panel yet): its pane on the right, both preset trees showing its presets.
DIDORA_UI_SHEET(mainwindow_effect_switched, "mainwindow", "effect-switched")
{
    const int32_t glass = FourCC("lmgS");
    InstallEffectPanels(); // before asking which panels there are
    return ProductWindowSheet(EffectPanelFor(glass) ? glass : FourCC("lmgL"));
}

/// The before view: the Before button held, the preview shows the photo
/// without the effect.
DIDORA_UI_SHEET(mainwindow_before_view, "mainwindow", "before-view")
{
    // An inside glow shows without a selection (along the picture's edges),
    // so the sheet's unfiltered picture differs from the filtered one.
    DidoraUI* window = ProductWindowSheet(FourCC("lmgL"));
    const std::pair<int32_t, QVariant> values[] = {{FourCC("GLty"), FourCC("GLio")},
                                                   {FourCC("GLgr"), QStringLiteral("40 1179869540")}};
    for (const auto& v : values) {
        window->OnUIParameterChanged(v.first, v.second);
        emit window->CurrentParametersChanged(v.first, v.second); // shown as the user's edit shows it
    }
    WaitForFullPreview(window);
    if (window->ToolBar().BeforeButton())
        window->ToolBar().BeforeButton()->setDown(true);
    window->originalPressed();
    QCoreApplication::processEvents();
    return window;
}

} // namespace didora::uishots
