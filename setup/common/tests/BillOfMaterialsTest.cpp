// The bill of materials: reading, showing, and the replace decision it
// drives when an unpack does not replace everything.

#include "UnpackSupport.h"

#include "setup/common/BillOfMaterials.h"
#include "setup/common/PayloadUnpack.h"
#include "setup/common/ZipArchive.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::SetupTestRoot;

// Turns text into two bytes per code unit, low byte first and without a byte order mark: 'd'
// becomes 64 00 in hexadecimal. A zero character is kept as two zero bytes, which the reading test
// needs to end a bill early.
QByteArray Utf16(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

void AddBill(SetupTestRoot& root, const QString& text)
{
    root.Resources().Add(QLatin1String(kBomResourceName), QLatin1String(kBomResourceType), Utf16(text));
}

TEST(BillOfMaterialsTest, ReadsLinesAndFormatsThem)
{
    SetupTestRoot root;
    // Without the resource the bill is empty and formats to an empty string; it is not an error.
    EXPECT_TRUE(LoadBillOfMaterials().isEmpty());
    EXPECT_EQ(FormatBillOfMaterials(LoadBillOfMaterials()), QString());

    // Each number packs two 16-bit parts. 65536 is 1 * 65536 + 0, shown as 1.0, and 458752 is 7 *
    // 65536, shown as 7.0. 196611 is 3 * 65536 + 3, shown as 3.3. The run of spaces before it must
    // not matter to the parser.
    AddBill(root, QStringLiteral("didora:65536 3\n"
                                 "tiny\n"      // four characters: too short
                                 "noversion\n" // no colon: the whole line is the name
                                 "didora7-filter.so:458752    196611\n"
                                 "big:99999999999 x\n" // beyond 32 bits; a missing number
                                 "unterminated:1 1") +
                      QChar(0) + QStringLiteral("after the end:2 2\n"));
    const BillOfMaterials bill = LoadBillOfMaterials();
    // Four of the seven lines count. "tiny" is too short, the line cut off by the zero character
    // has no line end, and what follows that character is not read.
    ASSERT_EQ(bill.size(), 4);
    EXPECT_EQ(bill[0].name, QStringLiteral("didora"));
    EXPECT_EQ(bill[0].versionMS, 65536u);
    EXPECT_EQ(bill[0].versionLS, 3u);
    EXPECT_EQ(bill[1].name, QStringLiteral("noversion"));
    EXPECT_EQ(bill[1].versionMS, 0u);
    // 99999999999 does not fit 32 bits and is held at the largest value, which shows as
    // 65535.65535, instead of wrapping round to some smaller version. The "x" gives zero.
    EXPECT_EQ(bill[3].versionMS, 4294967295u);
    EXPECT_EQ(bill[3].versionLS, 0u);
    EXPECT_EQ(FormatBillOfMaterials(bill), QStringLiteral("didora version 1.0.0.3\n"
                                                          "noversion version 0.0.0.0\n"
                                                          "didora7-filter.so version 7.0.3.3\n"
                                                          "big version 65535.65535.0.0\n"));
}

TEST(BillOfMaterialsTest, DecidesWhetherAnInstalledFileIsReplaced)
{
    const int64_t entryTime = 1700000000;
    // Without a bill everything is replaced, even a later file. With one, a matching line decides
    // by version, the high number first: 65535 with 70000 is still older than 65536 with 3. Only a
    // strictly newer installed file is kept. Names must match whole: taking "xdidora:65536 0" for
    // "didora" would wrongly keep version 65536 with 4. A file the bill does not list is decided
    // by its time against the entry's.
    const struct Case {
        const char* what;
        const char* bill; // nullptr: no bill
        const char* file; // the installed file's name
        bool exists;
        std::optional<FileVersion> installed;
        int64_t installedTime;
        bool replace;
    } cases[] = {
        {"no bill", nullptr, "didora", true, FileVersion{65536, 9}, entryTime + 100, true},
        {"installed newer", "didora:65536 3\n", "didora", true, FileVersion{65536, 4}, 0, false},
        {"installed the same", "didora:65536 3\n", "didora", true, FileVersion{65536, 3}, 0, true},
        {"installed older", "didora:65536 3\n", "didora", true, FileVersion{65535, 70000}, 0, true},
        {"installed without a version", "didora:65536 3\n", "didora", true, std::nullopt, 0, true},
        {"a longer name ends with this one", "xdidora:65536 0\ndidora:65536 5\n", "didora", true, FileVersion{65536, 4},
         0, true},
        {"only a longer name in the bill", "my-didora:65536 0\n", "didora", true, FileVersion{65536, 4},
         entryTime - 100, true},
        {"not in the bill, installed later", "other:1 1\n", "didora", true, std::nullopt, entryTime + 100, false},
        {"not in the bill, installed earlier", "other:1 1\n", "didora", true, std::nullopt, entryTime - 100, true},
        {"not in the bill, not installed", "other:1 1\n", "didora", false, std::nullopt, 0, true},
        {"the last unterminated line still decides", "other:1 1\ndidora:65536 3", "didora", true, FileVersion{65536, 4},
         0, false},
    };
    for (const Case& c : cases) {
        // A new root for each case keeps the bill, file and version of one case from deciding the
        // next.
        SetupTestRoot root;
        if (c.bill)
            AddBill(root, QString::fromUtf8(c.bill));
        const QString path = root.Path() + QStringLiteral("/opt/") + QLatin1String(c.file);
        if (c.exists) {
            root.WriteFile(path, "installed");
            // The times are set after the write, since writing would stamp the file with the
            // present and make it later than the entry.
            const struct utimbuf times = {time_t(c.installedTime), time_t(c.installedTime)};
            utime(path.toUtf8().constData(), &times);
        }
        // The version comes from the fake platform by path, so the few bytes written above need no
        // version data. A case without one leaves the lookup empty.
        if (c.installed)
            root.Platform().versions.insert(path, *c.installed);
        ZipEntryInfo entry;
        entry.modificationTime = entryTime;
        EXPECT_EQ(ShouldReplaceFile(path, entry), c.replace) << c.what;
    }
}

TEST(BillOfMaterialsTest, AnUnpackThatAsksKeepsWhatTheBillProtects)
{
    SetupTestRoot root;
    AddBill(root, QStringLiteral("didora:65536 3\n"));
    const QString program = root.Roots().ProductProgramFolder() + QStringLiteral("/didora");
    root.WriteFile(program, "newer program");
    // Version 65536 with 4 is above the bill's 65536 with 3, so the installed program must survive
    // although the archive holds an entry for it.
    root.Platform().versions.insert(program, FileVersion{65536, 4});
    root.Resources().Add(QStringLiteral("ZIP_FILE_PROGRAMFILES"), QLatin1String(kZipResourceType),
                         testing::MakeZip({testing::FileEntry("dodedida/didora7/didora", "older program", 0755),
                                           testing::FileEntry("dodedida/didora7/readme", "readme")}));
    InstallProgressState engine;
    testing::RecordingSink sink(engine);
    ASSERT_EQ(UnpackZipResource(engine, QStringLiteral("ZIP_FILE_PROGRAMFILES"), root.Roots().programFiles, &sink, 0),
              0);
    QFile kept(program);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "newer program");
    EXPECT_TRUE(QFile::exists(root.Roots().ProductProgramFolder() + QStringLiteral("/readme")));
    // The kept file reports the same pair of events as the written one, so a progress display
    // still counts every entry.
    EXPECT_EQ(sink.Codes(), (QList<int>{ItemStarting, ItemDone, ItemStarting, ItemDone}));
    // Only the file really written is listed. The kept program is absent, although its entry was
    // gone through.
    EXPECT_EQ(engine.installedFiles, QList<QByteArray>{(root.Roots().ProductProgramFolder() + "/readme").toUtf8()});
}

} // namespace
} // namespace didora::setup
