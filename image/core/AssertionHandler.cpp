/*
 * Carries a failed check to one replaceable handler; the default one formats a message, puts it to
 * a replaceable box and acts on the answer. Report and DefaultAssertionMessage each copy their
 * callback under its own mutex and run the copy unlocked, so a callback may report again or be
 * replaced while it runs. Answering No clears the enabled flag, which silences later default
 * messages.
 */
#include "image/core/AssertionHandler.h"

#include "image/core/DebugSupport.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

namespace didora {

namespace {

std::atomic<AssertionHandler*> g_handler{nullptr};

// Function-local statics here and in BoxSlot are built on first use, so other static initialisers
// can already reach them.
std::mutex& BoxMutex()
{
    static std::mutex m;
    return m;
}

DefaultAssertionBox& BoxSlot()
{
    static DefaultAssertionBox box;
    return box;
}

// There is no system message box here: the question goes to stderr and the
// answer is Yes, so the process carries on.
int StderrAssertionBox(const std::string& title, const std::string& text, bool)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    return AssertionAnswerYes;
}

const char* OrEmpty(const char* s) { return s ? s : ""; }

} // namespace

AssertionHandler::AssertionHandler()
    : m_handler([](const char* file, int line, const char* function, int*) {
          DefaultAssertionMessage(file, line, function);
      })
{
}

AssertionHandler& AssertionHandler::Instance()
{
    // Created on first need and never destroyed, so reports during static
    // destruction still find it.
    static AssertionHandler* instance = [] {
        auto* h = new AssertionHandler;
        // Stored once, after construction, so Existing yields null or a complete handler.
        g_handler.store(h);
        return h;
    }();
    return *instance;
}

AssertionHandler* AssertionHandler::Existing()
{
    return g_handler.load();
}

void AssertionHandler::SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

// Does not test enabled; that is left to the handler, as DefaultAssertionMessage does.
void AssertionHandler::Report(const char* file, int line, const char* function, int* result)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_handler;
    }
    // Called outside the lock: the handler may wait for the UI thread, which
    // may itself report.
    if (handler)
        handler(OrEmpty(file), line, OrEmpty(function), result);
}

std::string FormatDefaultAssertionMessage(const char* file, int line, const char* function, bool offerDebug)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer,
                  "Assertion failed on line %d in file %s (function %s). Continue displaying assertions?", line,
                  OrEmpty(file), OrEmpty(function));
    if (offerDebug) {
        const char* addition = "\n\nPress Cancel to debug.";
        const size_t used = std::strlen(buffer);
        // The bound keeps room for the terminator: with 1010 characters used, 13 of the addition
        // fit, making 1023.
        std::strncat(buffer, addition, sizeof buffer - 1 - used);
    }
    return std::string(buffer);
}

void SetDefaultAssertionBox(DefaultAssertionBox box)
{
    std::lock_guard<std::mutex> lock(BoxMutex());
    BoxSlot() = std::move(box);
}

void DefaultAssertionMessage(const char* file, int line, const char* function)
{
    // Existing, unlike Instance, creates nothing; no handler yet counts as enabled.
    AssertionHandler* existing = AssertionHandler::Existing();
    if (existing && !existing->enabled.load())
        return;

    const bool offerDebug = IsDebuggerAttached();
    const std::string text = FormatDefaultAssertionMessage(file, line, function, offerDebug);

    DefaultAssertionBox box;
    {
        std::lock_guard<std::mutex> lock(BoxMutex());
        box = BoxSlot();
    }
    const int answer = box ? box("Assertion", text, offerDebug) : StderrAssertionBox("Assertion", text, offerDebug);

    // Any answer but No or Cancel, including Yes and None, simply carries on.
    if (answer == AssertionAnswerNo)
        AssertionHandler::Instance().enabled.store(false);
    else if (answer == AssertionAnswerCancel)
        BreakIntoDebugger();
}

} // namespace didora
