// Proxies across two processes: queue names, ping, dispatch, answers,
// the broken-link rules, progress posts and the peer's liveness.

#include "IpcTestSupport.h"
#include "ipc/tests/support/PeerProcess.h"

#include "ipc/ClientProxy.h"
#include "ipc/IPCMemoryBuffer.h"
#include "ipc/InterProcessException.h"
#include "ipc/MessageQueue.h"
#include "ipc/ProxyChannel.h"

#include <boost/function.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace didora::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int64_t Millis(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A plug-in peer whose proxy and channel exist, and the server's proxy in
// this process, linked as in a real start.
class LinkedProxyTest : public IpcTest {
protected:
    // The order matters: the server's constructor opens the peer's queue, so the peer's proxy must
    // exist first. The peer in turn can find the server's channel only after it is told this
    // process's id and the token, which exist once the server is built.
    void SetUp() override
    {
        IpcTest::SetUp();
        peer = std::make_unique<PeerProcess>(kTestPeer);
        ASSERT_EQ(peer->Ask("proxy " + channel), "ok");
        server = std::make_unique<ClientProxy>(channel, peer->Pid());
        server->setTimings(QuickTimings());
        ASSERT_EQ(peer->Ask("proxy-peer " + std::to_string(::getpid()) + " " + server->channelToken()), "ok");
    }
    // A test may already have dropped the peer, hence the check. The peer is told to exit without
    // waiting for an answer, and both ends are gone before the base class cleans up.
    void TearDown() override
    {
        if (peer)
            peer->Tell("exit");
        peer.reset();
        server.reset();
        IpcTest::TearDown();
    }
    // Posts as the plug-in would (a 4-byte record).
    void PeerPosts(int selector) { ASSERT_EQ(peer->Ask("post " + std::to_string(selector)), "posted"); }

    std::unique_ptr<PeerProcess> peer;
    std::unique_ptr<ClientProxy> server;
};

TEST(ProxyNamesTest, QueueNamesJoinPrefixChannelProcessIdAndToken)
{
    // The parts are joined without a separator; just the token, when there is one, is set off by
    // an underscore.
    EXPECT_EQ(ProxyBase::requestQueueName("1234", 5678), "kwipcreq12345678");
    EXPECT_EQ(ProxyBase::responseQueueName("1234", 5678), "kwipcrsp12345678");
    EXPECT_EQ(ProxyBase::requestQueueName("1234", 5678, "Ab3dE9k"), "kwipcreq12345678_Ab3dE9k");
}

TEST(ChannelNameTest, TokensAreLettersAndDigitsAndDiffer)
{
    std::set<std::string> seen;
    std::set<char> letters;
    for (int i = 0; i < 256; ++i) {
        const std::string t = MakeNameToken();
        EXPECT_TRUE(IsNameToken(t)) << t;
        seen.insert(t);
        letters.insert(t.begin(), t.end());
    }
    // Seven characters out of 62 give about 3.5 * 10^12 tokens, so a repeat among 256 is
    // practically ruled out. The 1792 characters drawn meet each letter about 29 times on average,
    // which makes the bound of 55 below a loose one.
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_GT(letters.size(), 55u) << "drawn from all 62 letters and digits";
    // The first three have the wrong length (0, 6 and 8). The other three have the right seven
    // characters, so only the check of the characters themselves can refuse them.
    for (const char* bad : {"", "Ab3dE9", "Ab3dE9kk", "Ab3_E9k", "../../x", "Ab3dE9\n"})
        EXPECT_FALSE(IsNameToken(bad)) << bad;
    // A tail is an optional counter, an underscore and a token. The flag says whether the counter
    // must be there: "0_Ab3dE9k" passes with it and fails without it, and "_Ab3dE9k" the other way
    // round. A counter of eleven digits is too long.
    const struct {
        const char* tail;
        bool counter;
        bool ok;
    } tails[] = {{"0_Ab3dE9k", true, true},   {"12_Ab3dE9k", true, true},  {"_Ab3dE9k", false, true},
                 {"_Ab3dE9k", true, false},   {"0_Ab3dE9k", false, false}, {"0", true, false},
                 {"0_Ab3dE9", true, false},   {"x_Ab3dE9k", true, false},  {"12345678901_Ab3dE9k", true, false},
                 {"0_Ab3dE9k_", true, false}, {"", false, false}};
    for (const auto& t : tails)
        EXPECT_EQ(IsBufferNameTail(t.tail, t.counter), t.ok) << t.tail << " " << t.counter;
}

TEST(ChannelNameTest, NamesAreDecimalAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string n = MakeChannelName();
        EXPECT_TRUE(IsValidChannelName(n)) << n;
        // The name must fit a positive 32-bit integer, up to 2147483647.
        EXPECT_LE(std::stoll(n), 0x7fffffffLL);
        seen.insert(n);
    }
    // Random draws from this smaller range may repeat now and then, so a few equal names are
    // tolerated.
    EXPECT_GT(seen.size(), 60u);
    for (const char* bad : {"", "12a", "-1", "12345678901", "../1", "1 2"})
        EXPECT_FALSE(IsValidChannelName(bad)) << bad;
}

TEST_F(IpcTest, EachSideCreatesOneChannelNamedWithItsOwnProcessId)
{
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("proxy " + channel), "ok");
    const std::string peerPid = std::to_string(peer.Pid());
    const std::string self = std::to_string(::getpid());
    {
        ClientProxy server(channel, peer.Pid());
        ASSERT_TRUE(IsNameToken(server.channelToken()));
        // Each channel is one object, named like its request queue; the
        // server's ends in the token only its ping's answer tells.
        const std::set<std::string> expected = {"kwipcreq" + channel + peerPid,
                                                "kwipcreq" + channel + self + "_" + server.channelToken()};
        const auto names = ObjectsContaining(channel);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
        // The set would hide a doubled name, so the number of objects is checked as well.
        EXPECT_EQ(names.size(), 2u);
        ASSERT_EQ(peer.Ask("proxy-peer " + std::to_string(::getpid()) + " " + server.channelToken()), "ok");
        // Tell, not Ask: the peer prints its pong only after this process has served the ping, so
        // waiting for a line here would leave both sides waiting for each other.
        peer.Tell("ping");
        ASSERT_TRUE(server.processRequest(5000));
        EXPECT_EQ(peer.ReadLine(), "pong 1 " + server.channelToken());
    }
    peer.Ask("exit");
}

TEST_F(IpcTest, ANameAnotherObjectHasIsGivenUpForAnother)
{
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("proxy " + channel), "ok");
    // Live objects under the first names the server's channel and a buffer
    // will draw: the server's channel under a name of this user's, the
    // buffer under one of another user's (an owner replaces its own).
    auto squatter = MessageQueue::create(ProxyBase::requestQueueName(channel, ::getpid(), "Squat01"), 1, 4);
    const std::string foreign = std::string(platform::SharedMemoryFolder()) + "/" + platform::SharedObjectPrefix() +
                                "OutData" + channel + "0_Squat02";
    // Giving a file to another user takes root rights, so the buffer's half of the test runs only
    // then.
    const bool root = ::geteuid() == 0;
    if (root) {
        // O_EXCL makes the call fail if the name is already there, so the test cannot take over a
        // file it did not create.
        const int fd = ::open(foreign.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
        ::close(fd);
    }
    ScriptNamesForTesting({}, {"Squat01", "Squat02"});
    {
        ClientProxy server(channel, peer.Pid());
        EXPECT_TRUE(IsNameToken(server.channelToken()));
        EXPECT_NE(server.channelToken(), "Squat01");
        if (root) {
            IPCMemoryBuffer out("OutData", channel, 64, true);
            // rfind with position 0 tests for a prefix: the new name keeps the fixed part and the
            // counter, and just the token differs from the occupied one.
            EXPECT_EQ(out.name().rfind("OutData" + channel + "0_", 0), 0u) << out.name();
            EXPECT_NE(out.name(), "OutData" + channel + "0_Squat02");
        }
    }
    // Clears the script, so that no token left from this test reaches a later one.
    ScriptNamesForTesting({}, {});
    // Without root the foreign file was never made; the unlink that follows then merely fails, and
    // its result is ignored.
    squatter.reset();
    ::unlink(foreign.c_str());
    peer.Ask("exit");
}

TEST_F(IpcTest, AServerWithoutThePlugInsQueuesFailsToStart)
{
    // The parent is a live process with a valid id but no queues of this channel, so the failure
    // comes from the missing queue and not from the id.
    EXPECT_EQ(ErrorOf([&] { ClientProxy(channel, ::getppid()); }), "Cannot open NamedMutex");
    EXPECT_EQ(ErrorOf([&] { ClientProxy("12x", ::getppid()); }), "Invalid channel name");
    EXPECT_EQ(ErrorOf([&] { ClientProxy(channel, 0); }), "Invalid process id");
}

TEST_F(LinkedProxyTest, APingIsAnswered)
{
    peer->Tell("ping");
    ASSERT_TRUE(server->processRequest(5000));
    EXPECT_EQ(peer->ReadLine(), "pong 1 " + server->channelToken());
}

TEST_F(LinkedProxyTest, OneRequestIsDispatchedPerPoll)
{
    int calls = 0;
    // The handler runs inside processRequest on this thread, so a plain counter is enough and can
    // be checked right after the call.
    server->registerHandler(7, [&](const MessageSlot& m) {
        EXPECT_EQ(SelectorOf(m.data()), 7);
        ++calls;
    });
    const auto start = Clock::now();
    EXPECT_FALSE(server->processRequest(0));
    EXPECT_LT(Millis(start), 250);
    EXPECT_EQ(calls, 0);

    // Both requests are waiting before the first poll, so a poll that emptied the queue would show
    // as two calls.
    PeerPosts(7);
    PeerPosts(7);
    EXPECT_TRUE(server->processRequest(0));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(server->processRequest(0));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(server->processRequest(0));
}

TEST_F(LinkedProxyTest, UnknownAndEmptyHandlersRaiseAndConsumeTheRequest)
{
    PeerPosts(26);
    EXPECT_EQ(ErrorOf([&] { server->processRequest(1000); }), "Unknown selector in handleRequest.");
    // The request left the queue before the error was raised; otherwise one unknown selector would
    // come up again on every poll and block those behind it.
    EXPECT_FALSE(server->processRequest(0));

    // Registering an empty function is accepted; the error comes only when a request makes the
    // proxy call it.
    server->registerHandler(9, RequestHandler());
    PeerPosts(9);
    EXPECT_THROW(server->processRequest(1000), boost::bad_function_call);
    EXPECT_FALSE(server->processRequest(0));

    // A handler registered again replaces the first.
    int which = 0;
    server->registerHandler(9, [&](const MessageSlot&) { which = 1; });
    server->registerHandler(9, [&](const MessageSlot&) { which = 2; });
    PeerPosts(9);
    EXPECT_TRUE(server->processRequest(1000));
    EXPECT_EQ(which, 2);
}

TEST_F(LinkedProxyTest, ARequestGetsItsAnswer)
{
    uint8_t request[76] = {};
    wire::PutInt32(request, 16);
    wire::PutInt32(request + 4, 1234);
    // The call blocks until the answer arrives, so it runs on its own thread while this one makes
    // the peer serve and answer. The request buffer is captured by reference and must stay alive
    // until then.
    auto pending = std::async(std::launch::async, [&] { return server->sendAndWaitBytes(request, sizeof request, 17); });
    // The peer repeats the first two integers of the record, which shows that the selector and the
    // value behind it arrived. It must take the request before it answers.
    ASSERT_EQ(peer->Ask("serve 5000"), "request 16 1234");
    ASSERT_EQ(peer->Ask("answer 17 -128"), "answered");
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    const MessageSlot answer = pending.get();
    EXPECT_EQ(wire::GetInt32(answer.data()), 17);
    EXPECT_EQ(wire::GetInt32(answer.data() + 4), -128);
    EXPECT_FALSE(server->isBroken());
}

TEST_F(LinkedProxyTest, AnAnswerOfAnotherSelectorIsRefusedWithoutBreakingTheLink)
{
    uint8_t request[76] = {};
    wire::PutInt32(request, 16);
    auto pending = std::async(std::launch::async, [&] { return server->sendAndWaitBytes(request, sizeof request, 17); });
    ASSERT_EQ(peer->Ask("serve 5000"), "request 16 0");
    ASSERT_EQ(peer->Ask("answer 19 0"), "answered");
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    // The exception was thrown on the other thread and kept in the future; get() throws it again
    // here. The peer is alive and did answer, so the link stays usable.
    EXPECT_EQ(ErrorOf([&] { pending.get(); }), "Unexpected selector received.");
    EXPECT_FALSE(server->isBroken());
}

TEST_F(LinkedProxyTest, AKilledPeerIsNoticedWhileWaitingAndBreaksTheLink)
{
    // Rounds of 60 s as in the product; the peer's process is looked at every 100 ms.
    ProxyTimings t = QuickTimings(300, 60000, 100);
    server->setTimings(t);
    uint8_t request[76] = {};
    wire::PutInt32(request, 18);
    // The id is copied out so that the killing thread needs no access to the peer object.
    const pid_t victim = peer->Pid();
    const auto start = Clock::now();
    // The delay lets the main thread get into its wait first, so the death is noticed there and
    // not at the start of the call.
    std::thread killer([victim] {
        std::this_thread::sleep_for(300ms);
        ::kill(victim, SIGKILL);
    });
    const std::string error = ErrorOf([&] { server->sendAndWaitBytes(request, sizeof request, 19); });
    killer.join();
    EXPECT_EQ(error, "The remote process is not running.");
    // A round lasts 60 s, so an end within 5 s can come only from the regular look at the process.
    EXPECT_LT(Millis(start), 5000);
    EXPECT_TRUE(server->isBroken());
    EXPECT_FALSE(server->isPeerAlive());

    EXPECT_EQ(ErrorOf([&] { server->sendMessage(msgPing()); }), "Coms are broken in sendMessage.");
    EXPECT_EQ(ErrorOf([&] { server->sendAndWaitBytes(request, sizeof request, 19); }), "Coms are broken");
    // A progress post is dropped quietly when the queue is full, but a broken link is still
    // reported.
    EXPECT_EQ(ErrorOf([&] { server->postProgress(msgProgress()); }), "Coms are broken");
    // Dropped here so that TearDown does not send "exit" to a process that is dead.
    peer.reset();
}

TEST_F(LinkedProxyTest, AFailedPostBreaksTheLinkButRequestsAreStillServed)
{
    // The peer reads nothing meanwhile, so ten messages fill its queue and the eleventh has to
    // wait out the send time-out of about 300 ms.
    for (int i = 0; i < 10; ++i)
        server->sendMessage(msgPing());
    const auto start = Clock::now();
    EXPECT_EQ(ErrorOf([&] { server->sendMessage(msgPing()); }), "Unable to send message on outgoing channel.");
    EXPECT_GE(Millis(start), 290);
    EXPECT_TRUE(server->isBroken());
    EXPECT_EQ(ErrorOf([&] { server->sendMessage(msgPing()); }), "Coms are broken in sendMessage.");

    int calls = 0;
    // The broken state concerns what this side sends on its own; requests coming in are still
    // dispatched, and the pong at the end shows that even their answers go out.
    server->registerHandler(7, [&](const MessageSlot&) { ++calls; });
    PeerPosts(7);
    EXPECT_TRUE(server->processRequest(1000));
    EXPECT_EQ(calls, 1);
    peer->Tell("ping");
    EXPECT_TRUE(server->processRequest(5000));
    EXPECT_EQ(peer->ReadLine(), "pong 1 " + server->channelToken());
}

TEST_F(LinkedProxyTest, AProgressPostToAFullQueueIsDroppedSilently)
{
    // The send time-out is raised to 3000 ms so that the bound of 1000 below tells a post that
    // does not wait from one that waits and then gives up.
    server->setTimings(QuickTimings(3000));
    for (int i = 0; i < 10; ++i)
        server->sendMessage(msgPing());
    const auto start = Clock::now();
    EXPECT_NO_THROW(server->postProgress(msgProgress()));
    EXPECT_LT(Millis(start), 1000) << "no wait for queue space";
    EXPECT_FALSE(server->isBroken());
}

TEST_F(IpcTest, PeerLivenessFollowsTheProcessAndReapsAChild)
{
    TestProxy proxy(channel);
    EXPECT_TRUE(proxy.isPeerAlive()) << "a peer id of 0 counts as alive";

    // The child just sleeps until it is killed. Should pause() return, _exit ends it without
    // running the test program's exit handlers a second time.
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    proxy.setPeerProcessId(child);
    EXPECT_TRUE(proxy.isPeerAlive());
    ::kill(child, SIGKILL);
    const auto start = Clock::now();
    // The signal takes effect a little later than kill() returns, so the state is polled, for at
    // most 5 s.
    while (proxy.isPeerAlive() && Millis(start) < 5000)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(proxy.isPeerAlive());
    // The ended child was collected, not left as a zombie.
    int status = 0;
    // waitpid fails with ECHILD when there is no such child to collect, so isPeerAlive() must
    // already have collected it.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // A fresh proxy has not seen the process alive and finds no child to collect, so it must
    // recognise the id as gone by itself.
    TestProxy gone(channel);
    gone.setPeerProcessId(child);
    EXPECT_FALSE(gone.isPeerAlive());
}

} // namespace
} // namespace didora::testing
