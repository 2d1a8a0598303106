// Naming the program that launched this one.

#include "app/HostApplicationInfo.h"
#include "app/StandaloneHostAdapter.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/fixtures/ImageFixtures.h"

#include <QDir>

namespace didora {
namespace {

using testing::TempFolderTest;

// Builds small ELF files with a package note and checks which host name is derived from them, then
// tests the helpers that find the launching process and its executable. The name comes from the
// file name and the version from the note's JSON, so each case controls both. Damaged files matter
// as much as good ones, because the file read belongs to whatever program started this one.
class HostApplicationInfoTest : public TempFolderTest {
protected:
    QString Executable(const QString& name, const QByteArray& json, bool asSegment = true)
    {
        const QString path = Path(name);
        EXPECT_TRUE(fixtures::WriteBytes(path, fixtures::ElfWithPackageNote(json, asSegment)));
        return path;
    }
};

// The version is inserted without escaping, so it must not contain quotes or backslashes. The
// package name is always viewer, which shows that the expected names do not come from the note.
QByteArray Package(const char* version)
{
    return QByteArray("{\"type\":\"deb\",\"name\":\"viewer\",\"version\":\"") + version + "\"}";
}

TEST_F(HostApplicationInfoTest, NameAndVersionOfTheLauncher)
{
    // The name ends at the first dot, so my.editor gives my, and both Lightroom spellings become
    // LR. Of the version, major and minor remain: 2:4.10.3-1+b1 loses the part up to the colon and
    // gives 4.10, while 12 is filled up to 12.0. Without a number there is no name at all.
    struct Case {
        const char* file;
        const char* version;
        bool asSegment;
        const char* expected;
    } cases[] = {
        {"Viewer", "6.3.9600.0", true, "Viewer 6.3"},
        {"Viewer", "6.3.9600.0", false, "Viewer 6.3"},
        {"Lightroom", "7.2", true, "LR 7.2"},
        {"LIGHTROOM CLASSIC", "7.2.1-1", true, "LR 7.2"},
        {"my.editor", "1.5", true, "my 1.5"},
        {"editor", "2:4.10.3-1+b1", true, "editor 4.10"},
        {"editor", "12", true, "editor 12.0"},
        {"editor", "beta", true, ""},
        {"editor", "", true, ""},
    };
    for (const Case& c : cases) {
        QDir(m_dir.path()).removeRecursively();
        // removeRecursively deletes the folder itself too, so it has to be made again before the
        // next file is written.
        QDir().mkpath(m_dir.path());
        const QString path = Executable(QString::fromUtf8(c.file), Package(c.version), c.asSegment);
        EXPECT_EQ(HostNameForExecutable(path), QString::fromUtf8(c.expected)) << c.file << " " << c.version;
    }
}

TEST_F(HostApplicationInfoTest, ExecutablesWithoutAVersionGiveNoName)
{
    EXPECT_TRUE(HostNameForExecutable(Executable(QStringLiteral("bare"), QByteArray())).isEmpty());
    EXPECT_TRUE(HostNameForExecutable(Executable(QStringLiteral("junk"), QByteArray("{not json"))).isEmpty());
    fixtures::WriteBytes(Path("script"), QByteArray("#!/bin/sh\necho hi\n"));
    EXPECT_TRUE(HostNameForExecutable(Path("script")).isEmpty());
    EXPECT_TRUE(HostNameForExecutable(Path("missing")).isEmpty());
    EXPECT_TRUE(HostNameForExecutable(QString()).isEmpty());
    EXPECT_TRUE(HostNameForExecutable(m_dir.path()).isEmpty());
}

TEST_F(HostApplicationInfoTest, DamagedExecutablesAreReadSafely)
{
    const QByteArray good = fixtures::ElfWithPackageNote(Package("3.1"), true);
    // Every prefix of the file, and the file with each header byte broken.
    for (int keep = 0; keep < good.size(); keep += 3) {
        // Lengths grow in steps of 3, beginning with an empty file; the complete file is never
        // reached, so each one must give no name.
        fixtures::WriteBytes(Path("cut"), good.left(keep));
        EXPECT_TRUE(HostNameForExecutable(Path("cut")).isEmpty()) << keep;
    }
    for (int i = 16; i < 64; ++i) {
        // A fresh copy each time keeps the damage to one byte. In a 64-bit ELF file, bytes 16 to
        // 63 are the header fields after the identification bytes.
        QByteArray broken = good;
        broken[i] = static_cast<char>(0xFF);
        fixtures::WriteBytes(Path("broken"), broken);
        HostNameForExecutable(Path("broken")); // any answer, no fault
    }
    // A note whose sizes run past its segment.
    QByteArray overrun = good;
    // An ELF note begins with three 4-byte fields, name size, description size and type, and the
    // name follows. The note thus starts 12 bytes before FDO, and its description size is at note
    // + 4.
    const int note = overrun.indexOf("FDO") - 12;
    // Without a match indexOf gives -1 and note would be -13, so the writes below must not be
    // reached.
    ASSERT_GT(note, 0);
    overrun[note + 4] = static_cast<char>(0xF0);
    overrun[note + 5] = static_cast<char>(0xFF);
    fixtures::WriteBytes(Path("overrun"), overrun);
    EXPECT_TRUE(HostNameForExecutable(Path("overrun")).isEmpty());
}

TEST(HostApplicationPaths, ProcessPathsInTheProgramsForm)
{
    EXPECT_TRUE(DevicePathToDosPath(nullptr).isEmpty());
    EXPECT_TRUE(DevicePathToDosPath("").isEmpty());
    EXPECT_TRUE(DevicePathToDosPath("relative/tool").isEmpty());
    EXPECT_EQ(DevicePathToDosPath("/usr/bin/../bin/viewer"), QStringLiteral("/usr/bin/viewer"));
    // Linux adds this ending to the path of a running program whose file has been removed.
    EXPECT_EQ(DevicePathToDosPath("/opt/viewer (deleted)"), QStringLiteral("/opt/viewer"));
    // At 5001 characters this exceeds the 4096 that Linux allows for a path.
    const std::string tooLong = "/" + std::string(5000, 'a');
    EXPECT_TRUE(DevicePathToDosPath(tooLong.c_str()).isEmpty());

    EXPECT_GT(ParentProcessId(), 0);
    EXPECT_FALSE(ProcessExecutablePath(::getpid()).isEmpty()) << "this process's own executable";
    EXPECT_TRUE(ProcessExecutablePath(-1).isEmpty());
}

TEST(HostApplicationPaths, TheAdapterAsksOnceAtConstruction)
{
    StandaloneHostAdapter adapter;
    // The test runner's parent carries no package note in every setting;
    // whatever it is, the answer is the one computed for it.
    EXPECT_EQ(adapter.HostApplicationName(), HostNameForExecutable(ProcessExecutablePath(ParentProcessId())));
}

} // namespace
} // namespace didora
