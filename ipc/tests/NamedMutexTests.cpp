// Named mutexes across two processes: sharing, exclusion, lifetime by
// holders, take-over after a killed holder, and refusal of a live name.

#include "IpcTestSupport.h"
#include "ipc/tests/support/PeerProcess.h"

#include "ipc/InterProcessException.h"
#include "ipc/NamedMutex.h"

#include <atomic>
#include <functional>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

namespace didora::testing {
namespace {

using namespace std::chrono_literals;

class NamedMutexTest : public IpcTest {};

TEST_F(NamedMutexTest, PeerAndTestShareOneMutexThatExcludes)
{
    const std::string name = Name("m");
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("mutex-create " + name), "ok");
    // The peer holds the lock before the thread below starts, so the thread's lock() has to block.
    ASSERT_EQ(peer.Ask("mutex-lock " + name), "locked");

    NamedMutex mine(name, NamedMutex::Mode::Open);
    // Atomic because this thread reads it while the other may be writing it.
    std::atomic<bool> got{false};
    std::thread t([&] {
        mine.lock();
        got = true;
        mine.unlock();
    });
    // Long enough for the thread to reach lock(); checking at once would find false even without
    // any exclusion.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(got) << "the peer's lock did not exclude this process";
    ASSERT_EQ(peer.Ask("mutex-unlock " + name), "unlocked");
    t.join();
    EXPECT_TRUE(got);
    peer.Ask("exit");
}

TEST_F(NamedMutexTest, RecursiveForItsHolder)
{
    const std::string name = Name("m");
    NamedMutex m(name, NamedMutex::Mode::Create);
    m.lock();
    // A mutex that is not recursive would hang or fail here. Two locks are matched by two unlocks,
    // and the peer's lock further down shows that the mutex is really free afterwards.
    m.lock();
    m.unlock();
    m.unlock();
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("mutex-open " + name), "ok");
    EXPECT_EQ(peer.Ask("mutex-lock " + name, 3000), "locked");
    EXPECT_EQ(peer.Ask("mutex-unlock " + name), "unlocked");
    peer.Ask("exit");
}

TEST_F(NamedMutexTest, OpeningAfterTheCreatorClosedFails)
{
    const std::string name = Name("m");
    {
        PeerProcess peer(kTestPeer);
        ASSERT_EQ(peer.Ask("mutex-create " + name), "ok");
        // The temporary is destroyed within the statement, so this process holds nothing when the
        // peer closes and the peer's close is the last one.
        EXPECT_NO_THROW(NamedMutex(name, NamedMutex::Mode::Open));
        ASSERT_EQ(peer.Ask("close " + name), "closed");
        peer.Ask("exit");
    }
    EXPECT_EQ(ErrorOf([&] { NamedMutex(name, NamedMutex::Mode::Open); }), "Cannot open NamedMutex");

    // The same when the creator ended without closing (killed).
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("mutex-create " + name), "ok");
    // A killed process runs no clean-up and its object's name stays behind, so opening has to tell
    // a dead creator's object from a live one.
    peer.Kill();
    EXPECT_EQ(ErrorOf([&] { NamedMutex(name, NamedMutex::Mode::Open); }), "Cannot open NamedMutex");
}

TEST_F(NamedMutexTest, ObjectLivesWhileEitherProcessHoldsIt)
{
    const std::string name = Name("m");
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("mutex-create " + name), "ok");
    {
        NamedMutex mine(name, NamedMutex::Mode::Open);
        ASSERT_EQ(peer.Ask("close " + name), "closed");
        // The creator is gone but this process holds it: still there for others.
        EXPECT_EQ(peer.Ask("mutex-open " + name), "ok");
        EXPECT_EQ(peer.Ask("close " + name), "closed");
    }
    // The peer closed first and mine went at the end of the block, so this process was the last
    // holder and its release removed the object.
    EXPECT_TRUE(ObjectsContaining(name).empty());
    peer.Ask("exit");
}

TEST_F(NamedMutexTest, MutexOfAKilledHolderIsTakenOver)
{
    const std::string name = Name("m");
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("mutex-create " + name), "ok");
    NamedMutex mine(name, NamedMutex::Mode::Open);
    ASSERT_EQ(peer.Ask("mutex-lock " + name), "locked");
    // The waiter starts while the holder is still alive, so it has to notice the death during its
    // wait and not merely on entry.
    auto locked = std::async(std::launch::async, [&] {
        mine.lock();
        return true;
    });
    EXPECT_EQ(locked.wait_for(200ms), std::future_status::timeout);
    // Killing the peer leaves the mutex locked with nobody to unlock it.
    peer.Kill();
    ASSERT_EQ(locked.wait_for(5s), std::future_status::ready) << "the abandoned mutex was not taken over";
    EXPECT_TRUE(locked.get());
    mine.unlock();
    // Usable as before.
    mine.lock();
    mine.unlock();
}

TEST_F(NamedMutexTest, CreatingANameALiveObjectHasIsRefused)
{
    const std::string name = Name("m");
    // Held to the end of the test, so the name belongs to a live object both for the peer's
    // attempt and for the second one from this very process.
    NamedMutex mine(name, NamedMutex::Mode::Create);
    PeerProcess peer(kTestPeer);
    EXPECT_EQ(peer.Ask("mutex-create " + name), "error Cannot create NamedMutex");
    EXPECT_EQ(ErrorOf([&] { NamedMutex(name, NamedMutex::Mode::Create); }), "Cannot create NamedMutex");
    peer.Ask("exit");
}

TEST_F(NamedMutexTest, ANameLeftByADeadProcessIsCreatedAfresh)
{
    const std::string name = Name("m");
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("mutex-create " + name), "ok");
    ASSERT_EQ(peer.Ask("mutex-lock " + name), "locked");
    peer.Kill();
    // This checks the precondition: without a leftover object the creation below would only be
    // tested on a free name.
    ASSERT_FALSE(ObjectsContaining(name).empty());
    NamedMutex fresh(name, NamedMutex::Mode::Create);
    // The dead peer died holding the lock; the new mutex must not inherit that state, or this call
    // would not return.
    fresh.lock();
    fresh.unlock();
}

TEST(InterProcessExceptionTest, MessageSurvivesCopying)
{
    InterProcessException original("IPC cannot map view of file");
    InterProcessException copy = original;
    // Reading through the base class checks that what() is overridden, as a handler catching
    // std::exception would see it.
    const std::exception& base = copy;
    EXPECT_STREQ(base.what(), "IPC cannot map view of file");
    EXPECT_STREQ(original.what(), copy.what());
}

} // namespace
} // namespace didora::testing
