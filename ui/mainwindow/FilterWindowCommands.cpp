// FilterWindow: the actions and keyboard shortcuts, the tool bar below the
// preview, the Navigator section with its zoom field, and the collapsible
// pane buttons.

#include "ui/mainwindow/FilterWindow.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/UiIcons.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/mainwindow/PreferenceValues.h"
#include "ui/mainwindow/PreferencesDialog.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/preview/ZoomLineEdit.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleValidator>
#include <QLayout>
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
    if (activated)
        icon.addPixmap(UiPixmap(QLatin1String(activated)), QIcon::Normal, QIcon::On);
    return icon;
}

bool FilterPrefersInPreviewTool()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge && bridge->filter && bridge->filter->PrefersInPreviewTool();
}

} // namespace

void FilterWindow::CreateActions()
{
    actualPixelsAction = new QAction(tr("1:1"), this);
    actualPixelsAction->setShortcut(QKeySequence(tr("CTRL+ALT+0")));
    actualPixelsAction->setToolTip(tr("Zoom to the actual pixels"));

    fitAction = new QAction(tr("Fit"), this);
    fitAction->setShortcut(QKeySequence(tr("CTRL+0")));
    fitAction->setToolTip(tr("Shrink the image to fit in the preview window"));

    zoomInAction = new QAction(StateIcon("zoom-in-24", "zoom-in-24-active"), tr("Zoom In"), this);
    zoomInAction->setToolTip(tr("Zoom into the image by one zoom step"));
    zoomOutAction = new QAction(StateIcon("zoom-out-24", "zoom-out-24-active"), tr("Zoom Out"), this);
    zoomOutAction->setToolTip(tr("Zoom out by one zoom step"));

    onlineHelpAction = new QAction(tr("Online Help..."), this);
    onlineHelpAction->setShortcut(QKeySequence::HelpContents);
    connect(onlineHelpAction, &QAction::triggered, this, &FilterWindow::Help);
    preferencesAction = new QAction(tr("Preferences..."), this);
    preferencesAction->setShortcut(QKeySequence(tr("Ctrl+K")));
    connect(preferencesAction, &QAction::triggered, this, &FilterWindow::ShowPreferences);

    undoShortcut = new QShortcut(QKeySequence(tr("Ctrl+Z", "Undo")), this);
    undoShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undoShortcut, &QShortcut::activated, this, &FilterWindow::Undo);
    redoShortcut = new QShortcut(QKeySequence(tr("Ctrl+Y", "Redo")), this);
    redoShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(redoShortcut, &QShortcut::activated, this, &FilterWindow::Redo);
    neutralSettingsShortcut = new QShortcut(QKeySequence(tr("F5", "Load Neutral Settings")), this);
    neutralSettingsShortcut->setContext(Qt::WindowShortcut);
    connect(neutralSettingsShortcut, &QShortcut::activated, this, &FilterWindow::LoadNeutralSettings);
    lastSettingsShortcut = new QShortcut(QKeySequence(tr("Ctrl+L", "Load Last Settings")), this);
    lastSettingsShortcut->setContext(Qt::WindowShortcut);
    connect(lastSettingsShortcut, &QShortcut::activated, this, QOverload<>::of(&FilterWindow::LoadLastSettings));
    saveShortcut = new QShortcut(QKeySequence(tr("Ctrl+S", "Save Current Setting")), this);
    saveShortcut->setContext(Qt::WindowShortcut);
    connect(saveShortcut, &QShortcut::activated, this, &FilterWindow::Save);

    reloadStyleAction = new QAction(QStringLiteral("R"), this);
    connect(reloadStyleAction, &QAction::triggered, this, &FilterWindow::onReloadStyle);
    clearStyleAction = new QAction(QStringLiteral("C"), this);
    connect(clearStyleAction, &QAction::triggered, this, &FilterWindow::onClearStyle);
}

QToolBar* FilterWindow::CreateToolBar()
{
    auto* toolBar = new QToolBar(tr("ToolBar"));
    toolBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const bool inPreview = FilterPrefersInPreviewTool();

    handToolButton = new CustomButton;
    handToolButton->setIcon(StateIcon("hand-24", "hand-24-active", "hand-24-activated"));
    handToolButton->setToolTip(tr("Switches to the Hand tool; moves the image within the preview window."));
    handToolButton->setObjectName(QStringLiteral("LeftTabTool"));
    handToolButton->setCheckable(true);
    handToolButton->setChecked(true);
    handToolButton->setFocusPolicy(Qt::NoFocus);
    connect(handToolButton, &CustomButton::clicked, this, &FilterWindow::setHandDrag);
    toolBar->addWidget(handToolButton);

    zoomToolButton = new CustomButton;
    zoomToolButton->setIcon(StateIcon("zoom-tool-24", "zoom-tool-24-active", "zoom-tool-24-activated"));
    zoomToolButton->setToolTip(tr("Switches to the Zoom tool; zooms in or out of the preview window."));
    zoomToolButton->setObjectName(inPreview ? QStringLiteral("MiddleTabTool") : QStringLiteral("RightTabTool"));
    zoomToolButton->setCheckable(true);
    zoomToolButton->setFocusPolicy(Qt::NoFocus);
    connect(zoomToolButton, &CustomButton::clicked, this, &FilterWindow::setZoomTool);
    toolBar->addWidget(zoomToolButton);

    if (inPreview) {
        inPreviewToolButton = new CustomButton;
        inPreviewToolButton->setIcon(StateIcon("inpreview-24", "inpreview-24-active", "inpreview-24-activated"));
        inPreviewToolButton->setToolTip(InPreviewToolTip());
        inPreviewToolButton->setObjectName(QStringLiteral("RightTabTool"));
        inPreviewToolButton->setCheckable(true);
        inPreviewToolButton->setFocusPolicy(Qt::NoFocus);
        connect(inPreviewToolButton, &CustomButton::clicked, this, &FilterWindow::setInPreviewTool);
        toolBar->addWidget(inPreviewToolButton);
    }
    toolBar->addSeparator();

    splitModeCombo = new QComboBox;
    for (const char* name : {"split-none-24", "split-top-24", "split-left-24", "split-bottom-24", "split-right-24"})
        splitModeCombo->addItem(UiIcon(QLatin1String(name)), QString());
    splitModeCombo->setToolTip(tr("Selects split mode for the preview"));
    splitModeCombo->setIconSize(QSize(24, 24));
    splitModeCombo->setFocusPolicy(Qt::NoFocus);
    connect(splitModeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FilterWindow::HandleSplitModeChange);
    toolBar->addWidget(splitModeCombo);

    auto* spacer = new QWidget;
    spacer->setMinimumWidth(2);
    toolBar->addWidget(spacer);

    beforeButton = new QToolButton(this);
    beforeButton->setText(tr("Before"));
    beforeButton->setToolTip(tr("Press to show original image"));
    beforeButton->setObjectName(QStringLiteral("OriginalButton"));
    connect(beforeButton, &QToolButton::pressed, this, &FilterWindow::originalPressed);
    connect(beforeButton, &QToolButton::released, this, &FilterWindow::originalReleased);
    toolBar->addWidget(beforeButton);
    toolBar->addSeparator();

    backgroundStyleCombo = new QComboBox;
    backgroundStyleCombo->addItem(tr("Grid"));
    backgroundStyleCombo->addItem(tr("Black"));
    backgroundStyleCombo->addItem(tr("Gray"));
    backgroundStyleCombo->addItem(tr("White"));
    backgroundStyleCombo->setToolTip(tr("Changes the way the background is drawn on images with transparency"));
    connect(backgroundStyleCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FilterWindow::BackgroundStyleUpdated);
    backgroundStyleCombo->setCurrentIndex(PreviewMatteSetting());
    {
        const std::unique_ptr<PreferencesDialog> swatches(CreatePreferencesDialog());
        swatches->FillBackgroundStyleImages(backgroundStyleCombo);
    }
    toolBar->addWidget(backgroundStyleCombo);
    toolBar->addSeparator();

    if (ShowsFlickrButton()) {
        auto* flickr = new QToolButton;
        flickr->setIcon(StateIcon("flickr-24", "flickr-24-active"));
        flickr->setToolTip(tr("Upload the image to Flickr with the current setting applied"));
        connect(flickr, &QToolButton::clicked, this, &FilterWindow::OnToFlickrClicked);
        toolBar->addWidget(flickr);
    }

    auto* help = new QToolButton;
    help->setIcon(StateIcon("help-24", "help-24-active"));
    help->setIconSize(QSize(24, 24));
    help->setToolTip(tr("Configuration and help options"));
    help->setObjectName(QStringLiteral("toolbarHelpButton"));
    help->setFocusPolicy(Qt::NoFocus);
    help->setPopupMode(QToolButton::InstantPopup);
    help->setStyleSheet(QStringLiteral("QToolButton#toolbarHelpButton "
                                       "{padding-left:9px;padding-right:9px;padding-top:3px;padding-bottom:3px;}"));
    auto* helpMenu = new QMenu(tr("Help"), help);
    helpMenu->addAction(onlineHelpAction);
    helpMenu->addSeparator();
    helpMenu->addAction(preferencesAction);
    QAction* about = helpMenu->addAction(tr("About %1...").arg(ProductIdentity::ProductDisplayName()));
    connect(about, &QAction::triggered, this, &FilterWindow::OnHelpMenuAbout);
    help->setMenu(helpMenu);
    toolBar->addWidget(help);

    ExtendToolBar(toolBar);
    return toolBar;
}

KWRollUpControl* FilterWindow::CreateNavigator()
{
    auto* rollUp = new KWRollUpControl(tr("Navigator"), 18, false);
    rollUp->AddToolBarAction(actualPixelsAction);
    rollUp->AddToolBarAction(fitAction);

    zoomCombo = new QComboBox;
    zoomCombo->setObjectName(QStringLiteral("zoomLevelCombo"));
    zoomField = new ZoomLineEdit;
    zoomField->setAlignment(Qt::AlignRight);
    zoomField->setMaxLength(7);
    zoomCombo->setLineEdit(zoomField);
    zoomCombo->setMinimumContentsLength(8);
    zoomCombo->setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), 12, QString()));
    static const struct {
        const char* text;
        double zoom;
    } levels[] = {{"12.5%", 0.125}, {"25%", 0.25}, {"50%", 0.5},  {"75%", 0.75},   {"100%", 1.0},
                  {"200%", 2.0},    {"400%", 4.0}, {"800%", 8.0}, {"1600%", 16.0}, {"3200%", 32.0}};
    for (const auto& level : levels)
        zoomCombo->addItem(QIcon(), QString::fromLatin1(level.text), level.zoom);
    zoomCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    zoomCombo->setEditable(true);
    zoomCombo->setInsertPolicy(QComboBox::NoInsert);
    auto* validator = new QDoubleValidator(12.5, 3200, 2, zoomCombo);
    validator->setNotation(QDoubleValidator::StandardNotation);
    zoomCombo->setValidator(validator);
    zoomCombo->setToolTip(tr("Type to set a new zoom level or choose one from the menu"));
    rollUp->AddToolBarWidget(zoomCombo);
    connect(zoomCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FilterWindow::newZoomChosen);

    navigatorThumbnail->setContentsMargins(0, 0, 0, 0);
    rollUp->AddWidget(navigatorThumbnail);
    // The square thumbnail stands in the middle of the pane's width.
    if (QWidget* content = navigatorThumbnail->parentWidget(); content && content->layout())
        content->layout()->setAlignment(navigatorThumbnail, Qt::AlignHCenter);
    return rollUp;
}

QToolButton* FilterWindow::MakeCollapsiblePaneButton(const QString& toolTip, const QSizePolicy& policy)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("CollapsiblePaneButton"));
    button->setToolTip(toolTip);
    button->setSizePolicy(policy);
    button->setContentsMargins(0, 0, 0, 0);
    button->setIconSize(QSize(10, 10));
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton#CollapsiblePaneButton { border:none; background:transparent; }"));
    return button;
}

} // namespace didora
