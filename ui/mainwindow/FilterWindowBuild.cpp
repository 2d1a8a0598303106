// FilterWindow: building the widget tree (PrepareForShow, BuildUI), the
// settings pane, the window's own left pane (its presets: PresetPane), and
// showing and hiding the side panes and the batch area.
//
//   central widget (column)
//     batchSplitter (vertical)
//       upper area, mainGrid:   left pane | preview            | settings pane
//                               (2 rows)  | tool bar (centred) | OK / Cancel
//       imageStrip (opened images)
//     batchToggleButton

#include "ui/mainwindow/FilterWindow.h"

#include "effects/framework/DidoraFilter.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/UiIcons.h"
#include "ui/controls/WindowServices.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/NotificationPanel.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewTile.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/preview/TileRenderer.h"
#include "ui/preview/ZoomLineEdit.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace didora {

namespace {

/// A visibility key of group "FilterDialog"; true when absent.
bool PaneVisibleSetting(const QString& key)
{
    // The group opened here lasts only as long as this local settings object, so no endGroup is
    // needed before returning.
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    return settings.value(key, true).toBool();
}

// Returns the dialog's effect, or null when there is no bridge or the bridge holds no filter;
// callers must test for null. The pointer is borrowed: the bridge keeps ownership, so it must not
// be deleted or kept beyond the bridge's filter.
Filter* DialogFilter()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge && bridge->filter ? bridge->filter.get() : nullptr;
}

} // namespace

// Builds first and restores second, because RestoreWindowState hands the splitter, the settings
// pane and the split mode combo made by BuildUI to the layout memory. Swapping the two would
// restore into widgets that do not exist yet.
void FilterWindow::PrepareForShow()
{
    BuildUI();
    RestoreWindowState();
    // BuildUI ends by choosing a starting tool through setInPreviewTool or setHandDrag. Removing
    // both counters here leaves nothing counted during the build in the usage counts.
    UiUsageCounts().remove(QStringLiteral("InPreviewModeSet"));
    UiUsageCounts().remove(QStringLiteral("HandDragSet"));
    UpdateWindowTitle();
    // A zero timer runs its slot once control is back in the event loop, so the images are fetched
    // after the caller has finished with this function. The call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, this, &FilterWindow::updateImagesFromHost);
}

// Creates every part first, then places the parts in the grid, and connects the preview to the
// navigator near the end. The order carries dependencies: actions come before the menu and
// connections that use them, the navigator thumbnail before CreateNavigator, and the settings pane
// before the right pane that holds it.
void FilterWindow::BuildUI()
{
    IHostAdapter* host = Host();
    tools.CreateActions();

    panes.CreateIcons();

    QToolBar* toolBar = tools.Build();

    // The preview scene and the view over it.
    previewScene = new Preview(this, host);
    // The window drives the preview through signals: the two step signals start rendering, and
    // rerunFilterComingSoon, which closeEvent also emits, aborts what is running. In the other
    // direction, the preview asks for a full update through forcePipelineRerun.
    connect(this, &FilterWindow::FilterStep1, previewScene, &Preview::RunFilterStep1);
    connect(this, &FilterWindow::FilterStep2, previewScene, &Preview::RunFilterStep2);
    connect(this, &FilterWindow::rerunFilterComingSoon, previewScene, &Preview::abortRendering);
    connect(previewScene, &Preview::forcePipelineRerun, this, &FilterWindow::UpdateView);
    connect(previewScene, &Preview::PreviewProcessingDone, this, &FilterWindow::PreviewProcessingDone);
    connect(previewScene, &Preview::CurrentZoomChanged, Services(), &WindowServices::ZoomChanged);
    // How long the preview's passes take, for letting one finish under a drag.
    PreviewTile* pass = &previewScene->Renderer().FullRes();
    // Repeats of a picture already shown are left out here and in the processDone handler below,
    // so redraw hears of the start and the end of the same passes.
    connect(pass, &PreviewTile::passStarted, this, [this] {
        if (!previewScene->Renderer().IsRepeat())
            redraw.PassStarted();
    });
    connect(pass, &PreviewTile::processDone, this, [this] {
        if (previewScene->Renderer().IsRepeat())
            return; // the picture shown, made again
        // Only a real pass gets this far, so a finished repeat neither marks another repeat as due
        // nor restarts the clock. The clock therefore measures from the end of the last real pass.
        redraw.PassFinished();
        repeatDue = true;
        repeatClock.restart();
        // A setting changed while the pass ran (a drag) goes out as soon as
        // the picture is in, not on the timer's next tick.
        QTimer::singleShot(0, this, [this] {
            // An active timer means a redraw is still waiting, and it is run now. If the timer has
            // stopped by the time this runs, nothing is waiting and no extra redraw is started.
            if (redrawTimer.isActive())
                TriggerRedraw(RedrawTimerTick);
        });
    });

    previewView = new PreviewView(host, previewScene);
    previewView->setObjectName(QStringLiteral("PreviewView"));
    connect(tools.ZoomInAction(), &QAction::triggered, previewView, &PreviewView::ZoomIn);
    // On keyboards where plus shares a key with the equals sign, this lets Ctrl zoom in without
    // Shift. The platform's own zoom-in sequence is bound separately below.
    connect(new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_Equal), this), &QShortcut::activated, previewView,
            &PreviewView::ZoomIn);
    connect(new QShortcut(QKeySequence::ZoomIn, this), &QShortcut::activated, previewView, &PreviewView::ZoomIn);
    connect(new QShortcut(QKeySequence::ZoomOut, this), &QShortcut::activated, previewView, &PreviewView::ZoomOut);
    connect(tools.ZoomOutAction(), &QAction::triggered, previewView, &PreviewView::ZoomOut);
    connect(tools.FitAction(), &QAction::triggered, previewView, &PreviewView::ZoomFit);
    connect(tools.ActualPixelsAction(), &QAction::triggered, previewView, &PreviewView::ZoomOneToOne);
    connect(new QShortcut(QKeySequence(QStringLiteral("Escape")), this), &QShortcut::activated, this,
            &FilterWindow::OnCancel);
    // Qt treats the keypad's Enter and the main Return key as different keys, so each needs its
    // own shortcut to reach OnOk.
    connect(new QShortcut(QKeySequence(QStringLiteral("Enter")), this), &QShortcut::activated, this,
            &FilterWindow::OnOk);
    connect(new QShortcut(QKeySequence(QStringLiteral("Return")), this), &QShortcut::activated, this,
            &FilterWindow::OnOk);
    connect(previewView, &PreviewView::geometryChanged, this, &FilterWindow::TriggerRedraw);

    // The preview's right-click menu (owned by the window).
    zoomMenu = new QMenu(this);
    // These are the same action objects that the zoom connections above use, so a menu entry and
    // its other uses share one enabled state and one handler. Adding an action to a menu does not
    // give the menu ownership of it.
    zoomMenu->addAction(tools.FitAction());
    zoomMenu->addAction(tools.ActualPixelsAction());
    zoomMenu->addAction(tools.ZoomInAction());
    zoomMenu->addAction(tools.ZoomOutAction());
    previewView->SetContextMenu(zoomMenu);

    // The centre: notices above the preview.
    auto* centralPanel = new QWidget;
    centralPanel->setObjectName(QStringLiteral("centralPanelWidget"));
    auto* centralColumn = new QVBoxLayout(centralPanel);
    centralColumn->setContentsMargins(1, 0, 1, 1);
    centralColumn->setSpacing(0);
    auto* notifications = new QWidget;
    notifications->setObjectName(QStringLiteral("notificationsWidget"));
    notifications->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* notificationsGrid = new QGridLayout(notifications);
    notificationPanel = new NotificationPanel(notifications);
    notificationPanel->setMaximumWidth(800);
    notificationPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    notificationsGrid->addWidget(notificationPanel, 0, 0);
    // With stretch 0 against the preview's 1, the notices take the height they ask for and the
    // preview gets all the spare height.
    centralColumn->addWidget(notifications, 0);
    centralColumn->addWidget(previewView, 1);

    auto* toolBarWidget = new QWidget;
    toolBarWidget->setObjectName(QStringLiteral("mainToolBar"));
    toolBarWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolBarRow = new QHBoxLayout(toolBarWidget);
    toolBarRow->addStretch(1);
    toolBarRow->addWidget(toolBar);
    toolBarRow->addStretch(1);

    panes.CreateLeftPaneButton();

    // The left pane: presets above the navigator.
    auto* leftColumn = new QHBoxLayout;
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    leftPaneWidget = new QWidget(this);
    leftPaneWidget->setObjectName(QStringLiteral("leftPaneWidget"));
    auto* leftPaneLayout = new QVBoxLayout(leftPaneWidget);
    leftPaneLayout->setContentsMargins(0, 0, 0, 0);
    leftPaneLayout->setSpacing(4);
    leftPaneWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    leftColumn->addWidget(leftPaneWidget);

    navigatorThumbnail = new ThumbnailWidget(host, 260);
    navigatorThumbnail->setObjectName(QStringLiteral("Thumbnail"));
    navigatorThumbnail->setToolTip(tr("Movable box shows how much of your image is visible in the preview window"));

    // Fills settingsPane through the reference and also creates leftPaneContent, so it must run
    // before BuildLeftPane, which does nothing without that widget, and before the content is
    // placed below.
    BuildSettingsPane(settingsPane);
    BuildControlPanes();
    BuildLeftPane();

    // The presets take the spare height (stretch 10) while the navigator keeps its own (stretch
    // 0). CreateNavigator also creates zoomField, which the zoom connections near the end of this
    // function depend on.
    leftPaneLayout->addWidget(leftPaneContent, 10);
    leftPaneLayout->addWidget(CreateNavigator(), 0);

    // The trees are asked for only after BuildLeftPane has run presets.Build. Either may be null,
    // so both are tested before connecting.
    SettingsTreeWidget* userTree = presets.UserTree();
    for (SettingsTreeWidget* tree : {presets.FactoryTree(), userTree}) {
        if (!tree)
            continue;
        connect(tree, &SettingsTreeWidget::HoveringOverSetting, navigatorThumbnail, &ThumbnailWidget::ShowThisSetting);
        connect(tree, &SettingsTreeWidget::RequestingRenderingOfSettings, navigatorThumbnail,
                &ThumbnailWidget::PreRenderTheseSettings);
    }
    // SettingsChanged is followed for the user tree alone; a change there makes the navigator
    // thumbnail render the settings concerned again.
    if (userTree)
        connect(userTree, &SettingsTreeWidget::SettingsChanged, navigatorThumbnail,
                &ThumbnailWidget::ReRenderTheseSettings);

    // The right pane: the parameter controls.
    auto* rightPane = new QWidget;
    rightPane->setObjectName(QStringLiteral("rightPaneWidget"));
    auto* rightPaneRow = new QHBoxLayout(rightPane);
    rightPaneRow->setSpacing(0);
    rightPaneRow->setContentsMargins(1, 0, 0, 1);
    rightPane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    rightPaneLayout = new QHBoxLayout;
    rightPaneLayout->setSpacing(0);
    rightPaneLayout->addWidget(settingsPane);
    rightPaneRow->addLayout(rightPaneLayout);

    panes.CreateRightPaneButton();

    // OK and Cancel.
    bottomRightWidget = new QWidget;
    bottomRightWidget->setObjectName(QStringLiteral("bottomRightWidget"));
    auto* buttonRow = new QHBoxLayout(bottomRightWidget);
    const QString buttonFont = MakeFontStyleSheet(QStringLiteral("QPushButton"), 14, QString());
    okButton = new QPushButton(tr("OK"));
    okButton->setObjectName(QStringLiteral("mainOKButton"));
    okButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    okButton->setStyleSheet(buttonFont);
    connect(okButton, &QPushButton::clicked, this, &FilterWindow::OnOk);
    buttonRow->addWidget(okButton);
    cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->setObjectName(QStringLiteral("mainCancelButton"));
    cancelButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    cancelButton->setStyleSheet(buttonFont);
    connect(cancelButton, &QPushButton::clicked, this, &FilterWindow::OnCancel);
    // The host may be null, which counts as not standalone. Everything inside the standalone
    // branches can then use host without testing it again.
    const bool standalone = host && host->IsStandalone();
    if (standalone) {
        // With 0 or 1 images the button stays "OK"; from 2 images on it reads "Finish Batch", as
        // it then also covers the unmodified images in the list.
        if (host->ImageCount() < 2) {
            okButton->setToolTip(tr("Applies the filter with the current setting"));
        } else {
            okButton->setText(tr("Finish Batch"));
            okButton->setToolTip(tr("Finish the batch session. The current setting will be applied to any "
                                    "unmodified images in the batch list."));
        }
        // The buttons are made without a parent and get one when the button row is placed. They
        // are created only in the standalone program, which is why ShowBatchControls tests each
        // one for null.
        const auto batchButton = [](const char* icon, const QString& tip) {
            auto* b = new QToolButton;
            b->setIcon(UiIcon(QLatin1String(icon)));
            b->setToolTip(tip);
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            return b;
        };
        nextImageButton = batchButton("batch-next", tr("Move to the next image in the batch"));
        previousImageButton = batchButton("batch-previous", tr("Move to the previous image in the batch"));
        selectAllButton = batchButton("batch-select-all", tr("Select or deselect all images in the batch"));
        connect(nextImageButton, &QToolButton::clicked, this, &FilterWindow::MoveNext);
        connect(previousImageButton, &QToolButton::clicked, this, &FilterWindow::MovePrevious);
        connect(selectAllButton, &QToolButton::clicked, this, &FilterWindow::SelectAllNone);
        cancelButton->setToolTip(
            tr("Cancels the filter and closes the preview window.  All previous work will be lost."));
    } else {
        okButton->setToolTip(tr("Applies the filter with the current setting"));
        cancelButton->setToolTip(tr("Cancels the filter and closes the preview window"));
    }
    okButton->setDefault(true);
    // The standalone row reads OK, previous, select all, next, Cancel. Elsewhere only OK and
    // Cancel are added.
    if (standalone) {
        buttonRow->addWidget(previousImageButton);
        buttonRow->addWidget(selectAllButton);
        buttonRow->addWidget(nextImageButton);
    }
    buttonRow->addWidget(cancelButton);

    // The strip of opened images.
    imageStrip = new MultipleThumbnailsWidget(this, 50, 0.0f, Qt::Horizontal, false, 0.0f, false);
    imageStrip->setToolTip(
        tr("Select the photo to process. Use the %1 and Shift keys to select multiple photos.").arg(tr("Ctrl")));
    imageStrip->SetItemStyleSheet(QStringLiteral("QListView {background-color: #f0f0f0;}"));
    connect(imageStrip, &MultipleThumbnailsWidget::CurrentItemChangedSignal, this,
            &FilterWindow::UpdateForNewImageSelected);
    connect(imageStrip, &MultipleThumbnailsWidget::MaximumItemSizeChanged, this, &FilterWindow::MaximumItemSizeChanged);

    Filter* effect = DialogFilter();
    // The strip gets a filter from MakeDidoraFilter of the same kind as the dialog's effect, not
    // the dialog's own pointer. Without an effect it gets an empty pointer.
    thumbnails.Attach(imageStrip, effect ? MakeDidoraFilter(effect->kind) : boost::shared_ptr<Filter>());

    auto* upperArea = new QWidget;
    mainGrid = new QGridLayout(upperArea);
    mainGrid->setSpacing(0);
    mainGrid->setContentsMargins(0, 0, 0, 0);
    // Both panes are switched on while the grid is being filled; the saved visibility replaces
    // this at the end of the function.
    panes.ShowLeftPane(true);
    panes.ShowRightPane(true);
    mainGrid->addLayout(leftColumn, 0, 0, 2, 1);
    mainGrid->addWidget(centralPanel, 0, 1);
    mainGrid->addWidget(rightPane, 0, 2);
    mainGrid->addWidget(toolBarWidget, 1, 1);

    batchSplitter = new QSplitter(Qt::Vertical);
    batchSplitter->addWidget(upperArea);
    batchSplitter->addWidget(imageStrip);
    // Index 1 is the strip, because upperArea was added first. Dragging the handle cannot squeeze
    // the strip down to nothing, so hiding it is left to ShowBatchArea.
    batchSplitter->setCollapsible(1, false);
    QToolButton* batchToggleButton = panes.CreateBatchAreaButton();
    auto* central = new QWidget;
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(batchSplitter);
    // The toggle button sits below the splitter, not inside it, so it is not part of the strip it
    // shows and hides.
    centralLayout->addWidget(batchToggleButton);
    setCentralWidget(central);

    const bool multiple = host && host->HasMultipleImages();
    ShowBatchControls(multiple);

    // Preview and navigator follow each other: the visible rectangle and zoom go out to the
    // thumbnail and the zoom field, while recentring and typed zoom levels come back to the view.
    // This has to wait until CreateNavigator has made zoomField.
    connect(previewScene, &Preview::CurrentRectangleChanged, navigatorThumbnail, &ThumbnailWidget::setCurrentRectangle);
    connect(previewScene, &Preview::CurrentZoomChanged, zoomField, &ZoomLineEdit::newZoomValue);
    connect(navigatorThumbnail, &ThumbnailWidget::viewRecentered, previewView, &PreviewView::recenterView);
    connect(tools.ZoomToolButton(), &CustomButton::doubleClicked, previewView, &PreviewView::ZoomOneToOne);
    connect(zoomField, &ZoomLineEdit::NewZoomLevelTypedIn, previewView, &PreviewView::setZoomLevel);
    Filter* filter = DialogFilter();
    CustomButton* inPreview = tools.InPreviewToolButton();
    // The in-preview tool is the starting tool only if the filter prefers it and its button exists
    // and is enabled; in every other case, including no filter, the hand is chosen.
    if (filter && filter->PrefersInPreviewTool() && inPreview && inPreview->isEnabled())
        setInPreviewTool();
    else
        setHandDrag();

    mainGrid->addWidget(bottomRightWidget, 1, 2);
    mainGrid->setColumnStretch(0, 0);
    // Only the middle column and the upper row stretch, so resizing the window changes the preview
    // and leaves the side panes and the bottom row at their own size.
    mainGrid->setColumnStretch(1, 10);
    mainGrid->setColumnStretch(2, 0);
    mainGrid->setRowStretch(0, 10);
    mainGrid->setRowStretch(1, 0);

    panes.ShowLeftPane(PaneVisibleSetting(MainWindowKeys::LeftPaneVisible));
    panes.ShowRightPane(PaneVisibleSetting(MainWindowKeys::RightPaneVisible));
    // The saved choice counts only with several images: a stored true with a single image still
    // hides the strip, and a missing key with several images shows it.
    panes.ShowBatchArea(PaneVisibleSetting(MainWindowKeys::BatchWidgetVisible) && multiple);
}

// Writes the new pane into the caller's pointer and replaces leftPaneContent as well, so a caller
// must place both again after calling it.
void FilterWindow::BuildSettingsPane(ControlLayoutWidget*& pane)
{
    pane = MakeControlPane();
    // Only the newest left-pane content is placed; earlier ones are owned by
    // the window so that none is left without a parent.
    leftPaneContent = new QWidget(this);
    // Until a layout takes it, this is a loose child that would appear over the window's top left
    // corner when the window is shown.
    leftPaneContent->hide();
    leftPaneContent->setMinimumWidth(LeftPaneMinimumWidth());
    // This sets the base font for the whole window. Style sheets set on a widget itself win over
    // it, so the OK and Cancel buttons and the pane's group boxes keep their size 14.
    setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), 12, QString()));
}

// The pane is returned without a parent, so the caller must place it in a layout or own it. Each
// pane made here reports its tab changes to the window.
ControlLayoutWidget* FilterWindow::MakeControlPane()
{
    auto* pane = new ControlLayoutWidget(UsesSingleControlPage());
    // The scroll bar's width is added on top of the controls' width, so that a scroll bar does not
    // take room from the controls.
    pane->setMinimumWidth(ControlPaneWidth() + ScrollBarAllowance());
    pane->setObjectName(QStringLiteral("settingsPane"));
    pane->setStyleSheet(MakeFontStyleSheet(QStringLiteral("QGroupBox"), 14, QString()));
    pane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(pane, &ControlLayoutWidget::currentChanged, this, &FilterWindow::currentTabChanged);
    return pane;
}

void FilterWindow::BuildLeftPane()
{
    if (!leftPaneContent)
        return;
    presets.Build(leftPaneContent);
}

// Switches the strip and its buttons together. It can run with any of them missing: without a
// strip the batch area is left alone, and null buttons are skipped.
void FilterWindow::ShowBatchControls(bool show)
{
    if (imageStrip)
        panes.ShowBatchArea(show);
    for (QToolButton* b : {nextImageButton, previousImageButton, selectAllButton, panes.BatchAreaButton()}) {
        if (b)
            b->setVisible(show);
    }
}

} // namespace didora
