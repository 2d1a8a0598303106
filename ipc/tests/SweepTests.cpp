// Names left by processes that ended without closing are swept; names that
// a live process holds stay.

#include "IpcTestSupport.h"
#include "ipc/tests/support/PeerProcess.h"

#include "ipc/NamedMutex.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace didora::testing {
namespace {

class SweepTest : public IpcTest {};

TEST_F(SweepTest, NamesOfAKilledProcessAreSweptAndLiveOnesStay)
{
    NamedMutex live(Name("live"), NamedMutex::Mode::Create);
    PeerProcess peer(kTestPeer);
    ASSERT_EQ(peer.Ask("mutex-create " + Name("m")), "ok");
    ASSERT_EQ(peer.Ask("queue-create " + Name("q")), "ok");
    ASSERT_EQ(peer.Ask("buffer-create B " + channel + " 64 0").rfind("ok B" + channel + "0_", 0), 0u);
    peer.Tell("vanish");
    EXPECT_EQ(peer.Wait(), 7 << 8);
    // This process's mutex; the peer's mutex, queue and buffer.
    EXPECT_EQ(ObjectsContaining(channel).size(), 1u + 3u);

    EXPECT_GE(platform::SweepDeadObjects(), 3u);
    const auto left = ObjectsContaining(channel);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front(), Name("live"));
}

TEST_F(SweepTest, AnObjectStillBeingMadeIsLeftAlone)
{
    // A creator that has not yet written its header: young, so not swept.
    const std::string name = std::string("/") + platform::SharedObjectPrefix() + Name("young");
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    platform::SweepDeadObjects();
    EXPECT_EQ(ObjectsContaining(Name("young")).size(), 1u);
    ::shm_unlink(name.c_str());
}

} // namespace
} // namespace didora::testing
