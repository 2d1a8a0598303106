#pragma once
// FilterWindow: the effect dialog, the one top-level window in which the user
// works. It holds the preview (scene, view, navigator, strip of opened
// images, notices), the preset trees, the pane of parameter controls, the
// tool bar and OK/Cancel; it reaches the host only through the process's
// GeneralFilter and its host adapter, and everything below it through its
// WindowServices object (Services()).
//
// Parts with a job of their own, which the window owns and wires: the
// keyboard of the whole program (WindowKeys), the actions, shortcuts and
// tool bar (WindowToolBar), the preset trees (PresetPane), the showing and
// hiding of the side panes and the batch area (PaneToggles), the undo history (UndoHistory), when the preview
// draws again (RedrawSchedule), the strip's thumbnails (StripThumbnails) and
// the remembered layout (WindowLayoutMemory).
//
// Life: constructed empty (the redraw timer runs from the start), built by
// PrepareForShow (BuildUI), shown by the application, ended by OK (the
// setting is stored for the current image, `cancelled` cleared) or by
// Cancel, Escape or the title bar's close button (`cancelled` stays 1). The
// application's close handling waits until the window is hidden, reads
// Cancelled() and destroys it.
//
// Object name "FilterWindow"; nothing finds the window by it (the host
// brings it forward through the installed window operations).
// UI thread only.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"
#include "ui/mainwindow/PaneToggles.h"
#include "ui/mainwindow/PresetPane.h"
#include "ui/mainwindow/RedrawSchedule.h"
#include "ui/mainwindow/StripThumbnails.h"
#include "ui/mainwindow/UndoHistory.h"
#include "ui/mainwindow/WindowToolBar.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QMultiMap>
#include <QTimer>
#include <QVariant>

#include <boost/shared_ptr.hpp>

#include <functional>

class QAction;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class QSplitter;
class QToolBar;
class QToolButton;

namespace didora {

class ButtonTabWidget;
class ControlLayoutWidget;
class CustomButton;
class Filter;
class GeneralFilter;
class IHostAdapter;
class KWRollUpControl;
class LineEditWithButton;
class MultipleThumbnailsWidget;
class NotificationPanel;
class ParameterControl;
class PreferencesDialog;
class Preview;
class PreviewView;
class SettingsTreeWidget;
class ThumbnailWidget;
class WindowKeys;
class WindowServices;
class ZoomLineEdit;

/// Why the preview is asked to draw again (FilterWindow::TriggerRedraw).
enum WindowRedrawReason { RedrawTimerTick = 1, RedrawGeometryChanged = 2, RedrawContentChanged = 3 };

/// The preview tools of the tool bar.
enum WindowTool { WindowHandTool = 0, WindowAdjustmentTool = 1, WindowZoomTool = 2 };

class FilterWindow : public QMainWindow {
    Q_OBJECT
    friend class PaneToggles;
    friend class PresetPane;
    friend class WindowToolBar;

public:
    explicit FilterWindow(QWidget* parent);
    ~FilterWindow() override;

    /// Builds the window (BuildUI), restores its state and title and queues
    /// the filling of the strip of opened images. Once, before the first show.
    void PrepareForShow();

    /// 1 until OK accepted the session.
    int Cancelled() const { return cancelled; }
    /// What the controls and panels below the window talk to.
    WindowServices* Services() const { return services; }
    /// How long after a view change the preview's second (full-resolution)
    /// step is asked for, in milliseconds.
    int FullResolutionDelay() const { return redraw.Step2Delay(); }

    // Layout metrics (pixels), from the application font's average width w.
    virtual int LeftPaneMinimumWidth() const; ///< 15 w + 200
    virtual int ScrollBarAllowance() const;   ///< 2 w + 4
    virtual int ControlPaneWidth() const;     ///< 21 w + 200
    virtual int ControlWidth() const;         ///< ControlPaneWidth - ScrollBarAllowance

    /// The preferences dialog this window offers (a new one, not shown).
    virtual PreferencesDialog* CreatePreferencesDialog();

    // Widgets, for the product window, the panels and tests.
    Preview* PreviewScene() const { return previewScene; }
    PreviewView* View() const { return previewView; }
    ThumbnailWidget* Navigator() const { return navigatorThumbnail; }
    MultipleThumbnailsWidget* ImageStrip() const { return imageStrip; }
    NotificationPanel* Notifications() const { return notificationPanel; }
    ControlLayoutWidget* SettingsPane() const { return settingsPane; }
    /// The preset trees, their tabs and search fields.
    const PresetPane& Presets() const { return presets; }
    /// The actions, the shortcuts and the tool bar below the preview.
    const WindowToolBar& ToolBar() const { return tools; }
    QComboBox* ZoomCombo() const { return zoomCombo; }
    ZoomLineEdit* ZoomField() const { return zoomField; }
    QPushButton* OkButton() const { return okButton; }
    QPushButton* CancelButton() const { return cancelButton; }
    QToolButton* NextImageButton() const { return nextImageButton; }
    QToolButton* PreviousImageButton() const { return previousImageButton; }
    QToolButton* SelectAllButton() const { return selectAllButton; }
    /// The buttons that show and hide the side panes and the batch area.
    const PaneToggles& Panes() const { return panes; }
    QMenu* ZoomMenu() const { return zoomMenu; }
    QWidget* LeftPaneContent() const { return leftPaneContent; }
    QWidget* LeftPaneWidget() const { return leftPaneWidget; }
    int CurrentTool() const { return currentTool; }
    /// The undo stack: snapshots of the setting, oldest first, and how many
    /// of them are undone (-1 while nothing is recorded).
    const QList<ParameterMap>& UndoStack() const { return undoHistory.Snapshots(); }
    int UndoPosition() const { return undoHistory.Position(); }
    /// The setting Ctrl+C copied last (WindowKeys: every key of the program
    /// passes the window's keyboard first).
    const ParameterMap& ParameterClipboard() const;

    /// The current image keeps the current setting; every image selected in
    /// the strip gets `map`.
    virtual void PasteParameters(const ParameterMap& map);

    /// The thumbnails of the strip of opened images.
    StripThumbnails& Thumbnails() { return thumbnails; }
    /// Renders the current image's strip thumbnail with its setting (only in
    /// the standalone program with two or more images); the image's source
    /// picture is made once per thumbnail size.
    virtual void UpdateStripThumbnail();
    /// Writes the window's layout ("screens", "geometry", "mainSplit", tab,
    /// split mode) and, with `saveLastUsed`, the effect and the setting the
    /// dialog ends with.
    virtual void SaveWindowState(bool saveLastUsed);
    /// The history entry ("Recently Used") an OK in the standalone program
    /// leaves to be written once the render is on disk; empty otherwise.
    /// The window gives it away once.
    std::function<void()> TakeHistoryEntry() { return std::move(historyEntry); }
    /// True when the window starts with the last used setting rather than
    /// the one the host keeps with its image.
    virtual bool UsesLastSettings();

signals:
    void CurrentParametersChanged(int key, QVariant value);
    void SaveCurrentSettings();
    void FilterStep1();
    void FilterStep2();
    void rerunFilterComingSoon();
    void InPreviewToolSelected();
    void mainWindowClosed();
    void UndoOccured();
    void RedoOccured();

public slots:
    void OnOk();
    void OnCancel();
    void OnNewSettingLoaded();
    void onSaveCurrentSettings();
    void UpdatePreview();
    void TriggerRedraw(int reason);
    void OnUIParameterChanged(int key, QVariant value);
    void UpdateView();
    void PreviewProcessingDone();
    void ForceReloadOfImages();
    void AddStepToUndoStack();
    /// The setting now current becomes the one the window started with: the
    /// only undo step, in place of the window's own starting setting (a
    /// preset named when the program was started replaces that setting).
    void StartFromCurrentSetting();
    void Undo();
    void Redo();
    void ActivateFactorySettingTab();
    void ActivateUserSettingTab();
    void newZoomChosen(int index);
    void originalPressed();
    void originalReleased();
    virtual void reject();
    virtual void currentTabChanged();
    virtual void ManageinPreviewControlVisibility();
    virtual void ManageinPreviewModeButtonStates();
    void filesAdded(QList<int> ids);
    /// The notice above the preview (NotifyType, NotifyInfoType); kept hidden
    /// when the user asked not to see notices of that type again.
    void ShowNotifyPanel(int type, const QString& message, int infoType = 0, const QString& infoUrl = QString());
    void HideNotifyPanel();
    /// A preset tree's selection changed: "Delete Preset" is offered while a
    /// user preset is selected.
    void PresetClick(SettingsTreeWidget* sender, bool isPreset);
    void DeleteSelectedUserPreset();
    /// Selects the current setting in the preset tree that holds it.
    void UpdateSelectedSettingInTree();
    /// The setting the dialog ended with last time under that name (over the
    /// registered defaults), or the neutral one when none is stored.
    virtual void LoadLastSettings(QString name_of_last_used);
    void LoadLastSettings();
    /// The preview's tools (the tool bar's buttons; H, Z and A).
    void setHandDrag();
    void setZoomTool();
    void setInPreviewTool();

protected slots:
    void setInPreviewEnabled(bool enabled);
    void updateImagesFromHost();
    virtual void CopyCurrentParametersToControls();
    virtual bool UpdateForNewImageSelected(int p_OldFileIndex, int p_NewFileIndex);
    /// The pixels of the current image, read in the background, arrived.
    void OnImageLoaded(int id);
    void MaximumItemSizeChanged(int size);
    virtual void LoadNeutralSettings();
    void resizeEvent(QResizeEvent* Event) override;
    /// The Flickr button: the upload dialog over the selected images (all
    /// of the host's images under the plug-in).
    virtual void OnToFlickrClicked(bool);
    /// A preset tree asks for a setting to be applied.
    void ApplyPresetSetting(const didora::ParameterMap& map, bool quietly);

private slots:
    void RedrawTimerTimeout();
    /// Asks once for consent to usage statistics; with consent, the machine
    /// report when it is due (ProductImprovement.h).
    void RequestPermisionForAnalytics();
    void OnHelpMenuAbout();
    void Help();
    void ShowPreferences();
    void HandleSplitModeChange();
    void Save();
    void MoveNext();
    void MovePrevious();
    void SelectAllNone();
    void runUserSettingsImport();
    void BackgroundStyleUpdated();
    void onReloadStyle();
    void onClearStyle();

protected:
    void closeEvent(QCloseEvent* event) override;

    /// The host's pixels of image `id` for its thumbnail (null when it cannot
    /// be read).
    virtual boost::shared_ptr<KWImageBuffer> ReadThumbnailSource(int id, PixelFormat& format);
    /// The strip thumbnail of `id` failed for want of memory: the image stays
    /// in the batch and the user is told.
    virtual void ReportThumbnailOutOfMemory(int id);

    virtual void OnAccepting() {}
    virtual void OnNeutralSettingSelected() {}
    virtual void OnLastSettingsApplied() {}
    virtual bool UsesSingleControlPage() const { return false; }
    virtual ParameterControl* CreateSettingsTypeFilter() { return nullptr; }
    virtual void UpdateWindowTitle();
    virtual void BuildUI();
    virtual QString InPreviewToolTip() const;
    virtual void ExtendToolBar(QToolBar*) {}
    virtual void BuildLeftPane();
    virtual void BuildControlPanes() {}
    virtual void RestoreWindowState();
    virtual void ParameterChanged(int key, QVariant value);
    virtual bool ShowsFlickrButton() const { return true; }
    virtual bool ParameterNeedsRedraw(int) const { return true; }
    /// False for a value a control may not store (the product window refuses
    /// an effect or scaling mode it does not know); such a value changes nothing.
    virtual bool AcceptsParameterValue(int, const QVariant&) const { return true; }

    /// A new settings pane in `pane` and a fresh `leftPaneContent`; the
    /// window's font style sheet.
    void BuildSettingsPane(ControlLayoutWidget*& pane);
    /// A new, empty pane of parameter controls (no parent).
    ControlLayoutWidget* MakeControlPane();
    void ShowBatchControls(bool show);

    KWRollUpControl* CreateNavigator();

    /// Makes `tool` (WindowTool) the preview's tool and checks its button alone.
    void SelectTool(int tool);
    /// Clears the preview's step flags and makes sure the redraw timer runs.
    void ArmRedraw();
    /// Tells the preview that the setting changed, by hand (WindowKeys::InputHeld:
    /// a drag's value, a press, a held arrow key) or not (a typed value, an
    /// undo step, a menu's setting): the first pass of a setting chosen at
    /// once keeps for the passes after it what an effect otherwise keeps
    /// only from a second one.
    void NoteSettingChange();
    /// Preview, view and navigator start over on the host's current image,
    /// and the in-preview controls are placed on it.
    void ShowCurrentImage();
    /// Shows every control drawn over the preview its current value again:
    /// such a control places its handles (and works out the numbers its
    /// panel shows) by the picture's size and selection, which a setting
    /// applied before the picture was read could not yet take into account.
    void PlaceInPreviewControls();
    /// Milliseconds since the last view change; 0 before the first.
    virtual qint64 SinceViewChange() const;
    /// A view change happened now.
    virtual void RestartViewClock();
    /// Stores the current setting for the current image and `setting` for
    /// every other image selected in the strip.
    void ApplySettingToSelectedImages(const ParameterMap& setting);
    /// The map an image gets when a setting is applied to it: the setting.
    virtual ParameterMap ApplySettingToImage(const ParameterMap& setting, const ParameterMap& imageMap, int imageId);
    /// Selects the current setting ('SEca', 'SEna') in the user or the factory
    /// tree; loads it when `load`.
    void SelectCurrentSettingInTree(bool load, bool modified);
    /// Applies `snapshot` (one of the undo history's) through `bridge` with
    /// its modified flag and retitles the window; returns that flag. Undo and
    /// Redo suspend the recording of steps around it.
    bool ApplyUndoSnapshot(GeneralFilter* bridge, const ParameterMap& snapshot);

    /// Marks the current setting modified or not, in the setting itself
    /// ('SEmo') and in the effect's record of it.
    void MarkSettingModified(GeneralFilter& bridge, bool modified);

    IHostAdapter* Host() const;

    // Members (construction order of the window object).
    ThumbnailWidget* navigatorThumbnail = nullptr;
    ControlLayoutWidget* settingsPane = nullptr;
    QWidget* leftPaneContent = nullptr;
    Preview* previewScene = nullptr;
    bool previewProcessingDone = false;
    /// The preview's last pass rendered a setting whose second render keeps
    /// work for later ones (TileRenderer::StartRepeat): it is rendered again
    /// once the window has stood idle for kRepeatAfterMs since.
    bool repeatDue = false;
    QElapsedTimer repeatClock;
    static constexpr qint64 kRepeatAfterMs = 150;
    PreviewView* previewView = nullptr;
    MultipleThumbnailsWidget* imageStrip = nullptr;
    QGridLayout* mainGrid = nullptr;
    QHBoxLayout* toolBarRow = nullptr;
    QHBoxLayout* rightPaneLayout = nullptr;
    QSplitter* batchSplitter = nullptr;
    QWidget* leftPaneWidget = nullptr;
    QWidget* bottomRightWidget = nullptr;
    PaneToggles panes{*this};
    PresetPane presets{*this};
    NotificationPanel* notificationPanel = nullptr;
    QAction* deletePresetAction = nullptr;
    QAction* savePresetAction = nullptr;
    QAction* resetSettingsAction = nullptr;
    QMultiMap<int, ParameterControl*> controlsByKey;
    QMenu* zoomMenu = nullptr;
    QTimer redrawTimer;
    QElapsedTimer redrawClock;
    RedrawSchedule redraw;
    WindowToolBar tools{*this};
    ZoomLineEdit* zoomField = nullptr;
    QComboBox* zoomCombo = nullptr;
    bool copyingToControls = false;
    UndoHistory undoHistory;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QToolButton* nextImageButton = nullptr;
    QToolButton* previousImageButton = nullptr;
    QToolButton* selectAllButton = nullptr;
    bool helpInProgress = false;
    int currentTool = WindowHandTool;
    /// A strip thumbnail is due once the preview has finished.
    StripThumbnails thumbnails{[this](int id, PixelFormat& format) { return ReadThumbnailSource(id, format); },
                               [this](int id) { ReportThumbnailOutOfMemory(id); }};
    int cancelled = 1;
    /// The image whose picture an OK waits for (pressed before it was read); -1: none.
    int okWaitingForImage = -1;
    /// See TakeHistoryEntry.
    std::function<void()> historyEntry;
    QElapsedTimer filesAddedClock; ///< not started: long ago

private:
    WindowServices* services = nullptr;
    WindowKeys* keys = nullptr;
};

} // namespace didora
