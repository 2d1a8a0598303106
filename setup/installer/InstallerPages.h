#pragma once
// The installer's pages: the licence, the hosts found, a plug-in folder of
// the user's choice, shortcut choices, the wait while a chosen host runs,
// the install with its progress, the end, and the error and
// not-administrator pages. The window shows one at a time in its page area
// (InstallerWindow.h); each page edits the install model.

#include "setup/common/InstallEngine.h"
#include "setup/common/InstallModel.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;

namespace didora::setup {

/// The web pages the installer links to.
extern const char* const kSupportAddress;
/// The tutorial offered at the end ("%1": the product's name in lower case
/// without blanks).
extern const char* const kTutorialAddress;
QString TutorialAddress();

/// Keeps the window alive while long work runs on its thread.
class MessageLoop {
public:
    virtual ~MessageLoop() = default;
    /// Handles the events that are waiting, then returns.
    virtual void PumpPending();
};

/// A page: shown in the window's page area while its state is current.
class ISubView {
public:
    virtual ~ISubView() = default;
    virtual QWidget* GetWindow() = 0;
    /// Shows the page (and, for the install page, runs the install).
    virtual void Show() = 0;
    virtual void Hide() = 0;
    /// The window is being closed.
    virtual void OnClose() {}
};

/// A page as a widget: shown and given the focus, hidden.
class SubViewImpl : public QWidget, public ISubView {
    Q_OBJECT
public:
    explicit SubViewImpl(QWidget* parent) : QWidget(parent) { QWidget::hide(); }
    QWidget* GetWindow() override { return this; }
    void Show() override;
    void Hide() override { QWidget::hide(); }
};

/// A picture of the installer's icons, centred in its place.
QLabel* MakePicture(const QString& icon, int size, QWidget* parent);

/// What stops a folder from receiving the plug-in; empty when it can.
/// The folder must be an absolute path to an existing folder that is not a
/// symbolic link itself and that this program may write.
QString PluginFolderProblem(const QString& folder);

/// The warning for a desktop whose configuration search (XDG_CONFIG_DIRS,
/// `searchPath`) would not find the server configuration written below
/// `systemConfig`, or would find another first; empty when it is found.
QString ConfigurationSearchWarning(const QString& searchPath, const QString& systemConfig);

/// The licence and the box that accepts it.
class LicenseView : public SubViewImpl {
    Q_OBJECT
public:
    LicenseView(QWidget* parent, InstallModel& model);
    QCheckBox* AcceptBox() const { return m_accept; }
    QTextBrowser* Text() const { return m_text; }

private:
    InstallModel& m_model;
    QTextBrowser* m_text;
    QCheckBox* m_accept;
};

/// The commands that start the installer with the rights it needs.
class NotAdminView : public SubViewImpl {
    Q_OBJECT
public:
    /// `program`: the installer's own path.
    NotAdminView(QWidget* parent, const QString& program);
    /// The command with sudo, and with pkexec (which passes the display on).
    static QString SudoCommand(const QString& program, const QString& arguments = QString());
    static QString PkexecCommand(const QString& program, const QString& display, const QString& xauthority);
    QLabel* SudoLine() const { return m_sudo; }
    QLabel* PkexecLine() const { return m_pkexec; }

private:
    QLabel* m_sudo;
    QLabel* m_pkexec;
};

/// The install with its progress. Runs the install when shown, unless the
/// model says it has finished.
class ProgressView : public SubViewImpl, public IInstallProgressEventSink {
    Q_OBJECT
public:
    ProgressView(QWidget* parent, MessageLoop& loop, InstallModel& model);
    void Show() override;
    void OnClose() override;
    void OnInstallEvent(int event) override;

    bool IsRunning() const { return m_running; }
    /// Whether the last run was stopped by closing the window.
    bool WasClosed() const { return m_closed; }
    InstallEngine& Engine() { return m_engine; }
    QLabel* Status() const { return m_status; }
    QProgressBar* Bar() const { return m_bar; }

signals:
    /// The install was cancelled: the program ends once it returns.
    void InstallCancelled();

private:
    MessageLoop& m_loop;
    InstallModel& m_model;
    InstallEngine m_engine;
    bool m_running = false;
    bool m_finished = false;
    bool m_closed = false;
    QLabel* m_status;
    QProgressBar* m_bar;
};

/// The end: what was installed, how to remove it, and the online help.
class RegisterView : public SubViewImpl {
    Q_OBJECT
public:
    RegisterView(QWidget* parent, InstallModel& model);
    void Show() override;
    QCheckBox* HelpBox() const { return m_help; }
    QLabel* Uninstall() const { return m_uninstall; }
    QLabel* Warning() const { return m_warning; }

private:
    QCheckBox* m_help;
    QLabel* m_uninstall;
    QLabel* m_warning;
};

/// The hosts found, each with a box; ticked ones receive the plug-in.
class ChooseHostView : public SubViewImpl, public IInstallModelChangedNotify {
    Q_OBJECT
public:
    ChooseHostView(QWidget* parent, InstallModel& model);
    void OnModelEvent(int kind) override;
    QListWidget* List() const { return m_list; }

private:
    void Changed(QListWidgetItem* item);
    void Clicked(QListWidgetItem* item);
    IDodedidaHost* HostOf(QListWidgetItem* item) const;

    InstallModel& m_model;
    QListWidget* m_list;
    Qt::CheckState m_pressedState = Qt::Unchecked;
    QListWidgetItem* m_pressed = nullptr;
};

/// A plug-in folder of the user's choice, remembered between runs.
class CustomInstallView : public SubViewImpl {
    Q_OBJECT
public:
    /// Asks for a folder (the window's folder dialog; tests answer).
    using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;

    CustomInstallView(QWidget* parent, InstallModel& model);
    void Show() override;
    void SetFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }

    QCheckBox* InstallBox() const { return m_install; }
    QLineEdit* FolderText() const { return m_folder; }
    QPushButton* BrowseButton() const { return m_browse; }
    QLabel* Problem() const { return m_problem; }
    CustomHost& Host() { return m_host; }

private:
    void Toggled(bool checked);
    void Browse();
    void ShowProblem(const QString& problem);
    /// Takes `folder` when it can receive the plug-in; else says why.
    bool Take(const QString& folder);

    InstallModel& m_model;
    CustomHost m_host;
    FolderChooser m_chooser;
    QCheckBox* m_install;
    QLineEdit* m_folder;
    QPushButton* m_browse;
    QLabel* m_problem;
};

/// Shortcuts of the maker's programs (shown only with a product list).
class ChooseShortcutsView : public SubViewImpl {
    Q_OBJECT
public:
    ChooseShortcutsView(QWidget* parent, InstallModel& model);
    QCheckBox* DesktopBox() const { return m_desktop; }
    QCheckBox* StartMenuBox() const { return m_startMenu; }

private:
    QCheckBox* m_desktop;
    QCheckBox* m_startMenu;
};

/// Holds the install while a chosen host runs, looking again every 750 ms.
class HostIsRunningView : public SubViewImpl {
    Q_OBJECT
public:
    HostIsRunningView(QWidget* parent, MessageLoop& loop, InstallModel& model);
    void Show() override;
    void Hide() override;
    /// One look: the running text names the first running program, the
    /// ready text follows once none runs (announced as model event 1).
    void Recheck();
    QLabel* Text() const { return m_text; }
    QTimer* Timer() const { return m_timer; }

private:
    void ShowRunning(const QString& name);

    MessageLoop& m_loop;
    InstallModel& m_model;
    QLabel* m_text;
    QTimer* m_timer;
    bool m_runningText = true;
    QString m_lastName;
};

/// The install failed (or the machine cannot take the programs).
class ErrorView : public SubViewImpl {
    Q_OBJECT
public:
    /// `message`: rich text whose links open in the desktop user's browser.
    ErrorView(QWidget* parent, const QString& message);
    QLabel* Text() const { return m_text; }

    static QString InstallErrorText();
    static QString UnsupportedText();

private:
    QLabel* m_text;
};

} // namespace didora::setup
