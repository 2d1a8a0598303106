/*
 * Runs a session of the standalone program, from the command line to the exit status. The
 * constructor reads the arguments and queues a server start, a standalone start or an immediate
 * exit for the event loop. A standalone start first offers its files to a running instance; if
 * none takes them, it creates the host adapter and the filter bridge on top of it, then opens the
 * window or renders without one. The closing window becomes an accepted or a cancelled signal,
 * whose slots note the outcome before onQuitApp records the usage and leaves with exitStatus.
 * Meanwhile a timer collects files handed over by other instances.
 */
#include "app/StandaloneHostApplication.h"

#include "app/CommandLine.h"
#include "app/FilterWindowAccess.h"
#include "app/PresetLookup.h"
#include "app/SessionUsage.h"
#include "app/SingleInstanceChannel.h"
#include "app/StandaloneHostAdapter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/DebugSupport.h"
#include "image/qt/MessageBoxSeam.h"

#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QSettings>

namespace didora {

namespace {

void ShowCritical(const QString& text, QWidget* parent = nullptr)
{
    MessageBoxRequest request;
    request.title = QStringLiteral("Didora");
    request.text = text;
    request.icon = QMessageBox::Critical;
    request.buttons = QMessageBox::Ok;
    request.parent = parent;
    MessageBoxSeam::Show(request);
}

} // namespace

StandaloneHostApplication::StandaloneHostApplication(int& argc, char** argv) : BaseGraphicsApplication(argc, argv)
{
    clientPollTimer.setInterval(1000);
    if (ParseCommandLine()) {
        // The starts are queued because the event loop does not run yet in the constructor. The
        // exit below needs this most: QCoreApplication::exit has no effect before exec, so a
        // direct call would be lost and the program would stay open.
        if (serverMode)
            QTimer::singleShot(0, this, &StandaloneHostApplication::startAsServer);
        else
            QTimer::singleShot(0, this, &StandaloneHostApplication::startAsStandAlone);
    } else {
        QTimer::singleShot(0, this, [this]() { exit(exitStatus); });
    }
    // Closing the window must not end the event loop by itself: onMainWindowClose still has to
    // read the outcome from the window, and accepted files may still have to be rendered.
    setQuitOnLastWindowClosed(false);
    sessionStart = QDateTime::currentDateTime();
    dialogAccepted = false;
    dialogCanceled = false;
}

StandaloneHostApplication::~StandaloneHostApplication()
{
    // The window's preview works on the host adapter and the filter bridge:
    // it goes first.
    mainWindow.reset();
    // The bridge was created on the host adapter, so it is destroyed before the adapter is
    // deleted.
    DestroyGeneralFilter(generalFilter);
    generalFilter = nullptr;
    delete hostAdapter;
    hostAdapter = nullptr;
    mainWindow.reset();
}

boost::shared_ptr<FilterWindow> StandaloneHostApplication::CreateMainWindow(QWidget* parent, bool plain)
{
    return FilterWindowAccess::Create(parent, plain);
}

// This only records the failure and shows it. Ending the session is left to the caller, which
// returns false, emits filterDialogFailed or goes through FailAndQuit.
void StandaloneHostApplication::ReportFailure(const QString& text)
{
    exitStatus = 1;
    ShowCritical(text);
}

void StandaloneHostApplication::FailAndQuit(const QString& text)
{
    ReportFailure(text);
    onQuitApp();
}

// Returns whether the session may start; on false the constructor queues an exit with the
// exitStatus set here. Without arguments nothing is parsed and the members keep their values.
bool StandaloneHostApplication::ParseCommandLine()
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() <= 1)
        return true;
    const CommandLineOptions o = CommandLine::Parse(arguments.mid(1), SupportedSuffixes());
    inputFiles = o.inputFiles;
    presetSpecs = o.presetSpecs;
    showUi = o.showUi;
    serverName = o.serverName;
    clientPid = o.clientPid;
    serverMode = o.serverMode;
    const bool noWindow = !showUi && !serverMode;
    // This comes before the first message below, so that a run without a window does not wait for
    // someone to answer a box.
    if (noWindow)
        MessageBoxSeam::SetInteractive(false);
    if (!o.proceed) {
        // A start that cannot go on says why and fails, with a window or
        // without, so that neither the user nor a script takes it for success.
        if (!o.failure.isEmpty())
            ReportFailure(o.failure);
        return false;
    }
    // Rejected files do not stop the others. With -no-ui and three files of which one has a wrong
    // format, two are still processed, but the exit status is already 1 so that a script notices.
    if (!o.rejectedNames.isEmpty()) {
        ShowCritical(tr("Cannot process these files, they are in the wrong file format:\n\n%1").arg(o.rejectedNames));
        if (noWindow)
            exitStatus = 1;
        if (inputFiles.isEmpty())
            return false;
    }
    return true;
}

void StandaloneHostApplication::ScanFolderForImages(QStringList& files, const QString& folder)
{
    CommandLine::ScanFolderForImages(files, folder);
}

// Returns true when a running instance has taken the files and this process can end. Otherwise the
// channel object stays, and CheckForClients reads from it what others hand over. It is created
// once and, as a child of the application, deleted by Qt.
bool StandaloneHostApplication::HandOffFiles()
{
    if (!handOffBlock)
        handOffBlock = new SingleInstanceChannel(SingleInstanceChannel::DefaultFolder(), this);
    // The running instance may have another current folder.
    QStringList absolute;
    for (const QString& file : inputFiles)
        absolute << QFileInfo(file).absoluteFilePath();
    return handOffBlock->Start(absolute) == SingleInstanceChannel::Outcome::HandedOver;
}

void StandaloneHostApplication::CheckForClients()
{
    if (!handOffBlock)
        return;
    const QStringList received = handOffBlock->TakePending();
    if (received.isEmpty())
        return;
    // Handed-over paths are outside input: they pass the command line's path rule.
    QStringList files;
    QString rejected;
    CommandLine::CollectHandedPaths(received, SupportedSuffixes(), files, rejected);
    if (!rejected.isEmpty())
        ShowCritical(tr("Cannot process these files, they are in the wrong file format:\n\n%1").arg(rejected));
    if (hostAdapter && !files.isEmpty())
        hostAdapter->AddFiles(files);
}

void StandaloneHostApplication::startAsStandAlone()
{
    // Only a plain window session is handed over. Presets and rendering without a window belong to
    // this process, and only file paths go through the channel.
    if (presetSpecs.isEmpty() && showUi) {
        if (HandOffFiles()) {
            // Nothing has been created yet, so a plain quit with status 0 is enough and no session
            // usage is recorded.
            quit();
            return;
        }
        connect(&clientPollTimer, &QTimer::timeout, this, &StandaloneHostApplication::CheckForClients,
                Qt::UniqueConnection);
        clientPollTimer.start(1000);
    }
    auto* standalone = new StandaloneHostAdapter;
    hostAdapter = standalone;
    generalFilter = CreateGeneralFilter(hostAdapter, 0);
    hostAdapter->AddFiles(inputFiles);
    if (showUi && hostAdapter->ImageCount() > 0) {
        // The first picture is read on the host's worker while the window is
        // being built; the window finds it current and shows it as it comes.
        standalone->SetBackgroundLoading(true);
        hostAdapter->SetCurrentImage(hostAdapter->ImageIds().first(), true);
    }

    // These slots run in the order they are connected. onCancel must precede onQuitApp, because it
    // sets the exit status that onQuitApp passes on. Likewise onOK comes before the adapter's
    // onOK, so dialogAccepted is already set if the adapter asks to exit from there.
    connect(this, &StandaloneHostApplication::filterDialogCanceled, this, &StandaloneHostApplication::onCancel);
    connect(this, &StandaloneHostApplication::filterDialogCanceled, this, &StandaloneHostApplication::onQuitApp);
    connect(this, &StandaloneHostApplication::filterDialogAccepted, this, &StandaloneHostApplication::onOK);
    connect(this, &StandaloneHostApplication::filterDialogAccepted, hostAdapter, &IHostAdapter::onOK);
    connect(this, &StandaloneHostApplication::filterDialogCanceled, hostAdapter, &IHostAdapter::onCancel);
    connect(hostAdapter, &IHostAdapter::exitApplication, this, &StandaloneHostApplication::onQuitApp);
    connect(hostAdapter, &IHostAdapter::RenderFiles, this, &StandaloneHostApplication::RenderFilesToDisk);
    // A dialog that could not be shown ends the session like a failed one.
    connect(this, &StandaloneHostApplication::filterDialogFailed, this, [this]() {
        exitStatus = 1;
        onQuitApp();
    });

    if (showUi)
        QTimer::singleShot(0, this, &StandaloneHostApplication::RunUI);
    else
        QTimer::singleShot(0, this, &StandaloneHostApplication::doCommandLineProcessing);
}

bool StandaloneHostApplication::WindowsCanBeShown()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Each failure here ends in filterDialogFailed, whose handler sets exit status 1 and quits.
// Exceptions are caught so that a window that fails to build ends the session in the same way.
void StandaloneHostApplication::RunUI()
{
    if (!generalFilter) {
        ShowCritical(tr("General error processing image.  Reinstalling the product may fix the problem. (2)"));
        emit filterDialogFailed();
        return;
    }
    // On a platform without a screen (no display was found, or one was
    // asked for) the window could never be seen or answered.
    if (!WindowsCanBeShown()) {
        ReportFailure(tr("The effect dialog of %1 needs a display (DISPLAY or WAYLAND_DISPLAY); files can be "
                         "rendered without it with -no-ui and a preset (-s:\"factory|<category>|<name>\").")
                          .arg(ProductFolderName()));
        emit filterDialogFailed();
        return;
    }
    try {
        Analytics::instance()->start();
        // An earlier window is destroyed before its successor is built; assignment alone would
        // have both alive for a while.
        mainWindow.reset();
        mainWindow = CreateMainWindow(nullptr, false);
        if (!mainWindow) {
            ReportFailure(tr("The effect dialog is not part of this build of %1; files can be rendered with "
                             "-no-ui and a preset (-s:\"factory|<category>|<name>\").")
                              .arg(ProductFolderName()));
            emit filterDialogFailed();
            return;
        }
        // The close handler is connected before the window is shown, so that no close is missed.
        FilterWindowAccess::ConnectClosed(mainWindow, this, [this] { onMainWindowClose(); });
        FilterWindowAccess::PrepareAndShow(mainWindow);
        // The preset comes last because it needs the finished window. Its errors are only shown,
        // and the window then stays open with its own setting.
        ApplyNamedPreset();
    } catch (...) {
        ShowCritical(tr("The operation failed."));
        emit filterDialogFailed();
    }
}

void StandaloneHostApplication::ApplyNamedPreset()
{
    // A window opened with one preset (-s:) starts with it; the window's own
    // starting setting is replaced, also as the first undo step: undoing the
    // first edit goes back to the preset, not to a setting never chosen.
    GeneralFilter* bridge = GeneralFilter::Instance();
    // With several presets there is no single one to start from, so the window keeps its own
    // setting, as it does with none.
    if (serverMode || presetSpecs.size() != 1 || !bridge)
        return;
    const PresetSpec spec = CommandLine::ParsePresetSpec(presetSpecs.first());
    QString error;
    if (!spec.valid) {
        ShowCritical(tr("The preset \"%1\" is not of the form kind|category|name.").arg(presetSpecs.first()));
        return;
    }
    if (PresetLookup::Load(*bridge, spec, error).Code() != KWResult::Done) {
        ShowCritical(error);
        return;
    }
    // The loaded setting is announced first; then the window takes the current setting as its
    // starting point.
    emit bridge->newSettingLoaded();
    FilterWindowAccess::StartFromCurrentSetting(mainWindow);
}

void StandaloneHostApplication::onMainWindowClose()
{
    if (!mainWindow)
        return;
    // The window may still be visible when its close is reported, so this asks again every 5 ms
    // until it is hidden. Once the window has been released, a call that is still queued stops at
    // the null check above, and the outcome is signalled only once.
    if (FilterWindowAccess::IsVisible(mainWindow)) {
        QTimer::singleShot(5, this, &StandaloneHostApplication::onMainWindowClose);
        return;
    }
    // The outcome and the history entry are read while the window still exists. It is then
    // released before the signals go out, since their slots may end the session. A cancelled
    // window leaves an empty history entry.
    const bool canceled = FilterWindowAccess::IsCanceled(mainWindow);
    historyEntry = canceled ? std::function<void()>() : FilterWindowAccess::TakeHistoryEntry(mainWindow);
    mainWindow.reset();
    if (canceled)
        emit filterDialogCanceled();
    else
        emit filterDialogAccepted();
}

void StandaloneHostApplication::onOK()
{
    dialogAccepted = true;
}

void StandaloneHostApplication::onCancel()
{
    dialogCanceled = true;
    // A standalone session the user cancelled saved nothing: scripts tell it
    // from success and from failure by the exit status 2.
    if (!serverMode && exitStatus == 0)
        exitStatus = kExitCancelled;
}

void StandaloneHostApplication::onQuitApp()
{
    // Cancelling, a failed dialog and the adapter's exitApplication all lead here, possibly more
    // than once; a second pass would record the session twice.
    if (quitting)
        return;
    quitting = true;
    clientPollTimer.stop();
    Analytics* analytics = Analytics::instance();
    if (hostAdapter && hostAdapter->SessionActive()) {
        sendSessionSpecs();
        const QString session = QStringLiteral("Session");
        const QString exitPath = QStringLiteral("ExitPath");
        if (dialogCanceled)
            analytics->addEntry(session, exitPath, QStringLiteral("Canceled"));
        if (dialogAccepted)
            analytics->addEntry(session, exitPath, QStringLiteral("OK"));
        // With neither flag set the session ended without an answer from the window, for example
        // after a failed dialog or a run without one.
        if (!dialogCanceled && !dialogAccepted)
            analytics->addEntry(session, exitPath, QStringLiteral("Exited"));
    }
    // The flush is outside the check for an active session, so entries made earlier are handled as
    // well.
    analytics->flushAtQuit();
    exit(exitStatus);
}

void StandaloneHostApplication::sendUIUsage()
{
    SessionUsage::SendUIUsage(SessionUsage::AnalyticsSink(Analytics::instance()), UiUsageCounts(), UiUsageStates());
}

// The session length is passed in milliseconds, counted from the constructor and not from the
// moment the window appeared.
void StandaloneHostApplication::sendSessionSpecs()
{
    if (!hostAdapter)
        return;
    QSettings settings(MakerName(), ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    SessionUsage::SendSessionSpecs(SessionUsage::AnalyticsSink(Analytics::instance()), *hostAdapter,
                                   sessionStart.msecsTo(QDateTime::currentDateTime()), settings, UiUsageCounts(),
                                   UiUsageStates());
}

// In server mode an exception from one event handler is logged and the event counts as not
// handled, so the process lives on for further requests. A standalone session lets exceptions
// pass.
bool StandaloneHostApplication::notify(QObject* receiver, QEvent* event)
{
    if (!serverMode)
        return BaseGraphicsApplication::notify(receiver, event);
    try {
        return BaseGraphicsApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        DebugLogString(std::string("A request of the plug-in failed: ") + e.what() + "\n");
    } catch (...) {
        DebugLog("A request of the plug-in failed.\n");
    }
    return false;
}

// The system delivers files opened from the desktop this way, on macOS for instance. A folder is
// searched for images, while a single file has to carry a supported suffix; both then join the
// adapter's list as files from the command line do.
bool StandaloneHostApplication::event(QEvent* e)
{
    if (e->type() != QEvent::FileOpen)
        return BaseGraphicsApplication::event(e);
    if (!hostAdapter)
        return true;
    const QString path = static_cast<QFileOpenEvent*>(e)->file();
    QStringList files;
    if (QFileInfo(path).isDir()) {
        ScanFolderForImages(files, path);
    } else if (CommandLine::HasSupportedSuffix(path, SupportedSuffixes())) {
        files << path;
    } else {
        ShowCritical(tr("Cannot process this file, wrong file format:\n\n%1").arg(QFileInfo(path).fileName()),
                     activeWindow());
    }
    hostAdapter->AddFiles(files);
    return true;
}

} // namespace didora
