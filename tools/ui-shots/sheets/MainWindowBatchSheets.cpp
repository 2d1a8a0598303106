// The product window over a batch of three generated photos: the strip of
// opened images with each image rendered with its setting and the title
// naming the effect; and the preview's five split views (before over,
// beside, under and after the result).

#include "effects/framework/GeneralFilter.h"
#include "image/core/FourCC.h"
#include "tools/ui-shots/UiSheets.h"
#include "tools/ui-shots/WindowWorld.h"
#include "ui/controls/FilterSwitchControl.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/preview/MultipleThumbnailsWidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace didora::uishots {

namespace {

/// The product window over `photos` photos with `effect` chosen and its
/// preview drawn; with a strip, waits until every image has its thumbnail.
DidoraUI* BatchWindow(int photos, int32_t effect, int splitMode)
{
    static const bool installed = [] {
        InstallEffectPanels();
        return true;
    }();
    Q_UNUSED(installed);
    auto world = MakeWorld(photos);
    auto* window = new DidoraUI(nullptr);
    window->PrepareForShow();
    world.release()->setParent(window);
    window->resize(1280, 800);
    window->show();
    if (window->EffectChooser())
        window->EffectChooser()->OnFilterModeChanged(effect);
    if (window->ToolBar().SplitModeCombo())
        window->ToolBar().SplitModeCombo()->setCurrentIndex(splitMode);
    WaitForFullPreview(window);
    // The original's side of a split view comes in after the result.
    if (splitMode != 0)
        WaitForQuietPreview(window, 500);
    if (photos > 1 && window->ImageStrip()) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            bool all = true;
            for (int row = 0; row < window->ImageStrip()->count(); ++row)
                all = all && window->Thumbnails()
                                 .Record(MultipleThumbnailsWidget::FileIndexOf(window->ImageStrip()->item(row)))
                                 .source;
            if (all)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
    }
    return window;
}

const int32_t kGlow = FourCC("lmgL");
const int32_t kClouds = FourCC("lmcL");

} // namespace

DIDORA_UI_SHEET(mainwindow_batch, "mainwindow", "batch")
{
    return BatchWindow(3, kGlow, 0);
}
DIDORA_UI_SHEET(mainwindow_split_none, "mainwindow", "split-none")
{
    return BatchWindow(1, kClouds, 0);
}
DIDORA_UI_SHEET(mainwindow_split_horizontal, "mainwindow", "split-horizontal")
{
    return BatchWindow(1, kClouds, 1);
}
DIDORA_UI_SHEET(mainwindow_split_vertical, "mainwindow", "split-vertical")
{
    return BatchWindow(1, kClouds, 2);
}
DIDORA_UI_SHEET(mainwindow_split_horizontal_ba, "mainwindow", "split-horizontal-ba")
{
    return BatchWindow(1, kClouds, 3);
}
DIDORA_UI_SHEET(mainwindow_split_vertical_ba, "mainwindow", "split-vertical-ba")
{
    return BatchWindow(1, kClouds, 4);
}

} // namespace didora::uishots
