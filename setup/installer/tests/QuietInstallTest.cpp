// The install without a window: which command lines ask for it, and what it
// does and answers as root, as another user and when the install fails.

#include "setup/installer/InstallerEntry.h"

#include "setup/common/InstallRecords.h"
#include "setup/common/testing/SetupFixture.h"
#include "setup/common/tests/InstallSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::AddTestPayload;
using testing::ExpectUnderTemporaryRoot;
using testing::RegisterHost;
using testing::SetupTestRoot;

/// What the quiet install wrote to its error stream.
struct ErrorStream {
    // The temporary file can be written and read back, and it is removed when the destructor
    // closes it.
    ErrorStream() : file(std::tmpfile()) {}
    ~ErrorStream() { std::fclose(file); }
    QString Text() const
    {
        // Flushes what is still buffered, then reads from the start to the end. That leaves the
        // position at the end, so later output is appended and a second call gives the whole text
        // again.
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, int(n));
        return QString::fromLocal8Bit(bytes);
    }
    FILE* file;
};

// Lists folders, hidden and system entries too, so comparing two listings reveals anything added
// or removed, though not a changed content. Sorting is needed because the iterator promises no
// order.
QStringList Listing(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    out.sort();
    return out;
}

// The match is exact: one argument, lower case, no blanks around it. Anything else opens the
// window.
TEST(QuietInstallTest, OnlyTheWholeCommandLineSlashQuietInstallsWithoutAWindow)
{
    const struct Row {
        QStringList arguments;
        bool quiet;
    } rows[] = {
        {{QStringLiteral("/quiet")}, true},
        {{}, false},
        {{QStringLiteral("/quiet ")}, false},
        {{QStringLiteral(" /quiet")}, false},
        {{QStringLiteral("/QUIET")}, false},
        {{QStringLiteral("/Quiet")}, false},
        {{QStringLiteral("/quiet"), QStringLiteral("x")}, false},
        {{QStringLiteral("x"), QStringLiteral("/quiet")}, false},
        {{QStringLiteral("--quiet")}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsQuietCommandLine(row.arguments), row.quiet) << row.arguments.join(QLatin1Char('|')).toStdString();
}

// A success answers 0 and writes nothing to the error stream. Both hosts get the plug-in, since no
// one is there to choose between them.
TEST(QuietInstallTest, AsRootEverythingIsInstalledIntoEveryHostFound)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    AddTestPayload(root);
    const QString first = root.Path() + QStringLiteral("/a/Plug-ins");
    const QString second = root.Path() + QStringLiteral("/b/Plug-ins");
    RegisterHost(QStringLiteral("120.0"), first);
    RegisterHost(QStringLiteral("130.0"), second);
    ErrorStream err;
    EXPECT_EQ(RunQuietInstall(err.file), 0);
    EXPECT_EQ(err.Text(), QString());
    for (const QString& plugins : {first, second})
        EXPECT_EQ(testing::FileContent(plugins + QStringLiteral("/Dodedida/Didora 7/didora7-filter.so")), "module");
    EXPECT_EQ(testing::FileContent(root.Roots().ProductDataFolder() + QStringLiteral("/Fire/Factory__Hot.f1s")),
              "<setting/>");
    EXPECT_TRUE(QFileInfo(UninstallerPath()).isExecutable());
    EXPECT_TRUE(testing::FileContent(root.Roots().ServerConfigurationFile()).contains("ServerPath="));

    // No host at all: the program and its data still go in.
    SetupTestRoot bare;
    AddTestPayload(bare);
    EXPECT_EQ(RunQuietInstall(err.file), 0);
    EXPECT_TRUE(QFileInfo::exists(bare.Roots().ProductProgramFolder() + QStringLiteral("/didora")));
}

// Each row breaks one thing and expects its exit code together with a part of the message that
// names the cause.
TEST(QuietInstallTest, FailuresAnswerNonZeroAndSayWhy)
{
    const struct Row {
        const char* what;
        bool root;
        const char* missingArchive; // nullptr: the whole payload
        int exitCode;
        const char* message; // a part of what goes to stderr
    } rows[] = {
        {"not root", false, nullptr, kInstallerNotAdministrator, "must run as root"},
        {"the program archive is missing", true, "ZIP_FILE_PROGRAMFILES", kInstallerFailed, "ZIP_FILE_PROGRAMFILES"},
        {"the data archive is missing", true, "ZIP_FILE_PROGRAMDATA", kInstallerFailed, "ended before its end"},
        {"the plug-in archive is missing", true, "ZIP_FILE_PHOTOSHOP_PLUGINS", kInstallerFailed,
         "ZIP_FILE_PHOTOSHOP_PLUGINS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetupTestRoot root;
        ExpectUnderTemporaryRoot(root);
        AddTestPayload(root);
        RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/ps/Plug-ins"));
        // 0 is root; 1000 stands for an ordinary user.
        root.Platform().effectiveUid = row.root ? 0 : 1000;
        // The payload less the missing archive.
        std::shared_ptr<MemoryResources> resources = std::make_shared<MemoryResources>();
        // Copies the payload from the current layer into a source of its own. This has to happen
        // before the new layer is set below, as the archives could not be loaded from there.
        for (const char* name : {"ZIP_FILE_PROGRAMFILES", "ZIP_FILE_PROGRAMFILES_X86", "ZIP_FILE_PROGRAMDATA",
                                 "ZIP_FILE_PHOTOSHOP_PLUGINS"}) {
            ResourceBytes bytes;
            // A null name skips nothing, and testing it first keeps it away from the comparison.
            if (row.missingArchive && qstrcmp(name, row.missingArchive) == 0)
                continue;
            // 0 means loaded; an archive the payload doesn't have is simply left out. QByteArray
            // copies the bytes, so the new source doesn't depend on the old one's memory.
            if (LoadResourceBytes(QLatin1String(name), QLatin1String(kZipResourceType), bytes) == 0)
                resources->Add(QLatin1String(name), QLatin1String(kZipResourceType),
                               QByteArray(reinterpret_cast<const char*>(bytes.data), int(bytes.size)));
        }
        SetupLayer layer = SetupLayer::Current();
        layer.resources = resources;
        ScopedSetupLayer scoped(layer);
        // Taken after all the preparation, so that a difference can come only from the install.
        const QStringList before = Listing(root.Path());

        ErrorStream err;
        EXPECT_EQ(RunQuietInstall(err.file), row.exitCode);
        EXPECT_TRUE(err.Text().contains(QLatin1String(row.message))) << err.Text().toStdString();
        if (!row.root) {
            // Only the run without root must leave the tree as it was. A run that fails later may
            // already have written files, so the other rows aren't held to this.
            EXPECT_EQ(Listing(root.Path()), before) << "nothing is touched without root";
        }
    }
}

} // namespace
} // namespace didora::setup
