// FilterWindow: what the window remembers from one run to the next (its
// layout through WindowLayoutMemory, the effect and the setting it ended
// with) and what closing it records.

#include "effects/framework/parameters/FrameworkCodes.h"
#include "ui/mainwindow/FilterWindow.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"
#include "ui/mainwindow/WindowLayoutMemory.h"
#include "ui/mainwindow/WindowState.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/ThumbnailWidget.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QSettings>

namespace didora {

namespace {

const QLatin1String kLastModeKey("Last Mode");
const QLatin1String kLastUsedKey("last used");

const char* const kSplitModeCounters[] = {"SplitMode-NO_SPLIT", "SplitMode-HORIZONTAL", "SplitMode-VERTICAL",
                                          "SplitMode-HORIZONTAL_BA", "SplitMode-VERTICAL_BA"};
const int kSplitModeCount = 5;

Filter* DialogFilter()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge && bridge->filter ? bridge->filter.get() : nullptr;
}

/// The group nested in "FilterDialog" that holds this filter's keys.
QString FilterGroupName()
{
    Filter* filter = DialogFilter();
    return filter ? filter->InternalName() : QString();
}

} // namespace

void FilterWindow::SaveWindowState(bool saveLastUsed)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    Filter* filter = DialogFilter();
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    if (saveLastUsed && bridge && filter)
        settings.setValue(kLastModeKey,
                          filter->InternalNameOf(ParameterValueAsInt(bridge->currentParameters, kFilterModeCode)));
    WindowLayoutMemory(this, batchSplitter, settingsPane, tools.SplitModeCombo()).Save(settings, FilterGroupName());

    settings.beginGroup(FilterGroupName());
    if (saveLastUsed && bridge) {
        settings.setValue(kLastUsedKey, WritePresetString(bridge->currentParameters));
        settings.endGroup();
        settings.endGroup();
        if (presets.UserTree()) {
            // The standalone program renders after the window closes: its
            // entry is written only once the render is on disk, so that a
            // run that saved nothing leaves no history.
            IHostAdapter* host = bridge->hostAdapter;
            if (host && host->IsStandalone())
                historyEntry = presets.UserTree()->RecentlyUsedWriter();
            else
                presets.UserTree()->WriteCurrentSetting(true);
        }
        return;
    }
    settings.endGroup();
    settings.endGroup();
}

bool FilterWindow::UsesLastSettings()
{
    IHostAdapter* host = Host();
    return !(host && host->HostFlag44());
}

void FilterWindow::RestoreWindowState()
{
    const QString group = FilterGroupName();
    {
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        WindowLayoutMemory(this, batchSplitter, settingsPane, tools.SplitModeCombo()).Restore(settings, group);
    }
    if (tools.SplitModeCombo()) {
        HandleSplitModeChange();
        // Restoring is no use of a split mode.
        for (const char* name : kSplitModeCounters)
            UiUsageCounts().remove(QLatin1String(name));
    }

    GeneralFilter* bridge = GeneralFilter::Instance();
    IHostAdapter* host = Host();
    if (UsesLastSettings()) {
        // The controls show the setting the window started with; the last
        // used one (or the neutral one of that effect) replaces it.
        CopyCurrentParametersToControls();
        // A plug-in start that brought a setting (the parameters the host
        // stored for the filter) keeps it. The program on its own, and a
        // plug-in start that brought none, start from the last used setting.
        if (host && (host->IsStandalone() || !host->ImageCameWithSetting(host->CurrentImageId())))
            LoadLastSettings(group);
        // The setting the window starts with is the first undo step: the
        // first edit can be undone back to it.
        AddStepToUndoStack();
        return;
    }
    if (!bridge || !host)
        return;
    // The host keeps a setting with its image: that one is shown.
    bridge->SetParameters(host->ImageParameters(host->CurrentImageId()));
    const bool modified = ParameterValueAsBool(bridge->currentParameters, kSettingModifiedCode);
    CopyCurrentParametersToControls();
    TriggerRedraw(RedrawContentChanged);
    MarkSettingModified(*bridge, modified);
    UpdateWindowTitle();
    AddStepToUndoStack();
    SettingsTreeWidget* tree =
        ParameterValueAsBool(bridge->currentParameters, kUserSettingCode) ? presets.UserTree() : presets.FactoryTree();
    if (tree) {
        tree->SelectSetting(ParameterValueAsString(bridge->currentParameters, kSettingCategoryCode),
                            ParameterValueAsString(bridge->currentParameters, kSettingNameCode), !modified, modified,
                            false);
        tree->setFocus();
    }
}

void FilterWindow::HandleSplitModeChange()
{
    const QComboBox* modes = tools.SplitModeCombo();
    const int index = modes ? modes->currentIndex() : -1;
    if (index >= 0 && index < kSplitModeCount) {
        if (previewScene)
            previewScene->setSplitMode(static_cast<SPLITMODE>(index));
        QMap<QString, int>& counters = UiUsageCounts();
        const QString name = QLatin1String(kSplitModeCounters[index]);
        counters[name] = counters.value(name, 0) + 1;
    } else if (previewScene) {
        previewScene->setSplitMode(NO_SPLIT);
    }
    ArmRedraw();
}

void FilterWindow::closeEvent(QCloseEvent* event)
{
    emit rerunFilterComingSoon();
    // A thumbnail that is rendering holds the render driver: the close waits
    // for it, and every later strip thumbnail stops at once.
    if (thumbnails.Busy() || ThumbnailWidget::CancelPendingRenders()) {
        thumbnails.AbortAll();
        redrawTimer.stop();
        event->ignore();
        QTimer::singleShot(5, this, &QWidget::close);
        return;
    }
    redrawTimer.stop();
    if (previewScene)
        previewScene->StopRenderingAndWait();
    // The setting is remembered only when the dialog ends with OK.
    SaveWindowState(cancelled == 0);
    emit mainWindowClosed();
    UiUsageCounts()[QStringLiteral("UndoStackSize")] = undoHistory.Snapshots().size();
    UiUsageStates()[QStringLiteral("UserFolder")] =
        ClassifyUserFolder(ProductIdentity::UserFolder(), UserAppDataFolder());
    event->accept();
}

} // namespace didora
