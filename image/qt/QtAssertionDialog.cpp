#include "image/qt/QtAssertionDialog.h"

#include "image/core/AssertionHandler.h"
#include "image/core/DebugSupport.h"
#include "image/qt/AssertionReceiver.h"
#include "image/qt/MessageBoxSeam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>

namespace didora {

std::atomic<bool> ShowAssertionDialogs{true};
std::mutex AssertionDialogMutex;

namespace {

std::atomic<int> g_handOffTimeoutMs{3000};

// Hand-offs the UI thread has not taken up in time and still holds in its
// event queue. While there is one, the UI thread is known to be busy and
// further workers go straight to stderr instead of waiting in turn.
std::atomic<int> g_abandonedHandOffs{0};

struct HandOff {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;   // the UI thread has taken the question up
    bool done = false;      // ... and answered it
    bool abandoned = false; // the worker stopped waiting before it was taken up
    int result = 0;

    ~HandOff()
    {
        if (abandoned)
            g_abandonedHandOffs.fetch_sub(1);
    }
};

const char* const kSlotSignature = "KWAssertFailed(QString,uint,QString,void*)";

QString AssertionMessage(const char* file, int line, const char* function)
{
    return QCoreApplication::translate("QtAssertionDialog", "Assertion failed on line %1 in file %2 (function %3).")
        .arg(line)
        .arg(QString::fromLatin1(file ? file : ""))
        .arg(QString::fromLatin1(function ? function : ""));
}

void WriteToDebugOutput(const QString& message)
{
    DebugLogString((message + QLatin1Char('\n')).toUtf8().toStdString());
}

// Runs on the UI thread: calls the slot on the registered receiver, on the
// application object when it has one, else the built-in receiver.
void DeliverOnUiThread(const QPointer<QObject>& registered, const QString& file, unsigned int line,
                       const QString& function, int* result)
{
    QObject* target = registered.data();
    QCoreApplication* app = QCoreApplication::instance();
    if (!target && app && app->metaObject()->indexOfMethod(kSlotSignature) >= 0)
        target = app;
    if (target &&
        QMetaObject::invokeMethod(target, "KWAssertFailed", Qt::DirectConnection, Q_ARG(QString, file),
                                  Q_ARG(uint, line), Q_ARG(QString, function), Q_ARG(void*, result)))
        return;
    AssertionReceiver::AssertFailed(file, line, function, result);
}

// Step on the UI thread: ask the user.
void AskOnUiThread(const QString& message, int* result)
{
    MessageBoxRequest request;
    request.parent = QApplication::activeWindow();
    request.title = QCoreApplication::applicationName();
    request.text = message;
    request.icon = QMessageBox::Warning;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::Yes;
    request.informativeText = QCoreApplication::translate("QtAssertionDialog", "Continue viewing failed assertions?");
    if (IsDebuggerAttached())
        request.extraButtons << QCoreApplication::translate("QtAssertionDialog", "Debugger");

    int answer = MessageBoxSeam::Show(request);
    if (answer == MessageBoxSeam::ExtraButtonAnswer(0))
        answer = AssertionAnswerDebugger;

    if (result) {
        *result = answer; // the waiting worker acts on it
        return;
    }
    if (answer == QMessageBox::Yes)
        return;
    if (answer == QMessageBox::No)
        ShowAssertionDialogs.store(false);
    else if (answer == AssertionAnswerDebugger)
        BreakIntoDebugger();
}

// Step on a worker thread. Returns true when the UI thread took the question
// up and answered it (the answer in `answer`).
bool HandToUiThread(QCoreApplication* app, const char* file, int line, const char* function, int& answer)
{
    if (g_abandonedHandOffs.load() > 0)
        return false;

    auto handOff = std::make_shared<HandOff>();
    const QPointer<QObject> registered(AssertionReceiver::Registered());
    QObject* context = registered ? registered.data() : app;
    const QString fileText = QString::fromLatin1(file);
    const QString functionText = QString::fromLatin1(function);
    const unsigned int lineNumber = static_cast<unsigned int>(line);

    const bool posted = QMetaObject::invokeMethod(
        context,
        [handOff, registered, fileText, lineNumber, functionText]() {
            {
                std::lock_guard<std::mutex> lock(handOff->mutex);
                if (handOff->abandoned)
                    return; // the worker has written the message to stderr already
                handOff->started = true;
            }
            handOff->changed.notify_all();
            DeliverOnUiThread(registered, fileText, lineNumber, functionText, &handOff->result);
            {
                std::lock_guard<std::mutex> lock(handOff->mutex);
                handOff->done = true;
            }
            handOff->changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted)
        return false;

    std::unique_lock<std::mutex> lock(handOff->mutex);
    const auto timeout = std::chrono::milliseconds(g_handOffTimeoutMs.load());
    if (!handOff->changed.wait_for(lock, timeout, [&] { return handOff->started; })) {
        handOff->abandoned = true;
        g_abandonedHandOffs.fetch_add(1);
        return false;
    }
    // Taken up: the UI thread is running the dialog and the user answers it.
    handOff->changed.wait(lock, [&] { return handOff->done; });
    answer = handOff->result;
    return true;
}

} // namespace

void SetAssertionHandOffTimeout(int milliseconds)
{
    g_handOffTimeoutMs.store(milliseconds < 0 ? 0 : milliseconds);
}

int AssertionHandOffTimeout()
{
    return g_handOffTimeoutMs.load();
}

void QtAssertionDialog(const char* file, int line, const char* function, int* result)
{
    if (!file)
        file = "";
    if (!function)
        function = "";
    const QString message = AssertionMessage(file, line, function);
    QCoreApplication* app = QCoreApplication::instance();
    const bool onUiThread = app && QThread::currentThread() == app->thread();

    if (!app || onUiThread)
        WriteToDebugOutput(message);
    if (!ShowAssertionDialogs.load())
        return;
    if (!app) {
        DefaultAssertionMessage(file, line, function);
        return;
    }
    if (onUiThread) {
        AskOnUiThread(message, result);
        return;
    }

    std::lock_guard<std::mutex> dialogLock(AssertionDialogMutex);
    if (!ShowAssertionDialogs.load())
        return;
    int answer = 0;
    if (!HandToUiThread(app, file, line, function, answer)) {
        // The UI thread could not be asked in time: keep the message and go on.
        WriteToDebugOutput(message);
        return;
    }
    if (answer == QMessageBox::Yes)
        return;
    if (answer == QMessageBox::No)
        ShowAssertionDialogs.store(false);
    else
        BreakIntoDebugger();
}

} // namespace didora
