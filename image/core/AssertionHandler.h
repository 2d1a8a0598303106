#pragma once
// The process-wide receiver of failed internal checks.
//
// Any thread may report. The handler is replaced once at start-up (the GUI
// program installs its dialog handler); until then DefaultAssertionMessage
// writes the message to stderr. `enabled` only ever goes from true to false.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace didora {

/// Answers of an assertion box (the values of the toolkit's standard buttons
/// where one exists, so a stored answer can be compared either way).
enum AssertionAnswer : int {
    AssertionAnswerNone = 0,
    AssertionAnswerYes = 0x00004000,
    AssertionAnswerNo = 0x00010000,
    AssertionAnswerCancel = 0x00400000,   ///< default box: break into the debugger
    AssertionAnswerDebugger = 1           ///< dialog handler's extra "Debugger" button
};

class AssertionHandler {
public:
    /// (file name, line, function name, result or null). A handler given a
    /// result pointer stores the answer there instead of acting on it.
    using Handler = std::function<void(const char* file, int line, const char* function, int* result)>;

    /// `enabled` true; handler = DefaultAssertionMessage.
    AssertionHandler();

    /// The process-wide handler, created on first need and never destroyed.
    static AssertionHandler& Instance();
    /// The process-wide handler when it has been created, else null.
    static AssertionHandler* Existing();

    /// Replaces the handler by a copy of `handler` (an empty one silences reports).
    void SetHandler(Handler handler);
    /// Calls the handler with these arguments when one is set.
    void Report(const char* file, int line, const char* function, int* result = nullptr);

    std::atomic<bool> enabled{true};

private:
    std::mutex m_mutex; ///< guards m_handler against a concurrent SetHandler
    Handler m_handler;
};

/// The text of the default box: "Assertion failed on line %d in file %s
/// (function %s). Continue displaying assertions?", with two line breaks and
/// "Press Cancel to debug." when `offerDebug` is set; cut to 1023 characters.
std::string FormatDefaultAssertionMessage(const char* file, int line, const char* function, bool offerDebug);

/// Shows the default assertion box. Without a system message box on this
/// platform it writes the title and text to stderr and answers Yes; the GUI
/// program or a test may replace it.
using DefaultAssertionBox = std::function<int(const std::string& title, const std::string& text, bool offerDebug)>;
void SetDefaultAssertionBox(DefaultAssertionBox box);

/// The default handler: nothing when the AssertionHandler exists and is
/// disabled; otherwise asks the default box (Yes and No, plus Cancel when a
/// debugger is attached). Yes continues, No disables the handler (creating
/// it if needed), Cancel breaks into the debugger.
void DefaultAssertionMessage(const char* file, int line, const char* function);

} // namespace didora

/// Reports a failed check to the process-wide handler and goes on.
#define DIDORA_ASSERT(cond)                                                                  \
    do {                                                                                     \
        if (!(cond))                                                                         \
            ::didora::AssertionHandler::Instance().Report(__FILE__, __LINE__, __func__);     \
    } while (0)
