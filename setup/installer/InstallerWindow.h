#pragma once
// The installer's one window: the page area, the page title, Next, Back and
// Custom Install, the maker's logo and a separator; it turns buttons and
// keys into requests of the page flow and shows the page of each state.
//
// Keys: Enter = Next (when enabled), Shift+Enter = Back, Alt+U = uninstall,
// Alt+C = choose the hosts from none, Alt+B = the bill of materials. While
// the install runs, only Enter and Shift+Enter are looked at (and both are
// refused then).

#include "setup/installer/InstallStates.h"
#include "setup/installer/InstallerPages.h"

#include <QMap>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;

namespace didora::setup {

class CMainWnd : public QWidget, public IStateChangeNotify, public IInstallModelChangedNotify {
    Q_OBJECT
public:
    /// `program`: the installer's own path, for the commands it shows.
    /// Shows the first page at once (asks the flow for Next from its start).
    CMainWnd(MessageLoop& loop, InstallModel& model, IInstallStateController& controller, const QString& program);
    ~CMainWnd() override;

    void OnStateChanging(int, int) override {}
    void OnStateChanged(int oldState, int newState) override;

    void OnSelectionChanged() override;
    void OnLicenseAcceptedChanged() override { RefreshNext(); }
    void OnCustomInstallChanged() override { RefreshNext(); }
    void OnCustomPathsChanged() override { RefreshNext(); }
    void OnModelEvent(int) override { RefreshNext(); }

    /// The keys' commands.
    void Uninstall();
    void ChooseFromNone();
    void ShowBill();
    void NextKey();
    void BackKey();

    ISubView* Page(int state) const { return m_pages.value(state); }
    ISubView* CurrentPage() const { return m_current; }
    ProgressView* Progress() const { return m_progress; }
    CustomInstallView* CustomPage() const { return m_custom; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* CustomButton() const { return m_customButton; }
    QLabel* Title() const { return m_title; }
    /// Whether the window was closed while the install ran (it was stopped).
    bool ClosedDuringInstall() const { return m_closedDuringInstall; }

signals:
    /// The flow reached its end: the program quits.
    void QuitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RefreshNext();
    void RefreshCustom();
    bool Installing() const;
    void AddPage(int state, SubViewImpl* page);

    MessageLoop& m_loop;
    InstallModel& m_model;
    IInstallStateController& m_controller;
    NavigationLogic m_navigation;
    QWidget* m_pageArea;
    QLabel* m_title;
    QPushButton* m_next;
    QPushButton* m_back;
    QPushButton* m_customButton;
    QPixmap m_logo;
    QMap<int, ISubView*> m_pages;
    ISubView* m_current = nullptr;
    ProgressView* m_progress = nullptr;
    CustomInstallView* m_custom = nullptr;
    bool m_closedDuringInstall = false;
};

} // namespace didora::setup
