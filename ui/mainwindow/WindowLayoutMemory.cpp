/*
 * Saves and restores a window's place, its splitter, the settings tab and the split mode through
 * QSettings. Save and Restore share the same keys on two levels: screens, place and splitter in
 * the group the caller has opened, tab and split mode in the effect's group below it. Restore
 * first sets a fixed place, lays the stored one over it when StoredScreensFit accepts the recorded
 * screens, and returns to the fixed place when FrameFitsScreens refuses the result.
 */
#include "ui/mainwindow/WindowLayoutMemory.h"

#include "ui/controls/ButtonTabWidget.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/WindowState.h"

#include <QComboBox>
#include <QMainWindow>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>

namespace didora {

namespace {

const QLatin1String kScreensKey("screens");
const QLatin1String kGeometryKey("geometry");
const QLatin1String kMainSplitKey("mainSplit");
const QLatin1String kLastTabKey("last tab");
const QLatin1String kSplitModeKey("split mode");

/// An int setting; `fallback` when absent or not a whole number.
int StoredInt(const QSettings& settings, const QString& key, int fallback)
{
    bool ok = false;
    // A missing key gives an invalid QVariant, for which toInt clears ok just as it does for a
    // text such as "abc".
    const int value = settings.value(key).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

WindowLayoutMemory::WindowLayoutMemory(QMainWindow* window, QSplitter* batchSplitter, ControlLayoutWidget* settingsPane,
                                       QComboBox* splitModeCombo)
    : window(window), batchSplitter(batchSplitter), settingsPane(settingsPane), splitModeCombo(splitModeCombo)
{
}

void WindowLayoutMemory::Save(QSettings& settings, const QString& effectGroup) const
{
    // Goes with the geometry in every Save: Restore checks this record first and skips both
    // geometry and splitter when it does not fit.
    settings.setValue(kScreensKey, ScreensRecord(CurrentScreenGeometries()));
    if (window)
        settings.setValue(kGeometryKey, window->saveGeometry());
    if (batchSplitter)
        settings.setValue(kMainSplitKey, batchSplitter->saveState());

    settings.beginGroup(effectGroup);
    if (settingsPane)
        settings.setValue(kLastTabKey, !settingsPane->SinglePage() && settingsPane->Tabs()
                                           ? settingsPane->Tabs()->currentIndex()
                                           : 0);
    if (splitModeCombo)
        settings.setValue(kSplitModeKey, splitModeCombo->currentIndex());
    settings.endGroup();
}

void WindowLayoutMemory::Restore(QSettings& settings, const QString& effectGroup) const
{
    // The fixed place comes first, so a window with no usable record, no geometry key or a refused
    // restoreGeometry still has one.
    if (window) {
        window->resize(800, 600);
        window->move(100, 100);
    }
    // The stored place counts only while the screens it was on still hold
    // it; a place that would leave the window off every screen or larger
    // than any of them is dropped too.
    const QList<QRect> screens = CurrentScreenGeometries();
    if (StoredScreensFit(settings.value(kScreensKey).toByteArray(), screens)) {
        const QByteArray splitState = settings.value(kMainSplitKey).toByteArray();
        // A maximized or full-screen window is judged by normalGeometry, the place it would return
        // to; otherwise the frame counts, title bar and borders included.
        if (window && settings.contains(kGeometryKey) &&
            window->restoreGeometry(settings.value(kGeometryKey).toByteArray()) &&
            !FrameFitsScreens(window->isMaximized() || window->isFullScreen() ? window->normalGeometry()
                                                                              : window->frameGeometry(),
                              screens)) {
            // restoreGeometry may have made the window maximized or full-screen; that state has to
            // go before the fixed size and position can take hold.
            window->setWindowState(Qt::WindowNoState);
            window->resize(800, 600);
            window->move(100, 100);
        }
        if (batchSplitter && !splitState.isEmpty())
            batchSplitter->restoreState(splitState);
    }

    settings.beginGroup(effectGroup);
    if (settingsPane && !settingsPane->SinglePage() && settingsPane->Tabs() && settingsPane->Tabs()->count() > 0) {
        // With 3 tabs a stored 2 is selected, while a stored 3 or -1 selects tab 0.
        const int tab = StoredInt(settings, kLastTabKey, 0);
        settingsPane->Tabs()->setCurrentIndex(tab >= 0 && tab < settingsPane->Tabs()->count() ? tab : 0);
    }
    if (splitModeCombo) {
        const int mode = StoredInt(settings, kSplitModeKey, 0);
        // Lasts to the end of this block, so it covers just the one index change below.
        const QSignalBlocker quiet(splitModeCombo);
        splitModeCombo->setCurrentIndex(mode >= 0 && mode < splitModeCombo->count() ? mode : 0);
    }
    settings.endGroup();
}

} // namespace didora
