// Named shared buffers: owner names and growth, openers following names,
// re-creation instead of attaching, and the checks on what the peer wrote.

#include "IpcTestSupport.h"
#include "ipc/tests/support/PeerProcess.h"

#include "ipc/IPCMemoryBuffer.h"
#include "ipc/InterProcessException.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::testing {
namespace {

class IPCMemoryBufferTest : public IpcTest {};

/// Whether `name` is `head` followed by a token.
bool OwnerName(const std::string& name, const std::string& head)
{
    return name.rfind(head, 0) == 0 && IsNameToken(name.substr(head.size()));
}

TEST_F(IPCMemoryBufferTest, OwnerNamesCountUpWithEachGrowthAndEndInAFreshToken)
{
    IPCMemoryBuffer out("OutData", channel, 16, true);
    EXPECT_TRUE(OwnerName(out.name(), "OutData" + channel + "0_")) << out.name();
    EXPECT_EQ(out.size(), 16);
    std::memset(out.data(), 0x5a, 16);
    const std::string first = out.name();

    // Same or smaller: nothing changes, content kept.
    EXPECT_FALSE(out.grow(16));
    EXPECT_FALSE(out.grow(8));
    EXPECT_EQ(out.name(), first);
    EXPECT_EQ(out.size(), 16);
    EXPECT_EQ(out.data()[15], 0x5a);

    EXPECT_TRUE(out.grow(4096));
    EXPECT_TRUE(OwnerName(out.name(), "OutData" + channel + "1_")) << out.name();
    // Nothing of the next name follows from the one before.
    EXPECT_NE(out.name().substr(out.name().size() - kNameTokenLength), first.substr(first.size() - kNameTokenLength));
    EXPECT_EQ(out.size(), 4096);
    // The old mapping is gone with its last holder.
    EXPECT_EQ(ObjectsContaining(first).size(), 0u);

    IPCMemoryBuffer noCounter("In", channel, 8, false);
    EXPECT_TRUE(OwnerName(noCounter.name(), "In" + channel + "_")) << noCounter.name();
    // The longest name the protocol makes still fits a message's 32 bytes.
    IPCMemoryBuffer longest("CCOutBuffer", "2147483647", 8, true);
    EXPECT_LE(longest.name().size(), 30u);
}

TEST_F(IPCMemoryBufferTest, OpenerSeesTheOwnersSizeAndContentAcrossProcesses)
{
    IPCMemoryBuffer unopened(true);
    EXPECT_EQ(unopened.data(), nullptr);
    EXPECT_EQ(unopened.size(), 0);

    PeerProcess peer(kTestPeer);
    const std::string answer = peer.Ask("buffer-create Pix " + channel + " 1000 7");
    ASSERT_EQ(answer.rfind("ok Pix" + channel + "0_", 0), 0u) << answer;
    IPCMemoryBuffer view(true);
    view.open(answer.substr(3));
    EXPECT_EQ(view.size(), 1000);
    EXPECT_EQ(view.data()[0], 7);
    EXPECT_EQ(view.data()[999], 7);
    peer.Ask("exit");
}

TEST_F(IPCMemoryBufferTest, OpeningASecondNameReleasesTheFirst)
{
    auto a = std::make_unique<IPCMemoryBuffer>("A", channel, 8, true);
    IPCMemoryBuffer b("B", channel, 8, true);
    IPCMemoryBuffer view(true);
    view.open(a->name());
    view.open(b.name());
    EXPECT_EQ(view.name(), b.name());
    a.reset();
    // Nobody holds the first one any more.
    EXPECT_EQ(ObjectsContaining("A" + channel).size(), 0u);
    EXPECT_EQ(ObjectsContaining("B" + channel).size(), 1u);
}

TEST_F(IPCMemoryBufferTest, AnOwnerNeverAttachesToAnOlderMapping)
{
    // The peer keeps viewing a small buffer when the owner makes a larger
    // one of the same name; the new one is separate, and the peer sees its
    // size when it opens the name again.
    PeerProcess peer(kTestPeer);
    ScriptNamesForTesting({}, {"Again01", "Again01"}); // the same name twice
    auto small = std::make_unique<IPCMemoryBuffer>("In", channel, 16, true);
    std::memset(small->data(), 1, 16);
    ASSERT_EQ(peer.Ask("buffer-open " + small->name()), "ok 16 1");
    const std::string name = small->name();
    small.reset();
    IPCMemoryBuffer large("In", channel, 1 << 20, true);
    ASSERT_EQ(large.name(), name);
    std::memset(large.data(), 2, 1 << 20);
    EXPECT_EQ(peer.Ask("buffer-open " + name), "ok 1048576 2");
    peer.Ask("exit");
}

TEST_F(IPCMemoryBufferTest, ASizePrefixBeyondTheMappingIsRefused)
{
    IPCMemoryBuffer owner("Bad", channel, 64, false);
    for (const int32_t claimed : {65, 1 << 30, -1}) {
        std::memcpy(owner.data() - 4, &claimed, 4);
        IPCMemoryBuffer view(false);
        EXPECT_EQ(ErrorOf([&] { view.open(owner.name()); }), "IPC buffer size exceeds its mapping") << claimed;
        EXPECT_EQ(view.data(), nullptr);
        EXPECT_EQ(view.size(), 0);
    }
    const int32_t honest = 64;
    std::memcpy(owner.data() - 4, &honest, 4);
    IPCMemoryBuffer view(false);
    view.open(owner.name());
    EXPECT_EQ(view.size(), 64);
}

TEST_F(IPCMemoryBufferTest, MissingForeignAndOddNamesAreRefused)
{
    IPCMemoryBuffer view(false);
    EXPECT_EQ(ErrorOf([&] { view.open("Missing" + channel); }), "IPC cannot create file mapping");
    EXPECT_EQ(ErrorOf([&] { view.open("../etc/passwd"); }), "IPC cannot create file mapping");
    EXPECT_EQ(ErrorOf([&] { view.open(""); }), "IPC cannot create file mapping");

    // A link planted under one of our names is not followed.
    const std::string folder = platform::SharedMemoryFolder();
    const std::string linkPath = folder + "/" + platform::SharedObjectPrefix() + "Link" + channel;
    ASSERT_EQ(::symlink("/etc/hostname", linkPath.c_str()), 0);
    EXPECT_EQ(ErrorOf([&] { view.open("Link" + channel); }), "IPC cannot create file mapping");
    ::unlink(linkPath.c_str());

    // An object of another user is refused (only a superuser can plant one here).
    if (::geteuid() == 0) {
        const std::string path = folder + "/" + platform::SharedObjectPrefix() + "Foreign" + channel;
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 4096), 0);
        ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
        ::close(fd);
        EXPECT_EQ(ErrorOf([&] { view.open("Foreign" + channel); }), "IPC cannot create file mapping");
        ::unlink(path.c_str());
        // Nor is it replaced by an owner that draws its name: the owner
        // takes another, and gives up only when every name it draws is taken.
        const std::string taken = folder + "/" + platform::SharedObjectPrefix() + "Foreign" + channel + "_Taken01";
        const int other = ::open(taken.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::fchown(other, 65534, 65534), 0);
        ::close(other);
        ScriptNamesForTesting({}, {"Taken01"});
        {
            IPCMemoryBuffer owner("Foreign", channel, 8, false);
            EXPECT_NE(owner.name(), "Foreign" + channel + "_Taken01");
        }
        ScriptNamesForTesting({}, std::vector<std::string>(kNameAttempts, "Taken01"));
        EXPECT_EQ(ErrorOf([&] { IPCMemoryBuffer("Foreign", channel, 8, false); }), "IPC cannot create file mapping");
        struct stat st;
        ASSERT_EQ(::lstat(taken.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << "the other user's object stays as it was";
        ::unlink(taken.c_str());
    }
}

TEST_F(IPCMemoryBufferTest, CreatedPrivateToTheUserWhateverTheUmask)
{
    const mode_t old = ::umask(0);
    IPCMemoryBuffer owner("Mode", channel, 8, true);
    ::umask(old);
    struct stat st;
    const std::string path =
        std::string(platform::SharedMemoryFolder()) + "/" + platform::SharedObjectPrefix() + owner.name();
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

} // namespace
} // namespace didora::testing
