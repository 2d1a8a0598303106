#include "app/ApplicationMain.h"

#include "app/CommandLine.h"
#include "app/StandaloneHostApplication.h"
#include "app/StandaloneHostApplicationInitException.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/SettingsFileCheck.h"
#include "effects/framework/UsageReport.h"
#include "effects/framework/UserWarning.h"
#include "effects/framework/appcore/Analytics.h"
#include "image/core/AssertionHandler.h"
#include "image/core/LargeBlock.h"
#include "image/qt/MessageBoxSeam.h"
#include "image/qt/QtAssertionDialog.h"
#include "image/qt/ShowMessageBox.h"
#include "tools/icons/IconResources.h"

#include <QDir>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

static void InitApplicationResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(app);
}

namespace didora {

int RunWithStartupGuard(const std::function<int()>& body)
{
    QString text;
    try {
        return body();
    } catch (const StandaloneHostApplicationInitException& e) {
        text = e.Message();
    } catch (const std::runtime_error&) {
        text = QObject::tr("A general error occurred at runtime. Please try again.");
    } catch (const std::bad_alloc&) {
        text = QObject::tr("Application ran out of memory. Please reduce the size of your image or install more "
                           "memory. If you are using a 32-bit OS, upgrade to a 64-bit OS.");
    } catch (...) {
        text = QObject::tr("A general error occurred while starting the application.  Reinstalling may fix the "
                           "problem.");
    }
    ShowMessageBox(BaseGraphicsApplication::MakerName().toStdString(), text.toUtf8().toStdString());
    return -1;
}

void PrepareHeadlessPlatform(int argc, char** argv)
{
    bool noUi = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strncmp(argv[i], "-no-ui", 6) == 0)
            noUi = true;
    }
    if (noUi)
        MessageBoxSeam::SetInteractive(false);
    const bool haveDisplay = !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
    // A run without a window draws no text: the minimal platform, unlike the
    // offscreen one, never loads the system's fonts (which the offscreen
    // platform does at the latest as the program ends).
    if (qgetenv("QT_QPA_PLATFORM").isEmpty() && noUi)
        qputenv("QT_QPA_PLATFORM", "minimal");
    else if (qgetenv("QT_QPA_PLATFORM").isEmpty() && !haveDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every window draws with the raster engine; nothing uses OpenGL. On X
    // the platform would otherwise load the GL libraries (a shader compiler
    // among them) as the first window is made: a fifth of a second or more
    // before the window appears. Set by the user, the variable stays theirs.
    if (qgetenv("QT_XCB_GL_INTEGRATION").isEmpty())
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void InitApplicationResources()
{
    InitApplicationResourcesOutsideNamespace();
    // The style sheet draws some of its pictures from the generated icons.
    InitIconResources();
}

int DidoraMain(int& argc, char** argv)
{
    // Help and version are answered before anything else starts: they need
    // no display, no settings and no effects.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString information = CommandLine::InformationText(arguments);
    if (!information.isEmpty()) {
        const QByteArray text = information.toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Renders free working images of tens of megabytes; they go back to the
    // system rather than stay in the heaps of the render threads.
    ReturnLargeBlocksWhenFreed();
    // A window's preview makes the same working images pass after pass: they
    // are kept for the next pass rather than faulted in and zeroed again. A
    // run without a window renders each picture once.
    const bool window = std::none_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
        return argument.startsWith(QLatin1String("-no-ui"));
    });
    if (window)
        KeepFreedLargeBlocks();
    PrepareHeadlessPlatform(argc, argv);
    // Before anything reads a setting: a settings file that is no regular
    // file, or far too large, would stall every read.
    const QStringList settingsMessages = SetAsideUnusableSettingsFiles();
    InitApplicationResources();
    return RunWithStartupGuard([&argc, argv, &settingsMessages]() {
        AssertionHandler::Instance().SetHandler(QtAssertionDialog);
        InstallDidoraEffects();
        StandaloneHostApplication app(argc, argv);
        // Said once the program runs, where its boxes (or, without a window,
        // its error output) reach the user.
        for (const QString& text : settingsMessages) {
            QTimer::singleShot(0, &app, [text]() {
                UserWarning warning;
                warning.title = QStringLiteral("Didora");
                warning.text = text;
                ReportUserWarning(warning);
            });
        }
        // Final renders file their usage entries with the reporter of the
        // application core.
        InstallUsageReport(Analytics::instance());
        // The program's own folders come first; Qt's installed plug-ins stay
        // reachable behind them.
        const QString dir = QCoreApplication::applicationDirPath();
        QStringList paths;
        paths << dir << QDir::cleanPath(dir + QStringLiteral("/plugins"));
        for (const QString& p : QCoreApplication::libraryPaths()) {
            if (!paths.contains(p))
                paths << p;
        }
        QCoreApplication::setLibraryPaths(paths);
        return app.exec();
    });
}

} // namespace didora
