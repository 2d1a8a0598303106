// PaneToggles: showing and hiding the effect window's side panes and batch
// area.

#include "ui/mainwindow/PaneToggles.h"

#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/controls/UiIcons.h"
#include "ui/mainwindow/FilterWindow.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/ThumbnailWidget.h"

#include <QSettings>
#include <QToolButton>

namespace didora {

namespace {

// Qt draws an auto-raise tool button in Active mode while the mouse is over it, so the hover arrow
// appears without any event handling. It depends on the setAutoRaise call in
// MakeCollapsiblePaneButton.
QIcon ArrowIcon(const char* passive, const char* hover)
{
    QIcon icon;
    icon.addPixmap(UiPixmap(QLatin1String(passive)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(UiPixmap(QLatin1String(hover)), QIcon::Active, QIcon::Off);
    return icon;
}

QToolButton* MakeCollapsiblePaneButton(const QString& toolTip, const QSizePolicy& policy)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("CollapsiblePaneButton"));
    button->setToolTip(toolTip);
    button->setSizePolicy(policy);
    button->setContentsMargins(0, 0, 0, 0);
    button->setIconSize(QSize(10, 10));
    button->setAutoRaise(true);
    // The rule selects the button by the object name set above, so the two must be changed
    // together.
    button->setStyleSheet(QStringLiteral("QToolButton#CollapsiblePaneButton { border:none; background:transparent; }"));
    return button;
}

/// Whether a pane is shown, kept for the next time the window opens.
void RememberPaneShown(QLatin1String key, bool shown)
{
    // FilterWindow::filesAdded reads the batch area's value back from this same group, so a
    // different group here would make it miss the user's choice.
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.setValue(key, shown);
}

} // namespace

// The Show methods copy these icons into the buttons. If one ran earlier, its button would get an
// empty icon and keep it until the next Show call.
void PaneToggles::CreateIcons()
{
    leftArrowIcon = ArrowIcon("pane-arrow-left", "pane-arrow-left-hover");
    rightArrowIcon = ArrowIcon("pane-arrow-right", "pane-arrow-right-hover");
    upArrowIcon = ArrowIcon("pane-arrow-up", "pane-arrow-up-hover");
    downArrowIcon = ArrowIcon("pane-arrow-down", "pane-arrow-down-hover");
}

QToolButton* PaneToggles::CreateLeftPaneButton()
{
    leftPaneButton = CreateSidePaneButton(FilterWindow::tr("Show or hide the left pane"), &PaneToggles::ToggleLeftPane);
    return leftPaneButton;
}

QToolButton* PaneToggles::CreateRightPaneButton()
{
    rightPaneButton =
        CreateSidePaneButton(FilterWindow::tr("Show or hide the controls"), &PaneToggles::ToggleRightPane);
    return rightPaneButton;
}

// The member pointer lets both side panes share this code. The window is the context of the
// connection, so no click arrives after it is gone, but the lambda keeps the address of this
// object, which must therefore live as long as clicks can come. The button gets no icon here; the
// pane's Show method sets it.
QToolButton* PaneToggles::CreateSidePaneButton(const QString& toolTip, void (PaneToggles::*toggle)())
{
    QToolButton* button = MakeCollapsiblePaneButton(toolTip, QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding));
    button->setParent(&window);
    button->hide();
    QObject::connect(button, &QToolButton::clicked, &window, [this, toggle] { (this->*toggle)(); });
    return button;
}

QToolButton* PaneToggles::CreateBatchAreaButton()
{
    batchAreaButton = MakeCollapsiblePaneButton(FilterWindow::tr("Show or hide the batch area"),
                                                QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    QObject::connect(batchAreaButton, &QToolButton::clicked, &window, [this] { ToggleBatchArea(); });
    return batchAreaButton;
}

// The arrow points the way the pane will move on the next click: left while it is shown, right
// while it is hidden. Nothing is stored here, so showing or hiding a pane from code leaves the
// remembered choice alone; only the Toggle methods write it.
void PaneToggles::ShowLeftPane(bool show)
{
    if (!window.leftPaneWidget)
        return;
    window.leftPaneWidget->setVisible(show);
    if (leftPaneButton)
        leftPaneButton->setIcon(show ? leftArrowIcon : rightArrowIcon);
    if (show && window.navigatorThumbnail)
        window.navigatorThumbnail->NewImage();
}

// The arrows are the reverse of the left pane's, because this pane collapses to the right.
void PaneToggles::ShowRightPane(bool show)
{
    if (!window.settingsPane)
        return;
    window.settingsPane->setVisible(show);
    if (rightPaneButton)
        rightPaneButton->setIcon(show ? rightArrowIcon : leftArrowIcon);
}

// FilterWindow::filesAdded also calls this, to keep a strip hidden that the user had closed. The
// arrow changes together with the strip, so the button stays right for that path too.
void PaneToggles::ShowBatchArea(bool show)
{
    if (!window.imageStrip)
        return;
    window.imageStrip->setVisible(show);
    if (batchAreaButton)
        batchAreaButton->setIcon(show ? downArrowIcon : upArrowIcon);
}

void PaneToggles::ToggleLeftPane()
{
    // isHidden looks at the pane's own state, whereas isVisible would also be false while the
    // window around it is not shown. The new state is worked out before ShowLeftPane changes it,
    // and the same value is then stored.
    const bool show = window.leftPaneWidget && window.leftPaneWidget->isHidden();
    ShowLeftPane(show);
    RememberPaneShown(MainWindowKeys::LeftPaneVisible, show);
}

void PaneToggles::ToggleRightPane()
{
    const bool show = window.settingsPane && window.settingsPane->isHidden();
    ShowRightPane(show);
    RememberPaneShown(MainWindowKeys::RightPaneVisible, show);
}

// Works like the side panes, but the stored value has a second effect: when several images arrive,
// filesAdded reads it, with true as the default, and hides the strip if it is false.
void PaneToggles::ToggleBatchArea()
{
    const bool show = window.imageStrip && window.imageStrip->isHidden();
    ShowBatchArea(show);
    RememberPaneShown(MainWindowKeys::BatchWidgetVisible, show);
}

} // namespace didora
