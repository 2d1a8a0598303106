// The plug-in's end of the link: channel names, finding and starting the
// server, pinging, serving requests, the wait for the server's dialog,
// reconnection, and that no server is left a zombie.

#include "plugin/tests/PluginTestSupport.h"

#include "image/core/FourCC.h"
#include "ipc/ChannelName.h"
#include "ipc/Messages.h"
#include "plugin/ServerLaunch.h"
#include "plugin/ServerProxy.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

using namespace didora;
using namespace didora::plugin;
using namespace didora::plugin::testing;
using namespace std::chrono;

namespace {

/// A proxy that ends its waits on OK, Cancel and render-finished as the
/// run's handlers do.
class TestServerProxy : public ServerProxy {
public:
    // One handler serves all three selectors. It notes the message first and then stops both kinds
    // of wait, so a test can sit in RunRequestLoop or in ShowWaitDialog and the same message ends
    // either. The lambda keeps this, so the proxy must stay where it was made.
    TestServerProxy()
    {
        auto end = [this](const MessageSlot& m) {
            received.push_back(SelectorOf(m.data()));
            requestLoopRunning = false;
            EndWaitDialog();
        };
        for (int32_t s : {5, 6, 24})
            registerHandler(s, end);
    }
    // The selectors handled, in the order they were served. Tests compare the whole vector, so a
    // message served twice or too early fails them as surely as a missing one.
    std::vector<int32_t> received;
};

// Each test gets its own trace file and a configuration that names the fake server. Proxies are
// locals of the test bodies and are gone when TearDown runs, which then demands that no started
// server is left unreaped.
class ServerProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and a fresh channel name keep tests that run one after another, or in
        // parallel processes, from reading each other's lines.
        trace = "/tmp/didora-fake-server-" + std::to_string(getpid()) + "-" + MakeChannelName() + ".trace";
        // This has to be in place before a test calls Connect, because a process gets its
        // environment when it starts.
        traceEnv = std::make_unique<ScopedEnvironment>("DIDORA_FAKE_SERVER_TRACE", trace);
    }
    // Servers still on their way out after SendExit get up to 5 seconds each before the list must
    // be empty. A test may therefore end with SendExit and need not wait itself.
    void TearDown() override
    {
        std::remove(trace.c_str());
        ReapEndedServers();
        for (pid_t pid : UnreapedServers())
            AwaitServerExit(pid, 5000);
        EXPECT_TRUE(UnreapedServers().empty());
    }
    // The lines come back without their prefix: a trace that holds selector 9 gives "9" for
    // "recv".
    std::vector<std::string> TraceLines(const std::string& prefix) { return testhost::FileLinesWith(trace, prefix); }
    /// Waits until the trace holds `selector` as received.
    bool WaitForReceived(int32_t selector, milliseconds limit = milliseconds(5000))
    {
        // The trace is written by another process, so it is read again every 10 ms until the
        // limit. Whole lines are compared, so waiting for 2 is not satisfied by 25. A false return
        // means the time ran out, and callers must assert on it.
        const auto end = steady_clock::now() + limit;
        while (steady_clock::now() < end) {
            for (const std::string& s : TraceLines("recv"))
                if (s == std::to_string(selector))
                    return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }

    std::string trace;
    // Held by pointer because the trace's name is only known in SetUp. It lasts until the fixture
    // is destroyed, after TearDown.
    std::unique_ptr<ScopedEnvironment> traceEnv;
    ServerConfiguration config{DIDORA_FAKE_SERVER};
};

} // namespace

TEST(ServerProxyNames, ChannelNamesAreTheLibrarysRandomNames)
{
    // Plain ServerProxy objects, never connected: making one is enough to give it a name, and no
    // server is needed.
    ServerProxy a, b;
    EXPECT_TRUE(IsValidChannelName(a.name())) << a.name();
    EXPECT_TRUE(IsValidChannelName(b.name())) << b.name();
    EXPECT_NE(a.name(), b.name());
    EXPECT_FALSE(a.IsConnected());
    // Nothing can be sent before a connection; it fails without touching anything.
    EXPECT_THROW(a.SendExit(), std::runtime_error);
    EXPECT_FALSE(a.ProcessOneRequest());
}

TEST_F(ServerProxyTest, ConnectStartsTheConfiguredServerWithItsArguments)
{
    std::string channel;
    int32_t pid = 0;
    {
        // The inner scope destroys the proxy before the last checks, which look for shared objects
        // that carry the channel's name. Channel and pid are copied out because they are needed
        // after it is gone.
        TestServerProxy proxy;
        channel = proxy.name();
        proxy.Connect();
        pid = proxy.ServerProcessId();
        EXPECT_TRUE(proxy.IsConnected());
        EXPECT_TRUE(proxy.StartedServer());
        EXPECT_TRUE(IsOurServerProcess(pid));
        EXPECT_EQ(TraceLines("argv"),
                  (std::vector<std::string>{"-server:" + channel, "-clientpid:" + std::to_string(getpid())}));
        // The same two arguments as one text, each with a space before it, so the text begins with
        // a space.
        EXPECT_EQ(ServerParametersText(channel, getpid()),
                  " -server:" + channel + " -clientpid:" + std::to_string(getpid()));
        proxy.SendExit();
        EXPECT_TRUE(AwaitServerExit(pid, 5000));
    }
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_TRUE(SharedObjectsContaining(channel).empty());
}

TEST_F(ServerProxyTest, ProcessOneRequestWaitsAQuarterSecondForNothing)
{
    TestServerProxy proxy;
    proxy.Connect();
    const auto start = steady_clock::now();
    EXPECT_FALSE(proxy.ProcessOneRequest());
    const auto waited = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // The lower limit is 10 ms under the quarter second to allow for timer rounding. The upper one
    // is wide, so that a busy machine does not fail the test.
    EXPECT_GE(waited, 240);
    EXPECT_LT(waited, 2000);
    proxy.SendExit();
}

TEST_F(ServerProxyTest, ARenderFinishedFirstEndsTheLoopAfterOneRequest)
{
    // On selector 23 the server answers with a finish (24) and then a progress (36), so both can
    // be queued before the loop looks at its flag again.
    ScopedEnvironment script("DIDORA_FAKE_SERVER_SCRIPT", "23=finish:0,progress:10");
    TestServerProxy proxy;
    proxy.Connect();
    proxy.sendMessage(SelectorOnlyMessage<23>());
    proxy.RunRequestLoop();
    EXPECT_EQ(proxy.received, std::vector<int32_t>{24});
    EXPECT_FALSE(proxy.requestLoopRunning);
    // The progress behind it was not served by the loop.
    proxy.registerHandler(36, [&](const MessageSlot& m) { proxy.received.push_back(SelectorOf(m.data())); });
    // The handler for 36 was only registered after the loop had ended. Had the loop gone on to
    // drain the queue, the progress would have been taken without being noted, and nothing would
    // be left to serve here.
    EXPECT_TRUE(proxy.ProcessOneRequest());
    EXPECT_EQ(proxy.received, (std::vector<int32_t>{24, 36}));
    proxy.SendExit();
}

TEST_F(ServerProxyTest, AKilledServerEndsTheLoopWithAnErrorAndIsReaped)
{
    TestServerProxy proxy;
    proxy.Connect();
    const int32_t pid = proxy.ServerProcessId();
    // The kill comes from a second thread because this one is blocked in the loop. The 300 ms let
    // the loop begin its wait first. The pid is captured by value, so the thread never touches the
    // proxy.
    std::thread killer([pid] {
        std::this_thread::sleep_for(milliseconds(300));
        kill(pid, SIGKILL);
    });
    const auto start = steady_clock::now();
    try {
        proxy.RunRequestLoop();
        ADD_FAILURE() << "the loop ended without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The remote process is not running.");
    }
    // Joined before the checks that follow, since destroying a std::thread that is still joinable
    // ends the whole program.
    killer.join();
    // Silence of more than 2 whole seconds, then the liveness test.
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 4500);
    ReapEndedServers();
    // Checked ahead of the plain existence test so that a failure tells a zombie from a server
    // that is still running.
    EXPECT_FALSE(ProcessExists(pid) && IsZombie(pid));
    EXPECT_FALSE(ProcessExists(pid));
}

TEST_F(ServerProxyTest, TheWaitEndsWithTheServersOkAndShowsItselfOnce)
{
    // The wait sends selector 9, and the script makes the server answer it with 5, one of the
    // selectors that end the wait.
    ScopedEnvironment script("DIDORA_FAKE_SERVER_SCRIPT", "9=post:5");
    RecordScope scope(testhost::MakeSyntheticDocument(8, 8, testhost::DocumentColor::RGB, 8, false));
    TestServerProxy proxy;
    proxy.Connect();
    proxy.ShowWaitDialog(0);
    EXPECT_EQ(proxy.received, std::vector<int32_t>{5});
    // One call for the whole wait: the host is shown 0 of 1 and is not called again for each turn
    // of the wait.
    EXPECT_EQ(scope.host().ProgressCalls(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
    proxy.SendExit();
    // SendExit can return before the server has traced the message, so the full trace is compared
    // only once 25 is in it. It must then hold 9 from the wait and 25 from the exit, with nothing
    // between or after.
    ASSERT_TRUE(WaitForReceived(25));
    EXPECT_EQ(TraceLines("recv"), (std::vector<std::string>{"9", "25"}));
}

TEST_F(ServerProxyTest, ACancelInTheHostEndsTheWait)
{
    testhost::HostOptions options;
    // The host's first abort query is answered no and the second yes, so the wait goes round once
    // before it is cancelled. The count of 2 below shows that it does not ask again afterwards.
    options.abortFromCall = 2;
    RecordScope scope(testhost::MakeSyntheticDocument(8, 8, testhost::DocumentColor::RGB, 8, false), options);
    TestServerProxy proxy;
    proxy.Connect();
    proxy.ShowWaitDialog(0);
    // Without a script the server posts no OK or Cancel, so only the host's abort can have ended
    // the wait.
    EXPECT_TRUE(proxy.received.empty());
    EXPECT_EQ(scope.host().AbortCalls(), 2);
    proxy.SendExit();
}

TEST_F(ServerProxyTest, TheWaitEndsWithAnErrorWhenTheServerDies)
{
    // The server dies 100 ms after it gets the wait's message, without an answer. The wait can
    // notice this only by silence.
    ScopedEnvironment script("DIDORA_FAKE_SERVER_SCRIPT", "9=sleep:100,die");
    RecordScope scope(testhost::MakeSyntheticDocument(8, 8, testhost::DocumentColor::RGB, 8, false));
    TestServerProxy proxy;
    proxy.Connect();
    const auto start = steady_clock::now();
    try {
        proxy.ShowWaitDialog(0);
        ADD_FAILURE() << "the wait ended without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The remote process is not running.");
    }
    const auto waited = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // The death is not noticed at once: the liveness test comes after 2 to 3 s of silence. The
    // upper limit is that plus the 100 ms sleep and some slack.
    EXPECT_GE(waited, 2000);
    EXPECT_LT(waited, 3500);
}

TEST_F(ServerProxyTest, AReleasedServerIsReconnectedUntilItEnds)
{
    std::string channel;
    int32_t pid = 0;
    {
        TestServerProxy proxy;
        proxy.Connect();
        channel = proxy.name();
        pid = proxy.ServerProcessId();
        proxy.SendRelease();
        // The first proxy must not go away before the server has read its release, or the
        // reconnection below could meet a server that does not yet know it was let go.
        ASSERT_TRUE(WaitForReceived(27));
    }
    {
        TestServerProxy again;
        EXPECT_TRUE(again.Reconnect(channel, pid));
        EXPECT_EQ(again.name(), channel);
        // Reconnect takes up the running process, so this proxy did not start it, although it is
        // still a child of this test and is awaited as one.
        EXPECT_FALSE(again.StartedServer());
        again.SendExit();
        EXPECT_TRUE(AwaitServerExit(pid, 5000));
    }
    TestServerProxy late;
    // The server has ended, so the same channel and pid that worked a moment ago must now fail and
    // leave the proxy unconnected.
    EXPECT_ANY_THROW(late.Reconnect(channel, pid));
    EXPECT_FALSE(late.IsConnected());
    EXPECT_TRUE(SharedObjectsContaining(channel).empty());
}

TEST_F(ServerProxyTest, OnlyTheConfiguredServerOfThisUserIsOurs)
{
    // The connected proxy supplies one good half for each target below. Its real channel is paired
    // with the pids of this test, of process 1 and of 0, and its real pid with three bad channel
    // names, so each refusal has a single cause.
    TestServerProxy proxy;
    proxy.Connect();
    // Reconnection targets that are not ours are refused before anything is opened.
    for (const auto& [channel, pid] : std::vector<std::pair<std::string, int32_t>>{
             {proxy.name(), int32_t(getpid())}, {proxy.name(), 1}, {"12ab", proxy.ServerProcessId()},
             {"../x", proxy.ServerProcessId()}, {"", proxy.ServerProcessId()}, {proxy.name(), 0}}) {
        TestServerProxy other;
        try {
            other.Reconnect(channel, pid);
            ADD_FAILURE() << channel << " " << pid;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "The kept render server is not ours.");
        }
        EXPECT_FALSE(other.IsConnected());
        // No outgoing channel exists, which shows that the refusal came before anything was
        // opened.
        EXPECT_EQ(other.outgoingChannel(), nullptr);
    }
    EXPECT_TRUE(IsOurServerProcess(proxy.ServerProcessId()));
    EXPECT_FALSE(IsOurServerProcess(getpid()));
    EXPECT_FALSE(IsOurServerProcess(1));
    // To kill(), 0 and negative numbers mean process groups and not a process, so they must never
    // pass as a server's pid.
    EXPECT_FALSE(IsOurServerProcess(0));
    EXPECT_FALSE(IsOurServerProcess(-5));
    proxy.SendExit();
}

// ---- Finding the server ----

class ServerPathTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left a test early, so the next test does not find this one's
    // configuration.
    void TearDown() override { ServerConfiguration::Remove(); }
};

TEST_F(ServerPathTest, WithoutConfigurationTheLaunchFailsWithItsMessage)
{
    ServerConfiguration::Remove();
    EXPECT_TRUE(FindServerPath().path.empty());
    ServerProxy proxy;
    try {
        proxy.Connect();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // No path was found, so nothing stands between "at " and the line break.
        EXPECT_STREQ(e.what(), " Unable to launch server at \nError : 2");
    }
}

namespace {

// The inner block closes both streams before the mode is set. This flushes the copy, and Linux
// refuses to start a program that is still open for writing. The chmod is needed because a stream
// creates files without execute bits.
void CopyExecutable(const std::string& from, const std::string& to, unsigned mode = 0755)
{
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }
    chmod(to.c_str(), mode);
}

void MakeFolder(const std::string& path, unsigned mode)
{
    // mkdir takes the umask off the mode it is given: 0777 under umask 022 would become 0755, and
    // the open folder would no longer be open. A folder that already exists simply gets the new
    // mode.
    mkdir(path.c_str(), 0700);
    chmod(path.c_str(), mode); // exactly, whatever the umask
}

} // namespace

TEST_F(ServerPathTest, ConfigurationAndExecutableChecks)
{
    const std::string dir = "/tmp/didora-server-path-" + std::to_string(getpid());
    MakeFolder(dir, 0755);
    const std::string writable = dir + "/writable-server";
    {
        std::ofstream(writable) << "#!/bin/sh\n";
    }
    chmod(writable.c_str(), 0775);
    const std::string plain = dir + "/plain";
    {
        std::ofstream(plain) << "x";
    }
    chmod(plain.c_str(), 0644);
    const std::string server = DIDORA_FAKE_SERVER;
    // Copies of the server in folders of every kind, and links to it.
    const std::string open = dir + "/open", group = dir + "/group", sticky = dir + "/sticky";
    MakeFolder(open, 0777);
    MakeFolder(group, 0775);
    MakeFolder(sticky, 01777);
    for (const std::string& folder : {open, group, sticky})
        CopyExecutable(server, folder + "/server");
    ASSERT_EQ(symlink(server.c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink(server.c_str(), (open + "/link").c_str()), 0);
    // A relative link is resolved from the folder it lies in, so this one leads from the sticky
    // folder to the server in the open one. The refusal must name the open folder, not the link's
    // own.
    ASSERT_EQ(symlink("../open/server", (sticky + "/relative-link").c_str()), 0);

    struct Case {
        std::string content;
        // The mode of the configuration file, not of the server it names.
        unsigned mode;
        // The path as configured, with links not resolved, or empty when it must be refused.
        std::string expected;
        std::string reason; // a part of the refusal's text
    } cases[] = {
        {server, 0644, server, ""},
        {"[General]\nServerPath=\"" + server + "\"\n", 0644, server, ""},
        {"ServerPath=" + server + "\n", 0644, server, ""},                   // keys before any section are General
        {"[Other]\nServerPath=" + server + "\n", 0644, "", "no ServerPath"}, // another section
        {server, 0664, "", "may be changed by other users"},                 // the configuration is group-writable
        {server, 0646, "", "may be changed by other users"},                 // or world-writable
        {"[General]\nServerPath=fake_server\n", 0644, "", "not absolute"},
        {writable, 0644, "", "may be changed by other users"}, // the executable is group-writable
        {plain, 0644, "", "not executable"},
        {dir, 0644, "", "not a regular file"}, // a folder
        {"[General]\nServerPath=" + dir + "/missing\n", 0644, "", "cannot be found"},
        {open + "/server", 0644, "", "folder " + open + " of the configured server may be changed"},
        {group + "/server", 0644, "", "folder " + group + " of the configured server may be changed"},
        {sticky + "/server", 0644, sticky + "/server", ""}, // a sticky folder, our own file in it
        {dir + "/link", 0644, dir + "/link", ""},           // a link from a safe folder
        {open + "/link", 0644, "", "folder " + open + " of the configured server may be changed"},
        {sticky + "/relative-link", 0644, "", "folder " + open + " of the configured server may be changed"},
    };
    for (const Case& c : cases) {
        ServerConfiguration config(c.content, c.mode);
        const ServerPathLookup lookup = FindServerPath();
        EXPECT_EQ(lookup.path, c.expected) << c.content << " " << std::oct << c.mode;
        // An empty reason is found in any text, so for accepted paths this holds trivially. The
        // check below makes sure that a refusal always gives some reason.
        EXPECT_NE(lookup.reason.find(c.reason), std::string::npos) << c.content << ": " << lookup.reason;
        if (c.expected.empty()) {
            EXPECT_FALSE(lookup.reason.empty());
        }
    }
    if (geteuid() == 0) {
        // Files and folders of another user (root may make them).
        const std::string foreignServer = dir + "/foreign-server";
        const std::string foreignFolder = dir + "/foreign";
        CopyExecutable(server, foreignServer);
        ASSERT_EQ(chown(foreignServer.c_str(), 65534, 65534), 0);
        MakeFolder(foreignFolder, 0755);
        CopyExecutable(server, foreignFolder + "/server");
        ASSERT_EQ(chown(foreignFolder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(symlink(server.c_str(), (sticky + "/foreign-link").c_str()), 0);
        // lchown changes the link itself, where chown would follow it and give the real server
        // away. The target stays good, so only the link's owner can cause the refusal.
        ASSERT_EQ(lchown((sticky + "/foreign-link").c_str(), 65534, 65534), 0);
        const std::pair<std::string, std::string> foreign[] = {
            {foreignServer, "the configured server belongs to another user"},
            {foreignFolder + "/server",
             "folder " + foreignFolder + " of the configured server belongs to another user"},
            {sticky + "/foreign-link", "belongs to another user"}, // another user could replace it
        };
        for (const auto& [path, reason] : foreign) {
            ServerConfiguration config(path, 0644);
            const ServerPathLookup lookup = FindServerPath();
            EXPECT_EQ(lookup.path, "") << path;
            EXPECT_NE(lookup.reason.find(reason), std::string::npos) << path << ": " << lookup.reason;
        }
        // A configuration that root does not own is not trusted.
        ServerConfiguration config(server, 0644);
        ASSERT_EQ(chown(config.file().c_str(), 65534, 65534), 0);
        EXPECT_EQ(FindServerPath().path, "");
        std::remove(foreignServer.c_str());
        std::remove((foreignFolder + "/server").c_str());
        rmdir(foreignFolder.c_str());
        std::remove((sticky + "/foreign-link").c_str());
    } else {
        // A printed line in place of GTEST_SKIP, which would return here and leave out the link
        // check and the cleanup below.
        std::cout << "[ SKIPPED  ] files of another user need root to make them\n";
    }
    // A link in place of the configuration is not followed.
    {
        ServerConfiguration target(server, 0644);
        const std::string real = target.file() + ".real";
        // The file keeps its content, mode and owner under the new name, so the link in its place
        // is the only thing left to refuse.
        std::rename(target.file().c_str(), real.c_str());
        ASSERT_EQ(symlink(real.c_str(), target.file().c_str()), 0);
        EXPECT_EQ(FindServerPath().path, "");
        std::remove(real.c_str());
    }
    // The links go first because rmdir removes only empty folders, and two of them lie in folders
    // removed next.
    for (const std::string& link : {dir + "/link", open + "/link", sticky + "/relative-link"})
        std::remove(link.c_str());
    for (const std::string& folder : {open, group, sticky}) {
        std::remove((folder + "/server").c_str());
        rmdir(folder.c_str());
    }
    std::remove(writable.c_str());
    std::remove(plain.c_str());
    rmdir(dir.c_str());
}

TEST_F(ServerPathTest, AFolderReplacedAfterTheCheckIsRefusedAndNothingStarts)
{
    // The checked server lies in a folder of its own; between the checks and
    // the start, the folder is moved away and another with a program of the
    // same name put in its place.
    const std::string dir = "/tmp/didora-server-swap-" + std::to_string(getpid());
    const std::string folder = dir + "/bin", moved = dir + "/bin.checked";
    const std::string marker = dir + "/replacement-ran";
    MakeFolder(dir, 0755);
    MakeFolder(folder, 0755);
    CopyExecutable(DIDORA_FAKE_SERVER, folder + "/server");
    ServerConfiguration config(folder + "/server", 0644);
    // Shows that the path passes before the swap, so the failure below can only come from the
    // replacement.
    ASSERT_EQ(FindServerPath().path, folder + "/server");
    // Runs after the path is checked and before the start. The new folder and program have
    // acceptable owners and modes, so checking the path again for those alone would not notice the
    // swap. The lambda refers to this test's locals.
    SetServerCheckedHookForTesting([&] {
        std::rename(folder.c_str(), moved.c_str());
        MakeFolder(folder, 0755);
        std::ofstream(folder + "/server") << "#!/bin/sh\ntouch " << marker << "\n";
        chmod((folder + "/server").c_str(), 0755);
    });
    try {
        StartServerProcess(MakeChannelName());
        ADD_FAILURE() << "a server was started";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  " Unable to launch server at " + folder + "/server\nError : " + std::to_string(ESTALE));
    }
    // Cleared before the locals the hook refers to go out of scope, or a later start would call it
    // with dangling references.
    SetServerCheckedHookForTesting(nullptr);
    EXPECT_TRUE(UnreapedServers().empty());
    // A program that was wrongly started needs a moment to make its marker. Looking at once would
    // prove nothing.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the replacement ran";
    std::remove((folder + "/server").c_str());
    std::remove((moved + "/server").c_str());
    rmdir(folder.c_str());
    rmdir(moved.c_str());
    rmdir(dir.c_str());
}
