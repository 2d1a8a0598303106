// WindowToolBar: the effect window's actions and shortcuts and the tool bar
// below its preview.

#include "ui/mainwindow/WindowToolBar.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/controls/UiIcons.h"
#include "ui/mainwindow/FilterWindow.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/PreferenceValues.h"
#include "ui/mainwindow/PreferencesDialog.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace didora {

namespace {

/// An icon of generated pixmaps: `normal` (mode Normal, state Off), `active`
/// (mode Active, state Off) and `activated` (mode Normal, state On, shown
/// while a checkable button is checked); empty names are left out.
QIcon StateIcon(const char* normal, const char* active, const char* activated = nullptr)
{
    QIcon icon;
    icon.addPixmap(UiPixmap(QLatin1String(normal)), QIcon::Normal, QIcon::Off);
    if (active)
        icon.addPixmap(UiPixmap(QLatin1String(active)), QIcon::Active, QIcon::Off);
    // The On pixmap matters to checkable buttons; callers without a checked state, such as the
    // zoom actions, leave it out.
    if (activated)
        icon.addPixmap(UiPixmap(QLatin1String(activated)), QIcon::Normal, QIcon::On);
    return icon;
}

bool FilterPrefersInPreviewTool()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    // No bridge or no filter loaded counts as no preference, and Build then makes two tool buttons
    // instead of three.
    return bridge && bridge->filter && bridge->filter->PrefersInPreviewTool();
}

} // namespace

void WindowToolBar::CreateActions()
{
    // This action and the next three get no slot here; they are handed out by their accessors. In
    // Qt an action's shortcut works once the action has been added to a widget, which their
    // parent, the window, does not do by itself.
    actualPixelsAction = new QAction(FilterWindow::tr("1:1"), &window);
    // Key sequences go through tr like the texts, so a translation can assign other keys.
    actualPixelsAction->setShortcut(QKeySequence(FilterWindow::tr("CTRL+ALT+0")));
    actualPixelsAction->setToolTip(FilterWindow::tr("Zoom to the actual pixels"));

    fitAction = new QAction(FilterWindow::tr("Fit"), &window);
    fitAction->setShortcut(QKeySequence(FilterWindow::tr("CTRL+0")));
    fitAction->setToolTip(FilterWindow::tr("Shrink the image to fit in the preview window"));

    zoomInAction = new QAction(StateIcon("zoom-in-24", "zoom-in-24-active"), FilterWindow::tr("Zoom In"), &window);
    zoomInAction->setToolTip(FilterWindow::tr("Zoom into the image by one zoom step"));
    zoomOutAction = new QAction(StateIcon("zoom-out-24", "zoom-out-24-active"), FilterWindow::tr("Zoom Out"), &window);
    zoomOutAction->setToolTip(FilterWindow::tr("Zoom out by one zoom step"));

    // Online Help and Preferences are connected here and put into the help menu by Build, which is
    // why this method has to run first.
    onlineHelpAction = new QAction(FilterWindow::tr("Online Help..."), &window);
    onlineHelpAction->setShortcut(QKeySequence::HelpContents);
    QObject::connect(onlineHelpAction, &QAction::triggered, &window, &FilterWindow::Help);
    preferencesAction = new QAction(FilterWindow::tr("Preferences..."), &window);
    preferencesAction->setShortcut(QKeySequence(FilterWindow::tr("Ctrl+K")));
    QObject::connect(preferencesAction, &QAction::triggered, &window, &FilterWindow::ShowPreferences);

    // The second argument of tr tells translators what the key is for and is never displayed. The
    // same holds for the shortcuts below.
    undoShortcut = new QShortcut(QKeySequence(FilterWindow::tr("Ctrl+Z", "Undo")), &window);
    // Undo and redo answer while the focus is on the window or a child widget of it; the shortcuts
    // below answer whenever the window is the active one.
    undoShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(undoShortcut, &QShortcut::activated, &window, &FilterWindow::Undo);
    redoShortcut = new QShortcut(QKeySequence(FilterWindow::tr("Ctrl+Y", "Redo")), &window);
    redoShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(redoShortcut, &QShortcut::activated, &window, &FilterWindow::Redo);
    neutralSettingsShortcut = new QShortcut(QKeySequence(FilterWindow::tr("F5", "Load Neutral Settings")), &window);
    neutralSettingsShortcut->setContext(Qt::WindowShortcut);
    QObject::connect(neutralSettingsShortcut, &QShortcut::activated, &window, &FilterWindow::LoadNeutralSettings);
    lastSettingsShortcut = new QShortcut(QKeySequence(FilterWindow::tr("Ctrl+L", "Load Last Settings")), &window);
    lastSettingsShortcut->setContext(Qt::WindowShortcut);
    // LoadLastSettings is overloaded; QOverload picks the form without arguments, as a plain
    // member pointer would be ambiguous.
    QObject::connect(lastSettingsShortcut, &QShortcut::activated, &window,
                     QOverload<>::of(&FilterWindow::LoadLastSettings));
    saveShortcut = new QShortcut(QKeySequence(FilterWindow::tr("Ctrl+S", "Save Current Setting")), &window);
    saveShortcut->setContext(Qt::WindowShortcut);
    QObject::connect(saveShortcut, &QShortcut::activated, &window, &FilterWindow::Save);

    reloadStyleAction = new QAction(QStringLiteral("R"), &window);
    QObject::connect(reloadStyleAction, &QAction::triggered, &window, &FilterWindow::onReloadStyle);
    clearStyleAction = new QAction(QStringLiteral("C"), &window);
    QObject::connect(clearStyleAction, &QAction::triggered, &window, &FilterWindow::onClearStyle);
}

QToolBar* WindowToolBar::Build()
{
    auto* toolBar = new QToolBar(FilterWindow::tr("ToolBar"));
    toolBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Asked once and kept, so that the zoom button's name and the presence of the third button
    // below cannot disagree.
    const bool inPreview = FilterPrefersInPreviewTool();

    // Made without a parent: addWidget hands the button over to the tool bar, which then owns it.
    // The other widgets made without a parent are passed on in the same way.
    handToolButton = new CustomButton;
    handToolButton->setIcon(StateIcon("hand-24", "hand-24-active", "hand-24-activated"));
    handToolButton->setToolTip(
        FilterWindow::tr("Switches to the Hand tool; moves the image within the preview window."));
    handToolButton->setObjectName(QStringLiteral("LeftTabTool"));
    handToolButton->setCheckable(true);
    // Hand starts as the checked tool and the others unchecked, the state that CheckTool keeps up
    // later. No exclusive button group ties them together.
    handToolButton->setChecked(true);
    // Without focus a click on a tool leaves the keyboard with the widget that had it.
    handToolButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(handToolButton, &CustomButton::clicked, &window, &FilterWindow::setHandDrag);
    toolBar->addWidget(handToolButton);

    zoomToolButton = new CustomButton;
    zoomToolButton->setIcon(StateIcon("zoom-tool-24", "zoom-tool-24-active", "zoom-tool-24-activated"));
    zoomToolButton->setToolTip(FilterWindow::tr("Switches to the Zoom tool; zooms in or out of the preview window."));
    // The name follows the button's place in the row: zoom is the right end of two buttons, but
    // the middle one of three.
    zoomToolButton->setObjectName(inPreview ? QStringLiteral("MiddleTabTool") : QStringLiteral("RightTabTool"));
    zoomToolButton->setCheckable(true);
    zoomToolButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(zoomToolButton, &CustomButton::clicked, &window, &FilterWindow::setZoomTool);
    toolBar->addWidget(zoomToolButton);

    // Otherwise inPreviewToolButton stays null, which its accessor passes on and CheckTool tests
    // for.
    if (inPreview) {
        inPreviewToolButton = new CustomButton;
        inPreviewToolButton->setIcon(StateIcon("inpreview-24", "inpreview-24-active", "inpreview-24-activated"));
        inPreviewToolButton->setToolTip(window.InPreviewToolTip());
        inPreviewToolButton->setObjectName(QStringLiteral("RightTabTool"));
        inPreviewToolButton->setCheckable(true);
        inPreviewToolButton->setFocusPolicy(Qt::NoFocus);
        QObject::connect(inPreviewToolButton, &CustomButton::clicked, &window, &FilterWindow::setInPreviewTool);
        toolBar->addWidget(inPreviewToolButton);
    }
    toolBar->addSeparator();

    splitModeCombo = new QComboBox;
    // The items have no text, so the position alone tells the modes apart: 0 is no split, 1 top, 2
    // left, 3 bottom, 4 right. WindowLayoutMemory stores such a position, and a new order would
    // change what saved settings mean.
    for (const char* name : {"split-none-24", "split-top-24", "split-left-24", "split-bottom-24", "split-right-24"})
        splitModeCombo->addItem(UiIcon(QLatin1String(name)), QString());
    splitModeCombo->setToolTip(FilterWindow::tr("Selects split mode for the preview"));
    splitModeCombo->setIconSize(QSize(24, 24));
    splitModeCombo->setFocusPolicy(Qt::NoFocus);
    // Connected after the items are in, because adding the first item to an empty combo box
    // already moves the index from -1 to 0 and would send the signal.
    QObject::connect(splitModeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), &window,
                     &FilterWindow::HandleSplitModeChange);
    toolBar->addWidget(splitModeCombo);

    auto* spacer = new QWidget;
    spacer->setMinimumWidth(2);
    toolBar->addWidget(spacer);

    beforeButton = new QToolButton(&window);
    beforeButton->setText(FilterWindow::tr("Before"));
    beforeButton->setToolTip(FilterWindow::tr("Press to show original image"));
    beforeButton->setObjectName(QStringLiteral("OriginalButton"));
    // Pressed and released are used instead of clicked, so the original can be shown for as long
    // as the button is held down.
    QObject::connect(beforeButton, &QToolButton::pressed, &window, &FilterWindow::originalPressed);
    QObject::connect(beforeButton, &QToolButton::released, &window, &FilterWindow::originalReleased);
    toolBar->addWidget(beforeButton);
    toolBar->addSeparator();

    backgroundStyleCombo = new QComboBox;
    backgroundStyleCombo->addItem(FilterWindow::tr("Grid"));
    backgroundStyleCombo->addItem(FilterWindow::tr("Black"));
    backgroundStyleCombo->addItem(FilterWindow::tr("Gray"));
    backgroundStyleCombo->addItem(FilterWindow::tr("White"));
    backgroundStyleCombo->setToolTip(
        FilterWindow::tr("Changes the way the background is drawn on images with transparency"));
    QObject::connect(backgroundStyleCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), &window,
                     &FilterWindow::BackgroundStyleUpdated);
    // The combo box stands at 0 since its first item, and the slot is already connected. A setting
    // of 2 therefore selects "Gray" and calls BackgroundStyleUpdated while the tool bar is still
    // being built; a setting of 0 changes nothing and sends no signal.
    backgroundStyleCombo->setCurrentIndex(PreviewMatteSetting());
    {
        // The dialog is made for its swatch images and is not shown here; it is deleted at the end
        // of this block. The four items have to be in the combo box before it fills in their
        // images.
        const std::unique_ptr<PreferencesDialog> swatches(window.CreatePreferencesDialog());
        swatches->FillBackgroundStyleImages(backgroundStyleCombo);
    }
    toolBar->addWidget(backgroundStyleCombo);
    toolBar->addSeparator();

    if (window.ShowsFlickrButton()) {
        auto* flickr = new QToolButton;
        flickr->setIcon(StateIcon("flickr-24", "flickr-24-active"));
        flickr->setToolTip(FilterWindow::tr("Upload the image to Flickr with the current setting applied"));
        QObject::connect(flickr, &QToolButton::clicked, &window, &FilterWindow::OnToFlickrClicked);
        toolBar->addWidget(flickr);
    }

    auto* help = new QToolButton;
    help->setIcon(StateIcon("help-24", "help-24-active"));
    help->setIconSize(QSize(24, 24));
    help->setToolTip(FilterWindow::tr("Configuration and help options"));
    help->setObjectName(QStringLiteral("toolbarHelpButton"));
    help->setFocusPolicy(Qt::NoFocus);
    // A click opens the menu at once, so the button needs no clicked handler of its own.
    help->setPopupMode(QToolButton::InstantPopup);
    // The selector goes by the object name set above; a changed name has to be changed here too,
    // or the padding is lost.
    help->setStyleSheet(QStringLiteral("QToolButton#toolbarHelpButton "
                                       "{padding-left:9px;padding-right:9px;padding-top:3px;padding-bottom:3px;}"));
    // The button is the menu's parent because setMenu does not take ownership; the menu is deleted
    // with the button.
    auto* helpMenu = new QMenu(FilterWindow::tr("Help"), help);
    helpMenu->addAction(onlineHelpAction);
    helpMenu->addSeparator();
    helpMenu->addAction(preferencesAction);
    QAction* about = helpMenu->addAction(FilterWindow::tr("About %1...").arg(ProductIdentity::ProductDisplayName()));
    QObject::connect(about, &QAction::triggered, &window, &FilterWindow::OnHelpMenuAbout);
    help->setMenu(helpMenu);
    toolBar->addWidget(help);

    // Called last, so the hook finds the complete bar and whatever it appends stands after the
    // help button.
    window.ExtendToolBar(toolBar);
    return toolBar;
}

void WindowToolBar::CheckTool(int tool)
{
    // The buttons are null until Build has run, and the third may stay null. A tool that matches
    // none of them leaves all unchecked. setChecked does not emit clicked, so the window's tool
    // slots are not called back from here.
    if (handToolButton)
        handToolButton->setChecked(tool == WindowHandTool);
    if (zoomToolButton)
        zoomToolButton->setChecked(tool == WindowZoomTool);
    if (inPreviewToolButton)
        inPreviewToolButton->setChecked(tool == WindowAdjustmentTool);
}

} // namespace didora
