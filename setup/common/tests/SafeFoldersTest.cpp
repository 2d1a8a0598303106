// Folder walks that root may trust, and the exclusive creation of unpacked
// files.

#include "setup/common/SafeFolders.h"
#include "setup/common/ZipArchive.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::FileContent;
using testing::SetupTestRoot;

// A link on the way to a base folder is followed only when root or the
// program's own user owns it; another user's link is refused.
TEST(SafeFoldersTest, LinksOnTheWayAreFollowedOnlyWhenTrusted)
{
    const struct Case {
        const char* what;
        const char* link;   // relative to the root, or nullptr
        const char* target; // the link's text
        uid_t owner;        // of the link; 0 and the test's user are trusted
        bool needsRoot;
        const char* path; // opened, relative to the root
        int error;
    } cases[] = {
        {"plain folders", nullptr, nullptr, 0, false, "/real/a", 0},
        {"own link", "/own", "real", geteuid(), false, "/own/a", 0},
        {"link with ..", "/real/up", "../real", geteuid(), false, "/real/up/a", 0},
        {"another user's link", "/theirs", "real", 65534, true, "/theirs/a", ELOOP},
        {"a file on the way", nullptr, nullptr, 0, false, "/file/a", ENOTDIR},
        {"relative path", nullptr, nullptr, 0, false, nullptr, EINVAL},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0)
            continue; // only root can give a link another owner
        SetupTestRoot root;
        QDir().mkpath(root.Path() + QStringLiteral("/real/a"));
        root.WriteFile(root.Path() + QStringLiteral("/file"), "x");
        if (c.link) {
            const QByteArray link = (root.Path() + QLatin1String(c.link)).toUtf8();
            ASSERT_EQ(symlink(c.target, link.constData()), 0) << c.what;
            ASSERT_EQ(lchown(link.constData(), c.owner, c.owner), 0) << c.what;
        }
        UniqueFd folder;
        const QByteArray path = c.path ? (root.Path() + QLatin1String(c.path)).toUtf8() : QByteArray("real/a");
        EXPECT_EQ(OpenFolderPath(path, false, folder), c.error) << c.what;
        if (c.error == 0) {
            struct stat opened, real;
            ASSERT_EQ(fstat(folder.Get(), &opened), 0);
            ASSERT_EQ(stat((root.Path() + QStringLiteral("/real/a")).toUtf8().constData(), &real), 0);
            EXPECT_EQ(opened.st_ino, real.st_ino) << c.what;
        }
    }
}

TEST(SafeFoldersTest, CreatedFoldersGetTheirModeWhateverTheUmask)
{
    SetupTestRoot root;
    const mode_t previous = umask(077);
    UniqueFd folder;
    const int error = OpenFolderPath((root.Path() + QStringLiteral("/new/deeper")).toUtf8(), true, folder);
    umask(previous);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(testing::FileMode(root.Path() + QStringLiteral("/new")), kSetupFolderMode);
    EXPECT_EQ(testing::FileMode(root.Path() + QStringLiteral("/new/deeper")), kSetupFolderMode);
}

// Whatever stands at a file's name when it is unzipped (a link planted after
// the old file was removed, a hard link, a file), the unzip creates its own
// file or fails; it never writes through the name.
TEST(SafeFoldersTest, AnUnzipNeverWritesThroughWhatStandsAtTheName)
{
    enum Planted { SymbolicLink, HardLink, RegularFile, Nothing };
    const struct Case {
        const char* what;
        Planted planted;
        int result;
    } cases[] = {
        {"symbolic link", SymbolicLink, kZipCreateFailed},
        {"hard link", HardLink, kZipCreateFailed},
        {"regular file", RegularFile, kZipCreateFailed},
        {"nothing", Nothing, kZipSuccess},
    };
    const QByteArray zip = testing::MakeZip({testing::FileEntry("target", "payload")});
    for (const Case& c : cases) {
        SetupTestRoot root;
        const QString victim = root.Path() + QStringLiteral("/victim");
        const QString target = root.Path() + QStringLiteral("/base/target");
        root.WriteFile(victim, "precious");
        root.WriteFile(root.Path() + QStringLiteral("/base/keep"), "x");
        if (c.planted == SymbolicLink)
            symlink(victim.toUtf8().constData(), target.toUtf8().constData());
        if (c.planted == HardLink)
            link(victim.toUtf8().constData(), target.toUtf8().constData());
        if (c.planted == RegularFile)
            root.WriteFile(target, "old");
        int opened = 0;
        const auto archive = ZipArchive::OpenFromMemory(reinterpret_cast<const unsigned char*>(zip.constData()),
                                                        size_t(zip.size()), opened);
        ASSERT_TRUE(archive);
        archive->SetBaseFolder(root.Path() + QStringLiteral("/base"));
        EXPECT_EQ(archive->UnzipEntry(0), c.result) << c.what;
        EXPECT_EQ(archive->ResultText(1), ZipResultText(c.result)) << c.what;
        EXPECT_EQ(FileContent(victim), "precious") << c.what;
        if (c.planted == Nothing || c.planted == RegularFile) {
            EXPECT_EQ(FileContent(target), c.planted == Nothing ? "payload" : "old") << c.what;
        }
    }
}

} // namespace
} // namespace didora::setup
