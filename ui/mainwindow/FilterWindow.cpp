// FilterWindow: the object, OK and Cancel, closing, the preview's redraw
// steps, and the slots that keep the panes, the tools and the setting in
// step. Construction of the widgets: FilterWindowBuild.cpp; navigator and
// pane buttons: FilterWindowCommands.cpp; actions, shortcuts and tool bar:
// WindowToolBar.

#include "ui/mainwindow/FilterWindow.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"
#include "image/core/Image.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/ParameterControl.h"
#include "ui/controls/UiIcons.h"
#include "ui/controls/WindowServices.h"
#include "ui/inpreview/InPreviewInterfaces.h"
#include "ui/mainwindow/AboutBox.h"
#include "ui/mainwindow/HelpLinks.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/PreferenceValues.h"
#include "ui/mainwindow/PreferencesDialog.h"
#include "ui/mainwindow/ProductImprovement.h"
#include "ui/mainwindow/WindowKeys.h"
#include "ui/mainwindow/flickr/ToFlickrDialog.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/NotificationPanel.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewTile.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/preview/TileRenderer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace didora {

namespace {

/// The next parameter change after a recorded undo step is counted per
/// effect and parameter (once per step; the first of the session too).
bool countNextParameterChange = true;

/// What the controls, preset trees and panels below the window ask of it.
class FilterWindowServices : public WindowServices {
public:
    explicit FilterWindowServices(FilterWindow* owner) : WindowServices(owner), window(owner) {}

    // Reads as 0.0 while there is no preview scene, so a caller that divides by the zoom has to
    // check for that first.
    double PreviewZoom() const override { return window->PreviewScene() ? window->PreviewScene()->Zoom() : 0.0; }
    QGraphicsScene* PreviewScene() const override { return window->PreviewScene(); }
    int ControlWidth() const override { return window->ControlWidth(); }
    int ControlPaneWidth() const override { return window->ControlPaneWidth(); }
    int ScrollBarAllowance() const override { return window->ScrollBarAllowance(); }

private:
    FilterWindow* window;
};

int AverageCharWidth()
{
    // A default-constructed QFont is the application's font, so the pane widths computed from this
    // follow the application font and not the font of some single widget.
    return QFontMetrics(QFont()).averageCharWidth();
}

void CountUse(const QString& name)
{
    // The counters are held by reference, so the new count lands in the shared map; a name not
    // counted before starts from 0 and becomes 1.
    QMap<QString, int>& counters = UiUsageCounts();
    counters[name] = counters.value(name, 0) + 1;
}

} // namespace

FilterWindow::FilterWindow(QWidget* parent) : QMainWindow(parent)
{
    if (auto* app = qobject_cast<BaseGraphicsApplication*>(QCoreApplication::instance()))
        setWindowFlags(app->MainWindowFlags());
    setObjectName(QStringLiteral("FilterWindow"));
    setWindowIcon(BaseGraphicsApplication::WindowIcon());
    services = new FilterWindowServices(this);
    // Edits and undo requests come up from the controls through the services object, and the
    // values to show go down through the same object, so the controls need no connection to the
    // window itself.
    connect(services, &WindowServices::UIParameterChanged, this, &FilterWindow::OnUIParameterChanged);
    connect(services, &WindowServices::UndoStepRequested, this, &FilterWindow::AddStepToUndoStack);
    connect(this, &FilterWindow::CurrentParametersChanged, services, &WindowServices::CurrentParametersChanged);

    // The window can be constructed without a filter bridge, or with a bridge that has no host
    // yet; the connections that depend on the absent object are then left out, and they are not
    // made later in this constructor.
    if (GeneralFilter* bridge = GeneralFilter::Instance()) {
        connect(bridge, &GeneralFilter::newSettingLoaded, this, &FilterWindow::OnNewSettingLoaded);
        if (IHostAdapter* host = bridge->hostAdapter) {
            connect(host, &IHostAdapter::ImagePyramidDone, this, &FilterWindow::ForceReloadOfImages);
            // The window shows at once; the picture follows when it is read.
            host->SetBackgroundLoading(true);
            connect(host, &IHostAdapter::imageLoaded, this, &FilterWindow::OnImageLoaded);
        }
    }
    connect(&redrawTimer, &QTimer::timeout, this, &FilterWindow::RedrawTimerTimeout);
    // The 10 ms timer starts with the preview marked as not finished, so RedrawTimerTimeout holds
    // back the strip's thumbnails until PreviewProcessingDone has run once.
    previewProcessingDone = false;
    redrawTimer.start(10);

    currentTool = WindowHandTool;
    // Every key of the program passes the window first.
    keys = new WindowKeys(this);
    // Asked once, shortly after the window is up; with the answer yes this
    // also looks whether a machine report is due.
    auto* question = new QTimer(this);
    question->setObjectName(QStringLiteral("productImprovementTimer"));
    question->setSingleShot(true);
    question->setTimerType(Qt::PreciseTimer);
    connect(question, &QTimer::timeout, this, &FilterWindow::RequestPermisionForAnalytics);
    question->start(200);
}

FilterWindow::~FilterWindow()
{
    // The key handler goes first, because keys pass through it before anything else and it must
    // not act on a window that is being taken apart. The pointer is set to null because
    // NoteSettingChange tests it before asking for held input.
    delete keys;
    keys = nullptr;
    redrawTimer.stop();
    // The preview's passes and the navigator's thumbnails end before their
    // widgets go.
    if (previewScene)
        previewScene->StopRenderingAndWait();
    ThumbnailWidget::CancelPendingRenders();
    // QWidget's destructor deletes the widgets below the window after this
    // one has run, and they still emit while they go (the view, losing its
    // scene, moves its scroll bars): nothing they send may reach the window
    // whose members are already gone.
    const QList<QObject*> descendants = findChildren<QObject*>();
    // Only connections that end at this window are cut; those between the child widgets stay.
    // findChildren searches all depths, so controls deep inside a pane are covered as well.
    for (QObject* descendant : descendants)
        QObject::disconnect(descendant, nullptr, this, nullptr);
}

const ParameterMap& FilterWindow::ParameterClipboard() const
{
    // Needs the key handler, so it can be called only after the constructor has created it and
    // before the destructor runs.
    return keys->Clipboard();
}

IHostAdapter* FilterWindow::Host() const
{
    // Looked up on each call instead of being kept, so a bridge or host that appears or goes later
    // is noticed. Null means either that there is no bridge or that the bridge has no host;
    // callers have to handle it.
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge ? bridge->hostAdapter : nullptr;
}

int FilterWindow::LeftPaneMinimumWidth() const
{
    return 15 * AverageCharWidth() + 200;
}

int FilterWindow::ScrollBarAllowance() const
{
    return 2 * AverageCharWidth() + 4;
}

int FilterWindow::ControlPaneWidth() const
{
    // The widths grow with the font. With an average character of 6 pixels the control pane is 21
    // * 6 + 200 = 326 wide, the scroll bar allowance 2 * 6 + 4 = 16, the control width 326 - 16 =
    // 310, and the left pane at least 15 * 6 + 200 = 290.
    return 21 * AverageCharWidth() + 200;
}

int FilterWindow::ControlWidth() const
{
    return ControlPaneWidth() - ScrollBarAllowance();
}

PreferencesDialog* FilterWindow::CreatePreferencesDialog()
{
    return new PreferencesDialog(this);
}

QString FilterWindow::InPreviewToolTip() const
{
    return tr("Switches to the Adjustment Tool; used to adjust the controls in the preview that are specific to "
              "this filter");
}

// ---- OK, Cancel and closing ----

void FilterWindow::OnOk()
{
    if (helpInProgress)
        return;
    // OK before the current picture has been read (a key held while the
    // window opens) waits for it and then goes ahead: the user has seen the
    // setting on the picture it saves over.
    IHostAdapter* waitingHost = Host();
    // An image that is chosen but still has empty bounds has not been read yet. Without images, or
    // with the current id at -1, there is nothing to wait for and OK goes straight on.
    if (waitingHost && waitingHost->ImageCount() > 0 && waitingHost->CurrentImageId() != -1 &&
        waitingHost->ImageBounds().IsEmpty()) {
        // Only the id is remembered. OnImageLoaded calls OnOk again when this image arrives as the
        // current one, and OnCancel puts the id back to -1 so that a late load no longer accepts
        // the dialog.
        okWaitingForImage = waitingHost->CurrentImageId();
        return;
    }
    okWaitingForImage = -1;
    emit rerunFilterComingSoon();
    OnAccepting();
    GeneralFilter* bridge = GeneralFilter::Instance();
    IHostAdapter* host = Host();
    if (bridge && host)
        host->SetImageParameters(host->CurrentImageId(), bridge->currentParameters);
    // Has to be set before close(), which delivers the close event before it returns; whoever
    // handles that event must already find the answer. reject() keeps the same order with the
    // value 1.
    cancelled = 0;
    close();
}

void FilterWindow::OnCancel()
{
    if (helpInProgress)
        return;
    okWaitingForImage = -1;
    emit rerunFilterComingSoon();
    reject();
}

void FilterWindow::reject()
{
    cancelled = 1;
    close();
}

void FilterWindow::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    CountUse(QStringLiteral("WindowResized"));
}

// ---- the setting ----

void FilterWindow::CopyCurrentParametersToControls()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return;
    // While this flag is set, OnUIParameterChanged neither stores what a control sends back nor
    // marks the setting modified, and AddStepToUndoStack records nothing. Without it, showing a
    // setting would look like a series of user edits.
    copyingToControls = true;
    // The walk uses a copy of the keys, because the loop itself writes to the map and the slots it
    // reaches may do so too. The value is fetched anew for each key, so a change made on the way
    // is seen.
    const QList<int> keys = bridge->currentParameters.keys();
    for (int key : keys) {
        QVariant value = bridge->currentParameters.value(key);
        // A setting read from outside may hold numbers that are none: the
        // parameter's default takes their place, in the setting too.
        if ((value.type() == QVariant::Double || static_cast<int>(value.type()) == QMetaType::Float) &&
            !std::isfinite(value.toDouble())) {
            value = ParameterDefault(key);
            bridge->currentParameters.insert(key, value);
        }
        // The signal goes to the listeners connected through the services; the direct call is the
        // hook a derived window overrides to follow values. Both get the repaired value, not the
        // one first read.
        emit CurrentParametersChanged(key, value);
        ParameterChanged(key, value);
    }
    copyingToControls = false;
}

void FilterWindow::ParameterChanged(int key, QVariant value)
{
    // Two controls may show one parameter: an edit in one is shown by the
    // others.
    const QList<ParameterControl*> controls = services->ControlsFor(key);
    // With a single control the sender already shows its own value, so nothing needs to be done.
    // With two or more, the sender gets its value back along with the others.
    if (controls.size() < 2)
        return;
    for (ParameterControl* control : controls)
        control->SetValueWithKey(key, value);
}

void FilterWindow::OnNewSettingLoaded()
{
    // The order matters: the controls take the values first, then the modified mark is cleared, so
    // whatever the copying caused, the setting ends up unmodified. The title reads that mark and
    // therefore comes after it, and the selected images receive the setting with the cleared mark.
    CopyCurrentParametersToControls();
    NoteSettingChange();
    ArmRedraw();
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (bridge)
        MarkSettingModified(*bridge, false);
    UpdateWindowTitle();
    if (bridge)
        ApplySettingToSelectedImages(bridge->currentParameters);
}

void FilterWindow::OnUIParameterChanged(int key, QVariant value)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !AcceptsParameterValue(key, value))
        return;
    ParameterMap& current = bridge->currentParameters;
    // This block runs only as long as the setting is unmodified, so the counter, the mark and the
    // clearing of the tree selection happen at the first edit and not at every step of a slider.
    // During copying only the title is refreshed.
    if (!ParameterValueAsBool(current, kSettingModifiedCode)) {
        if (!copyingToControls) {
            // The first edit of an applied setting marks it modified; choosing
            // another effect does not.
            if (key != kFilterModeCode) {
                CountUse(QStringLiteral("ParamModified"));
                SetParameterValue(current, kSettingModifiedCode, true);
                if (bridge->filter)
                    bridge->filter->SetSettingModified(true, ParameterValueAsInt(current, kFilterModeCode));
            }
            // The values no longer match the preset that was selected, so both trees lose their
            // selection; the delete action, which works on the selected user preset, is hidden
            // along with it. This also happens when another effect is chosen, although that does
            // not mark the setting modified.
            for (SettingsTreeWidget* tree : {presets.FactoryTree(), presets.UserTree()}) {
                if (tree)
                    tree->setCurrentItem(nullptr);
            }
            if (deletePresetAction)
                deletePresetAction->setVisible(false);
        }
        UpdateWindowTitle();
    }
    // During copying the current setting is the source of the values, so what a control sends back
    // is not written into it, not handed to the host and not counted.
    if (!copyingToControls) {
        SetParameterValue(current, key, value);
        if (IHostAdapter* host = Host())
            host->SetImageParameters(host->CurrentImageId(), current);
        // Read after the new value has been stored, so choosing another effect counts a visit to
        // the effect just entered and not to the one left.
        const QString effectName =
            bridge->filter ? bridge->filter->InternalNameOf(ParameterValueAsInt(current, kFilterModeCode)) : QString();
        if (key == kFilterModeCode) {
            CountUse(QStringLiteral("FilterVisited-%1").arg(effectName));
        } else if (countNextParameterChange) {
            // Counted once per undo step: a slider drag that sends thirty values adds 1, and the
            // next count waits until AddStepToUndoStack has recorded a step. Choosing an effect
            // leaves the flag as it is.
            CountUse(QStringLiteral("ParamModified:%1-%2").arg(effectName, ParameterDisplayName(key)));
            countNextParameterChange = false;
        }
    }
    ParameterChanged(key, value);
    // Parameters that do not affect the picture still reach the other controls and the selected
    // images, but they start no new rendering.
    if (ParameterNeedsRedraw(key)) {
        NoteSettingChange();
        ArmRedraw();
    }
    ApplySettingToSelectedImages(current);
}

void FilterWindow::ApplySettingToSelectedImages(const ParameterMap& setting)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    IHostAdapter* host = Host();
    if (!imageStrip || !bridge || !host)
        return;
    std::vector<int> selected;
    imageStrip->SelectedFileIndexes(selected);
    host->SetImageParameters(host->CurrentImageId(), bridge->currentParameters);
    for (int id : selected) {
        if (id == host->CurrentImageId())
            continue;
        // The image's own parameters and id go along, so that an override of ApplySettingToImage
        // can keep values that belong to the single image.
        host->SetImageParameters(id, ApplySettingToImage(setting, host->ImageParameters(id), id));
    }
}

ParameterMap FilterWindow::ApplySettingToImage(const ParameterMap& setting, const ParameterMap&, int)
{
    // Takes the setting whole and ignores the image's own parameters, so the other selected images
    // all end up with the same values.
    return setting;
}

void FilterWindow::PasteParameters(const ParameterMap& map)
{
    ApplySettingToSelectedImages(map);
    GeneralFilter* bridge = GeneralFilter::Instance();
    IHostAdapter* host = Host();
    if (bridge && host)
        bridge->SetParameters(host->ImageParameters(host->CurrentImageId()));
    CopyCurrentParametersToControls();
}

void FilterWindow::ApplyPresetSetting(const ParameterMap& map, bool quietly)
{
    // Only the quiet form refreshes the title here; for a setting announced by newSettingLoaded,
    // OnNewSettingLoaded does it.
    SettingsTreeWidget::ApplyThroughBridge(map, quietly);
    if (quietly)
        UpdateWindowTitle();
}

void FilterWindow::onSaveCurrentSettings()
{
    emit SaveCurrentSettings();
}

void FilterWindow::AddStepToUndoStack()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    // A control may ask for a step while it is being handed a value; such a request is dropped,
    // because showing a setting is not an action the user could want to undo.
    if (copyingToControls || !bridge)
        return;
    // The usage count is armed again only if Record reports a step, so a request that recorded
    // nothing does not make the same edit count twice.
    if (undoHistory.Record(bridge->currentParameters))
        countNextParameterChange = true;
}

void FilterWindow::SelectCurrentSettingInTree(bool load, bool modified)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return;
    const ParameterMap& current = bridge->currentParameters;
    // The setting itself says whether it came from the user's presets or the factory ones, so the
    // right tree is asked whichever tab is in front. The callers in this file pass load as the
    // opposite of modified: a setting with edits is selected without asking for the preset's
    // values.
    SettingsTreeWidget* tree =
        ParameterValueAsBool(current, kUserSettingCode) ? presets.UserTree() : presets.FactoryTree();
    if (tree)
        tree->SelectSetting(ParameterValueAsString(current, kSettingCategoryCode),
                            ParameterValueAsString(current, kSettingNameCode), load, modified, false);
}

void FilterWindow::StartFromCurrentSetting()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return;
    // The history begins anew with the present setting as its starting point, and the next
    // parameter change is counted again as after a recorded step.
    undoHistory.Restart(bridge->currentParameters);
    countNextParameterChange = true;
}

bool FilterWindow::ApplyUndoSnapshot(GeneralFilter* bridge, const ParameterMap& snapshot)
{
    // The mark is read from the snapshot and written back after the snapshot has been applied,
    // because a newSettingLoaded raised on the way clears it in OnNewSettingLoaded. A snapshot
    // taken from an edited preset thus comes back as modified, and the title says so.
    const bool modified = ParameterValueAsBool(snapshot, kSettingModifiedCode);
    bridge->ApplyParameters(snapshot);
    MarkSettingModified(*bridge, modified);
    UpdateWindowTitle();
    return modified;
}

void FilterWindow::Undo()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !undoHistory.CanUndo()) {
        QApplication::beep();
        return;
    }
    CountUse(QStringLiteral("UnDo"));
    bool modified = false;
    {
        // The braces end the suspension before the tree selection and the signal, so it covers no
        // more than stepping back and applying the snapshot.
        UndoHistory::Suspension applying(undoHistory);
        // A copy: applying it reaches the controls, which may ask for steps.
        const ParameterMap snapshot = undoHistory.StepBack();
        modified = ApplyUndoSnapshot(bridge, snapshot);
    }
    SelectCurrentSettingInTree(!modified, modified);
    emit UndoOccured();
}

void FilterWindow::Redo()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !undoHistory.CanRedo()) {
        QApplication::beep();
        return;
    }
    CountUse(QStringLiteral("ReDo"));
    // Unlike Undo, the tree's selection and the signal happen while
    // recording is still suspended.
    UndoHistory::Suspension applying(undoHistory);
    const ParameterMap snapshot = undoHistory.StepForward();
    const bool modified = ApplyUndoSnapshot(bridge, snapshot);
    SelectCurrentSettingInTree(!modified, modified);
    emit RedoOccured();
}

void FilterWindow::LoadLastSettings(QString name_of_last_used)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter)
        return;
    // The map starts with the filter's defaults and the stored text is read over it. A text
    // written before a parameter existed therefore still gives a complete setting.
    ParameterMap map = NewParameterMap();
    bridge->filter->FillDefaults(map);
    QString text;
    {
        // The text lies under the dialog's group, then the given name, then "last used". The block
        // closes the QSettings object before any setting is applied.
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        settings.beginGroup(name_of_last_used);
        text = settings.value(QStringLiteral("last used")).toString();
    }
    if (text.isEmpty()) {
        LoadNeutralSettings();
    } else {
        // Keys the stored text lacks keep their defaults.
        ReadPresetString(text, map);
        // The mark is taken out of the map before ApplyParameters and written back afterwards, to
        // the current setting and to the filter, since applying can clear it. A stored text
        // without the mark counts as unmodified, and the map then gets an explicit false.
        bool modified = false;
        if (map.contains(kSettingModifiedCode))
            modified = ParameterValueAsBool(map, kSettingModifiedCode);
        else
            SetParameterValue(map, kSettingModifiedCode, false);
        bridge->ApplyParameters(map);
        const int32_t effect = ParameterValueAsInt(map, kFilterModeCode);
        SetParameterValue(bridge->currentParameters, kSettingModifiedCode, modified);
        bridge->filter->SetSettingModified(modified, effect);
        OnLastSettingsApplied();
        // Asked of the filter again instead of reusing the local value, so that a change made by
        // OnLastSettingsApplied counts for the tree selection.
        const bool stored = bridge->filter->IsSettingModified(effect);
        SelectCurrentSettingInTree(!stored, stored);
        // Makes the restored setting a step that undo can return to. The other branch needs no
        // such call, because LoadNeutralSettings asks for its own step.
        AddStepToUndoStack();
    }
    UpdateWindowTitle();
}

void FilterWindow::LoadLastSettings()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (bridge && bridge->filter)
        LoadLastSettings(bridge->filter->InternalName());
}

void FilterWindow::LoadNeutralSettings()
{
    // The search fields are emptied before the default preset is looked up and selected, so no old
    // search text is in force at that moment.
    for (LineEditWithButton* field : {presets.FactorySearchField(), presets.UserSearchField()}) {
        if (field)
            field->clear();
    }
    const QString category = ProductIdentity::DefaultSettingCategory();
    const QString name = ProductIdentity::DefaultSettingName();
    // If the factory tree has the default preset, selecting it with load set brings in its values.
    // Without a tree or without that preset the current values stay and the controls are merely
    // shown them again. Either way one undo step is requested.
    if (presets.FactoryTree() && presets.FactoryTree()->FindSettingItem(category, name)) {
        presets.FactoryTree()->SelectSetting(category, name, true, false, false);
        OnNeutralSettingSelected();
    } else {
        CopyCurrentParametersToControls();
    }
    AddStepToUndoStack();
}

// The modified mark lives in two places that have to agree: the current setting, which
// OnUIParameterChanged tests for the first edit, and the filter's record per effect, which the
// title and the tree selection read. Change it through here so that neither falls behind.
void FilterWindow::MarkSettingModified(GeneralFilter& bridge, bool modified)
{
    SetParameterValue(bridge.currentParameters, kSettingModifiedCode, modified);
    if (bridge.filter)
        bridge.filter->SetSettingModified(modified, ParameterValueAsInt(bridge.currentParameters, kFilterModeCode));
}

void FilterWindow::UpdateSelectedSettingInTree()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter)
        return;
    // The filter's record for the current effect decides, since every effect can have its own
    // modified state; an unmodified preset is selected with load, a modified one without.
    const bool modified =
        bridge->filter->IsSettingModified(ParameterValueAsInt(bridge->currentParameters, kFilterModeCode));
    SelectCurrentSettingInTree(!modified, modified);
}

void FilterWindow::Save()
{
    onSaveCurrentSettings();
    // The saved setting is no longer a modified one.
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (bridge)
        MarkSettingModified(*bridge, false);
    UpdateWindowTitle();
}

void FilterWindow::UpdateWindowTitle()
{
    QString title = QStringLiteral("%1 %2").arg(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (bridge && bridge->filter) {
        const Filter& filter = *bridge->filter;
        // A filter with fewer than two effects is asked with -1 and its title names no effect.
        // With several, a full title reads "Maker Product | Effect | Category | Name (modified)";
        // an empty category or name is left out together with its separator.
        int32_t effect = -1;
        if (filter.EffectCount() >= 2) {
            effect = ParameterValueAsInt(bridge->currentParameters, kFilterModeCode);
            title += QStringLiteral(" | %1").arg(filter.EffectDisplayName(effect));
        }
        const QString category = filter.SettingCategory(effect);
        if (!category.isEmpty())
            title += QStringLiteral(" | ") + category;
        const QString name = filter.SettingName(effect);
        if (!name.isEmpty())
            title += QStringLiteral(" | ") + name;
        if (filter.IsSettingModified(effect))
            title += tr(" (modified)");
    }
    setWindowTitle(title);
}

// ---- the preview's redraw steps ----

qint64 FilterWindow::SinceViewChange() const
{
    // Reads as 0 until RestartViewClock has run for the first time, so a clock that was never
    // started looks like a view that has only just changed.
    return redrawClock.isValid() ? redrawClock.elapsed() : 0;
}

void FilterWindow::RestartViewClock()
{
    redrawClock.restart();
}

void FilterWindow::NoteSettingChange()
{
    // The setting a window opens with is no choice of the user's: its first
    // picture comes as soon as it can.
    if (previewScene && keys && isVisible())
        previewScene->Renderer().NoteSettingChange(keys->InputHeld());
}

void FilterWindow::ArmRedraw()
{
    // A new picture is wanted, so a waiting repeat of the old one is dropped. Clearing
    // previewProcessingDone holds the strip's thumbnails back until the new picture has finished.
    repeatDue = false;
    redraw.Arm();
    previewProcessingDone = false;
    if (!redrawTimer.isActive())
        redrawTimer.start(10);
}

void FilterWindow::TriggerRedraw(int reason)
{
    switch (reason) {
    case RedrawTimerTick: {
        // The steps do not render directly: Tick decides from the time since the last view change
        // and the state of the renderer whether to call one of the two functions, which emit
        // FilterStep1 and FilterStep2. Without a scene the renderer counts as neither busy nor
        // progressive.
        TileRenderer* renderer = previewScene ? &previewScene->Renderer() : nullptr;
        // A repeat gives way to a new setting at once (TileRenderer::Step1).
        redraw.Tick(
            SinceViewChange(), renderer && renderer->FullRes().IsBusy() && !renderer->RepeatRunning(),
            renderer && renderer->IsProgressive(), [this] { emit FilterStep1(); }, [this] { emit FilterStep2(); });
        // A repeat starts only when everything else is at rest: the redraw steps are idle, the
        // waiting time has passed and no thumbnail is being made. The flag is cleared first, so
        // one request leads to one repeat.
        if (repeatDue && renderer && redraw.Idle() && repeatClock.elapsed() >= kRepeatAfterMs && !thumbnails.Busy()) {
            repeatDue = false;
            renderer->StartRepeat();
        }
        break;
    }
    case RedrawGeometryChanged:
        repeatDue = false;
        // The clock is restarted at the end of this case, so it measures the gap between two view
        // changes. A change 300 ms after the last one announces the coming run; further changes
        // that follow at 5 ms intervals, as in a drag, do not announce it again.
        if (SinceViewChange() > 10)
            emit rerunFilterComingSoon();
        redraw.ViewChanged();
        previewProcessingDone = false;
        RestartViewClock();
        break;
    case RedrawContentChanged:
        ArmRedraw();
        break;
    default:
        break;
    }
}

void FilterWindow::RedrawTimerTimeout()
{
    // The preview's own step comes first in each tick; the strip gets its turn only after the
    // preview has reported its picture finished, and then either the current image or the waiting
    // ones are served, not both.
    TriggerRedraw(RedrawTimerTick);
    // The strip shows the current image with its setting once the preview
    // of it has finished: one render per finished preview.
    // The other images follow, one per tick while the preview is idle.
    if (previewProcessingDone && thumbnails.TakeDue())
        UpdateStripThumbnail();
    else if (previewProcessingDone)
        thumbnails.RenderPending(Host());
}

void FilterWindow::UpdateView()
{
    // Ends in ArmRedraw just as UpdatePreview does, so the two slots are interchangeable.
    TriggerRedraw(RedrawContentChanged);
}

void FilterWindow::UpdatePreview()
{
    ArmRedraw();
}

void FilterWindow::PreviewProcessingDone()
{
    previewProcessingDone = true;
    // A repeat shows the picture the strip already has.
    if (!previewScene || !previewScene->Renderer().IsRepeat())
        thumbnails.MarkDue();
}

void FilterWindow::ForceReloadOfImages()
{
    // The preview reads only pyramid levels that stay as they are (a read
    // waits for its level), so the picture shown stays: only the navigator
    // makes its small picture again from the finished levels.
    if (navigatorThumbnail)
        navigatorThumbnail->NewImage();
}

// ---- tools and view ----

void FilterWindow::SelectTool(int tool)
{
    // Stored before anything else, because ManageinPreviewControlVisibility reads it further down
    // to decide whether the handles show.
    currentTool = tool;
    tools.CheckTool(tool);
    if (previewView) {
        if (tool == WindowHandTool)
            previewView->useHandDrag();
        else if (tool == WindowZoomTool)
            previewView->useZoomTool();
        else
            previewView->useInPreviewTool();
    }
    // Indexed by the tool's number, so the order here has to match the tool codes. A new tool
    // needs an entry at its own number, and a number outside 0 to 2 must not be passed.
    static const char* const counters[] = {"HandDragSet", "InPreviewModeSet", "ZoomToolSet"};
    ManageinPreviewControlVisibility();
    // Drops any cursor the viewport set for the previous tool.
    if (previewView)
        QMetaObject::invokeMethod(previewView, "_q_unsetViewportCursor", Qt::DirectConnection);
    // Sent after the button, the view and the handles have been switched, so a receiver finds the
    // adjustment tool fully in place.
    if (tool == WindowAdjustmentTool)
        emit InPreviewToolSelected();
    CountUse(QLatin1String(counters[tool]));
}

void FilterWindow::setHandDrag()
{
    SelectTool(WindowHandTool);
}

void FilterWindow::setZoomTool()
{
    SelectTool(WindowZoomTool);
}

void FilterWindow::setInPreviewTool()
{
    CustomButton* button = tools.InPreviewToolButton();
    // Unlike the hand and the zoom tool, this one can be refused: without its button, or while the
    // button is disabled, the present tool stays.
    if (!button || !button->isEnabled())
        return;
    SelectTool(WindowAdjustmentTool);
}

void FilterWindow::setInPreviewEnabled(bool enabled)
{
    if (CustomButton* button = tools.InPreviewToolButton())
        button->setEnabled(enabled);
    // Falls back to the hand, so the window does not stay in a tool whose button can no longer be
    // used. Enabling the button again does not bring the tool back.
    if (!enabled && currentTool == WindowAdjustmentTool)
        setHandDrag();
}

void FilterWindow::currentTabChanged()
{
    ManageinPreviewControlVisibility();
}

void FilterWindow::ManageinPreviewControlVisibility()
{
    if (!previewScene)
        return;
    // The scene also holds items that are not in-preview controls; the cast picks out the controls
    // and leaves the visibility of the others alone.
    for (QGraphicsItem* item : previewScene->items()) {
        if (dynamic_cast<InPreviewParameterControl*>(item))
            item->setVisible(currentTool == WindowAdjustmentTool);
    }
}

// Does nothing in this class; DidoraUI overrides it.
void FilterWindow::ManageinPreviewModeButtonStates()
{
}

void FilterWindow::newZoomChosen(int index)
{
    // A combo box reports index -1 when it has no current entry, for example after being emptied;
    // that is not a zoom choice.
    if (!zoomCombo || !previewView || index < 0)
        return;
    bool ok = false;
    const double zoom = zoomCombo->itemData(index).toDouble(&ok);
    // An entry without a number, or with one that is not above zero, leaves the zoom as it is and
    // is not counted.
    if (ok && zoom > 0) {
        CountUse(QStringLiteral("ZoomLevelChanged"));
        previewView->setZoomLevel(zoom);
    }
}

void FilterWindow::originalPressed()
{
    if (previewScene) {
        previewScene->setShowOriginal(true);
        CountUse(QStringLiteral("OriginalPressed"));
    }
    ManageinPreviewControlVisibility();
}

void FilterWindow::originalReleased()
{
    if (previewScene)
        previewScene->setShowOriginal(false);
    ManageinPreviewControlVisibility();
}

void FilterWindow::BackgroundStyleUpdated()
{
    QComboBox* backgrounds = tools.BackgroundStyleCombo();
    if (!backgrounds)
        return;
    {
        // The choice is stored first, and the block closes the QSettings object before the
        // navigator and the scene are asked to repaint, so a paint that reads the preference finds
        // the new value.
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        settings.setValue(PreferenceKeys::PreviewMatte, backgrounds->currentIndex());
    }
    if (navigatorThumbnail)
        navigatorThumbnail->update();
    if (previewScene)
        previewScene->update();
    ArmRedraw();
}

void FilterWindow::ShowNotifyPanel(int type, const QString& message, int infoType, const QString& infoUrl)
{
    if (!notificationPanel)
        return;
    // Both codes arrive as plain integers and are cast without a check, so callers must pass
    // values of NotifyType and NotifyInfoType. Without a panel the message is dropped.
    notificationPanel->SetMessage(static_cast<NotifyType>(type), message, static_cast<NotifyInfoType>(infoType),
                                  infoUrl);
    notificationPanel->ShowNotification();
}

void FilterWindow::HideNotifyPanel()
{
    if (notificationPanel)
        notificationPanel->HideNotification();
}

void FilterWindow::PresetClick(SettingsTreeWidget* sender, bool isPreset)
{
    // Only clicks in the user tree count, since factory presets cannot be deleted with this
    // action. A click there on something that is not a preset hides the action.
    if (sender && sender == presets.UserTree() && deletePresetAction)
        deletePresetAction->setVisible(isPreset);
}

void FilterWindow::DeleteSelectedUserPreset()
{
    // The action is hidden only if onDeleteSetting reports success; after a deletion that did not
    // happen, it stays available.
    if (presets.UserTree() && presets.UserTree()->onDeleteSetting() && deletePresetAction)
        deletePresetAction->setVisible(false);
}

void FilterWindow::ActivateFactorySettingTab()
{
    // The factory presets are page 0 and the user's are page 1, so both slots depend on the order
    // in which the pages are added to the tab widget.
    if (presets.Tabs())
        presets.Tabs()->setCurrentIndex(0);
}

void FilterWindow::ActivateUserSettingTab()
{
    if (presets.Tabs())
        presets.Tabs()->setCurrentIndex(1);
}

// ---- images ----

void FilterWindow::PlaceInPreviewControls()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return;
    const ParameterMap& current = bridge->currentParameters;
    const QMultiMap<int32_t, ParameterControl*>& controls = services->ControlsByKey();
    // Walks the records of code to control, so a control recorded under several codes gets a value
    // for each of them. Codes the setting lacks are passed over, and ordinary panel controls are
    // left alone.
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        if (dynamic_cast<InPreviewParameterControl*>(it.value()) && current.contains(it.key()))
            it.value()->SetValueWithKey(it.key(), current.value(it.key()));
    }
}

void FilterWindow::ShowCurrentImage()
{
    // Called from OnImageLoaded, when the image can be read. The handles, scene, view and
    // navigator are reset to the new image before ArmRedraw; the rendering itself does not start
    // here but with a later timer tick.
    PlaceInPreviewControls();
    if (previewScene)
        previewScene->ResetForNewImage();
    if (previewView)
        previewView->ResetView();
    if (navigatorThumbnail)
        navigatorThumbnail->NewImage();
    UpdateWindowTitle();
    ArmRedraw();
}

void FilterWindow::OnImageLoaded(int id)
{
    IHostAdapter* host = Host();
    // With background loading an image can arrive after the user has moved on; a load that is not
    // for the current image changes nothing on screen.
    if (!host || id != host->CurrentImageId())
        return;
    ShowCurrentImage();
    // Resumes an OK that came too early. If OnOk stored id 4, the load of image 4 brings control
    // here, and the second call finds the image's bounds filled and goes on to close the window.
    if (okWaitingForImage == id)
        OnOk();
}

void FilterWindow::MoveNext()
{
    if (imageStrip)
        imageStrip->GotoNextImage();
}

void FilterWindow::MovePrevious()
{
    if (imageStrip)
        imageStrip->GotoPreviousImage();
}

void FilterWindow::SelectAllNone()
{
    if (!imageStrip)
        return;
    // One image selected: the batch takes every image; any other selection
    // narrows to the current image.
    if (imageStrip->selectedItems().size() == 1)
        imageStrip->SelectAll(true);
    else
        imageStrip->SelectCurrentOnly();
}

// ---- commands ----

void FilterWindow::ShowPreferences()
{
    CountUse(QStringLiteral("PreferencesInvoked"));
    // The factory method lets a derived window supply its own dialog. This method owns the result
    // and deletes it at the end, after the dialog's last use in filling the background list.
    PreferencesDialog* dialog = CreatePreferencesDialog();
    if (presets.UserTree()) {
        // Connected before exec(), so the user tree already follows while the dialog is open.
        connect(dialog, &PreferencesDialog::newUserSettingsAdded, presets.UserTree(),
                &SettingsTreeWidget::PopulateList);
        connect(dialog, &PreferencesDialog::UserFolderPathChanged, presets.UserTree(),
                &SettingsTreeWidget::SettingsPathChanged);
    }
    dialog->exec();
    // Checkerboard, matte and swatches may have changed, whatever the answer.
    if (previewScene)
        previewScene->ResetForNewImage();
    if (QComboBox* backgrounds = tools.BackgroundStyleCombo()) {
        dialog->FillBackgroundStyleImages(backgrounds);
        // Putting the stored index back is not a choice by the user. With the combo's signals
        // blocked it cannot be taken for one, which BackgroundStyleUpdated would store and redraw
        // for.
        const QSignalBlocker quiet(backgrounds);
        backgrounds->setCurrentIndex(PreviewMatteSetting());
    }
    ArmRedraw();
    delete dialog;
}

void FilterWindow::runUserSettingsImport()
{
    // The dialog is made but not shown: only its doUpdate runs, with the user tree connected
    // beforehand so that added settings appear in the list.
    PreferencesDialog* dialog = CreatePreferencesDialog();
    if (presets.UserTree())
        connect(dialog, &PreferencesDialog::newUserSettingsAdded, presets.UserTree(),
                &SettingsTreeWidget::PopulateList);
    dialog->doUpdate();
    delete dialog;
}

void FilterWindow::OnToFlickrClicked(bool)
{
    IHostAdapter* host = Host();
    if (!host)
        return;
    // Standalone with an image strip, the selected images are sent; in all other cases, including
    // standalone without a strip, it is every image the host has.
    const QList<int> ids = host->IsStandalone() && imageStrip ? imageStrip->SelectedFileIndexList() : host->ImageIds();
    ToFlickrDialog dialog(QApplication::activeWindow(), ids);
    dialog.exec();
}

void FilterWindow::OnHelpMenuAbout()
{
    CountUse(QStringLiteral("AboutBoxShown"));
    AboutBox box(this);
    box.exec();
}

void FilterWindow::RequestPermisionForAnalytics()
{
    // The free function is spelled with a double s, unlike this slot, so this is a call to the
    // question itself and not a recursion.
    RequestPermissionForAnalytics(this);
}

void FilterWindow::Help()
{
    CountUse(QStringLiteral("HelpInvoked"));
    // OK and Cancel wait while the browser is being started: a click that
    // arrives meanwhile neither ends the dialog nor renders.
    helpInProgress = true;
    // Disabling the buttons stops clicks on them, while the flag stops calls of OnOk and OnCancel
    // that come by another way. Either button may be absent.
    for (QPushButton* button : {okButton, cancelButton}) {
        if (button)
            button->setEnabled(false);
    }
    OpenHelpTopic(HelpTopic::Overview, this);
    for (QPushButton* button : {okButton, cancelButton}) {
        if (button)
            button->setEnabled(true);
    }
    helpInProgress = false;
}

void FilterWindow::onReloadStyle()
{
    // Works only if the application object is a BaseGraphicsApplication, which knows how to build
    // the style; under another application object nothing happens.
    if (auto* app = qobject_cast<BaseGraphicsApplication*>(QCoreApplication::instance()))
        app->initApplicationStyle();
}

void FilterWindow::onClearStyle()
{
    // An empty sheet removes the application-wide style sheet. Any QApplication will do here, and
    // onReloadStyle is the way to set the style up again.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(QString());
}

} // namespace didora
