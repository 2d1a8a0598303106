// Reading the command line: options, preset entries, path rules and folder scans.

#include "app/CommandLine.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/fixtures/ImageFixtures.h"

#include <QDir>
#include <QFile>

namespace didora {
namespace {

using testing::TempFolderTest;

// Feeds argument lists to CommandLine and compares the resulting options, file lists and rejected
// names. The fixture creates real files in a temporary folder, because the outcome depends on
// which paths exist and which are folders. Parse and CollectHandedPaths receive these suffixes,
// written in lower case without a dot, while the folder scan takes no suffix list and has its own
// rule. Preset texts are tested apart from the rest, as they need no files.
const QStringList kSuffixes = QStringList() << "jpg" << "jpeg" << "tif" << "tiff";

class CommandLineTest : public TempFolderTest {
protected:
    // Creates missing parent folders too, so a test builds a whole tree by naming its files. The
    // content is a single byte and no image, so the expected results rest on names and places
    // alone. A failed write is recorded but does not stop the test.
    QString Touch(const QString& relative)
    {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(fixtures::WriteBytes(path, "x"));
        return path;
    }
};

TEST_F(CommandLineTest, OptionsAndPathsInOrder)
{
    const QString jpg = Touch(QStringLiteral("a.jpg"));
    const QString tif = Touch(QStringLiteral("B.TIF"));
    const QString text = Touch(QStringLiteral("notes.txt"));
    const QString jpegUpper = Touch(QStringLiteral("c.JPeG"));
    // The lists are compared for refused command lines as well: after a missing path, a.jpg is
    // still listed although proceed is false. Two presets go with two files but not with three. An
    // empty channel name leaves server mode off, whereas a malformed client id is refused with
    // server mode already on.
    struct Case {
        const char* name;
        QStringList arguments;
        bool proceed;
        QStringList files;
        QStringList presets;
        bool showUi;
        bool server;
        QString rejected;
    } cases[] = {
        {"nothing", {}, true, {}, {}, true, false, ""},
        {"supported suffixes in any case", {jpg, tif, jpegUpper}, true, {jpg, tif, jpegUpper}, {}, true, false, ""},
        {"wrong kind is named, the rest goes on", {text, jpg}, true, {jpg}, {}, true, false, "notes.txt\n"},
        {"missing path ends", {jpg, Path("nope.jpg")}, false, {jpg}, {}, true, false, ""},
        {"-f: is taken unchecked", {"-f:/no/such/file.png"}, true, {"/no/such/file.png"}, {}, true, false, ""},
        {"-no-ui and anything after it", {"-no-ui-please", jpg}, true, {jpg}, {}, false, false, ""},
        {"one preset", {"-s:factory|Cat|Name", "-no-ui", jpg}, true, {jpg}, {"factory|Cat|Name"}, false, false, ""},
        {"two presets with two files", {"-s:a|b|c", "-s:d|e|f", jpg, tif}, true, {jpg, tif}, {"a|b|c", "d|e|f"},
         true, false, ""},
        {"two presets with three files", {"-s:a|b|c", "-s:d|e|f", jpg, tif, jpegUpper}, false,
         {jpg, tif, jpegUpper}, {"a|b|c", "d|e|f"}, true, false, ""},
        {"server", {"-server:chan", "-clientpid:42"}, true, {}, {}, false, true, ""},
        {"server without a channel", {"-server:"}, false, {}, {}, true, false, ""},
        {"client id not a number", {"-server:x", "-clientpid:4x2"}, false, {}, {}, false, true, ""},
        {"prefixes are case-sensitive", {"-NO-UI"}, false, {}, {}, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineOptions o = CommandLine::Parse(c.arguments, kSuffixes);
        EXPECT_EQ(o.proceed, c.proceed);
        EXPECT_EQ(o.inputFiles, c.files);
        EXPECT_EQ(o.presetSpecs, c.presets);
        EXPECT_EQ(o.showUi, c.showUi);
        EXPECT_EQ(o.serverMode, c.server);
        EXPECT_EQ(o.rejectedNames, c.rejected);
        // A failure text exists exactly when parsing must not proceed. A file of the wrong kind is
        // no failure in this sense; its name lands in rejectedNames and the rest goes on.
        EXPECT_EQ(o.failure.isEmpty(), c.proceed);
    }
    const CommandLineOptions server = CommandLine::Parse(QStringList() << "-server:chan" << "-clientpid:42", kSuffixes);
    EXPECT_EQ(server.serverName, QStringLiteral("chan"));
    EXPECT_EQ(server.clientPid, 42);
}

TEST_F(CommandLineTest, FoldersGiveTheirJpegFilesBeforeThoseOfSubFolders)
{
    const QString top = Touch(QStringLiteral("album/one.jpg"));
    const QString upper = Touch(QStringLiteral("album/TWO.JPEG"));
    Touch(QStringLiteral("album/three.tif")); // TIFF files in folders are not taken
    // Hidden files are left out, and so is the content of hidden folders, as with .secret below.
    Touch(QStringLiteral("album/.hidden.jpg"));
    // This file is created before five.jpg and yet must be listed after it, since at every level a
    // folder's own files precede those of its sub-folders.
    const QString deep = Touch(QStringLiteral("album/sub/deeper/four.jpg"));
    const QString sub = Touch(QStringLiteral("album/sub/five.jpg"));
    Touch(QStringLiteral("album/.secret/six.jpg"));

    const CommandLineOptions o = CommandLine::Parse(QStringList() << Path(QStringLiteral("album")), kSuffixes);
    ASSERT_TRUE(o.proceed);
    // The four are one.jpg, TWO.JPEG, five.jpg and four.jpg. The check is fatal because the lines
    // below index up to 3.
    ASSERT_EQ(o.inputFiles.size(), 4) << o.inputFiles.join(' ').toStdString();
    // The folder's own files first (in the file system's order), then each sub-folder's.
    EXPECT_TRUE(QStringList(o.inputFiles.mid(0, 2)).contains(top));
    EXPECT_TRUE(QStringList(o.inputFiles.mid(0, 2)).contains(upper));
    EXPECT_EQ(o.inputFiles[2], sub);
    EXPECT_EQ(o.inputFiles[3], deep);
}

TEST_F(CommandLineTest, FolderLinksCannotMakeTheScanEndless)
{
    // The only real file in the tree. It can also be reached through root/again and, over and
    // over, through root/a/up.
    const QString photo = Touch(QStringLiteral("root/a/p.jpg"));
    // A link back to a parent, a link to a sibling and a link to itself.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("root")), Path(QStringLiteral("root/a/up"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("root/a")), Path(QStringLiteral("root/again"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("root/self")), Path(QStringLiteral("root/self"))));
    QStringList files;
    CommandLine::ScanFolderForImages(files, Path(QStringLiteral("root")));
    // The photo may appear just once and under its real path, so neither the sibling link nor the
    // loop may add an entry.
    EXPECT_EQ(files, QStringList() << photo);
    // A link named on the command line is a folder like any other.
    files.clear();
    CommandLine::ScanFolderForImages(files, Path(QStringLiteral("root/again")));
    // Only the count is checked, which leaves open whether the path is spelled through the link or
    // through its target.
    EXPECT_EQ(files.size(), 1);
    files.clear();
    CommandLine::ScanFolderForImages(files, Path(QStringLiteral("missing")));
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(CommandLineTest, HandedOverPathsPassThePathRule)
{
    const QString jpg = Touch(QStringLiteral("h/a.jpg"));
    const QString inFolder = Touch(QStringLiteral("h/album/b.jpeg"));
    Touch(QStringLiteral("h/notes.txt"));
    QStringList files;
    QString rejected;
    // Six inputs leave two files. The relative, missing and empty paths are dropped without a
    // word, notes.txt is dropped but named in rejected, and the album folder is replaced by the
    // JPEG file inside it.
    CommandLine::CollectHandedPaths(QStringList() << jpg << QStringLiteral("relative/a.jpg")
                                                  << Path(QStringLiteral("h/missing.jpg"))
                                                  << Path(QStringLiteral("h/notes.txt"))
                                                  << Path(QStringLiteral("h/album")) << QString(),
                                    kSuffixes, files, rejected);
    EXPECT_EQ(files, QStringList() << jpg << inFolder);
    EXPECT_EQ(rejected, QStringLiteral("notes.txt\n"));
}

TEST(PresetSpecTest, KindCategoryAndName)
{
    // A valid text has exactly two bars and so three parts, each of which may be empty: "||" is
    // valid, while two or four parts are not. Quotes may enclose the whole text or each part. The
    // kind is compared without regard to case, and any other word, such as factoryx, is accepted
    // as not factory.
    struct Case {
        const char* text;
        bool valid;
        bool factory;
        const char* category;
        const char* name;
    } cases[] = {
        {"factory|Brushed|Satin Steel", true, true, "Brushed", "Satin Steel"},
        {"\"factory|Brushed|Satin Steel\"", true, true, "Brushed", "Satin Steel"},
        {"\"Factory\"|\"Brushed\"|\"Satin Steel\"", true, true, "Brushed", "Satin Steel"},
        {"FACTORY||Factory Default", true, true, "", "Factory Default"},
        {"user|Mine|Blue", true, false, "Mine", "Blue"},
        {"factoryx|a|b", true, false, "a", "b"},
        {"||", true, false, "", ""},
        {"factory|Only two", false, false, "", ""},
        {"factory|a|b|c", false, false, "", ""},
        {"", false, false, "", ""},
    };
    for (const Case& c : cases) {
        const PresetSpec spec = CommandLine::ParsePresetSpec(QString::fromUtf8(c.text));
        EXPECT_EQ(spec.valid, c.valid) << c.text;
        // For a refused text the other fields are not part of the contract, so their columns in
        // the table are mere fillers.
        if (!c.valid)
            continue;
        EXPECT_EQ(spec.factory, c.factory) << c.text;
        EXPECT_EQ(spec.category, QLatin1String(c.category)) << c.text;
        EXPECT_EQ(spec.name, QLatin1String(c.name)) << c.text;
    }
}

} // namespace
} // namespace didora
