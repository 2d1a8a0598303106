#pragma once
// The assertion handler of the GUI program (installed at start-up with
// AssertionHandler::SetHandler(QtAssertionDialog)).
//
// On the UI thread it writes the message to the debugger output (stderr) and
// asks, through MessageBoxSeam, whether to keep showing failed assertions. A
// worker thread hands the question to the UI thread and waits for the answer,
// but only for a bounded time until the UI thread takes the question up: when
// the UI thread is busy (for example blocked waiting for that very worker),
// the worker writes the message to stderr and carries on, so the two never
// deadlock. Workers ask one after another (AssertionDialogMutex); the UI
// thread never takes that mutex.

#include <atomic>
#include <mutex>

namespace didora {

/// True at start; cleared for good when the user answers No.
extern std::atomic<bool> ShowAssertionDialogs;
/// Serialises the questions of worker threads.
extern std::mutex AssertionDialogMutex;

/// (file, line, function, result or null). With a result pointer the answer
/// (a QMessageBox::StandardButton value, or AssertionAnswerDebugger) is stored
/// there and not acted on.
void QtAssertionDialog(const char* file, int line, const char* function, int* result);

/// How long a worker waits for the UI thread to take its question up before
/// writing it to stderr instead (milliseconds, default 3000). Once taken up,
/// the worker waits for the user's answer.
void SetAssertionHandOffTimeout(int milliseconds);
int AssertionHandOffTimeout();

} // namespace didora
