// Moving the user folder: the copy plan over a generated tree, the copy with
// scripted answers to the replace question, the same folder written two
// ways, a folder link back to its parent, files that cannot be copied (kept
// where they were and listed), sub-folders that cannot be made, and the
// preferences dialog's OK around it.

#include "ui/mainwindow/UserFolderMove.h"

#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/HelpLinks.h"
#include "ui/mainwindow/PreferencesDialog.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace didora {
namespace {

// Creates missing parent folders first, so a test can name a deep path without preparing it.
// Opening for writing truncates a file already there, and the QFile closes at the end of the
// scope, so the bytes are on disk when the call returns. A failed assertion here leaves this
// helper but not the calling test, which runs on.
void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

/// The file's bytes; "<none>" when it cannot be read, "<folder>" for a folder.
QByteArray Content(const QString& path)
{
    if (QFileInfo(path).isDir())
        return "<folder>";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

/// Answers the move's boxes from a script: the question for a file is
/// answered by its name ("Stop", "Skip", "Replace", "Replace All"), the first
/// question by `moveAnswer` ("Cancel", "No Copy", "Copy"). Records what was
/// asked.
class ScriptedAnswers {
public:
    // The answerer captures `this`, so the object has to stay where it was built until its
    // destructor puts the earlier answerer back. Scripts may be nested as long as the inner one
    // dies first, which scoping takes care of.
    explicit ScriptedAnswers(QMap<QString, QString> perFile, QString moveAnswer = QStringLiteral("Copy"))
        : answers(std::move(perFile)), move(std::move(moveAnswer))
    {
        previous = MessageBoxSeam::SetAnswerer([this](const MessageBoxRequest& r) { return Answer(r); });
    }
    ~ScriptedAnswers() { MessageBoxSeam::SetAnswerer(previous); }

    QStringList asked;    ///< the file names of the replace questions, in order
    QStringList warnings; ///< texts and details of the warnings
    int moveQuestions = 0;

private:
    // Tells the boxes apart by their text: a replace question, the question that starts the move,
    // or else a warning. For the two questions it returns the code of the scripted button, so a
    // wording change in the program sends a question down the warning branch and the test's counts
    // no longer match.
    int Answer(const MessageBoxRequest& r)
    {
        // EXPECT and not ASSERT throughout, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(r.title, QStringLiteral("Didora"));
        EXPECT_EQ(r.parent, nullptr);
        EXPECT_EQ(r.extraButtons.size(), r.extraButtonRoles.size());
        static const QRegularExpression replace(QStringLiteral("^A file named \"(.*)\" already exists\\. Do you want "
                                                               "to replace it\\?$"));
        const QRegularExpressionMatch m = replace.match(r.text);
        QString choice;
        if (m.hasMatch()) {
            // The order matters as well as the labels, because the answer is given as an index
            // into this list: "Replace" is 2 and "Replace All" is 3.
            EXPECT_EQ(r.extraButtons, QStringList({QStringLiteral("Stop"), QStringLiteral("Skip"),
                                                   QStringLiteral("Replace"), QStringLiteral("Replace All")}));
            EXPECT_EQ(r.extraButtonRoles.value(0), QMessageBox::RejectRole); // Escape stops
            asked << m.captured(1);
            // The key is the bare file name from the question, without its folder, so files in one
            // tree need distinct names to get different answers. A name missing from the script
            // yields an empty choice, which fails here and again at the index check below.
            choice = answers.value(m.captured(1));
            EXPECT_FALSE(choice.isEmpty()) << "unexpected question for " << m.captured(1).toStdString();
        } else if (r.text == QStringLiteral("User folder location changed. Copy contents to new location?")) {
            EXPECT_EQ(r.extraButtons,
                      QStringList({QStringLiteral("Cancel"), QStringLiteral("No Copy"), QStringLiteral("Copy")}));
            EXPECT_EQ(r.extraButtonRoles.value(0), QMessageBox::RejectRole); // Escape cancels
            ++moveQuestions;
            choice = move;
        } else {
            // Text and details are joined with '|', so a test can check both at once. A warning
            // without details ends in a bare '|'.
            warnings << r.text + QLatin1Char('|') + r.informativeText;
            return MessageBoxSeam::DefaultAnswer(r);
        }
        // Gives -1 when the box does not offer the scripted choice, for instance after a misspelt
        // answer in a test.
        const int index = r.extraButtons.indexOf(choice);
        EXPECT_GE(index, 0) << choice.toStdString();
        return MessageBoxSeam::ExtraButtonAnswer(index);
    }

    QMap<QString, QString> answers;
    QString move;
    MessageBoxSeam::Answerer previous;
};

/// An old product folder with content, skipped entries and a "reports"
/// folder, and a new one holding older copies of three of its files.
class MoveTree {
public:
    // Sources hold one capital letter and the older copies "old-" plus a letter, so the content of
    // a target shows which side it came from. maps/m.png has no older copy and is therefore copied
    // without a question. The reports folders sit at two depths to show that skipping is not
    // limited to the top level.
    MoveTree()
    {
        WriteFile(Source("a.f1s"), "A");
        WriteFile(Source("maps/m.png"), "M");
        WriteFile(Source("sub/b.f1s"), "B");
        WriteFile(Source("sub/deeper/c.f1s"), "C");
        WriteFile(Source("sub/reports/sub-report.txt"), "R");
        WriteFile(Source("reports/1.txt"), "R");
        WriteFile(Source("settings.xml"), "X");
        WriteFile(Source("cache.dat.bak"), "D");
        WriteFile(Target("a.f1s"), "old-a");
        WriteFile(Target("sub/b.f1s"), "old-b");
        WriteFile(Target("sub/deeper/c.f1s"), "old-c");
    }
    QString SourceRoot() const { return dir.path() + QStringLiteral("/old"); }
    QString TargetRoot() const { return dir.path() + QStringLiteral("/new"); }
    QString Source(const char* path) const { return SourceRoot() + QLatin1Char('/') + QLatin1String(path); }
    QString Target(const char* path) const { return TargetRoot() + QLatin1Char('/') + QLatin1String(path); }
    QString Base() const { return dir.path(); }

private:
    // Removes the whole tree when the object dies, so every path handed out is good only for the
    // lifetime of this MoveTree.
    QTemporaryDir dir;
};

TEST(UserFolderMoveTest, ThePlanListsNewFoldersAndTheFilesToCopyInPreOrder)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/old");
    const QString target = dir.path() + QStringLiteral("/new");
    WriteFile(source + QStringLiteral("/a.f1s"), "A");
    WriteFile(source + QStringLiteral("/b/x.f1s"), "X");
    WriteFile(source + QStringLiteral("/b/c/y.f1s"), "Y");
    WriteFile(source + QStringLiteral("/b/reports/z.f1s"), "Z");
    // Expected to be left out even though ".xml" is not at the end of the name.
    WriteFile(source + QStringLiteral("/presets.xml.bak"), "P");
    WriteFile(source + QStringLiteral("/Upper.DAT"), "U"); // the names are matched with case
    QStringList folders;
    QList<QFileInfo> files;
    CollectUserFolderContents(source, target, folders, files);
    // The target itself comes first and each parent stands before its children, so the folders can
    // be made in list order. b/reports is absent along with its file.
    EXPECT_EQ(folders, QStringList({target, target + QStringLiteral("/b"), target + QStringLiteral("/b/c")}));
    QStringList names;
    for (const QFileInfo& f : files)
        names << QDir(source).relativeFilePath(f.absoluteFilePath());
    // Within a folder the files come before those of its sub-folders, and capitals sort before
    // small letters, which puts Upper.DAT ahead of a.f1s.
    EXPECT_EQ(names, QStringList({QStringLiteral("Upper.DAT"), QStringLiteral("a.f1s"), QStringLiteral("b/x.f1s"),
                                  QStringLiteral("b/c/y.f1s")}));

    // A folder that is not there gives nothing.
    folders.clear();
    // Both lists are emptied so that the checks below see nothing left from the first call.
    files.clear();
    CollectUserFolderContents(dir.path() + QStringLiteral("/missing"), target, folders, files);
    EXPECT_TRUE(folders.isEmpty());
    EXPECT_TRUE(files.isEmpty());
}

TEST(UserFolderMoveTest, ScriptedAnswersDecideWhichTargetsAreReplaced)
{
    struct Case {
        const char* name;
        QMap<QString, QString> answers;
        QStringList asked;
        // What the targets a.f1s, maps/m.png, sub/b.f1s and sub/deeper/c.f1s hold afterwards, in
        // the order the files are copied.
        QByteArray a, m, b, c;
    };
    const QString skip = QStringLiteral("Skip");
    const QString replace = QStringLiteral("Replace");
    const QString all = QStringLiteral("Replace All");
    const QString stop = QStringLiteral("Stop");
    const QString a = QStringLiteral("a.f1s");
    const QString b = QStringLiteral("b.f1s");
    const QString c = QStringLiteral("c.f1s");
    const Case cases[] = {
        {"skip every one", {{a, skip}, {b, skip}, {c, skip}}, {a, b, c}, "old-a", "M", "old-b", "old-c"},
        {"replace some", {{a, replace}, {b, skip}, {c, replace}}, {a, b, c}, "A", "M", "old-b", "C"},
        {"replace all at the first", {{a, all}}, {a}, "A", "M", "B", "C"},
        {"replace all at the second", {{a, skip}, {b, all}}, {a, b}, "old-a", "M", "B", "C"},
        {"stop at the second", {{a, replace}, {b, stop}}, {a, b}, "A", "M", "old-b", "old-c"},
        {"stop at once", {{a, stop}}, {a}, "old-a", "<none>", "old-b", "old-c"},
    };
    for (const Case& k : cases) {
        // A new tree for each case, because the copy changes the targets that the next case
        // expects to be old.
        MoveTree tree;
        ScriptedAnswers script(k.answers);
        QStringList folders;
        QList<QFileInfo> files;
        CollectUserFolderContents(tree.SourceRoot(), tree.TargetRoot(), folders, files);
        QStringList failed;
        // Stopping is the user's choice and no failure: the result is true for the two stop cases
        // too, and the failed list stays empty.
        EXPECT_TRUE(CopyUserFolderContents(tree.SourceRoot(), tree.TargetRoot(), folders, files, &failed)) << k.name;
        EXPECT_EQ(script.asked, k.asked) << k.name;
        EXPECT_EQ(Content(tree.Target("a.f1s")), k.a) << k.name;
        EXPECT_EQ(Content(tree.Target("maps/m.png")), k.m) << k.name;
        EXPECT_EQ(Content(tree.Target("sub/b.f1s")), k.b) << k.name;
        EXPECT_EQ(Content(tree.Target("sub/deeper/c.f1s")), k.c) << k.name;
        EXPECT_TRUE(failed.isEmpty()) << k.name;
        // Left behind, and nothing taken from the old place.
        EXPECT_FALSE(QFileInfo::exists(tree.Target("reports"))) << k.name;
        EXPECT_FALSE(QFileInfo::exists(tree.Target("sub/reports"))) << k.name;
        EXPECT_FALSE(QFileInfo::exists(tree.Target("settings.xml"))) << k.name;
        EXPECT_FALSE(QFileInfo::exists(tree.Target("cache.dat.bak"))) << k.name;
        EXPECT_EQ(Content(tree.Source("a.f1s")), "A") << k.name;
        EXPECT_EQ(Content(tree.Source("sub/b.f1s")), "B") << k.name;
        // No temporary files are left beside the targets.
        EXPECT_EQ(QDir(tree.TargetRoot()).entryList(QDir::Hidden | QDir::Files | QDir::System),
                  QDir(tree.TargetRoot()).entryList(QDir::Files))
            << k.name;
    }
}

TEST(UserFolderMoveTest, TheSameFolderWrittenTwoWaysLosesNothing)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/base");
    const QString product = ProductFolderIn(base);
    WriteFile(product + QStringLiteral("/a.f1s"), "A");
    WriteFile(product + QStringLiteral("/sub/b.f1s"), "B");
    // Another text for the same folder, and a link to it.
    ASSERT_TRUE(QFile::link(base, dir.path() + QStringLiteral("/link")));
    // Each text differs from `base` but leads to the same folder, so comparing the strings alone
    // would take it for a new place.
    const QString spellings[] = {dir.path() + QStringLiteral("//base/"), dir.path() + QStringLiteral("/./base"),
                                 dir.path() + QStringLiteral("/link")};
    for (const QString& chosen : spellings) {
        ScriptedAnswers script({{QStringLiteral("a.f1s"), QStringLiteral("Replace All")}});
        // The outcome is Moved and the copy question is still asked once, as the written path did
        // change. What counts is that the files survive: replacing a file by itself would destroy
        // it if the target were removed or truncated before the source was read.
        EXPECT_EQ(MoveUserFolder(base, chosen), UserFolderMoveOutcome::Moved) << chosen.toStdString();
        EXPECT_EQ(script.moveQuestions, 1) << chosen.toStdString();
        EXPECT_EQ(Content(product + QStringLiteral("/a.f1s")), "A") << chosen.toStdString();
        EXPECT_EQ(Content(product + QStringLiteral("/sub/b.f1s")), "B") << chosen.toStdString();
        EXPECT_TRUE(script.warnings.isEmpty()) << script.warnings.join(QLatin1Char(',')).toStdString();
    }

    // File by file too: a target that is its source is left alone, even when
    // the user said to replace everything.
    QStringList folders;
    QList<QFileInfo> files;
    // Calls the plan and the copy directly, with the source spelled through the real folder and
    // the target through the link, to test the check on single files without MoveUserFolder around
    // it.
    CollectUserFolderContents(product, dir.path() + QStringLiteral("/link/") + VendorProductPath(), folders, files);
    ScriptedAnswers script({{QStringLiteral("a.f1s"), QStringLiteral("Replace All")}});
    QStringList failed;
    EXPECT_TRUE(CopyUserFolderContents(product, dir.path() + QStringLiteral("/link/") + VendorProductPath(), folders,
                                       files, &failed));
    // The script could answer for a.f1s, so a question would pass unnoticed without this check. A
    // target that is its own source is passed over before asking and is not counted as failed.
    EXPECT_TRUE(script.asked.isEmpty()) << script.asked.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Content(product + QStringLiteral("/a.f1s")), "A");
}

TEST(UserFolderMoveTest, AFolderLinkBackToItsParentIsNotFollowed)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/old");
    const QString target = dir.path() + QStringLiteral("/new");
    WriteFile(source + QStringLiteral("/sub/a.f1s"), "A");
    // The link sits inside sub and points at the folder above it. Following it would lead to
    // sub/loop/sub/a.f1s, then to sub/loop/sub/loop and so on.
    ASSERT_TRUE(QFile::link(source, source + QStringLiteral("/sub/loop")));
    QStringList folders;
    QList<QFileInfo> files;
    CollectUserFolderContents(source, target, folders, files);
    EXPECT_EQ(folders, QStringList({target, target + QStringLiteral("/sub")}));
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].fileName(), QStringLiteral("a.f1s"));
}

TEST(UserFolderMoveTest, TheNewFolderInsideTheOldOneIsNotCopiedIntoItself)
{
    QTemporaryDir dir;
    const QString old = dir.path() + QStringLiteral("/old");
    const QString oldProduct = ProductFolderIn(old);
    WriteFile(oldProduct + QStringLiteral("/a.f1s"), "A");
    // The chosen base lies inside the old product folder, so the copy's target is below its own
    // source. Nothing is created there; the plan has to notice it from the paths.
    const QString chosen = oldProduct + QStringLiteral("/synced");
    const QString newProduct = ProductFolderIn(chosen);
    QStringList folders;
    QList<QFileInfo> files;
    CollectUserFolderContents(oldProduct, newProduct, folders, files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].fileName(), QStringLiteral("a.f1s"));
    // Here the list does not even hold the target folder, which comes first in a plan for a
    // separate place.
    EXPECT_TRUE(folders.isEmpty()) << folders.join(QLatin1Char(',')).toStdString();
}

TEST(UserFolderMoveTest, AFileThatCannotBeCopiedKeepsItsTargetAndIsListed)
{
    // The source vanishes after the plan was made: the old target must stay.
    MoveTree tree;
    QStringList folders;
    QList<QFileInfo> files;
    CollectUserFolderContents(tree.SourceRoot(), tree.TargetRoot(), folders, files);
    // The plan still names the file, so the question for b.f1s is asked and answered with
    // "Replace" before the copy finds nothing to read.
    ASSERT_TRUE(QFile::remove(tree.Source("sub/b.f1s")));
    ScriptedAnswers script({{QStringLiteral("a.f1s"), QStringLiteral("Replace")},
                            {QStringLiteral("b.f1s"), QStringLiteral("Replace")},
                            {QStringLiteral("c.f1s"), QStringLiteral("Replace")}});
    QStringList failed;
    EXPECT_TRUE(CopyUserFolderContents(tree.SourceRoot(), tree.TargetRoot(), folders, files, &failed));
    // Failures are listed by their path relative to the source root, not by bare file name.
    EXPECT_EQ(failed, QStringList({QStringLiteral("sub/b.f1s")}));
    // The old target can survive only if it is not given up before the new content has been read.
    // The next two checks show that files before and after the failed one are still copied.
    EXPECT_EQ(Content(tree.Target("sub/b.f1s")), "old-b");
    EXPECT_EQ(Content(tree.Target("a.f1s")), "A");
    EXPECT_EQ(Content(tree.Target("sub/deeper/c.f1s")), "C");

    // A file that cannot be read (for a user who cannot read every file).
    if (geteuid() != 0) {
        MoveTree locked;
        ASSERT_TRUE(QFile::setPermissions(locked.Source("a.f1s"), QFileDevice::Permissions()));
        // Takes over from `script`, which is still alive, and hands the boxes back to it at the
        // end of this block.
        ScriptedAnswers all({{QStringLiteral("a.f1s"), QStringLiteral("Replace All")}});
        QStringList lockedFolders;
        QList<QFileInfo> lockedFiles;
        QStringList lockedFailed;
        CollectUserFolderContents(locked.SourceRoot(), locked.TargetRoot(), lockedFolders, lockedFiles);
        EXPECT_TRUE(CopyUserFolderContents(locked.SourceRoot(), locked.TargetRoot(), lockedFolders, lockedFiles,
                                           &lockedFailed));
        // "Replace All" is given at the file that then fails. The answer still holds for the rest,
        // which are copied without questions, so one name is listed.
        EXPECT_EQ(lockedFailed, QStringList({QStringLiteral("a.f1s")}));
        EXPECT_EQ(Content(locked.Target("a.f1s")), "old-a");
        // Gives the owner access again before `locked` removes its tree.
        QFile::setPermissions(locked.Source("a.f1s"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST(UserFolderMoveTest, TheMoveListsWhatItCouldNotCopy)
{
    // The new place holds a folder where the old one has a file: replacing
    // it fails, and the folder with its content stays as it was.
    QTemporaryDir dir;
    const QString oldBase = dir.path() + QStringLiteral("/old");
    const QString newBase = dir.path() + QStringLiteral("/new");
    const QString oldProduct = ProductFolderIn(oldBase);
    const QString newProduct = ProductFolderIn(newBase);
    WriteFile(oldProduct + QStringLiteral("/a.f1s"), "A");
    WriteFile(oldProduct + QStringLiteral("/sub/b.f1s"), "B");
    // Writing a file below a.f1s turns that name into a folder in the new place.
    WriteFile(newProduct + QStringLiteral("/a.f1s/keep.txt"), "K");
    ScriptedAnswers script({{QStringLiteral("a.f1s"), QStringLiteral("Replace")}});
    // A file that fails does not fail the move: the outcome is still Moved, and the user learns of
    // the file from the warning.
    EXPECT_EQ(MoveUserFolder(oldBase, newBase), UserFolderMoveOutcome::Moved);
    EXPECT_EQ(Content(newProduct + QStringLiteral("/a.f1s/keep.txt")), "K");
    EXPECT_EQ(Content(newProduct + QStringLiteral("/sub/b.f1s")), "B");
    ASSERT_EQ(script.warnings.size(), 1);
    EXPECT_TRUE(script.warnings[0].startsWith(QStringLiteral("Some files could not be copied")));
    // The details follow the '|' directly, so this also proves that a.f1s is the only file listed;
    // sub/b.f1s was copied.
    EXPECT_TRUE(script.warnings[0].endsWith(QStringLiteral("|a.f1s"))) << script.warnings[0].toStdString();
}

TEST(UserFolderMoveTest, FoldersThatCannotBeMadeStopTheCopyBeforeAnyFile)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/old");
    WriteFile(source + QStringLiteral("/a.f1s"), "A");
    WriteFile(source + QStringLiteral("/sub/b.f1s"), "B");
    WriteFile(dir.path() + QStringLiteral("/plain-file"), "F");
    // A folder cannot be made below a plain file. Unlike a folder with its permissions taken away,
    // this also fails for a user with full rights.
    const QString target = dir.path() + QStringLiteral("/plain-file/new");
    QStringList folders;
    QList<QFileInfo> files;
    CollectUserFolderContents(source, target, folders, files);
    // An empty script makes a replace question fail the test, which helps show that no file was
    // reached.
    ScriptedAnswers script({});
    // The list of failed files is optional and left out here. False is the answer for folders that
    // could not be made, in contrast to the true given after a stop or a failed file.
    EXPECT_FALSE(CopyUserFolderContents(source, target, folders, files));
    ASSERT_EQ(script.warnings.size(), 1);
    EXPECT_EQ(script.warnings[0], QStringLiteral("Unable to create subfolders. No files copied. Reverting to original "
                                                 "user folder location. Make sure you have permission to write to "
                                                 "'%1'.|")
                                      .arg(target));
    EXPECT_EQ(Content(dir.path() + QStringLiteral("/plain-file")), "F");
}

TEST(UserFolderMoveTest, ABrowsedFolderBelowTheMakerFolderSelectsItsLocation)
{
    struct Case {
        QString chosen;
        QString expected;
    };
    // The path is cut before the last component that equals the maker folder's name, whatever its
    // case, and keeps the slash in front of it. The product folder is added below the chosen base
    // later, so without the cut, browsing to an existing product folder would nest a second one
    // inside it. The name has to fill the whole component: a folder that merely begins with it is
    // returned unchanged.
    const Case cases[] = {
        {QStringLiteral("/mnt/sync/Dodedida/Didora 7/Presets"), QStringLiteral("/mnt/sync/")},
        {QStringLiteral("/mnt/sync/dodedida"), QStringLiteral("/mnt/sync/")},
        {QStringLiteral("/a/Dodedida/b/DODEDIDA/c"), QStringLiteral("/a/Dodedida/b/")}, // the last one
        {QStringLiteral("/Dodedida"), QStringLiteral("/")},
        {QStringLiteral("/home/me/shared"), QStringLiteral("/home/me/shared")},
        {QStringLiteral("/home/me/Dodedida Backups"), QStringLiteral("/home/me/Dodedida Backups")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserFolderFromChosenPath(c.chosen), c.expected) << c.chosen.toStdString();
}

class PreferencesMoveTest : public ::testing::Test {
protected:
    // Runs after the world below has been built, so settings written while building it are cleared
    // as well.
    void SetUp() override { testing::ClearSettings(); }
    testing::StandaloneWorld world{1};
};

TEST_F(PreferencesMoveTest, OkMovesStoresAndAnnouncesTheFolderAsTheUserAnswers)
{
    enum Expect { KeepOld, StoreNew };
    struct Case {
        const char* name;
        bool changed;
        QString moveAnswer;
        // Puts the new base below a plain file, where no folder can be made.
        bool badDestination;
        int questions;
        // Whether OK closes the dialog. Cancelling the question keeps it open with the typed path,
        // so the user can choose again.
        bool closes;
        Expect stored;
        bool announced;
        bool copied;
    };
    const QString cancel = QStringLiteral("Cancel");
    const QString noCopy = QStringLiteral("No Copy");
    const QString copy = QStringLiteral("Copy");
    // Two rows are easy to mix up. "cancelled" keeps the dialog open and the new text in the
    // field, with the old folder stored. "sub-folders cannot be made" also keeps the old folder
    // stored, but it closes the dialog and puts the old text back. Neither announces a change.
    const Case cases[] = {
        {"unchanged", false, copy, false, 0, true, KeepOld, false, false},
        {"cancelled", true, cancel, false, 1, false, KeepOld, false, false},
        {"not copied", true, noCopy, false, 1, true, StoreNew, true, false},
        {"copied", true, copy, false, 1, true, StoreNew, true, true},
        {"sub-folders cannot be made", true, copy, true, 1, true, KeepOld, false, false},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test and not per row, so each row clears the settings itself.
        testing::ClearSettings();
        QTemporaryDir dir;
        const QString oldBase = dir.path() + QStringLiteral("/old");
        WriteFile(ProductFolderIn(oldBase) + QStringLiteral("/a.f1s"), "A");
        WriteFile(dir.path() + QStringLiteral("/plain-file"), "F");
        const QString newBase =
            dir.path() + (c.badDestination ? QStringLiteral("/plain-file/new") : QStringLiteral("/new"));
        // Has to be stored before the dialog is built, which takes the field's starting text from
        // it.
        QSettings().setValue(PreferenceKeys::UserFolder, oldBase);

        PreferencesDialog dialog(nullptr);
        ASSERT_EQ(dialog.LocationEdit()->text(), oldBase) << c.name;
        if (c.changed)
            dialog.LocationEdit()->setText(newBase);
        // Created after the text was set, so it counts what OK announces and not the typing.
        QSignalSpy announced(&dialog, &PreferencesDialog::UserFolderPathChanged);
        // No file answers are needed: the new place is empty, so there is nothing to replace.
        ScriptedAnswers script({}, c.moveAnswer);
        // Without this the dialog would be invisible from the start, and the check on closing
        // would pass whatever OK did.
        dialog.show();
        dialog.OnOk();
        EXPECT_EQ(script.moveQuestions, c.questions) << c.name;
        EXPECT_EQ(!dialog.isVisible(), c.closes) << c.name;
        EXPECT_EQ(QSettings().value(PreferenceKeys::UserFolder).toString(), c.stored == StoreNew ? newBase : oldBase)
            << c.name;
        // A destination that cannot be made puts the old folder back.
        EXPECT_EQ(dialog.LocationEdit()->text(), c.changed && !c.badDestination ? newBase : oldBase) << c.name;
        EXPECT_EQ(announced.count(), c.announced ? 1 : 0) << c.name;
        EXPECT_EQ(
            QFileInfo::exists(dir.path() + QStringLiteral("/new/") + VendorProductPath() + QStringLiteral("/a.f1s")),
            c.copied)
            << c.name;
        EXPECT_EQ(Content(ProductFolderIn(oldBase) + QStringLiteral("/a.f1s")), "A") << c.name;
        if (!c.closes) { // cancelled: nothing written at all
            // The one key is the one this test stored, so OK wrote none of the dialog's other
            // preferences either.
            EXPECT_EQ(QSettings().allKeys(), QStringList({PreferenceKeys::UserFolder})) << c.name;
        }
    }
}

TEST_F(PreferencesMoveTest, DefaultAndLearnMoreAct)
{
    QSettings().setValue(PreferenceKeys::UserFolder, QStringLiteral("/somewhere/else"));
    PreferencesDialog dialog(nullptr);
    dialog.OnResetUserFolder();
    EXPECT_EQ(dialog.LocationEdit()->text(), UserAppDataFolder());

    QList<QUrl> opened;
    // Catches the link instead of opening a browser. The lambda refers to the local `opened`, so
    // it must not stay installed after the test.
    SetHelpOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    dialog.OnLearnMore();
    // Put back before the fatal check below, which could otherwise leave the test with the lambda
    // still in place.
    SetHelpOpener(nullptr);
    ASSERT_EQ(opened.size(), 1);
    // Scheme and host alone are checked, so the page's path may change without breaking the test.
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened[0].host(), QStringLiteral("www.dodedida.com"));
}

} // namespace
} // namespace didora
