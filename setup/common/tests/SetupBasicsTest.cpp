// The layer's roots, path components and text helpers.

#include "setup/common/PathComponents.h"
#include "setup/common/SetupText.h"
#include "setup/common/SystemServices.h"
#include "setup/common/testing/SetupFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::SetupTestRoot;

// The free functions such as GetTempFolder take no root, so they can only find the temporary one
// through the layer that is current while the SetupTestRoot lives.
TEST(SetupRootsTest, EveryRootOfATestLiesInsideItsTemporaryRoot)
{
    SetupTestRoot root;
    ASSERT_TRUE(root.IsValid());
    const SetupLayer& layer = SetupLayer::Current();
    QStringList resolved;
    for (const auto& named : layer.roots.All())
        resolved << named.second;
    resolved << layer.roots.ProductProgramFolder() << layer.roots.ProductDataFolder()
             << layer.roots.ServerConfigurationFile() << GetProgramFilesFolder() << GetProgramFilesDir()
             << GetCommonAppDataFolder() << GetTempFolder();
    for (const QString& path : resolved) {
        // The slash after the root makes the match end at a whole folder name: with a root of
        // /tmp/r, the path /tmp/r2/x fails.
        EXPECT_TRUE(path.startsWith(root.Path() + QLatin1Char('/'))) << path.toStdString();
        EXPECT_FALSE(QDir::cleanPath(path).contains(QLatin1String("/.."))) << path.toStdString();
    }
}

TEST(SetupRootsTest, SystemRootsAreTheFixedLinuxPlaces)
{
    const SetupRoots roots = SetupRoots::System();
    // The program folder is spelled in lower case without a blank, the configuration and data
    // folders as "Dodedida" and "Didora 7". Linux paths are case-sensitive, so one spelling can't
    // stand in for the other.
    EXPECT_EQ(roots.ProductProgramFolder(), QStringLiteral("/opt/dodedida/didora7"));
    EXPECT_EQ(roots.ServerConfigurationFile(), QStringLiteral("/etc/xdg/Dodedida/Didora 7.conf"));
    EXPECT_EQ(roots.ProductDataFolder(), QStringLiteral("/usr/local/share/Dodedida/Didora 7"));
    EXPECT_EQ(roots.machineStore, QStringLiteral("/var/lib/dodedida"));
    EXPECT_EQ(roots.processes, QStringLiteral("/proc"));
}

TEST(PathComponentsTest, SplitsAndJoins)
{
    struct Case {
        const char* text;
        QStringList components;
        const char* joined;
        bool network;
    };
    // Both kinds of slash separate, and empty pieces are dropped. Exactly two leading separators
    // make a network path; three count as one, so "///server" gives "/server". "" and "/" have the
    // same empty component list, so the leading slash has to be kept apart from the components.
    const Case cases[] = {
        {"/opt/dodedida/", {"opt", "dodedida"}, "/opt/dodedida", false},
        {"/opt//dodedida", {"opt", "dodedida"}, "/opt/dodedida", false},
        {"C:\\Program Files\\", {"C:", "Program Files"}, "C:/Program Files", false},
        {"C:/Program Files", {"C:", "Program Files"}, "C:/Program Files", false},
        {"\\\\server\\share", {"server", "share"}, "//server/share", true},
        {"///server", {"server"}, "/server", false},
        {"a\\b/c", {"a", "b", "c"}, "a/b/c", false},
        {"", {}, "", false},
        {"/", {}, "/", false},
    };
    for (const Case& c : cases) {
        const PathComponents path{QString::fromUtf8(c.text)};
        EXPECT_EQ(path.Components(), c.components) << c.text;
        EXPECT_EQ(path.ToString(), QString::fromUtf8(c.joined)) << c.text;
        // The length is that of the joined text, not of the text passed in: "/opt/dodedida/" has
        // 14 characters, its joined form 13.
        EXPECT_EQ(path.Length(), path.ToString().size()) << c.text;
        EXPECT_EQ(path.IsNetworkPath(), c.network) << c.text;
    }
}

TEST(PathComponentsTest, RemoveLastThenAppendAndLeaf)
{
    PathComponents path(QStringLiteral("/a/b"));
    path.RemoveLast();
    // One call may add several components, since the text is split like the constructor's: "/a"
    // becomes "/a/Presets/Scripts" and the leaf is the last piece.
    path.Append(QStringLiteral("Presets\\Scripts"));
    EXPECT_EQ(path.ToString(), QStringLiteral("/a/Presets/Scripts"));
    EXPECT_EQ(path.Leaf(), QStringLiteral("Scripts"));
    // A network flag only comes from the first text.
    PathComponents later(QStringLiteral("a"));
    later.Append(QStringLiteral("//b"));
    EXPECT_FALSE(later.IsNetworkPath());
    EXPECT_EQ(later.ToString(), QStringLiteral("a/b"));
    PathComponents empty;
    // Removing from an empty path does nothing, and its leaf is an empty string.
    empty.RemoveLast();
    EXPECT_EQ(empty.Leaf(), QString());
}

TEST(SetupTextTest, BoolsTrimsAndUtf8)
{
    // Only "", "0", "false" and "FALSE" are false here. The comparison doesn't ignore case in
    // general, so "False" is true, and so is "no".
    const struct {
        const char* text;
        bool value;
    } bools[] = {{"0", false},     {"1", true},     {"", false}, {"FALSE", false},
                 {"false", false}, {"False", true}, {"no", true}};
    for (const auto& b : bools)
        EXPECT_EQ(ToBool(QString::fromUtf8(b.text)), b.value) << b.text;
    EXPECT_EQ(BoolText(true), QStringLiteral("1"));
    EXPECT_EQ(BoolText(false), QStringLiteral("0"));

    const QString withNuls = QStringLiteral("  a b ") + QChar(0) + QChar(0) + QStringLiteral(" \t");
    // White space at the end, then the NULs, then white space at the start;
    // the blank before the NULs stays.
    EXPECT_EQ(TrimText(withNuls), QStringLiteral("a b "));

    EXPECT_EQ(FromUtf8("\xc3\xa9t\xc3\xa9"), QString::fromUtf8("été"));
    // One bad sequence empties the whole result; the valid "caf" before it isn't kept.
    EXPECT_EQ(FromUtf8("caf\xe9"), QString());  // Latin-1, not UTF-8
    EXPECT_EQ(FromUtf8("\xe2\x82"), QString()); // cut in a character
    EXPECT_EQ(ToUtf8(QString::fromUtf8("été")), QByteArray("\xc3\xa9t\xc3\xa9"));
}

TEST(SetupTextTest, ErrorTexts)
{
    // A number the system has a text for gets that text, then the number in decimal and as eight
    // hex digits. 4711 has none and gets the short form, where 0x1267 is 4711.
    EXPECT_EQ(Win32ErrorText(13), QString::fromLocal8Bit(strerror(13)) + QStringLiteral(" (Error # 13 = 0x0000000d)"));
    EXPECT_EQ(Win32ErrorText(4711), QStringLiteral("Error # 4711 (0x00001267)"));
}

TEST(SetupTextTest, ReadsLinesOfATextFile)
{
    SetupTestRoot root;
    const QString path = root.Path() + QStringLiteral("/lines.txt");
    // Empty lines are dropped, and so is the single character "x". A carriage return goes only at
    // a line's end, so "\rz" keeps its own, and "last" counts without a line feed.
    root.WriteFile(path, "first\r\n\r\nx\nsecond line\n\n\rz\nlast");
    const QList<QByteArray> expected{"first", "second line", "\rz", "last"};
    EXPECT_EQ(ReadTextFileLines(path), expected);
    EXPECT_TRUE(ReadTextFileLines(root.Path() + QStringLiteral("/missing.txt")).isEmpty());
    EXPECT_TRUE(ReadTextFileLines(root.Path()).isEmpty()); // a folder
}

} // namespace
} // namespace didora::setup
