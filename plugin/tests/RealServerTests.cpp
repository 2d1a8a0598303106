// The plug-in's side of a run against the real render server
// (didora -server:N -clientpid:P), in this process as the host.

#include "plugin/tests/PluginTestSupport.h"

#include "image/core/FourCC.h"
#include "plugin/FilterGlobals.h"
#include "plugin/MessageTrace.h"
#include "plugin/PluginParameters.h"
#include "plugin/ServerLaunch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace didora::testhost;
using namespace std::chrono;

#if defined(DIDORA_EXECUTABLE)

namespace {

class RealServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageTraceForTesting([this](bool sent, int32_t selector) {
            if (sent)
                sentSelectors.push_back(selector);
        });
    }
    void TearDown() override
    {
        host.reset();
        SetMessageTraceForTesting(nullptr);
        EndStartedServers();
    }
    HostScope& Host(HostOptions options, int32_t width = 64, int32_t height = 48)
    {
        host.reset();
        host = std::make_unique<HostScope>(MakeSyntheticDocument(width, height, DocumentColor::RGB, 8, false),
                                           std::move(options));
        return *host;
    }

    ServerConfiguration config{DIDORA_EXECUTABLE};
    std::vector<int32_t> sentSelectors;
    std::unique_ptr<HostScope> host;
};

PluginParameterMap Setting()
{
    PluginParameterMap map;
    map[FourCC("FiMO")] = PluginInteger{FourCC("lmbV"), false};
    map[FourCC("SEna")] = std::string("Soft Pillow");
    map[FourCC("SEca")] = std::string("Buttons");
    map[FourCC("SEmo")] = true;
    return map;
}

std::vector<std::string> CommandLine(pid_t pid)
{
    const std::string text = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return args;
}

} // namespace

TEST_F(RealServer, AStartSendsWhatThePartListsAndTheServerEndsWithTheRun)
{
    HostOptions options;
    options.playInfo = plugInDialogDontDisplay;
    options.parameters = WriteParameterBlob(Setting());
    HostScope& h = Host(options);
    ASSERT_EQ(h.Call(filterSelectorStart), 0);
    EXPECT_EQ(sentSelectors, (std::vector<int32_t>{0, 2, 3, 10, 14, 12}));

    // The server was started directly with exactly its two arguments.
    ASSERT_EQ(UnreapedServers().size(), 1u);
    const pid_t server = UnreapedServers().front();
    const std::vector<std::string> args = CommandLine(server);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], DIDORA_EXECUTABLE);
    std::string parameters;
    for (size_t i = 1; i < args.size(); ++i)
        parameters += " " + args[i];
    EXPECT_EQ(parameters, ServerParametersText(filterGlobals->name(), getpid()));

    ASSERT_EQ(h.Call(filterSelectorContinue), 0);
    ASSERT_EQ(h.Call(filterSelectorFinish), 0);
    // The server quits on the goodbye and is reaped.
    EXPECT_TRUE(UnreapedServers().empty());
    EXPECT_FALSE(ProcessExists(server));

    // The setting came back from the server into the host's stored settings.
    const PluginParameterMap kept = ReadParameterBlob(h.host().ParametersBytes().data(), h.host().ParametersBytes().size());
    for (const auto& [key, value] : Setting()) {
        ASSERT_EQ(kept.count(key), 1u) << FourCCToString(key);
        EXPECT_TRUE(kept.at(key) == value) << FourCCToString(key);
    }
}

TEST_F(RealServer, ACancelInTheHostWhileTheDialogReadsTheImageEndsTheRunAndTheServer)
{
    // The host's user cancels once the first of the image's six tiles has
    // been read for the dialog. The server, waiting for the next tile, hears
    // the cancel instead of waiting for an answer as long as the host lives.
    HostOptions options;
    options.playInfo = plugInDialogDisplay;
    options.abortAfterAdvances = 1;
    HostScope& h = Host(options, 1100, 600);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(h.Call(filterSelectorStart), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The filter was cancelled in the host."), std::string::npos) << err;
    EXPECT_EQ(err.find(proxytext::kNotRunning), std::string::npos) << err;
    // The first tile only: its request and the empty advance after it.
    EXPECT_EQ(h.host().AdvanceCalls(), 2);
    // The refused Start finished the run: the server has ended and is reaped.
    EXPECT_EQ(filterGlobals, nullptr);
    EXPECT_TRUE(UnreapedServers().empty());
}

TEST_F(RealServer, KillingTheServerGivesTheHostAnErrorAndLeavesNoZombie)
{
    HostOptions options;
    options.playInfo = plugInDialogDontDisplay;
    options.parameters = WriteParameterBlob(Setting());
    HostScope& h = Host(options);
    ASSERT_EQ(h.Call(filterSelectorStart), 0);
    ASSERT_EQ(UnreapedServers().size(), 1u);
    const pid_t server = UnreapedServers().front();
    ASSERT_EQ(kill(server, SIGKILL), 0);
    // The render is asked for and then waited for: the silence of a server
    // that is gone ends the wait after 2 whole seconds.
    const auto start = steady_clock::now();
    EXPECT_EQ(h.Call(filterSelectorContinue), -1);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 4500);
    EXPECT_EQ(h.Call(filterSelectorFinish), -1);
    EXPECT_FALSE(ProcessExists(server));
    EXPECT_TRUE(UnreapedServers().empty());
}

#endif
