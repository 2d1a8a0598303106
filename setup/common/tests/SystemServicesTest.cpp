// Running programs, the desktop user, and opening web addresses.

#include "setup/common/SystemServices.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::SetupTestRoot;

// The order is uid, gid, name, home folder. The home folder is what the address test later expects
// as HOME.
const UserAccount kAlice{1000, 1000, QStringLiteral("alice"), QStringLiteral("/home/alice")};

TEST(RunningProgramsTest, FindsProgramsInTheProcessFolder)
{
    SetupTestRoot root;
    root.AddProcess(1, QStringLiteral("/sbin/init"));
    // With no executable to read, the name has to come from the command line.
    root.AddProcess(77, QString(), "/usr/bin/cmdline-only\0--flag");
    // Linux adds " (deleted)" to the executable link of a running program whose file was removed
    // or replaced; the suffix must not become part of the name.
    root.AddProcess(120, QStringLiteral("/usr/lib/host/hostapp (deleted)"));
    root.AddProcess(4, QString(), QByteArray()); // a kernel thread: no executable, no arguments
    root.AddProcess(9999, QStringLiteral("/opt/host/PHOTOSHOP.EXE"));
    // The real process folder also holds entries that are no process numbers; this one must not
    // yield a name.
    QDir().mkpath(root.Roots().processes + QStringLiteral("/self"));

    // The names come in the order of the process numbers 1, 77, 120, 9999. Sorting the folder
    // names as text would put 120 before 77. Process 4 has no name and is left out.
    EXPECT_EQ(ListProcessNames(), (QStringList{QStringLiteral("init"), QStringLiteral("cmdline-only"),
                                               QStringLiteral("hostapp"), QStringLiteral("PHOTOSHOP.EXE")}));
    // The wanted file name is what follows the last slash of either kind, and it matches when a
    // process name begins with it, ignoring case. An empty name begins every process name, so it
    // has to be refused separately.
    const struct {
        const char* path;
        bool running;
    } cases[] = {
        {"C:\\Program Files\\Adobe\\Photoshop.exe", true}, // the last process, other letter case
        {"/opt/x/photoshop", true},                        // a name that begins the image name
        {"/opt/x/PHOTOSHOP.EXE.old", false},               // longer than the image name
        {"hostapp", true},
        {"cmdline-only", true},
        {"/usr/bin/", false}, // no file name
        {"", false},
        {"absent", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsProcessRunning(QString::fromUtf8(c.path)), c.running) << c.path;
}

// For root the answer comes from SUDO_UID or PKEXEC_UID, and it counts only if the whole text is a
// number, the number isn't 0 and the account exists. A program that isn't root gets its own
// account and ignores the variables, as the last case shows with SUDO_UID set to 0.
TEST(DesktopUserTest, IsTheInvokingUserNeverRoot)
{
    const struct Case {
        const char* what;
        uid_t self;
        const char* sudoUid;
        const char* pkexecUid;
        int expected; // uid, or -1 for none
    } cases[] = {
        {"sudo", 0, "1000", nullptr, 1000},          {"pkexec", 0, nullptr, "1000", 1000},
        {"root logged in", 0, nullptr, nullptr, -1}, {"sudo from root", 0, "0", nullptr, -1},
        {"garbage", 0, "1000x", nullptr, -1},        {"unknown user", 0, "4242", nullptr, -1},
        {"not root", 1000, "0", nullptr, 1000},
    };
    for (const Case& c : cases) {
        SetupTestRoot root;
        root.Platform().effectiveUid = c.self;
        // Root is a known account here, so "sudo from root" gives no user because the uid is 0 and
        // not because the lookup failed.
        root.Platform().users.insert(0, UserAccount{0, 0, QStringLiteral("root"), QStringLiteral("/root")});
        root.Platform().users.insert(1000, kAlice);
        if (c.sudoUid)
            root.Platform().environment.insert(QStringLiteral("SUDO_UID"), QLatin1String(c.sudoUid));
        if (c.pkexecUid)
            root.Platform().environment.insert(QStringLiteral("PKEXEC_UID"), QLatin1String(c.pkexecUid));
        const auto user = DesktopUser();
        EXPECT_EQ(user ? int(user->uid) : -1, c.expected) << c.what;
    }
}

TEST(OpenUrlTest, OpensWebAddressesAsTheDesktopUserAndShowsAnythingElse)
{
    // An address is opened only if, once trimmed, it parses strictly as http or https with a host
    // and there is an invoking user. What the opener gets is the trimmed text, with %C3%A9 still
    // encoded.
    const struct Case {
        const char* what;
        const char* url;
        bool sudo;
        int spawnError;
        const char* opened; // what the opener gets, or nullptr: the address is shown
    } cases[] = {
        {"https", "  https://www.dodedida.example/safelinks/didora7/tutorial \n", true, 0,
         "https://www.dodedida.example/safelinks/didora7/tutorial"},
        {"http, encoded", "http://dodedida.example/a b", true, 0, nullptr}, // strict parsing refuses the blank
        {"http with query", "http://dodedida.example/p?q=%C3%A9", true, 0, "http://dodedida.example/p?q=%C3%A9"},
        {"file", "file:///etc/shadow", true, 0, nullptr},
        {"file with a host", "file://localhost/etc/shadow", true, 0, nullptr},
        {"ftp", "ftp://dodedida.example/", true, 0, nullptr},
        {"javascript", "javascript:alert(1)", true, 0, nullptr},
        {"bare path", "/usr/bin/xterm", true, 0, nullptr},
        {"no host", "https://", true, 0, nullptr},
        {"option-like", "--help", true, 0, nullptr},
        {"root without an invoking user", "https://dodedida.example/", false, 0, nullptr},
        {"opener missing", "https://dodedida.example/", true, ENOENT, nullptr},
    };
    for (const Case& c : cases) {
        SetupTestRoot root;
        auto& platform = root.Platform();
        platform.effectiveUid = 0;
        platform.users.insert(1000, kAlice);
        // The test platform records the request even when it returns this error, so the case with
        // ENOENT still finds one entry in spawned.
        platform.spawnError = c.spawnError;
        // These three variables stand for root's own environment. HOME must be replaced by the
        // user's, DISPLAY must pass through because the opener needs the user's screen, and
        // LD_PRELOAD must not reach the other user's program.
        platform.environment.insert(QStringLiteral("HOME"), QStringLiteral("/root"));
        platform.environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        platform.environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("/tmp/evil.so"));
        if (c.sudo)
            platform.environment.insert(QStringLiteral("SUDO_UID"), QStringLiteral("1000"));

        OpenUrlInDefaultBrowser(QString::fromUtf8(c.url));

        // A start is expected with an invoking user and either an address to open or a start that
        // fails. "opener missing" has no opened text but an error, so it counts as tried and also
        // shows the address; "ftp" has neither and must not reach the start at all.
        const bool tried = c.sudo && (c.opened || c.spawnError);
        // This must stop the test on a mismatch, because first() below needs a non-empty list.
        ASSERT_EQ(platform.spawned.size(), tried ? 1 : 0) << c.what;
        if (tried) {
            const SpawnRequest& r = platform.spawned.first();
            EXPECT_EQ(r.program, QLatin1String(kUrlOpener)) << c.what;
            EXPECT_EQ(r.user.uid, uid_t(1000)) << c.what;
            EXPECT_EQ(r.user.gid, gid_t(1000)) << c.what;
            EXPECT_TRUE(r.environment.contains(QStringLiteral("HOME=/home/alice"))) << c.what;
            EXPECT_TRUE(r.environment.contains(QStringLiteral("DISPLAY=:0"))) << c.what;
            EXPECT_FALSE(r.environment.join(QLatin1Char('\n')).contains(QLatin1String("LD_PRELOAD"))) << c.what;
            EXPECT_FALSE(r.environment.contains(QStringLiteral("HOME=/root"))) << c.what;
            if (c.opened) {
                EXPECT_EQ(r.arguments, QStringList{QLatin1String(c.opened)}) << c.what;
            }
        }
        const auto& shown = root.Messages().Shown();
        // Each address ends in one of two ways: opened without a message, or shown in exactly one
        // message.
        if (c.opened && !c.spawnError) {
            EXPECT_TRUE(shown.isEmpty()) << c.what;
        } else {
            ASSERT_EQ(shown.size(), 1) << c.what;
            // The address is shown as it was given apart from the trimming, so "a b" keeps its
            // blank.
            EXPECT_TRUE(shown.first().text.endsWith(QString::fromUtf8(c.url).trimmed())) << c.what;
        }
    }
}

// No SUDO_UID is set, so the user can only come from the effective uid. The request still goes
// through the same start, with the program's own account.
TEST(OpenUrlTest, AProgramThatIsNotRootOpensAsItself)
{
    SetupTestRoot root;
    root.Platform().effectiveUid = 1000;
    root.Platform().users.insert(1000, kAlice);
    OpenUrlInDefaultBrowser(QStringLiteral("https://dodedida.example/"));
    ASSERT_EQ(root.Platform().spawned.size(), 1);
    EXPECT_EQ(root.Platform().spawned.first().user.uid, uid_t(1000));
}

// The real start as another user: the program runs with that user's ids
// and none of root's. Needs root; a user the system has (nobody).
TEST(SpawnAsUserTest, TheProgramRunsWithTheUsersIdsOnly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a program as another user";
    // This is the real platform, not the one of a SetupTestRoot, so the calls below start real
    // processes.
    SetupPlatform platform;
    const auto nobody = platform.LookupUser(65534);
    if (!nobody)
        GTEST_SKIP() << "no user 65534";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir makes a folder that only its owner, here root, may enter. Without the wider
    // mode the other user could not create the file.
    chmod(dir.path().toUtf8().constData(), 0777);
    const QString out = dir.path() + QStringLiteral("/ids");
    SpawnRequest request;
    request.program = QStringLiteral("/bin/sh");
    // The output goes to a ".part" file that is renamed once all four lines are written. The loop
    // below waits for the final name, so it can't read half a file.
    request.arguments = QStringList{
        QStringLiteral("-c"),
        QStringLiteral("{ id -u; id -g; id -G; echo \"$SECRET\"; } > '%1.part' && mv '%1.part' '%1'").arg(out)};
    request.user = *nobody;
    // PATH is the only variable passed, so the shell finds id and mv, and $SECRET prints as an
    // empty line.
    request.environment = QStringList{QStringLiteral("PATH=/usr/bin:/bin")};
    ASSERT_EQ(platform.SpawnAsUser(request), 0);
    QFile file(out);
    // The script may still be running when the start returns, so the test waits up to 500 times 10
    // ms, about five seconds. If the file doesn't appear, the open below fails the test.
    for (int i = 0; i < 500 && !file.exists(); ++i)
        usleep(10000);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Four lines that each end in a line feed split into five pieces, the last one empty, hence
    // "at least 4" below.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QByteArray::number(nobody->uid));
    EXPECT_EQ(lines[1], QByteArray::number(nobody->gid));
    // The groups are compared as whole numbers, so a group such as 100 isn't mistaken for 0.
    EXPECT_FALSE(lines[2].split(' ').contains("0")); // no group of root's
    EXPECT_EQ(lines[3], QByteArray());               // only the environment it was given
    // A program that can't be started is reported to the caller as an errno value, which is how
    // OpenUrlInDefaultBrowser can learn that the opener is missing.
    EXPECT_EQ(platform.SpawnAsUser(SpawnRequest{QStringLiteral("/nonexistent/opener"), {}, *nobody, {}}), ENOENT);
    const UserAccount root{0, 0, QStringLiteral("root"), QStringLiteral("/root")};
    // A request for uid 0 is refused even though the program exists.
    EXPECT_EQ(platform.SpawnAsUser(SpawnRequest{QStringLiteral("/bin/true"), {}, root, {}}), EPERM);
}

} // namespace
} // namespace didora::setup
