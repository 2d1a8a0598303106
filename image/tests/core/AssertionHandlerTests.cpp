/*
 * Follows a reported assertion from the process-wide AssertionHandler to the installed handler,
 * and checks how the default message is worded, cut, shown and silenced. Most tests swap in a
 * lambda that records into the test's own locals, so the fixture puts the handler, the default box
 * and the enabled flag back after each test. The last test covers debug logging and breaking, and
 * needs no fixture because it changes none of that state.
 */
#include "image/core/AssertionHandler.h"
#include "image/core/DebugSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace didora {
namespace {

// Restores the process-wide state the tests change.
class AssertionHandlerTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Lambdas installed by the tests hold references to locals that no longer exist here; one
        // left in place would write to dead stack memory on the next report.
        AssertionHandler& h = AssertionHandler::Instance();
        h.enabled = true;
        h.SetHandler([](const char* f, int l, const char* fn, int*) { DefaultAssertionMessage(f, l, fn); });
        SetDefaultAssertionBox(nullptr);
    }
};

TEST_F(AssertionHandlerTest, ReportCallsTheHandlerWithItsArguments)
{
    struct Call {
        std::string file;
        int line;
        std::string function;
        int* result;
    };
    std::vector<Call> calls;
    AssertionHandler& h = AssertionHandler::Instance();
    EXPECT_EQ(AssertionHandler::Existing(), &h);
    // Building a std::string from null is undefined, so this handler depends on Report replacing
    // null names with empty strings.
    h.SetHandler([&](const char* f, int l, const char* fn, int* r) { calls.push_back({f, l, fn, r}); });
    int result = 0;
    h.Report("a.cpp", 12, "Run", &result);
    h.Report(nullptr, 3, nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, "a.cpp");
    EXPECT_EQ(calls[0].line, 12);
    EXPECT_EQ(calls[0].function, "Run");
    EXPECT_EQ(calls[0].result, &result);
    EXPECT_EQ(calls[1].file, "");
    EXPECT_EQ(calls[1].result, nullptr);

    h.SetHandler(nullptr); // no handler: reports vanish
    h.Report("b.cpp", 1, "F");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(AssertionHandlerTest, ReportsFromManyThreadsAllArrive)
{
    // Atomic, so the total is right even if several threads are in the handler at once.
    std::atomic<int> count{0};
    AssertionHandler::Instance().SetHandler([&](const char*, int, const char*, int*) { ++count; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            // i is never negative, so each pass fails: 8 threads of 100 passes give 800 reports.
            for (int i = 0; i < 100; ++i)
                DIDORA_ASSERT(i < 0);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(count.load(), 800);
    DIDORA_ASSERT(true);
    EXPECT_EQ(count.load(), 800);
}

TEST_F(AssertionHandlerTest, DefaultMessageText)
{
    EXPECT_EQ(FormatDefaultAssertionMessage("x.cpp", 42, "Main", false),
              "Assertion failed on line 42 in file x.cpp (function Main). Continue displaying assertions?");
    EXPECT_EQ(FormatDefaultAssertionMessage("x.cpp", 42, "Main", true),
              "Assertion failed on line 42 in file x.cpp (function Main). Continue displaying assertions?"
              "\n\nPress Cancel to debug.");
    // A very long file name: the whole text is cut at 1023 characters.
    const std::string longName(3000, 'f');
    const std::string cut = FormatDefaultAssertionMessage(longName.c_str(), 1, "F", true);
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut.find("Press Cancel"), std::string::npos);
    // Just short enough for the debug line to be cut in the middle.
    const std::string base = FormatDefaultAssertionMessage("", 1, "F", false);
    // With this name the text before the debug line is 1023 - 5 = 1018 characters long, which
    // leaves room for five more: two line breaks and "Pre".
    const std::string nearly(1023 - base.size() - 5, 'g');
    const std::string partial = FormatDefaultAssertionMessage(nearly.c_str(), 1, "F", true);
    EXPECT_EQ(partial.size(), 1023u);
    EXPECT_EQ(partial.substr(partial.size() - 5), "\n\nPre");
}

TEST_F(AssertionHandlerTest, DefaultBoxWritesToStderrAndContinues)
{
    testing::internal::CaptureStderr();
    AssertionHandler::Instance().Report("file.cpp", 7, "Func");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Assertion: Assertion failed on line 7 in file file.cpp (function Func)."), std::string::npos);
    EXPECT_TRUE(AssertionHandler::Instance().enabled);
}

TEST_F(AssertionHandlerTest, AnswerNoSilencesTheDefaultBox)
{
    struct Shown {
        std::string title, text;
        bool offerDebug;
    };
    std::vector<Shown> shown;
    // Captured by reference, so assigning to it later changes the reply of the box already
    // installed.
    int answer = AssertionAnswerNo;
    SetDefaultAssertionBox([&](const std::string& title, const std::string& text, bool offerDebug) {
        shown.push_back({title, text, offerDebug});
        return answer;
    });
    DefaultAssertionMessage("a.cpp", 1, "F");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Assertion");
    // Compared with the live state rather than a constant, so the test also passes under a
    // debugger.
    EXPECT_EQ(shown[0].offerDebug, IsDebuggerAttached());
    EXPECT_FALSE(AssertionHandler::Instance().enabled);
    // After No, neither a direct call nor a report through the handler may reach the box, so the
    // count stays at 1.
    DefaultAssertionMessage("a.cpp", 2, "F");
    AssertionHandler::Instance().Report("a.cpp", 3, "F");
    EXPECT_EQ(shown.size(), 1u);

    // The No answer cleared this flag; without setting it again the box would not be asked and the
    // Yes case would go untested.
    AssertionHandler::Instance().enabled = true;
    answer = AssertionAnswerYes;
    DefaultAssertionMessage("a.cpp", 4, "F");
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(AssertionHandler::Instance().enabled);
}

TEST(DebugSupportTest, LogAndBreakAreSafeWithoutDebugger)
{
    testing::internal::CaptureStderr();
    DebugLog("one ");
    DebugLog(nullptr);
    // The length of 4 carries the NUL inside the string; with "one " before it and nothing written
    // for null, 4 + 4 = 8 bytes are expected.
    DebugLogString(std::string("tw\0o", 4));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("one tw\0o", 8));
    if (!IsDebuggerAttached())
        BreakIntoDebugger(); // must not stop the process
}

} // namespace
} // namespace didora
