// Bad input and failed writes: each case ends with a clear message or a
// defined result, and every file that was there before is as it was.

#include "ui/presets/tests/PresetTestSupport.h"
#include "ui/presets/tests/RestrictedFolders.h"

#include "effects/framework/Filter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/SkippedFiles.h"
#include "effects/framework/UserWarning.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/presets/PresetGroupbox.h"
#include "ui/presets/PreviousVersionImport.h"
#include "ui/presets/SettingFiles.h"

#include <QAction>
#include <QComboBox>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <unistd.h>

namespace didora::testing {
namespace {

// Compared word for word with the texts of the message boxes, and listed once for each write that
// is expected to fail.
const QString kWriteFailure = QStringLiteral("The file could not be written.");

// Declared ahead because the two need each other: the functions in BadInputCase take the fixture,
// and the fixture derives from WithParamInterface<BadInputCase>.
class PresetBadInput;

struct BadInputCase {
    // Becomes the test's name suffix once the generator at the end has turned punctuation and
    // spaces into underscores. GoogleTest wants unique names, so two cases must differ in more
    // than punctuation.
    const char* name;
    /// Runs before the files are noted.
    std::function<void(PresetBadInput&)> prepare;
    // Runs between the two snapshots. An ASSERT in it leaves only this function, so the comparison
    // of the files still takes place. Whatever it creates outside dataHome must be listed in
    // `added` or removed before it returns.
    std::function<void(PresetBadInput&)> run;
    /// Files the case may add, relative to the fixture's root.
    QStringList added;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class PresetBadInput : public PresetTreeTest, public ::testing::WithParamInterface<BadInputCase> {
public:
    // Lays out what the cases share: Glowing/Torch is the one preset the user tree should normally
    // list, Secret lies beside the user folder and must stay out of reach, and Ember belongs to
    // the factory folder. No user tree is made here, so a case can still put a cache file in place
    // first.
    void SetUp() override
    {
        PresetTreeTest::SetUp();
        torch = WritePreset(UserFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Torch"),
                            QStringLiteral("A flame"));
        secret = WritePreset(root + QStringLiteral("/outside"), kFire, QString(), QStringLiteral("Secret"));
        WritePreset(FactoryFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Ember"));
        SetCurrentEffect(kFire);
    }

    /// Writes the user tree's cache file before the tree exists.
    void WriteUserCache(const QByteArray& bytes)
    {
        // Lies under dataHome, which the test drops from both snapshots, so a case may write the
        // cache while it runs without that counting as a changed file.
        const QString path = dataHome + QStringLiteral("/Dodedida/Didora 7/userCache.xml");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // One line of the cache in the form the tree reads. The values go in without XML escaping, so
    // callers must pass text free of quotes, ampersands and angle brackets. The line ends with a
    // newline, which counts when a case cuts the cache at a byte offset.
    static QByteArray CacheEntry(const QString& category, const QString& name, const QString& path)
    {
        return "    <setting cat=\"" + category.toUtf8() + "\" name=\"" + name.toUtf8() +
               "\" desc=\"\" filterMode=\"1819108937\" path=\"" + path.toUtf8() + "\"/>\n";
    }

    /// A user tree bound to its folder, filled from the existing cache, its
    /// writer not yet finished.
    std::unique_ptr<SettingsTreeWidget> TreeBeforeItsWriter()
    {
        // The dialogs and the ApplySetting connection come before SetSettingsFolder, so nothing
        // that filling the tree sets off is missed. Reading Presets() on the returned tree shows
        // what the cache alone gave; reading it again after WaitForWriter() shows what the folder
        // itself gave.
        auto tree = std::make_unique<SettingsTreeWidget>(1);
        tree->SetDialogs(&dialogs);
        QObject::connect(tree.get(), &SettingsTreeWidget::ApplySetting, tree.get(),
                         [this](const ParameterMap& map, bool) { applied.append(map); });
        tree->SetSettingsFolder(QStringLiteral("Didora"));
        return tree;
    }

    /// The names of every preset item, as "Category/Name" or "Name".
    static QStringList Presets(const QTreeWidget& tree)
    {
        QStringList presets;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* top = tree.topLevelItem(i);
            // A top-level item without children counts as a preset that has no category, so a
            // category left empty would show up here as a bare name. The list follows the order of
            // the tree, so comparing it checks the order too.
            if (top->childCount() == 0)
                presets.append(top->text(0));
            for (int c = 0; c < top->childCount(); ++c)
                presets.append(top->text(0) + QLatin1Char('/') + top->child(c)->text(0));
        }
        return presets;
    }

    /// Saves the current setting under `name` in `category`, answering Yes to
    /// a replacement.
    void Save(SettingsTreeWidget& tree, const QString& name, const QString& category)
    {
        // Both answers are queued before the call because the dialog and the question are met
        // inside WriteCurrentSetting. The lambda copies name and category, since it runs later
        // from the queue. Where no preset is replaced, no question asks for the Yes.
        dialogs.dialogAnswers.enqueue(DialogAnswer{[=](EditSettingsDlg& dialog) {
                                                       dialog.nameEdit->setText(name);
                                                       dialog.newRadio->setChecked(true);
                                                       dialog.newCategoryEdit->setText(category);
                                                   },
                                                   true});
        boxes.answers.enqueue(QMessageBox::Yes);
        tree.WriteCurrentSetting(false);
    }

    // Path of the user preset Glowing/Torch; its bytes must be unchanged at the end of each case.
    QString torch;
    // Path of a valid preset outside the user folder, so a refusal to list, delete or drop it is
    // due to its place and not to its content.
    QString secret;
    // Held by the fixture only for the case whose trees must be filled in `prepare` and used in
    // `run`; the other cases keep their trees local.
    std::unique_ptr<SettingsTreeWidget> userTree;
    std::unique_ptr<SettingsTreeWidget> factoryTree;
};

// The order matters: `prepare` first, then the snapshot, then `run`, then the second snapshot.
// What `prepare` writes or damages is therefore part of the expected state, and only what `run`
// does can make a difference.
TEST_P(PresetBadInput, LeavesEveryFileAsItWas)
{
    if (GetParam().prepare)
        GetParam().prepare(*this);
    // The caches are the trees' own: only the preset files are watched.
    auto before = Snapshot(root);
    // erase() returns the entry after the one removed, so the loop has no increment of its own;
    // advancing after an erase would skip an entry.
    for (auto it = before.begin(); it != before.end();) {
        it = it.key().startsWith(dataHome) ? before.erase(it) : std::next(it);
    }
    GetParam().run(*this);
    auto after = Snapshot(root);
    for (auto it = after.begin(); it != after.end();) {
        it = it.key().startsWith(dataHome) ? after.erase(it) : std::next(it);
    }
    // remove() gives the number of entries taken out, so a file the case promised but did not
    // write yields 0 and fails. Files that were expected and found are gone from `after`, which
    // then has to match `before` exactly.
    for (const QString& added : GetParam().added)
        EXPECT_TRUE(after.remove(root + QLatin1Char('/') + added)) << "not added: " << added.toStdString();
    // The names are compared on their own first, so that a file added or lost shows up as a short
    // list before the contents are compared.
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_EQ(after, before);
}

// Each entry gives the name, `prepare`, `run` and the added files in that order. An empty pair of
// braces for `prepare` makes an empty std::function, which the test checks for before calling.
const BadInputCase kCases[] = {
    {"cache entries outside the tree",
     [](PresetBadInput& t) {
         // Listed by path, by "..", and through a link inside the tree.
         ASSERT_TRUE(QFile::link(t.secret, t.UserFolder() + QStringLiteral("/Fire/Link.f1s")));
     },
     [](PresetBadInput& t) {
         // Only the first entry may be listed. The "Dots" path begins with the user folder, so
         // comparing prefixes as text would accept it: from Fire the five ".." lead through
         // Didora, Didora 7, Dodedida and user up to the root, and then down into outside.
         t.WriteUserCache(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cached>\n" +
             PresetBadInput::CacheEntry("Glowing", "Torch", t.torch) +
             PresetBadInput::CacheEntry("", "Secret", t.secret) +
             PresetBadInput::CacheEntry("", "Dots", t.UserFolder() + "/Fire/../../../../../outside/Fire/Secret.f1s") +
             PresetBadInput::CacheEntry("", "Link", t.UserFolder() + "/Fire/Link.f1s") +
             PresetBadInput::CacheEntry("", "Relative", "outside/Fire/Secret.f1s") + "</cached>\n");
         auto tree = t.TreeBeforeItsWriter();
         // Checked before and after the writer, because the link also sits in the folder the
         // writer goes through: neither the cache nor the folder itself may bring it in.
         EXPECT_EQ(PresetBadInput::Presets(*tree), QStringList{"Glowing/Torch"});
         t.WaitForWriter(*tree);
         EXPECT_EQ(PresetBadInput::Presets(*tree), QStringList{"Glowing/Torch"});
         // Deleting refuses what lies outside the tree's folder, with a message.
         EXPECT_FALSE(DeleteSettingFile(tree.get(), tree->FolderPath(), t.secret));
         EXPECT_FALSE(DeleteSettingFile(tree.get(), tree->FolderPath(),
                                        t.UserFolder() + "/Fire/../../../../../outside/Fire/Secret.f1s"));
         ASSERT_EQ(t.boxes.requests.size(), 2);
         EXPECT_EQ(t.boxes.requests[0].text,
                   QStringLiteral("The file '%1' could not be deleted.\n Please make sure it is writable and that is "
                                  "not opened by another process.")
                       .arg(t.secret));
     },
     {}},
    {"a truncated cache",
     {},
     [](PresetBadInput& t) {
         // Written during `run`, after the first snapshot, which is why the case lists Candle
         // among its added files.
         const QString candle = t.WritePreset(t.UserFolder(), kFire, QStringLiteral("Glowing"), "Candle");
         const QByteArray whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cached>\n" +
                                  PresetBadInput::CacheEntry("Glowing", "Candle", candle) +
                                  PresetBadInput::CacheEntry("Glowing", "Torch", t.torch);
         // The last entry ends with the path, a quote, a slash, a bracket and a newline. Cutting
         // 30 bytes takes those 4 and the last 26 of the path, so the Torch entry breaks off
         // inside its path attribute while the Candle entry before it stays whole.
         t.WriteUserCache(whole.left(whole.size() - 30));
         auto tree = t.TreeBeforeItsWriter();
         // The entry read before the break is kept, and the writer then finds Torch in the folder.
         // A damaged cache costs only time, not presets.
         EXPECT_EQ(PresetBadInput::Presets(*tree), QStringList{"Glowing/Candle"});
         t.WaitForWriter(*tree);
         EXPECT_EQ(PresetBadInput::Presets(*tree), (QStringList{"Glowing/Candle", "Glowing/Torch"}));
     },
     {"user/Dodedida/Didora 7/Didora/Fire/Glowing__Candle.f1s"}},
    {"a garbage cache",
     {},
     [](PresetBadInput& t) {
         // The bytes follow from the index, so a failure repeats exactly. They run through 0 to
         // 250 in a scattered order, starting 0, 138, 25, and include zero bytes and bytes that
         // are not valid UTF-8.
         QByteArray garbage(4096, '\0');
         for (int i = 0; i < garbage.size(); ++i)
             garbage[i] = char((i * 7919) % 251);
         t.WriteUserCache(garbage);
         auto tree = t.TreeBeforeItsWriter();
         EXPECT_TRUE(PresetBadInput::Presets(*tree).isEmpty());
         t.WaitForWriter(*tree);
         EXPECT_EQ(PresetBadInput::Presets(*tree), QStringList{"Glowing/Torch"});
     },
     {}},
    {"a 50 MB cache",
     {},
     [](PresetBadInput& t) {
         // A valid entry first: a reader without a bound would list it.
         t.WriteUserCache("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cached>\n" +
                          PresetBadInput::CacheEntry("Glowing", "Torch", t.torch));
         // truncate() lengthens the file to 52,428,800 bytes without writing them, and the new
         // part reads as zeros. It is a POSIX call that takes bytes, hence encodeName, and returns
         // 0 on success.
         ASSERT_EQ(
             truncate(QFile::encodeName(t.dataHome + "/Dodedida/Didora 7/userCache.xml").constData(), 50 * 1024 * 1024),
             0);
         auto tree = t.TreeBeforeItsWriter();
         EXPECT_TRUE(PresetBadInput::Presets(*tree).isEmpty());
         t.WaitForWriter(*tree);
         EXPECT_EQ(PresetBadInput::Presets(*tree), QStringList{"Glowing/Torch"});
     },
     {}},
    {"a preset and a cache entry beyond what a preset may carry",
     {},
     [](PresetBadInput& t) {
         // A name of megabytes kept the window from appearing: every tree row
         // was laid out with it. The preset is skipped and named once; the
         // cache's own overlong entry is left out.
         QStringList warnings;
         // The reporter holds a reference to the local `warnings`, so the previous one has to be
         // put back before this function returns.
         UserWarningReporter previous =
             SetUserWarningReporter([&warnings](const UserWarning& w) { warnings << w.text; });
         ForgetSkippedFiles();
         const QString huge = t.UserFolder() + QStringLiteral("/Fire/Huge.f1s");
         {
             // The block closes the file, so all of it is on disk before a tree looks at the
             // folder.
             QFile file(huge);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // The XML is complete and well formed with a name of 5,242,880 characters, so the
             // preset is turned away for its length and not for a parse error.
             file.write("<setting set=\"Didora 7\" filter=\"Didora\" kwxml_version=\"1\"><languages>"
                        "<lang locale=\"en_us\" name=\"" +
                        QByteArray(5 * 1024 * 1024, 'n') +
                        "\" category=\"Glowing\" desc=\"\"/></languages><parameters>"
                        "<param keyid=\"1181306191\">1819108937</param></parameters></setting>");
         }
         // The name is one character over the limit, while the path is that of the good Torch
         // file. The tree is therefore empty at first and lists Torch under its real name once the
         // writer has read the file.
         t.WriteUserCache(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cached>\n" +
             PresetBadInput::CacheEntry("Glowing", QString(kMaxPresetNameLength + 1, QLatin1Char('x')), t.torch) +
             "</cached>\n");
         auto tree = t.TreeBeforeItsWriter();
         EXPECT_TRUE(PresetBadInput::Presets(*tree).isEmpty());
         t.WaitForWriter(*tree);
         EXPECT_EQ(PresetBadInput::Presets(*tree), QStringList{"Glowing/Torch"});
         // A second writer meets the file again and names it no more.
         tree->rebuildSettingCache();
         t.WaitForWriter(*tree);
         // The warning may arrive after the writer has finished, so this runs the event loop until
         // there is one. Asking for the noted files again afterwards brings out a second warning,
         // if there were one, before the count is checked.
         QTRY_VERIFY(!warnings.isEmpty());
         SayNotedSkippedFiles();
         EXPECT_EQ(warnings.size(), 1);
         EXPECT_EQ(warnings.join(QString()).count(huge), 1);
         SetUserWarningReporter(std::move(previous));
         ForgetSkippedFiles();
         // Removed by hand because the file is not in the list of added ones; left in place it
         // would fail the final comparison.
         QFile::remove(huge);
     },
     {}},
    {"names that are no file names",
     {},
     [](PresetBadInput& t) {
         auto tree = t.MakeTree(true);
         // Characters that would break a file name are escaped: a slash becomes "-5-" and a colon
         // "-2-", so category "../../up" with name "n" gives "..-5-..-5-up__n.f1s", one plain file
         // in Fire. The name ".." needs no escape, as the suffix makes it "...f1s". A zero
         // character, a tab and 300 letters are refused.
         struct Name {
             QString name;
             QString category;
             bool written;
         } names[] = {
             {"a/b", "", true},
             {"..", "", true},
             {"x:y", "", true},
             {"n", "../../up", true},
             {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), "", false},
             {QString(300, QLatin1Char('n')), "", false},
             {"tab\there", "", false},
         };
         for (const Name& n : names) {
             t.boxes.requests.clear();
             t.Save(*tree, n.name, n.category);
             // The requests are cleared before each save, so the texts belong to this name alone.
             // A name that is written must bring no box at all, not even a question about
             // replacing.
             EXPECT_EQ(t.boxes.Texts(), n.written ? QStringList() : QStringList{kWriteFailure});
         }
     },
     {"user/Dodedida/Didora 7/Didora/Fire/a-5-b.f1s", "user/Dodedida/Didora 7/Didora/Fire/...f1s",
      "user/Dodedida/Didora 7/Didora/Fire/x-2-y.f1s", "user/Dodedida/Didora 7/Didora/Fire/..-5-..-5-up__n.f1s"}},
    {"a preset file that does not parse",
     [](PresetBadInput& t) {
         // Listed while they were whole, damaged since.
         t.userTree = t.MakeTree(true);
         t.factoryTree = t.MakeTree(false);
         QFile broken(t.torch);
         ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
         broken.write("<setting set=\"Didora 7\" kwxml_version=\"1\"><parameters><param keyid=\"x");
         // Closed here so that the damaged bytes are on disk; the factory file is closed when its
         // QFile goes out of scope at the end, still ahead of the first snapshot.
         broken.close();
         QFile brokenFactory(t.FactoryFolder() + "/Fire/Glowing__Ember.f1s");
         ASSERT_TRUE(brokenFactory.open(QIODevice::WriteOnly | QIODevice::Truncate));
         brokenFactory.write("not xml at all");
     },
     [](PresetBadInput& t) {
         SettingsTreeWidget& tree = *t.userTree;
         QTreeWidgetItem* item = tree.ItemForSetting(QStringLiteral("Torch"), QStringLiteral("Glowing"));
         ASSERT_NE(item, nullptr);
         // Empties what making the trees may have applied, so the check below sees only what
         // selecting the broken preset does.
         t.ClearApplied();
         tree.setCurrentItem(item);
         EXPECT_TRUE(t.applied.isEmpty());
         // Editing needs the preset's effect, which the file no longer gives.
         tree.SetContextItem(item);
         tree.onEditSetting();
         EXPECT_EQ(t.boxes.Texts(), QStringList{kWriteFailure});
         EXPECT_TRUE(t.dialogs.shown.isEmpty());
         // Copying a factory preset that does not parse does nothing.
         t.factoryTree->SetContextItem(
             t.factoryTree->ItemForSetting(QStringLiteral("Ember"), QStringLiteral("Glowing")));
         t.factoryTree->onSaveAFactorySetting();
         EXPECT_TRUE(t.dialogs.shown.isEmpty());
         // Exporting copies it as it is.
         tree.SetContextItem(item);
         // The answer to the folder dialog has to be waiting before the export asks for it.
         // Exporting to the root puts the copy at the path this case lists as added.
         t.dialogs.folderAnswers.enqueue(t.root);
         tree.onExportSetting();
         EXPECT_EQ(t.boxes.Texts().last(), QStringLiteral("The preset file was exported successfully."));
         // Compares the contents byte for byte. Two missing files would compare equal too, but the
         // list of added files makes sure that the copy exists.
         EXPECT_EQ(Snapshot(t.root).value(t.root + "/Glowing__Torch.f1s"), Snapshot(t.root).value(t.torch));
     },
     {"Glowing__Torch.f1s"}},
    {"a read-only folder",
     {},
     [](PresetBadInput& t) {
         auto tree = t.MakeTree(true);
         const QString fire = t.UserFolder() + QStringLiteral("/Fire");
         {
             // Files in the folder cannot be created or replaced while this lives. The block ends
             // before the checks, so the folder is back to normal when the test takes its second
             // snapshot.
             ScopedReadOnlyFolder readOnly(fire);
             t.Save(*tree, QStringLiteral("Torch"), QStringLiteral("Glowing"));
             // Editing the description of a preset there fails the same way.
             QTreeWidgetItem* item = tree->ItemForSetting(QStringLiteral("Torch"), QStringLiteral("Glowing"));
             ASSERT_NE(item, nullptr);
             tree->SetContextItem(item);
             t.dialogs.dialogAnswers.enqueue(DialogAnswer{
                 [](EditSettingsDlg& dialog) { dialog.descriptionEdit->setPlainText(QStringLiteral("Other")); }, true});
             tree->onEditSetting();
         }
         // Saving asks about the existing Torch, gets Yes and then fails; editing the description
         // fails without a question. That makes one question and two failures, in this order.
         EXPECT_EQ(t.boxes.Texts(), (QStringList{QStringLiteral(" 'Torch' already exists. Would you like to replace "
                                                                "it? This operation cannot be undone"),
                                                 kWriteFailure, kWriteFailure}));
         EXPECT_EQ(PresetBadInput::Presets(*tree), QStringList{"Glowing/Torch"});
     },
     {}},
    {"a full disk",
     {},
     [](PresetBadInput& t) {
         const QString base = t.root + QStringLiteral("/full");
         ASSERT_TRUE(QDir().mkpath(base));
         // Held by pointer so that the disk can be given back before the folder is removed. How it
         // was limited is recorded in the test report, as that depends on the machine.
         auto disk = std::make_unique<ScopedFullDisk>(base);
         ::testing::Test::RecordProperty("full_disk", disk->How().toStdString());
         QStringList texts;
         QByteArray bytes;
         QByteArray after;
         {
             // Points the user folder at the small disk while the block runs, so the tree made
             // below saves there and not in the fixture's usual folder.
             ScopedPreference userFolder(QString(), PreferenceKeys::UserFolder, base);
             const QString preset = t.WritePreset(base + QStringLiteral("/Dodedida/Didora 7/Didora"), kFire,
                                                  QStringLiteral("Glowing"), QStringLiteral("Torch"), "A flame");
             bytes = Snapshot(base).value(preset);
             auto tree = t.MakeTree(true);
             t.boxes.requests.clear();
             // Filled only now: the preset, its noted bytes and the tree all have to exist before
             // the space runs out, so that the save is the step that fails.
             disk->Fill();
             t.Save(*tree, QStringLiteral("Torch"), QStringLiteral("Glowing"));
             texts = t.boxes.Texts();
             // Read while the disk is still there. The texts and bytes go into variables outside
             // the block, because the files are gone by the time they are checked.
             after = Snapshot(base).value(preset);
             disk.reset();
         }
         // The folder lies under the root and is not listed as added, so it must go before the
         // second snapshot. It is removed ahead of the ASSERT, which could otherwise leave it
         // behind.
         QDir(base).removeRecursively();
         // Without this, a preset that was never read would give two empty values, and the
         // comparison below would pass without showing anything.
         ASSERT_FALSE(bytes.isEmpty());
         EXPECT_EQ(texts, (QStringList{QStringLiteral(" 'Torch' already exists. Would you like to replace it? This "
                                                      "operation cannot be undone"),
                                       kWriteFailure}));
         EXPECT_EQ(after, bytes);
     },
     {}},
    {"preset drops that name files they may not",
     {},
     [](PresetBadInput& t) {
         auto user = t.MakeTree(true);
         auto factory = t.MakeTree(false);
         user->resize(300, 300);
         user->expandAll();
         const QString ember = t.FactoryFolder() + QStringLiteral("/Fire/Glowing__Ember.f1s");
         // The source is the widget the drag claims to come from, and the fields are the payload:
         // kind, category, name and path. The cases vary the two separately, because either one
         // can contradict the other.
         struct Drop {
             const char* what;
             QObject* source;
             QStringList fields;
         };
         const Drop drops[] = {
             // A drag of another program has no source in this process.
             {"from another program", nullptr, {"User", "Glowing", "Torch", t.torch}},
             {"from a widget that is no preset tree", user->viewport(), {"User", "Glowing", "Torch", t.torch}},
             {"a path outside the user folder", user.get(), {"User", "", "Secret", t.secret}},
             {"a path that climbs out",
              user.get(),
              {"User", "", "Secret", t.UserFolder() + QStringLiteral("/Fire/../../../../../outside/Fire/Secret.f1s")}},
             {"a factory file called a user preset", user.get(), {"User", "Glowing", "Ember", ember}},
             {"a factory drag calling itself the user's", factory.get(), {"User", "Glowing", "Ember", ember}},
             {"a factory drag naming a user file", factory.get(), {"Factory", "Glowing", "Torch", t.torch}},
             {"a relative path", user.get(), {"User", "Glowing", "Torch", QStringLiteral("Fire/Glowing__Torch.f1s")}},
         };
         for (const Drop& drop : drops) {
             SCOPED_TRACE(drop.what);
             QObject* source = drop.source;
             // The fields are joined with "*!*" as the drag data. A null source is passed as an
             // empty function, which stands for a drag that has no widget behind it. The point
             // lies inside the 300 by 300 widget, near its lower edge.
             const auto accepted = SendPresetDrop(t.dialogs, *user,
                                                  source ? std::function<QObject*()>([source]() { return source; })
                                                         : std::function<QObject*()>(),
                                                  drop.fields.join(QStringLiteral("*!*")).toUtf8(), QPoint(20, 290));
             // Paths are judged by the drop; a drag from elsewhere is
             // refused all the way.
             if (!qobject_cast<SettingsTreeWidget*>(source)) {
                 // qobject_cast gives null both for a missing source and for the viewport, which
                 // is a plain widget, so these two drags must already be turned down before the
                 // drop.
                 EXPECT_FALSE(accepted.first);
             }
             EXPECT_FALSE(accepted.second);
         }
         // Refused drops are silent: none of them may open a message box or move an item.
         EXPECT_TRUE(t.boxes.requests.isEmpty());
         EXPECT_EQ(PresetBadInput::Presets(*user), QStringList{"Glowing/Torch"});
     },
     {}},
    {"names that escape to one file name on a drop",
     [](PresetBadInput& t) {
         // The names differ, but both escape to "a-2-b". Moving "a:b" from X to Y would need the
         // file Y__a-2-b.f1s, which already holds the other preset, so a check of the displayed
         // names alone would miss the clash.
         t.WritePreset(t.UserFolder(), kFire, QStringLiteral("X"), QStringLiteral("a:b"));
         t.WritePreset(t.UserFolder(), kFire, QStringLiteral("Y"), QStringLiteral("a-2-b"));
     },
     [](PresetBadInput& t) {
         auto user = t.MakeTree(true);
         user->resize(300, 300);
         user->expandAll();
         // Dropping on the middle of the row for Y makes it the target category. The tree is sized
         // and expanded first, since the row's rectangle depends on both.
         const QPoint onY =
             user->visualItemRect(user->findItems(QStringLiteral("Y"), Qt::MatchExactly).value(0)).center();
         // With No as the answer, both presets must remain in their categories and both files keep
         // their contents.
         t.boxes.answers.enqueue(QMessageBox::No);
         SettingsTreeWidget* source = user.get();
         SendPresetDrop(
             t.dialogs, *user, [source]() { return source; },
             QStringList{"User", "X", "a:b", t.UserFolder() + QStringLiteral("/Fire/X__a-2-b.f1s")}
                 .join(QStringLiteral("*!*"))
                 .toUtf8(),
             onY);
         EXPECT_EQ(t.boxes.Texts(), QStringList{" 'a:b' already exists. Would you like to replace it? This "
                                                "operation cannot be undone"});
         EXPECT_EQ(PresetBadInput::Presets(*user), (QStringList{"Glowing/Torch", "X/a:b", "Y/a-2-b"}));
     },
     {}},
    {"a drop whose new file cannot be written",
     {},
     [](PresetBadInput& t) {
         auto user = t.MakeTree(true);
         user->resize(300, 300);
         user->expandAll();
         SettingsTreeWidget* source = user.get();
         {
             // No answer is queued, since nothing is to be replaced. The move must fail at writing
             // the new file, report that once, and leave Torch listed under Glowing.
             ScopedReadOnlyFolder readOnly(t.UserFolder() + QStringLiteral("/Fire"));
             SendPresetDrop(
                 t.dialogs, *user, [source]() { return source; },
                 QStringList{"User", "Glowing", "Torch", t.torch}.join(QStringLiteral("*!*")).toUtf8(),
                 QPoint(20, 290));
         }
         EXPECT_EQ(t.boxes.Texts(), QStringList{kWriteFailure});
         EXPECT_EQ(PresetBadInput::Presets(*user), QStringList{"Glowing/Torch"});
     },
     {}},
    {"previous version files with markup in their names",
     [](PresetBadInput& t) {
         const QString folder = t.dataHome + QStringLiteral("/Dodedida/Didora 6/Fire");
         QDir().mkpath(folder);
         // The file name holds a tag, an ampersand and quotes, and the missing closing tag of its
         // content makes the import fail, which brings the name into the report.
         QFile broken(folder + QStringLiteral("/<b>&\"x\".f1s"));
         ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
         broken.write("<setting><param keyid=\"x\">1</param>");
     },
     [](PresetBadInput&) {
         QString report;
         EXPECT_FALSE(ImportPreviousVersionPresets(QStringLiteral("Fire"), report));
         EXPECT_TRUE(report.contains(QStringLiteral("<br> &lt;b&gt;&amp;&quot;x&quot;<br><br>")))
             << report.toStdString();
         // The line breaks of the report are its own markup and do not contain this string, so a
         // match could come only from a file name inserted without escaping.
         EXPECT_FALSE(report.contains(QStringLiteral("<b>")));
     },
     {}},
    {"a previous version preset that cannot be written",
     [](PresetBadInput& t) {
         const QString folder = t.dataHome + QStringLiteral("/Dodedida/Didora 6/Fire");
         QDir().mkpath(folder);
         QFile good(folder + QStringLiteral("/Torch.f1s"));
         ASSERT_TRUE(good.open(QIODevice::WriteOnly));
         // A complete preset, so that the read-only target folder is the reason for the failure
         // and not the content.
         good.write("<setting name=\"Torch\" category=\"Glowing\"></setting>");
     },
     [](PresetBadInput& t) {
         QString report;
         {
             ScopedReadOnlyFolder readOnly(t.UserFolder() + QStringLiteral("/Fire"));
             EXPECT_FALSE(ImportPreviousVersionPresets(QStringLiteral("Fire"), report));
         }
         EXPECT_TRUE(report.contains(QStringLiteral("failed on the following settings:</p><br> Torch<br>")))
             << report.toStdString();
     },
     {}},
    {"sub-preset names from a parameter",
     [](PresetBadInput& t) {
         // What "../x" and "/etc/passwd" would reach if they were paths.
         t.WritePreset(t.userBase + QStringLiteral("/Dodedida/Didora 7"), 0, QString(), QStringLiteral("x"), QString(),
                       QString(), QStringLiteral("x.f1s"));
         // The box looks in the folder Flames under Didora 7, so "../etc/passwd" taken as a path
         // would lead to this file. Both decoys are in the first snapshot, and deleting or
         // renaming one through the box would show as a difference.
         t.WritePreset(t.userBase + QStringLiteral("/Dodedida/Didora 7/etc"), 0, QString(), QStringLiteral("passwd"),
                       QString(), QString(), QStringLiteral("passwd.f1s"));
     },
     [](PresetBadInput& t) {
         PresetGroupbox box(FourCC("tPbx"), QStringLiteral("Flames"), QStringLiteral("Flames"), 7);
         box.SetDialogs(&t.dialogs);
         int emitted = 0;
         // The counter is not reset between values, so a signal sent while one value is deleted or
         // renamed is caught by the check for the next.
         QObject::connect(&box, &PresetGroupbox::ValueChanged, &box, [&]() { ++emitted; });
         for (const char* value :
              {"User: ../x", "User: /etc/passwd", "User: ../etc/passwd", "User: ..", "Custom_Factory: ../../x"}) {
             SCOPED_TRACE(value);
             QAction action(QStringLiteral("x"), nullptr);
             action.setData(QString::fromUtf8(value));
             // Invoked by name, and directly because the box lives in this thread, so the action
             // on the stack outlives the call.
             QMetaObject::invokeMethod(&box, "PresetSelected", Q_ARG(QAction*, &action));
             EXPECT_EQ(emitted, 0);
             box.SetValueWithKey(FourCC("tPbx"), QString::fromUtf8(value));
             // Yes is waiting in case the box asks, so a file that survives was not spared by a
             // declined question.
             t.boxes.answers.enqueue(QMessageBox::Yes);
             QMetaObject::invokeMethod(&box, "DeletePresetSelected");
             // Set again because deleting may have changed the value, and renaming has to start
             // from the same bad name.
             box.SetValueWithKey(FourCC("tPbx"), QString::fromUtf8(value));
             QMetaObject::invokeMethod(&box, "RenamePresetSelected");
         }
     },
     {}},
    {"a sub-preset that cannot be written",
     [](PresetBadInput& t) {
         const QString blue =
             t.WritePreset(t.userBase + QStringLiteral("/Dodedida/Didora 7"), 0, QString(), QStringLiteral("Blue"),
                           QString(), QStringLiteral("Flames"), QStringLiteral("Blue.f1s"));
         // A sub-preset carries the box's folder as its filter name.
         ASSERT_TRUE(WritePresetFile(blue, ReadPreset(blue), QStringLiteral("Flames")));
     },
     [](PresetBadInput& t) {
         PresetGroupbox box(FourCC("tPbx"), QStringLiteral("Flames"), QStringLiteral("Flames"), 7);
         box.SetDialogs(&t.dialogs);
         QStringList emitted;
         QObject::connect(&box, &PresetGroupbox::ValueChanged, &box,
                          [&](int, const QVariant& v) { emitted.append(v.toString()); });
         box.SetValueWithKey(FourCC("tPbx"), QStringLiteral("User: Blue"));
         // Makes sure the box has found the preset; otherwise the failures below could come from a
         // missing file and not from the folder.
         ASSERT_EQ(box.Chooser()->itemText(0), QStringLiteral("Blue"));
         {
             ScopedReadOnlyFolder readOnly(t.userBase + QStringLiteral("/Dodedida/Didora 7/Flames"));
             // Saving under another name, and renaming: both refused by the
             // folder, both reported; the box stays on "Blue".
             t.dialogs.dialogAnswers.enqueue(DialogAnswer{
                 [](EditSettingsDlg& dialog) { dialog.nameEdit->setText(QStringLiteral("Green")); }, true});
             QMetaObject::invokeMethod(&box, "SavePresetSelected");
             t.dialogs.dialogAnswers.enqueue(
                 DialogAnswer{[](EditSettingsDlg& dialog) { dialog.nameEdit->setText(QStringLiteral("Red")); }, true});
             QMetaObject::invokeMethod(&box, "RenamePresetSelected");
         }
         EXPECT_EQ(t.boxes.Texts(), (QStringList{kWriteFailure, kWriteFailure}));
         // Recording began before the value was set, so this also shows that setting it by key
         // sends no signal.
         EXPECT_TRUE(emitted.isEmpty());
         EXPECT_EQ(box.State().ValueText(), QStringLiteral("User: Blue"));
     },
     {}},
};

// GoogleTest accepts only letters, digits and underscores here, so "a 50 MB cache" becomes
// "a_50_MB_cache".
INSTANTIATE_TEST_SUITE_P(Cases, PresetBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

} // namespace
} // namespace didora::testing
