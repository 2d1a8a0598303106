#pragma once
// The effect window's side panes and batch area, shown and hidden: the
// buttons that collapse them (an arrow that points the way the pane goes)
// and the choice the user made, kept for the next time the window opens.
// The buttons are the window's children once laid out and send to the
// window; their texts are the window's (FilterWindow::tr).
// UI thread only.

#include <QIcon>

class QSizePolicy;
class QString;
class QToolButton;

namespace didora {

class FilterWindow;

class PaneToggles {
public:
    explicit PaneToggles(FilterWindow& window) : window(window) {}
    PaneToggles(const PaneToggles&) = delete;
    PaneToggles& operator=(const PaneToggles&) = delete;

    /// The arrows of the buttons. Once, before the buttons.
    void CreateIcons();
    /// The button of the left pane and that of the right pane (children of
    /// the window, hidden) and that of the batch area (no parent: the window
    /// lays it out). Once each.
    QToolButton* CreateLeftPaneButton();
    QToolButton* CreateRightPaneButton();
    QToolButton* CreateBatchAreaButton();

    void ShowLeftPane(bool show);
    void ShowRightPane(bool show);
    void ShowBatchArea(bool show);

    QToolButton* LeftPaneButton() const { return leftPaneButton; }
    QToolButton* RightPaneButton() const { return rightPaneButton; }
    QToolButton* BatchAreaButton() const { return batchAreaButton; }

private:
    /// A button of a side pane: a child of the window, hidden; its click
    /// calls `toggle`.
    QToolButton* CreateSidePaneButton(const QString& toolTip, void (PaneToggles::*toggle)());
    /// The button's click shows the pane when hidden and hides it when shown.
    void ToggleLeftPane();
    void ToggleRightPane();
    void ToggleBatchArea();

    FilterWindow& window;
    QToolButton* batchAreaButton = nullptr;
    QToolButton* leftPaneButton = nullptr;
    QToolButton* rightPaneButton = nullptr;
    QIcon leftArrowIcon;
    QIcon rightArrowIcon;
    QIcon upArrowIcon;
    QIcon downArrowIcon;
};

} // namespace didora
