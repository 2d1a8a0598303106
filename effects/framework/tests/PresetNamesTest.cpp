/*
 * Checks how preset categories and names become file names, how the factory and user data folders
 * are found or made, and how a relative path is kept inside its folder. The name tests are tables
 * of inputs with exact results. The folder tests work in temporary directories and reach the code
 * through an environment variable, a base path argument or a stored setting. Where a warning
 * matters, a recorder is installed as the warning reporter before the call, so the test can
 * inspect the boxes, and the former reporter comes back when the recorder goes out of scope.
 */
#include "effects/framework/PresetNames.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/UserWarning.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/framework/tests/FrameworkTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace didora {
namespace {

using testing::MessageBoxRecorder;
using testing::ScopedEnvironmentVariable;

/// Shows user warnings as the application does (as boxes) and keeps the
/// boxes, for the life of the object.
class ApplicationWarningBoxes : public MessageBoxRecorder {
public:
    // The base class is constructed before this swap and destroyed after the destructor below has
    // swapped back, so the recorder is in place for as long as this reporter is installed.
    ApplicationWarningBoxes() : m_previous(SetUserWarningReporter(&BaseGraphicsApplication::ShowUserWarningBox)) {}
    ~ApplicationWarningBoxes() { SetUserWarningReporter(std::move(m_previous)); }

private:
    // The reporter that was active before; it is moved back on destruction, so later tests do not
    // inherit this one.
    UserWarningReporter m_previous;
};

// Creates or truncates the file and succeeds only if the whole content was accepted; a failed
// write returns -1 and so compares unequal. The parent folder must exist, since opening a file
// does not make it.
bool WriteFile(const QString& path, const QByteArray& content = QByteArray("x"))
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

TEST(PresetNames, FileNames)
{
    struct Case {
        QString category;
        QString name;
        QString file;
    };
    // The name is trimmed and the category is not, then both are escaped and joined with two
    // underscores. " Soft: Red?" loses its leading blank, ':' becomes "-2-" and '?' becomes "-9-".
    // An empty category also drops the separator, as "Plain.f1s" shows. For " C  " the two
    // trailing blanks become one underscore, which together with the separator gives three.
    const Case cases[] = {
        {QStringLiteral("Glow"), QStringLiteral(" Soft: Red?"), QStringLiteral("Glow__Soft-2- Red-9-.f1s")},
        {QString(), QStringLiteral("  Plain \t"), QStringLiteral("Plain.f1s")},
        {QStringLiteral("A/B"), QStringLiteral("x"), QStringLiteral("A-5-B__x.f1s")},
        {QString(), QStringLiteral("It's"), QStringLiteral("It-10-s.f1s")},
        // The category keeps its blanks; its pairs of blanks are escaped.
        {QStringLiteral(" C  "), QStringLiteral("n"), QStringLiteral(" C___n.f1s")},
        // Traversal texts become plain file names.
        {QStringLiteral("../.."), QStringLiteral("x"), QStringLiteral("..-5-..__x.f1s")},
        {QStringLiteral("C:\\Windows"), QStringLiteral("x"), QStringLiteral("C-2--1-Windows__x.f1s")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetFileName(c.category, c.name), c.file) << c.category.toStdString() << "|"
                                                              << c.name.toStdString();
}

TEST(PresetNames, EscapeTableInOrder)
{
    struct Case {
        QString text;
        QString escaped;
    };
    // Each reserved character maps to its number between hyphens. Pairs of blanks are replaced
    // from the left, so three blanks give an underscore and one remaining blank, and four give two
    // underscores. Neighbouring escapes do not merge: a backslash followed by a colon gives
    // "-1--2-".
    const Case cases[] = {
        {QStringLiteral("\\"), QStringLiteral("-1-")},   {QStringLiteral(":"), QStringLiteral("-2-")},
        {QStringLiteral("<"), QStringLiteral("-3-")},    {QStringLiteral(">"), QStringLiteral("-4-")},
        {QStringLiteral("/"), QStringLiteral("-5-")},    {QStringLiteral("|"), QStringLiteral("-6-")},
        {QStringLiteral("\""), QStringLiteral("-7-")},   {QStringLiteral("*"), QStringLiteral("-8-")},
        {QStringLiteral("?"), QStringLiteral("-9-")},    {QStringLiteral("'"), QStringLiteral("-10-")},
        {QStringLiteral("a  b"), QStringLiteral("a_b")}, {QStringLiteral("a   b"), QStringLiteral("a_ b")},
        {QStringLiteral("a    b"), QStringLiteral("a__b")},
        // An existing escape stays: two names can share one file name.
        {QStringLiteral("-1-"), QStringLiteral("-1-")},
        {QStringLiteral("a\\:b"), QStringLiteral("a-1--2-b")},
        {QStringLiteral("plain name"), QStringLiteral("plain name")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeFileNameCharacters(c.text), c.escaped) << c.text.toStdString();
}

TEST(PresetFolders, FactoryFolderOnlyWhenPresent)
{
    EXPECT_EQ(VendorProductPath(), QStringLiteral("Dodedida/Didora 7"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points the system data search path at the empty temporary directory for this test, so an
    // installed product folder cannot affect the result.
    ScopedEnvironmentVariable dirs("XDG_DATA_DIRS", QFile::encodeName(dir.path()));
    EXPECT_TRUE(FactoryDataFolder().isEmpty());
    // The lookup must have no side effect: asking for a missing factory folder leaves the disk as
    // it was.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Dodedida"))));

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Dodedida/Didora 7")));
    EXPECT_EQ(FactoryDataFolder(), QDir(dir.filePath(QStringLiteral("Dodedida/Didora 7"))).absolutePath());
}

TEST(PresetFolders, UserFolderIsMadeBelowTheBase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ApplicationWarningBoxes boxes;
    // Unlike the factory lookup, this call creates the missing product folder. The flag asks for a
    // warning on failure, so the empty box list below shows that success stays silent even when
    // warnings are wanted.
    const QString folder = UserDataFolderIn(dir.path(), true);
    EXPECT_EQ(folder, QDir(dir.filePath(QStringLiteral("Dodedida/Didora 7"))).absolutePath());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(GeneralFilter::ProductFolderIn(dir.path()), folder);
    EXPECT_TRUE(boxes.requests.isEmpty());
}

TEST(PresetFolders, UnusableBaseGivesTheBaseAndAWarningOnRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A regular file where the base folder should be: nothing can be made below it.
    const QString base = dir.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(WriteFile(base));
    ApplicationWarningBoxes boxes;

    // The call without the warning flag falls back to the base path itself and reports nothing,
    // which separates the fallback from the warning checked next.
    EXPECT_EQ(ProductFolderIn(base), QFileInfo(base).absoluteFilePath());
    EXPECT_TRUE(boxes.requests.isEmpty());

    EXPECT_EQ(UserDataFolderIn(base, true), QFileInfo(base).absoluteFilePath());
    // This has to be an ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(boxes.requests.size(), 1);
    const MessageBoxRequest& box = boxes.requests.first();
    EXPECT_EQ(box.title, QStringLiteral("Didora"));
    EXPECT_EQ(box.text, QStringLiteral("Unable to access user folder '%1'. No user content will be loaded. Check "
                                       "that the user folder can be accessed and restart the program.")
                            .arg(QFileInfo(base).absoluteFilePath()));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.defaultButton, QMessageBox::NoButton);
    EXPECT_EQ(box.parent, nullptr);

    EXPECT_TRUE(ProductFolderIn(QString()).isEmpty());
}

// The only test of this program that uses the process's user data folder:
// its warning comes on the first call only.
TEST(PresetFolders, ProcessUserFolderWarnsOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(WriteFile(base));
    // The setting must be stored before the first UserDataFolder call, as that call is the one
    // that warns. The sync writes it out so that another QSettings object can read it.
    QSettings settings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
    settings.setValue(PreferenceKeys::UserFolder, base);
    settings.sync();

    ApplicationWarningBoxes boxes;
    EXPECT_EQ(UserDataFolder(), QFileInfo(base).absoluteFilePath());
    EXPECT_EQ(UserDataFolder(), QFileInfo(base).absoluteFilePath());
    EXPECT_EQ(boxes.requests.size(), 1);

    // Settings outlive the process, while the temporary directory does not. No ASSERT stands
    // between storing the key and this line, so a failed check above cannot skip the removal.
    settings.remove(PreferenceKeys::UserFolder);
    settings.sync();
}

TEST(PresetFolders, ResolvedPathsStayInsideTheirFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // The folder lies two levels below the root, so "../../outside.f1s" names a file that really
    // exists. Its refusal is then due to its place and not to its absence.
    const QString folder = root + QStringLiteral("/data/Didora");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/Glow__Soft.f1s")));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/sub/x__y.f1s")));
    ASSERT_TRUE(WriteFile(root + QStringLiteral("/outside.f1s")));
    // Both links sit inside the folder but lead out of it: one straight to a file, the other to
    // the root directory, so that "up/outside.f1s" has no ".." in it and still leaves.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/outside.f1s"), folder + QStringLiteral("/link__out.f1s")));
    ASSERT_TRUE(QFile::link(root, folder + QStringLiteral("/up")));
    // The temporary path may itself contain links, so results are compared with the canonical form
    // of the folder.
    const QString canonical = QFileInfo(folder).canonicalFilePath();

    struct Case {
        QString relative;
        QString resolved; ///< relative to the canonical folder; empty when refused
    };
    // A path may contain ".." as long as it ends inside, as "sub/../Glow__Soft.f1s" does. Absolute
    // paths, missing files, the folder itself and its parent are refused, and so is a text with an
    // embedded null character, even though the part before it names an existing file.
    const Case cases[] = {
        {QStringLiteral("Glow__Soft.f1s"), QStringLiteral("Glow__Soft.f1s")},
        {QStringLiteral("sub/x__y.f1s"), QStringLiteral("sub/x__y.f1s")},
        {QStringLiteral("sub/../Glow__Soft.f1s"), QStringLiteral("Glow__Soft.f1s")},
        {QStringLiteral("../../outside.f1s"), QString()},
        {QStringLiteral("link__out.f1s"), QString()},
        {QStringLiteral("up/outside.f1s"), QString()},
        {root + QStringLiteral("/outside.f1s"), QString()},
        {QStringLiteral("missing.f1s"), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("Glow__Soft.f1s") + QChar(0) + QStringLiteral("../../outside.f1s"), QString()},
    };
    for (const Case& c : cases) {
        const QString expected = c.resolved.isEmpty() ? QString() : canonical + QLatin1Char('/') + c.resolved;
        EXPECT_EQ(ResolvePathInside(folder, c.relative), expected) << c.relative.toStdString();
    }
    // An empty folder text must not fall back to the current directory, and a folder that does not
    // exist cannot contain anything.
    EXPECT_TRUE(ResolvePathInside(QString(), QStringLiteral("Glow__Soft.f1s")).isEmpty());
    EXPECT_TRUE(ResolvePathInside(root + QStringLiteral("/nowhere"), QStringLiteral("x")).isEmpty());
}

} // namespace
} // namespace didora
