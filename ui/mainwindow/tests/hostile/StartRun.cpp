// The program itself with a watcher inside, for starts among files a user's
// folders should not hold: the same start as `didora` (render server,
// window, panels, effects), with every message box answered by its default
// button and written to stderr as one line "box: <text>" (line breaks as
// "\n"); any other modal dialog (the question whether to send usage figures,
// asked over a fresh settings store) is declined and written as
// "dialog: <title>". Once the effect dialog shows, the watcher writes
// "window: shown" (and the time since the start), waits for the preview's first picture at full resolution
// and for a box that holds DIDORA_START_EXPECT (when set), then presses
// Escape (Cancel). The program then ends as it always does.
//
//   start-run [didora arguments...]
//
// Environment: DIDORA_START_BOUND, the seconds the window may take to show
// and the picture and the box to come (default 60); DIDORA_START_EXPECT, a
// text some box must show. A step that does not happen within the bound ends
// the program with status 3 and says which.

#include "app/ApplicationMain.h"
#include "app/remote/RemoteServerInstall.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/MainWindowInstall.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/preview/Preview.h"
#include "ui/preview/TileRenderer.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace didora {
namespace {

QElapsedTimer g_sinceStart;
QStringList g_boxes;

[[noreturn]] void Fail(const QString& what)
{
    std::fprintf(stderr, "start-run: %s\n", qPrintable(what));
    std::fflush(stderr);
    _exit(3);
}

qint64 BoundMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("DIDORA_START_BOUND", &ok);
    return (ok && seconds > 0 ? seconds : 60) * 1000LL;
}

int AnswerAndWrite(const MessageBoxRequest& request)
{
    QString text = request.text;
    if (!request.informativeText.isEmpty())
        text += QLatin1Char('\n') + request.informativeText;
    g_boxes << text;
    std::fprintf(stderr, "box: %s\n", qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    std::fflush(stderr);
    return MessageBoxSeam::DefaultAnswer(request);
}

DidoraUI* TheWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* ui = qobject_cast<DidoraUI*>(w))
            return ui;
    }
    return nullptr;
}

/// Looks at the program every few milliseconds, without holding up its
/// event loop (a start that ends the program ends it as always).
class Watcher : public QObject {
public:
    Watcher() : QObject(QCoreApplication::instance())
    {
        m_expected = qEnvironmentVariable("DIDORA_START_EXPECT");
        connect(&m_timer, &QTimer::timeout, this, &Watcher::Look);
        m_timer.start(5);
    }

private:
    enum class Step { Window, Picture, Box, Done };

    void Look()
    {
        if (g_sinceStart.elapsed() > BoundMs()) {
            static const char* const waiting[] = {"the effect dialog to show", "the preview's picture",
                                                  "a box saying the expected text", ""};
            Fail(QStringLiteral("no %1 within %2 s").arg(QLatin1String(waiting[int(m_step)])).arg(BoundMs() / 1000));
        }
        // A question the program asks of its own accord over a fresh
        // settings store (whether to send usage figures) is declined, as a
        // user may do.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "dialog: %s (declined)\n", qPrintable(dialog->windowTitle()));
            std::fflush(stderr);
            dialog->reject();
        }
        if (m_step == Step::Window) {
            // The preview's first picture is asked for as the window shows:
            // the watcher listens from the moment the window exists.
            if (!m_window && (m_window = TheWindow()) && m_window->PreviewScene()) {
                connect(&m_window->PreviewScene()->Renderer(), &TileRenderer::FullResCompleted, this,
                        [this] { m_pictured = true; });
            }
            if (!m_window || !m_window->isVisible() || !m_window->windowHandle() ||
                !m_window->windowHandle()->isExposed())
                return;
            std::fprintf(stderr, "window: shown\nwindow: %lld ms after the start\n",
                         static_cast<long long>(g_sinceStart.elapsed()));
            std::fflush(stderr);
            m_step = Step::Picture;
        }
        if (!m_window)
            Fail(QStringLiteral("the effect dialog went away"));
        if (m_step == Step::Picture) {
            if (m_window->PreviewScene() && !m_pictured)
                return;
            m_step = Step::Box;
        }
        if (m_step == Step::Box) {
            bool said = m_expected.isEmpty();
            for (const QString& box : g_boxes)
                said = said || box.contains(m_expected);
            if (!said)
                return;
            m_step = Step::Done;
            m_timer.stop();
            QApplication::setActiveWindow(m_window);
            QTest::keyClick(m_window, Qt::Key_Escape);
        }
    }

    QTimer m_timer;
    Step m_step = Step::Window;
    QPointer<DidoraUI> m_window;
    bool m_pictured = false;
    QString m_expected;
};

void StartWatcher()
{
    MessageBoxSeam::SetAnswerer(&AnswerAndWrite);
    new Watcher;
}

} // namespace
} // namespace didora

int main(int argc, char** argv)
{
    didora::g_sinceStart.start();
    didora::InstallRemoteHostAdapter();
    didora::InstallMainWindow();
    didora::InstallEffectPanels();
    qAddPreRoutine(&didora::StartWatcher);
    return didora::DidoraMain(argc, argv);
}
