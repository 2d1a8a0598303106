// Unpacking payload archives: what is written where, what is replaced and
// renewed, what the sink and the uninstall log get, and the archives and
// names that are refused without writing outside the target folder.

#include "UnpackSupport.h"

#include "setup/common/PayloadUnpack.h"
#include "setup/common/SafeFolders.h"
#include "setup/common/SetupText.h"
#include "setup/common/ZipArchive.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::FileContent;
using testing::FileEntry;
using testing::FileMode;
using testing::FolderEntry;
using testing::MakeZip;
using testing::RecordingSink;
using testing::SetupTestRoot;

// Checks UnpackZipResource from the archive bytes to the files on disk, along with the helpers
// that wait for a name to go and clear read-only files. A test adds an archive to the root's
// resources under this name, unpacks it with an InstallProgressState and usually a RecordingSink,
// then compares the folder, the progress position, the log of installed files and the events. The
// sink is built on the same progress state, so it can note the position and status at the moment
// of each event. A refused entry is reported through the sink while the call itself still returns
// 0; an archive that is missing or unreadable makes the call fail.
const QString kArchive = QStringLiteral("ZIP_FILE_PROGRAMDATA");

// Uses lstat so that a link is seen as itself and not as its target. A missing path counts as no
// link.
bool IsLink(const QString& path)
{
    struct stat st;
    return lstat(path.toUtf8().constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The product's data archive in small: folders first, a program, presets and
// a text whose group write bit must not survive.
std::vector<ZipWriterEntry> DataArchive(const std::string& presetText = "<setting new/>")
{
    // The order and number of entries matter to the tests below: four folders, then four files,
    // eight in all. The sixth entry is Factory__Cold.f1s and the seventh is the program.
    return {FolderEntry("Dodedida"),
            FolderEntry("Dodedida/Didora 7"),
            FolderEntry("Dodedida/Didora 7/Didora"),
            FolderEntry("Dodedida/Didora 7/Didora/Fire"),
            FileEntry("Dodedida/Didora 7/Didora/Fire/Factory__Hot.f1s", presetText, 0444),
            FileEntry("Dodedida/Didora 7/Didora/Fire/Factory__Cold.f1s", "<setting cold/>", 0444),
            FileEntry("Dodedida/Didora 7/didora", std::string(70000, 'E'), 0755),
            FileEntry("Dodedida/Didora 7/notes.txt", "text", 0664)};
}

TEST(PayloadUnpackTest, AFreshInstallWritesEveryEntryAndLogsEveryFile)
{
    const struct Case {
        const char* what;
        bool sink;
        int flags;
        bool logged;
    } cases[] = {
        {"with a sink", true, UnpackReplaceAll, true},
        {"not logged", true, UnpackReplaceAll | UnpackNoLog, false},
        {"without a sink", false, UnpackReplaceAll, true},
    };
    for (const Case& c : cases) {
        SetupTestRoot root;
        root.Resources().Add(kArchive, QLatin1String(kZipResourceType), MakeZip(DataArchive()));
        InstallProgressState engine;
        // Starting at 10 instead of 0 shows that unpacking adds to the position and does not reset
        // it.
        engine.progressPosition = 10;
        RecordingSink sink(engine);
        const QString data = root.Roots().commonData; // does not exist yet
        ASSERT_EQ(UnpackZipResource(engine, kArchive, data, c.sink ? &sink : nullptr, c.flags), 0) << c.what;

        const QString product = data + QStringLiteral("/Dodedida/Didora 7");
        EXPECT_EQ(FileContent(product + QStringLiteral("/Didora/Fire/Factory__Hot.f1s")), "<setting new/>") << c.what;
        EXPECT_EQ(FileContent(product + QStringLiteral("/didora")), QByteArray(70000, 'E')) << c.what;
        EXPECT_EQ(FileMode(product + QStringLiteral("/didora")), mode_t(0755)) << c.what;
        EXPECT_EQ(FileMode(product + QStringLiteral("/Didora/Fire/Factory__Hot.f1s")), mode_t(0444)) << c.what;
        // The archive asks for 0664, and the group's write bit is dropped on the way: 0664 becomes
        // 0644. The modes 0755 and 0444 have no such bit and stay as they are.
        EXPECT_EQ(FileMode(product + QStringLiteral("/notes.txt")), mode_t(0644)) << c.what;
        EXPECT_EQ(FileMode(product + QStringLiteral("/Didora")), mode_t(0755)) << c.what;
        // A fixed time shows that the file's time is set by the unpacking and not left at the
        // moment of writing.
        EXPECT_EQ(QFileInfo(product + QStringLiteral("/didora")).lastModified().toSecsSinceEpoch(), 1700000000)
            << c.what;
        EXPECT_EQ(root.Platform().slept, 0) << c.what; // nothing to wait for in an empty folder
        // Folders count as well as files, and a sink is not needed for it: 10 plus 8 entries is
        // 18.
        EXPECT_EQ(engine.progressPosition, 18) << c.what;

        // The log holds full UTF-8 paths in archive order, and files only. The folders that were
        // created do not appear in it.
        const QList<QByteArray> log{(product + QStringLiteral("/Didora/Fire/Factory__Hot.f1s")).toUtf8(),
                                    (product + QStringLiteral("/Didora/Fire/Factory__Cold.f1s")).toUtf8(),
                                    (product + QStringLiteral("/didora")).toUtf8(),
                                    (product + QStringLiteral("/notes.txt")).toUtf8()};
        // UnpackNoLog only keeps the list empty; the files are written all the same. Leaving out
        // the sink does not affect the log.
        EXPECT_EQ(engine.installedFiles, c.logged ? log : QList<QByteArray>()) << c.what;

        if (!c.sink)
            continue;
        // ItemStarting and ItemDone for each entry; at ItemDone the status is
        // the entry's stored name and the position not yet advanced.
        ASSERT_EQ(sink.events.size(), 16) << c.what;
        const auto entries = DataArchive();
        // Entry i owns events 2i and 2i + 1. For i = 5 these are events 10 and 11, with the status
        // naming Factory__Cold.f1s and the position at 15. The size check above must stop the test
        // first if events are missing, since the indexes rely on it.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(sink.events[2 * i].event, ItemStarting);
            EXPECT_EQ(sink.events[2 * i + 1].event, ItemDone);
            EXPECT_EQ(sink.events[2 * i + 1].status, QString::fromStdString(entries[size_t(i)].name));
            EXPECT_EQ(sink.events[2 * i + 1].position, 10 + i);
        }
    }
}

TEST(PayloadUnpackTest, AReinstallReplacesFilesAndRenewsThePresetsOfEveryFolderThatGetsPresets)
{
    SetupTestRoot root;
    root.Resources().Add(kArchive, QLatin1String(kZipResourceType), MakeZip(DataArchive()));
    const QString data = root.Roots().commonData;
    const QString product = data + QStringLiteral("/Dodedida/Didora 7");
    const QString fire = product + QStringLiteral("/Didora/Fire/");
    root.WriteFile(fire + QStringLiteral("Factory__Hot.f1s"), "<setting old/>");
    // The old preset is read-only, as an earlier install would have left it, so replacing it must
    // work despite its mode.
    chmod((fire + QStringLiteral("Factory__Hot.f1s")).toUtf8().constData(), 0444);
    root.WriteFile(fire + QStringLiteral("Factory__Retired.f1s"), "<setting retired/>");
    root.WriteFile(fire + QStringLiteral("Mine.F1S"), "<setting mine/>");
    root.WriteFile(fire + QStringLiteral("readme.txt"), "kept");
    root.WriteFile(product + QStringLiteral("/Didora/Glow/Factory__Soft.f1s"), "<setting glow/>");
    root.WriteFile(product + QStringLiteral("/didora"), "old program");

    InstallProgressState engine;
    RecordingSink sink(engine);
    ASSERT_EQ(UnpackZipResource(engine, kArchive, data, &sink, UnpackReplaceAll), 0);

    EXPECT_EQ(FileContent(fire + QStringLiteral("Factory__Hot.f1s")), "<setting new/>");
    EXPECT_EQ(FileMode(fire + QStringLiteral("Factory__Hot.f1s")), mode_t(0444));
    // The archive brings presets for this folder, so all its old presets go first, including those
    // without a successor in the archive.
    EXPECT_FALSE(QFile::exists(fire + QStringLiteral("Factory__Retired.f1s")));
    // The extension is matched without regard to case, and a preset with a name of its own is not
    // spared. Only files of another kind, such as readme.txt, stay.
    EXPECT_FALSE(QFile::exists(fire + QStringLiteral("Mine.F1S")));
    EXPECT_EQ(FileContent(fire + QStringLiteral("readme.txt")), "kept");
    // A folder that receives no preset keeps its own.
    EXPECT_EQ(FileContent(product + QStringLiteral("/Didora/Glow/Factory__Soft.f1s")), "<setting glow/>");
    EXPECT_EQ(FileContent(product + QStringLiteral("/didora")), QByteArray(70000, 'E'));
    EXPECT_FALSE(sink.Codes().contains(Error));
    // Only the four files written now are logged; the presets that were removed leave no trace in
    // the list.
    EXPECT_EQ(engine.installedFiles.size(), 4);
}

TEST(PayloadUnpackTest, AnAbortStopsBeforeTheNextEntry)
{
    SetupTestRoot root;
    root.Resources().Add(kArchive, QLatin1String(kZipResourceType), MakeZip(DataArchive()));
    InstallProgressState engine;
    RecordingSink sink(engine);
    sink.onEvent = [&](int event) {
        // The position moves on after ItemDone, so at the start of the sixth entry it is still 5.
        if (event == ItemStarting && engine.progressPosition == 5)
            engine.abortRequested = true; // while the sixth entry is written
    };
    // An abort is not a failure of the unpacking: the result is 0, and the caller has to look at
    // abortRequested.
    ASSERT_EQ(UnpackZipResource(engine, kArchive, root.Roots().commonData, &sink, UnpackReplaceAll), 0);
    // The request is honoured between entries, never in the middle of one. The sixth entry is
    // finished and counted, the seventh is not begun.
    EXPECT_EQ(engine.progressPosition, 6);
    EXPECT_EQ(sink.Codes().count(ItemDone), 6);
    const QString product = root.Roots().ProductDataFolder();
    EXPECT_TRUE(QFile::exists(product + QStringLiteral("/Didora/Fire/Factory__Cold.f1s")));
    EXPECT_FALSE(QFile::exists(product + QStringLiteral("/didora")));
    // Six entries were handled, but four of them are folders, which leaves the two presets in the
    // log.
    EXPECT_EQ(engine.installedFiles.size(), 2);
}

TEST(PayloadUnpackTest, MissingAndUnreadableArchives)
{
    const QByteArray whole = MakeZip(DataArchive());
    // "Truncated" loses its last 30 bytes and with them the 22-byte end record of the zip format.
    // "Central directory cut" keeps that record but loses what it points to, so finding the end
    // record alone must not be enough to accept an archive.
    const struct Case {
        const char* what;
        QByteArray bytes; // empty: no resource
        bool sink;
        int flags;
        int result;
        bool error;
        int count;
    } cases[] = {
        {"missing", {}, true, UnpackReplaceAll, ENOENT, true, 0},
        {"missing, quiet", {}, true, UnpackReplaceAll | UnpackQuietIfMissing, ENOENT, false, 0},
        {"missing, no sink", {}, false, UnpackReplaceAll, ENOENT, false, 0},
        {"not an archive", QByteArray(300, 'x'), true, UnpackReplaceAll, kZipPreviousError, true, 0},
        {"truncated", whole.left(whole.size() - 30), true, UnpackReplaceAll, kZipPreviousError, true, 0},
        {"central directory cut", whole.left(whole.size() / 2) + whole.right(22), true, UnpackReplaceAll,
         kZipPreviousError, true, 0},
        {"empty archive", MakeZip({}), true, UnpackReplaceAll, 0, false, 0},
        {"whole", whole, false, UnpackReplaceAll, 0, false, 8},
    };
    for (const Case& c : cases) {
        SetupTestRoot root;
        // No bytes means that no resource is added at all. The empty archive differs from that: it
        // has an end record, so it is found and unpacks with result 0.
        if (!c.bytes.isEmpty())
            root.Resources().Add(kArchive, QLatin1String(kZipResourceType), c.bytes);
        InstallProgressState engine;
        RecordingSink sink(engine);
        const QString folder = root.Path() + QStringLiteral("/target");
        EXPECT_EQ(UnpackZipResource(engine, kArchive, folder, c.sink ? &sink : nullptr, c.flags), c.result) << c.what;
        // Exactly one Error is expected and no item events, so a bad archive is refused before its
        // first entry. The quiet flag silences the event but leaves the result at ENOENT.
        EXPECT_EQ(sink.Codes(), c.error ? QList<int>{Error} : QList<int>{}) << c.what;
        if (c.error) {
            EXPECT_EQ(sink.events.first().status, kArchive) << c.what;
        }
        EXPECT_EQ(CountArchiveEntries(kArchive), c.count) << c.what;
        // The target folder must not be created when there is nothing to put into it, which holds
        // for the valid empty archive too.
        if (c.count == 0) {
            EXPECT_FALSE(QFileInfo::exists(folder)) << c.what;
        }
    }
}

// One archive entry (or a few) against a prepared target folder: written
// inside the base folder, or refused with a clear result; nothing outside
// the base folder changes.
TEST(PayloadUnpackTest, BadEntriesAreWrittenInsideTheFolderOrRefused)
{
    // In a zip made on Unix a link is an entry whose mode says S_IFLNK and whose content is the
    // target. Unpacked as a link, it would point out of the base folder.
    ZipWriterEntry link = FileEntry("link", "../outside/victim", 0777);
    link.externalAttributes = ZipWriterEntry::UnixAttributes(S_IFLNK | 0777);
    // Only the declared size is huge; the content is five bytes. The entry must be refused for
    // what it declares.
    ZipWriterEntry huge = FileEntry("huge", "small");
    huge.declaredSize = 0xFFFFFFFFu;
    // The content has 21 bytes but only 5 are declared, so the data runs past its stated end while
    // it is unpacked.
    ZipWriterEntry shortened = FileEntry("short", "hello world, and more");
    shortened.declaredSize = 5;
    ZipWriterEntry badCrc = FileEntry("badcrc", "checked data");
    badCrc.declaredCrc = 0x12345678u;
    ZipWriterEntry encrypted = FileEntry("secret", "x");
    encrypted.encrypted = true;
    ZipWriterEntry stored = FileEntry("stored", "plain");
    stored.deflate = false;
    // The upper half of these attributes, where a Unix mode would be, is zero. The file must still
    // come out readable, as its content is checked below.
    ZipWriterEntry dosReadOnly = FileEntry("dos", "from MS-DOS");
    dosReadOnly.hostSystem = 0;
    dosReadOnly.externalAttributes = 0x21;

    // What is put into the base folder before the unpacking: a link with the entry's own name, a
    // link in place of a folder on the way, or a real folder where the file should go.
    enum Prepare { None, PlantedFileLink, PlantedFolderLink, OccupyingFolder };
    const struct Case {
        const char* what;
        std::vector<ZipWriterEntry> entries;
        Prepare prepare;
        const char* written; // relative path inside the base folder, or nullptr
        const char* content;
        // In the rows with a repeated name the first entry is written and the second refused, so
        // "written" and "content" describe the first while the result belongs to the second.
        int result; // of the last entry
    } cases[] = {
        {"plain name", {FileEntry("a/b", "ab")}, None, "a/b", "ab", 0},
        {"dots and doubled separators", {FileEntry("a/./b//c", "abc")}, None, "a/b/c", "abc", 0},
        {"stored entry", {stored}, None, "stored", "plain", 0},
        {"read-only entry of MS-DOS", {dosReadOnly}, None, "dos", "from MS-DOS", 0},
        {"leading ..", {FileEntry("../x", "x")}, None, nullptr, nullptr, kZipUnsafeName},
        {"backslash ..", {FileEntry("..\\x", "x")}, None, nullptr, nullptr, kZipUnsafeName},
        {"absolute", {FileEntry("/abs", "x")}, None, nullptr, nullptr, kZipUnsafeName},
        {"drive", {FileEntry("C:x.dll", "x")}, None, nullptr, nullptr, kZipUnsafeName},
        {".. inside", {FileEntry("a/../../x", "x")}, None, nullptr, nullptr, kZipUnsafeName},
        {"line feed in the name", {FileEntry("a\n/etc/passwd", "x")}, None, nullptr, nullptr, kZipUnsafeName},
        {"not UTF-8", {FileEntry("caf\xe9", "x")}, None, nullptr, nullptr, kZipUnsafeName},
        {"link entry", {link}, None, nullptr, nullptr, kZipSpecialEntry},
        {"planted link at the name", {FileEntry("planted", "new")}, PlantedFileLink, "planted", "new", 0},
        {"planted link on the way",
         {FileEntry("dir/file", "x")},
         PlantedFolderLink,
         nullptr,
         nullptr,
         kZipLinkOnTheWay},
        {"a folder where the file goes",
         {FileEntry("occupied", "x")},
         OccupyingFolder,
         nullptr,
         nullptr,
         kZipCreateFailed},
        {"declared 4 GB", {huge}, None, nullptr, nullptr, kZipTooLarge},
        {"declared size too small", {shortened}, None, nullptr, nullptr, kZipFlation},
        {"wrong checksum", {badCrc}, None, nullptr, nullptr, kZipFlation},
        {"encrypted", {encrypted}, None, nullptr, nullptr, kZipPassword},
        {"repeated name", {FileEntry("dup", "one"), FileEntry("dup", "two")}, None, "dup", "one", kZipRepeatedName},
        {"repeated after normalising",
         {FileEntry("d/x", "one"), FileEntry("d//x", "two")},
         None,
         "d/x",
         "one",
         kZipRepeatedName},
    };
    for (const Case& c : cases) {
        SetupTestRoot root;
        const QString base = root.Path() + QStringLiteral("/base");
        const QString outside = root.Path() + QStringLiteral("/outside");
        // The victim is the target of the planted links. If an entry were written through one of
        // them, this content would change.
        root.WriteFile(outside + QStringLiteral("/victim"), "precious");
        QDir().mkpath(base);
        if (c.prepare == PlantedFileLink)
            symlink("../outside/victim", (base + QStringLiteral("/planted")).toUtf8().constData());
        if (c.prepare == PlantedFolderLink)
            symlink("../outside", (base + QStringLiteral("/dir")).toUtf8().constData());
        if (c.prepare == OccupyingFolder)
            QDir().mkpath(base + QStringLiteral("/occupied"));
        root.Resources().Add(kArchive, QLatin1String(kZipResourceType), MakeZip(c.entries));
        // The base folder is left out of the listing, because entries may change it. Everything
        // else under the root must look the same afterwards.
        const auto before = testing::TreeListing(root.Path(), base);

        InstallProgressState engine;
        RecordingSink sink(engine);
        // The result is 0 for refused entries too; their own result arrives with the Error event.
        ASSERT_EQ(UnpackZipResource(engine, kArchive, base, &sink, UnpackReplaceAll), 0) << c.what;

        EXPECT_EQ(testing::TreeListing(root.Path(), base), before) << c.what;
        EXPECT_EQ(FileContent(outside + QStringLiteral("/victim")), "precious") << c.what;
        if (c.written) {
            const QString path = base + QLatin1Char('/') + QLatin1String(c.written);
            // A link planted under the entry's name is replaced by a real file and not followed,
            // so the new content lands in the base folder and the victim keeps its own.
            EXPECT_FALSE(IsLink(path)) << c.what;
            EXPECT_EQ(FileContent(path), QByteArray(c.content)) << c.what;
        }
        if (c.result == 0) {
            EXPECT_FALSE(sink.Codes().contains(Error)) << c.what;
            continue;
        }
        // The refused entry's Error carries its stored name, result and text.
        const auto error = std::find_if(sink.events.begin(), sink.events.end(),
                                        [](const testing::SeenEvent& e) { return e.event == Error; });
        // This has to stop the test, because the iterator is dereferenced from here on.
        ASSERT_NE(error, sink.events.end()) << c.what;
        EXPECT_EQ(error->lastResult, c.result) << c.what;
        // A failure of the system carries its reason; a refusal needs none.
        EXPECT_EQ(error->detail, WithSystemReason(ZipResultText(c.result), c.prepare == OccupyingFolder ? EISDIR : 0))
            << c.what;
        const QByteArray stored = QByteArray::fromStdString(c.entries.back().name);
        // A name that is not valid UTF-8 converts to an empty string and is then shown as Latin-1:
        // the bytes "caf\xe9" are reported as "café".
        const QString storedName = FromUtf8(stored).isEmpty() ? QString::fromLatin1(stored) : FromUtf8(stored);
        EXPECT_EQ(error->status, storedName) << c.what;
        // Nothing that failed is logged, and no partial file is left.
        EXPECT_EQ(engine.installedFiles.size(), c.written ? 1 : 0) << c.what;
        // Hidden entries are listed as well, so a temporary file left behind is found. What the
        // test prepared and the top folder of what was written are taken out, "d" for "d/x", and
        // nothing may remain. A folder "a" made for the refused "a/../../x" would be caught here.
        QStringList names = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("occupied"));
        names.removeAll(QStringLiteral("dir"));
        if (c.written)
            names.removeAll(QString::fromUtf8(c.written).section(QLatin1Char('/'), 0, 0));
        EXPECT_TRUE(names.isEmpty()) << c.what << ": " << names.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(PayloadUnpackTest, TheWaitForADeletedNameIsBounded)
{
    SetupTestRoot root;
    root.WriteFile(root.Path() + QStringLiteral("/stays"), "x");
    // The names waited for are looked up relative to this open folder and not by a full path.
    UniqueFd folder(open(root.Path().toUtf8().constData(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_TRUE(WaitForNameToGo(folder.Get(), "absent", 400));
    // A name that is already gone costs no sleep at all.
    EXPECT_EQ(root.Platform().slept, 0);
    EXPECT_FALSE(WaitForNameToGo(folder.Get(), "stays", 400));
    EXPECT_GE(root.Platform().slept, kGoneWaitMilliseconds);
    // The wait goes in steps of the given length, here 400, so the last step may pass the limit,
    // but by less than one whole step.
    EXPECT_LT(root.Platform().slept, kGoneWaitMilliseconds + 400);
    // A name that goes while it is waited for ends the wait.
    root.Platform().slept = 0;
    // The file goes during the first sleep. The wait must notice this after that one step of 250
    // and not use up its limit.
    root.Platform().onSleep = [&] { unlink((root.Path() + QStringLiteral("/stays")).toUtf8().constData()); };
    EXPECT_TRUE(WaitForNameToGo(folder.Get(), "stays", 250));
    EXPECT_EQ(root.Platform().slept, 250);
}

TEST(PayloadUnpackTest, ClearReadOnlyGivesTheOwnerWriteAndLeavesLinks)
{
    SetupTestRoot root;
    const QString file = root.Path() + QStringLiteral("/preset.f1s");
    const QString link = root.Path() + QStringLiteral("/link");
    root.WriteFile(file, "x");
    chmod(file.toUtf8().constData(), 0444);
    symlink(file.toUtf8().constData(), link.toUtf8().constData());
    // A link is left alone and still gives 0. The target keeps 0444, so the call cannot change a
    // file elsewhere through a link.
    EXPECT_EQ(ClearReadOnly(link), 0);
    EXPECT_EQ(FileMode(file), mode_t(0444));
    EXPECT_EQ(ClearReadOnly(file), 0);
    // Only the owner's write bit is added: 0444 becomes 0644, and the group and others still
    // cannot write.
    EXPECT_EQ(FileMode(file), mode_t(0644));
    EXPECT_EQ(ClearReadOnly(root.Path() + QStringLiteral("/missing")), ENOENT);
}

} // namespace
} // namespace didora::setup
