/*
 * Runs the installer in one of two ways and turns the outcome into an exit code. The quiet way
 * skips the page flow, so it checks the rights itself, drives the engine directly and judges the
 * result by the flags its sink collected. The interactive way connects model, controller and
 * window, then leaves the work to the event loop.
 */
#include "setup/installer/InstallerEntry.h"

#include "setup/common/InstallEngine.h"
#include "setup/common/SetupText.h"
#include "setup/installer/InstallStates.h"
#include "setup/installer/InstallerPages.h"
#include "setup/installer/InstallerWindow.h"

#include <QApplication>

namespace didora::setup {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Installer", text);
}

void Print(FILE* err, const QString& text)
{
    std::fprintf(err, "didora7-installer: %s\n", text.toLocal8Bit().constData());
    std::fflush(err);
}

/// The quiet install's sink: no questions; errors are written out, and the
/// end is noted.
class QuietSink : public IInstallProgressEventSink {
public:
    // Keeps a reference and a pointer, so engine and stream must outlive the sink.
    QuietSink(const InstallEngine& engine, FILE* err) : m_engine(engine), m_err(err) {}
    void OnInstallEvent(int event) override
    {
        if (event == Finished)
            finished = true;
        if (event == Error) {
            error = true;
            // The texts are read from the engine during the event, while they belong to this
            // error.
            Print(m_err, Tr("error: %1: %2").arg(m_engine.statusText, m_engine.errorDetail));
        }
    }
    bool finished = false;
    bool error = false;

private:
    const InstallEngine& m_engine;
    FILE* m_err;
};

} // namespace

bool IsQuietCommandLine(const QStringList& arguments)
{
    return arguments.size() == 1 && arguments.first() == QLatin1String("/quiet");
}

int RunQuietInstall(FILE* err)
{
    if (!IsAdministratorOrVista()) {
        Print(err, Tr("the install writes into system folders and must run as root: sudo %1 /quiet")
                       .arg(QCoreApplication::applicationFilePath()));
        return kInstallerNotAdministrator;
    }
    InstallModel model;
    InstallEngine engine(model);
    // No page makes a choice here, so the engine gets every host found before it prepares and
    // runs.
    engine.hosts = model.Hosts();
    engine.PrepareProgress();
    QuietSink sink(engine, err);
    engine.RunInstall(&sink);
    // Tested before the error flag: a run without Finished fails even if no error was reported,
    // while one that finished with an error returns 1 without this message.
    if (!sink.finished) {
        Print(err, Tr("the install ended before its end; what it wrote is recorded for the uninstaller"));
        return kInstallerFailed;
    }
    return sink.error ? kInstallerFailed : 0;
}

int RunInteractiveInstaller(const QString& program, FILE* err)
{
    InstallModel model;
    InstallStateController controller;
    // Locals are destroyed in reverse order, so the window goes before the model and controller it
    // was given.
    InstallModelController modelController(model, controller);
    model.AddObserver(&modelController);
    controller.AddObserver(&modelController);
    MessageLoop loop;
    CMainWnd window(loop, model, controller, program);
    // Queued, because a direct quit before exec() would have no effect; this one waits for the
    // event loop.
    QObject::connect(&window, &CMainWnd::QuitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    QApplication::exec();
    // The window is a local and still exists after the loop ends, so it can be asked how it was
    // closed.
    if (window.ClosedDuringInstall()) {
        Print(err, Tr("the window was closed during the install, which stopped before its end; what it wrote is "
                      "recorded for the uninstaller"));
        return kInstallerFailed;
    }
    return 0;
}

} // namespace didora::setup
