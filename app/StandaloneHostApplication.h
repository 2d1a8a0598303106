#pragma once
// The application object of the main program in both of its modes: the
// standalone application that opens JPEG and TIFF files (with the effect
// dialog, or with "-no-ui" rendering a preset onto the files without any
// window), and the render server of the filter plug-in.
//
// Construction reads the command line; the first turn of the event loop
// starts the chosen mode. The standalone start with a window first tries to
// hand its files to an instance that is already running (and then quits);
// the running instance takes such files on its next poll. Every session ends
// through the quit handler onQuitApp, which records how it ended in the
// usage report.
//
// Exit status: 0 for a session that did what it was asked; 1 when the
// no-window mode could not do its job (no, several or an unreadable preset,
// no image, a file that could not be loaded, rendered or saved), when the
// effect dialog or the render server is not available, or when a batch
// reported errors. Without a window every message goes to stderr and nothing
// waits for an answer.
//
// Threads: everything runs on the UI thread.

#include "effects/framework/appcore/BaseGraphicsApplication.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>

class QEvent;

namespace didora {

class ArrivingRead;
class FilterWindow;
class IGeneralFilter;
class IHostAdapter;
class ImageIO;
class SingleInstanceChannel;

class StandaloneHostApplication : public BaseGraphicsApplication {
    Q_OBJECT
public:
    /// The exit status of a standalone session that ended with Cancel.
    static constexpr int kExitCancelled = 2;

    /// Builds the application (BaseGraphicsApplication), reads the command
    /// line and schedules the start for the first turn of the event loop (or
    /// the end, when the command line says so). `argc` must outlive the object.
    StandaloneHostApplication(int& argc, char** argv);
    /// Destroys the filter bridge, then the host adapter, then the window.
    ~StandaloneHostApplication() override;

    /// The effect dialog from the installed window operations
    /// (InstallFilterWindow); empty when the user interface installed none.
    boost::shared_ptr<FilterWindow> CreateMainWindow(QWidget* parent, bool plain) override;

    /// Reads QCoreApplication::arguments() into the fields; false: quit.
    /// Files of the wrong kind are named in one box.
    bool ParseCommandLine();
    /// Appends the absolute paths of the folder's JPEG files, then those of
    /// its sub-folders (folder links are not entered).
    static void ScanFolderForImages(QStringList& files, const QString& folder);
    /// True when this process must quit because a running instance took its
    /// files; false when it carries on (as the running instance, or alone
    /// when no hand-off channel can be used).
    bool HandOffFiles();

    // Read access for the program's own parts and tests.
    const QStringList& InputFiles() const { return inputFiles; }
    const QStringList& PresetSpecs() const { return presetSpecs; }
    bool ShowUi() const { return showUi; }
    bool ServerMode() const { return serverMode; }
    const QString& ServerName() const { return serverName; }
    int ClientPid() const { return clientPid; }
    IHostAdapter* HostAdapter() const { return hostAdapter; }
    int ExitStatus() const { return exitStatus; }

signals:
    void filterDialogAccepted();
    void filterDialogCanceled();
    void filterDialogFailed();

public slots:
    void startAsServer();
    void startAsStandAlone();
    /// The running instance's poll: opens the files later starts handed over.
    void CheckForClients();
    /// Shows the effect dialog.
    void RunUI();
    /// Whether the platform has a screen the effect dialog can be shown on.
    static bool WindowsCanBeShown();
    /// The no-window mode: applies the one preset of the command line to
    /// every image and renders them to disk.
    void doCommandLineProcessing();
    /// Renders the images and writes each result over its file, then quits.
    void RenderFilesToDisk(QList<int> filesToRender);
    /// Renders the plug-in host's image and reports the result to the host.
    void RenderFilesToHost(QList<int> filesToRender);
    void onMainWindowClose();
    void sendSessionSpecs();
    void sendUIUsage();
    void onOK();
    void onCancel();
    /// The quit handler: records how the session ended, flushes the usage
    /// reports and ends the event loop with the exit status.
    void onQuitApp();

    /// In the render server an exception that leaves a slot (a request of
    /// the plug-in that failed; the adapter has already answered it when an
    /// answer was owed) is written to stderr and the server goes on serving.
    /// Elsewhere events are delivered unchanged.
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    /// Platform file-open requests add their files; other events go on.
    bool event(QEvent* e) override;

    /// Reports a failure of the session: a critical box titled "Didora"
    /// (stderr without a window); the exit status becomes 1.
    void ReportFailure(const QString& text);
    /// Reports and ends the session with exit status 1.
    void FailAndQuit(const QString& text);
    /// With a window and exactly one preset named (-s:), applies it as the
    /// window's starting setting; a preset that cannot be read is reported.
    void ApplyNamedPreset();

    QStringList inputFiles;
    QStringList presetSpecs;
    /// A file the no-window mode has read already, for its render.
    QString firstReadPath;
    boost::shared_ptr<ImageIO> firstRead;
    /// Or the file it is reading while its render begins.
    std::shared_ptr<ArrivingRead> firstArriving;
    bool showUi = true;
    QTimer clientPollTimer;
    SingleInstanceChannel* handOffBlock = nullptr;
    IHostAdapter* hostAdapter = nullptr;
    IGeneralFilter* generalFilter = nullptr;
    QString serverName;
    int clientPid = 0;
    bool serverMode = false;
    QDateTime sessionStart;
    boost::shared_ptr<FilterWindow> mainWindow;
    /// The accepted window's history entry, written once its render is on disk.
    std::function<void()> historyEntry;
    bool dialogAccepted = false;
    bool dialogCanceled = false;

    int exitStatus = 0;
    bool quitting = false;
};

} // namespace didora
