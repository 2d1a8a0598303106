/*
 * Checks the path of a failed assertion from AssertionHandler::Report through QtAssertionDialog to
 * a question for the user. On the UI thread the question is asked directly through MessageBoxSeam;
 * a worker thread hands it to the UI thread, waits for the answer and gives up after a timeout.
 * The thread that creates the application is the UI thread, so tests with workers must run its
 * event loop before joining them. Handler, answerer, receiver, timeout and the
 * ShowAssertionDialogs flag are global, which is why the fixture sets and resets them around each
 * test.
 */
#include "image/core/AssertionHandler.h"
#include "image/qt/AssertionReceiver.h"
#include "image/qt/MessageBoxSeam.h"
#include "image/qt/QtAssertionDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace didora {
namespace {

int g_argc = 1;
char g_arg0[] = "image_tests";
char* g_argv[] = {g_arg0, nullptr};

// Advances by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa". The needle must not be empty.
size_t CountOf(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    for (size_t pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1))
        ++n;
    return n;
}

// Every test starts without an application object and with the dialog
// handler installed; tests that need an application make their own.
class QtAssertionDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs with an application left
        // over from another.
        ASSERT_EQ(QCoreApplication::instance(), nullptr);
        ShowAssertionDialogs = true;
        AssertionHandler::Instance().enabled = true;
        AssertionHandler::Instance().SetHandler(QtAssertionDialog);
        SetAssertionHandOffTimeout(3000);
    }
    void TearDown() override
    {
        MessageBoxSeam::SetAnswerer(nullptr);
        AssertionReceiver::Register(nullptr);
        SetDefaultAssertionBox(nullptr);
        ShowAssertionDialogs = true;
        AssertionHandler::Instance().enabled = true;
        // Replaces the dialog handler by one that passes on the message and ignores the result
        // pointer, so nothing asserted after this test opens a question.
        AssertionHandler::Instance().SetHandler(
            [](const char* f, int l, const char* fn, int*) { DefaultAssertionMessage(f, l, fn); });
        SetAssertionHandOffTimeout(3000);
        // Comes last, so the answerer and receiver are already cleared when the application goes
        // away.
        app.reset();
    }

    void MakeApp()
    {
        app = std::make_unique<QApplication>(g_argc, g_argv);
        QCoreApplication::setApplicationName(QStringLiteral("Didora Test"));
    }

    // Runs the UI thread's event loop until `done` is set.
    static void PumpUntil(const std::atomic<bool>& done)
    {
        // Must run on the thread that made the application, since that is where handed-off
        // questions arrive. There is no time limit: a worker that never sets `done` keeps the loop
        // going.
        while (!done.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    struct Asked {
        MessageBoxRequest request;
        bool onUiThread;
    };
    // Installs an answerer that records each question and gives `answer`.
    std::shared_ptr<std::vector<Asked>> Answer(int answer)
    {
        // Shared between the answerer and the test, so the record stays valid whichever of the two
        // is dropped first.
        auto asked = std::make_shared<std::vector<Asked>>();
        MessageBoxSeam::SetAnswerer([asked, answer](const MessageBoxRequest& r) {
            QCoreApplication* a = QCoreApplication::instance();
            // False when there is no application, since there is no UI thread to compare with.
            asked->push_back({r, a && QThread::currentThread() == a->thread()});
            return answer;
        });
        return asked;
    }

    // Empty until MakeApp is called, which lets a test run without any application.
    std::unique_ptr<QApplication> app;
};

TEST_F(QtAssertionDialogTest, WithoutApplicationWritesToStderr)
{
    testing::internal::CaptureStderr();
    AssertionHandler::Instance().Report("w.cpp", 5, "Work");
    std::thread worker([] { AssertionHandler::Instance().Report("v.cpp", 6, "Other"); });
    // The worker has to finish before the capture is read, or its message could be missing.
    worker.join();
    const std::string err = testing::internal::GetCapturedStderr();
    // The line break is part of the search text: the default box repeats the sentence but goes on
    // with "Continue", so its copy is not counted here.
    EXPECT_EQ(CountOf(err, "Assertion failed on line 5 in file w.cpp (function Work).\n"), 1u);
    EXPECT_EQ(CountOf(err, "Assertion failed on line 6 in file v.cpp (function Other).\n"), 1u);
    // ... and the default box, which answers Yes on this platform.
    EXPECT_EQ(CountOf(err, "Assertion: Assertion failed on line 5 in file w.cpp (function Work). Continue"), 1u);
    // Yes means carry on asking, so the flag stays set.
    EXPECT_TRUE(ShowAssertionDialogs);
}

TEST_F(QtAssertionDialogTest, UiThreadAsksThroughTheSeam)
{
    MakeApp();
    auto asked = Answer(QMessageBox::No);
    testing::internal::CaptureStderr();
    AssertionHandler::Instance().Report("ui.cpp", 10, "Paint");
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(asked->size(), 1u);
    const MessageBoxRequest& r = asked->front().request;
    EXPECT_TRUE(asked->front().onUiThread);
    EXPECT_EQ(r.title, QStringLiteral("Didora Test"));
    EXPECT_EQ(r.text, QStringLiteral("Assertion failed on line 10 in file ui.cpp (function Paint)."));
    EXPECT_EQ(r.informativeText, QStringLiteral("Continue viewing failed assertions?"));
    EXPECT_EQ(r.icon, QMessageBox::Warning);
    EXPECT_EQ(r.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(r.defaultButton, QMessageBox::Yes);

    // After No: no more questions, but the message still reaches the debug output.
    EXPECT_FALSE(ShowAssertionDialogs);
    // The flag is now off, so this report adds a line to the output but no second entry to
    // `asked`.
    AssertionHandler::Instance().Report("ui.cpp", 11, "Paint");
    EXPECT_EQ(asked->size(), 1u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(err, "line 10 in file ui.cpp"), 1u);
    EXPECT_EQ(CountOf(err, "line 11 in file ui.cpp"), 1u);
}

TEST_F(QtAssertionDialogTest, ResultPointerReceivesTheAnswerInsteadOfActing)
{
    MakeApp();
    auto asked = Answer(QMessageBox::No);
    int result = 0;
    testing::internal::CaptureStderr();
    // With a result pointer the answer is stored for the caller, and No does not switch off the
    // questions as it does without one.
    AssertionHandler::Instance().Report("r.cpp", 1, "F", &result);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, QMessageBox::No);
    EXPECT_TRUE(ShowAssertionDialogs); // left to whoever waits on the result
}

TEST_F(QtAssertionDialogTest, WorkerAssertionReachesTheUiThreadOnce)
{
    MakeApp();
    auto asked = Answer(QMessageBox::Yes);
    std::atomic<bool> done{false};
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        AssertionHandler::Instance().Report("task.cpp", 77, "RunCell");
        // Set after Report has returned, so the UI thread keeps serving events for as long as the
        // worker waits for its answer.
        done = true;
    });
    // Joining first would block the thread that has to answer, and the worker would run into its
    // timeout.
    PumpUntil(done);
    worker.join();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(asked->size(), 1u);
    EXPECT_TRUE(asked->front().onUiThread);
    EXPECT_EQ(asked->front().request.text, QStringLiteral("Assertion failed on line 77 in file task.cpp (function RunCell)."));
    // Exactly one copy: the message is not written by both the worker and the UI thread.
    EXPECT_EQ(CountOf(err, "Assertion failed on line 77 in file task.cpp (function RunCell)."), 1u);
    EXPECT_TRUE(ShowAssertionDialogs);
}

TEST_F(QtAssertionDialogTest, WorkerAnswerNoStopsFurtherQuestions)
{
    MakeApp();
    auto asked = Answer(QMessageBox::No);
    std::atomic<bool> done{false};
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        AssertionHandler::Instance().Report("a.cpp", 1, "F");
        // Reported after the first answer has come back, so the No must already have taken effect
        // on this thread.
        AssertionHandler::Instance().Report("a.cpp", 2, "F");
        done = true;
    });
    PumpUntil(done);
    worker.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked->size(), 1u);
    EXPECT_FALSE(ShowAssertionDialogs);
}

TEST_F(QtAssertionDialogTest, ConcurrentWorkersAreAskedOneAfterAnother)
{
    MakeApp();
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<int> count{0};
    // Counts how many questions are open at once. A hand-off served inside the nested
    // processEvents call would raise `inside` to 2 before the first question is closed, and
    // maxInside would keep that value.
    MessageBoxSeam::SetAnswerer([&](const MessageBoxRequest&) {
        const int now = ++inside;
        if (now > maxInside)
            maxInside = now;
        // Let other workers' hand-offs arrive while this one is open.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        --inside;
        ++count;
        return QMessageBox::Yes;
    });
    std::atomic<int> finished{0};
    std::atomic<bool> done{false};
    testing::internal::CaptureStderr();
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            AssertionHandler::Instance().Report("c.cpp", 100 + i, "Cell");
            // The last of the four workers ends the pump, so none is left waiting for an event
            // loop that has stopped.
            if (++finished == 4)
                done = true;
        });
    PumpUntil(done);
    for (std::thread& t : workers)
        t.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count.load(), 4);
    EXPECT_EQ(maxInside.load(), 1);
}

// Records what arrives and then calls the base class, which asks the question. The fields need no
// locking because the test reads them after joining the worker.
class CountingReceiver : public AssertionReceiver {
public:
    void KWAssertFailed(const QString& file, unsigned int line, const QString& function, void* result) override
    {
        ++calls;
        lastFile = file;
        lastLine = line;
        lastFunction = function;
        // A worker's hand-off passes a place for the answer, so the pointer is expected to be set.
        sawResult = result != nullptr;
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        AssertionReceiver::KWAssertFailed(file, line, function, result);
    }
    int calls = 0;
    QString lastFile, lastFunction;
    unsigned int lastLine = 0;
    bool sawResult = false;
    bool onUiThread = false;
};

TEST_F(QtAssertionDialogTest, RegisteredReceiverTakesTheHandOff)
{
    MakeApp();
    auto asked = Answer(QMessageBox::Yes);
    CountingReceiver receiver;
    // From here on the hand-off goes to this object, and the test checks that the question is
    // still asked once through the base class.
    AssertionReceiver::Register(&receiver);
    std::atomic<bool> done{false};
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        AssertionHandler::Instance().Report("recv.cpp", 9, "Go");
        done = true;
    });
    PumpUntil(done);
    worker.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_TRUE(receiver.onUiThread);
    EXPECT_TRUE(receiver.sawResult);
    EXPECT_EQ(receiver.lastFile, QStringLiteral("recv.cpp"));
    EXPECT_EQ(receiver.lastLine, 9u);
    EXPECT_EQ(receiver.lastFunction, QStringLiteral("Go"));
    EXPECT_EQ(asked->size(), 1u);
}

TEST_F(QtAssertionDialogTest, BlockedUiThreadDoesNotDeadlockAWorker)
{
    MakeApp();
    // Shorter than the fixture's 3000, because the workers below have to sit out the wait.
    SetAssertionHandOffTimeout(200);
    auto asked = Answer(QMessageBox::Yes);
    testing::internal::CaptureStderr();
    // The UI thread waits for the workers without running its event loop,
    // as a render that joins its tasks would.
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([i] { AssertionHandler::Instance().Report("blocked.cpp", 200 + i, "Join"); });
    // No events are processed while joining, so the joins can succeed solely because the workers
    // stop waiting by themselves.
    for (std::thread& t : workers)
        t.join();
    std::string err = testing::internal::GetCapturedStderr();
    // A worker that gives up still writes its message, and writes it once.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CountOf(err, "line " + std::to_string(200 + i) + " in file blocked.cpp"), 1u) << i;
    EXPECT_TRUE(asked->empty());

    // The stale questions are dropped once the UI thread runs again ...
    QCoreApplication::processEvents();
    // Their workers have gone, so an answer would have nobody to receive it.
    EXPECT_TRUE(asked->empty());

    // ... and the next worker is asked normally.
    std::atomic<bool> done{false};
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        AssertionHandler::Instance().Report("later.cpp", 1, "F");
        done = true;
    });
    PumpUntil(done);
    worker.join();
    testing::internal::GetCapturedStderr();
    // One entry, from later.cpp: the three abandoned questions neither show up late nor block the
    // new one, although the shorter timeout still applies.
    EXPECT_EQ(asked->size(), 1u);
}

} // namespace
} // namespace didora
