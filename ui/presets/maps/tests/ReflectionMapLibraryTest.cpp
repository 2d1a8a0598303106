// The reflection-map library on disk and its trees: names and tooltips, the
// folder scan with its companions, the caches, and the file operations with
// what they refuse.

#include "ui/presets/maps/tests/MapFolders.h"

#include "effects/framework/PresetFile.h"
#include "effects/framework/SkippedFiles.h"
#include "effects/framework/UserWarning.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/presets/maps/EditReflectionMapDlg.h"
#include "ui/presets/maps/ReflectionMapDialogs.h"
#include "ui/presets/maps/ReflectionMapTreeWidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

namespace didora::testing {
namespace {

// Matches a lower-case UUID in braces, a dot and the suffix, which is capture 1. The part before
// the dot has 38 characters, 32 hex digits with 4 hyphens and 2 braces, and this is why the tests
// take left(38) of a map file to get the name it shares with its companion.
const QRegularExpression
    kUuidName(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}\\.(.*)$"));

/// The tree as text: "name" for a top-level map, "Category: a, b" for a
/// category with its maps in order.
QStringList TreeText(const QTreeWidget& tree)
{
    QStringList lines;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree.topLevelItem(i);
        // An item without children is taken to be a map. This holds as long as the tree keeps no
        // empty categories, and a stray one would show up as an extra name in the comparison.
        if (top->childCount() == 0) {
            lines << top->text(0);
            continue;
        }
        QStringList children;
        for (int c = 0; c < top->childCount(); ++c)
            children << top->child(c)->text(0);
        lines << top->text(0) + QStringLiteral(": ") + children.join(QStringLiteral(", "));
    }
    return lines;
}

// Reads the companion from disk on each call, so it checks what was written and not what the cache
// holds. The tests ask for the codes SEna (name), SEca (category), SEde (description) and RfMp
// (image file name). A failed read is reported with the path, and the test goes on.
QString CompanionText(const QString& path, int32_t code)
{
    ParameterMap map = NewParameterMap();
    EXPECT_TRUE(ReadPresetFile(path, map)) << path.toStdString();
    return ParameterValueAsString(map, code);
}

/// Records the message boxes and answers each with `answer`.
struct BoxLog {
    // The answerer captures this object by pointer, so the log must stay where it was built until
    // its destructor has put the former answerer back.
    explicit BoxLog(int answer = QMessageBox::Yes)
    {
        previous = MessageBoxSeam::SetAnswerer([this, answer](const MessageBoxRequest& request) {
            boxes << request.text;
            // A box is given only an answer it offers: with Yes, a question with a Yes button gets
            // Yes, while a plain notice gets Ok.
            return request.buttons.testFlag(QMessageBox::StandardButton(answer)) ? answer : int(QMessageBox::Ok);
        });
    }
    // Logs that are nested or follow one another restore in reverse order, each putting back the
    // answerer it found.
    ~BoxLog() { MessageBoxSeam::SetAnswerer(previous); }
    QStringList boxes;
    MessageBoxSeam::Answerer previous;
};

/// A tree of one kind owned by its own object, filled from its folder.
struct OwnedTree {
    // Filling with false takes over the shared cache if one is present; the tests force a new
    // reading of the folder with RebuildTree(true).
    explicit OwnedTree(int kind) : tree(new ReflectionMapTreeWidget(kind, &owner)) { tree->SetMapsFolder(false); }
    // Declared before the tree because the tree is built with its address: members are created in
    // this order and destroyed in reverse, so the owner outlives the tree.
    QObject owner;
    std::unique_ptr<ReflectionMapTreeWidget> tree;
};

TEST(ReflectionMapNames, FileNamesSplitIntoCategoryAndName)
{
    struct Case {
        const char* file;
        const char* category;
        const char* name;
    };
    // The part before the first hyphen is the category and the next part the name, so "A - B -
    // C.jpg" gives "A" and "B" and drops "C". Without a hyphen the category is not written at all,
    // while a leading hyphen writes an empty one. A folder in front is ignored, and
    // "photo.jpg.jpg" loses both suffixes.
    const Case cases[] = {
        {"Nature - Beach.jpg", "Nature", "Beach"},
        {"A - B - C.jpg", "A", "B"},
        {"-Beach.jpg", "", "Beach"},
        {"Beach.jpg", "(kept)", "Beach"},
        {"Sky .jpeg", "(kept)", "Sky "},
        {"photo.jpg.jpg", "(kept)", "photo"},
        {"/some/folder/Metal - Blue.jpe", "Metal", "Blue"},
    };
    for (const Case& c : cases) {
        // Both start with marker texts, so the table can tell an output that was left alone from
        // one that was set to an empty string.
        QString name = QStringLiteral("(none)");
        QString category = QStringLiteral("(kept)");
        SplitMapFileName(QString::fromUtf8(c.file), name, category);
        EXPECT_EQ(category, QString::fromUtf8(c.category)) << c.file;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.file;
    }
}

TEST(ReflectionMapNames, OnlyBareFileNamesNameAMap)
{
    // Dots within a name do no harm: only the exact names "." and ".." are refused, so "..jpg" and
    // "a..b" pass.
    for (const QString& ok : {QStringLiteral("Nature - Beach.jpg"), QStringLiteral("..jpg"), QStringLiteral("a..b")})
        EXPECT_TRUE(IsBareMapFileName(ok)) << ok.toStdString();
    // An empty name, both kinds of slash and an embedded NUL are refused as well. The backslash is
    // refused on every platform, also where it is an ordinary character in a file name.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b.jpg"),
                               QStringLiteral("../x.jpg"), QStringLiteral("/etc/x.jpg"), QStringLiteral("a\\b.jpg"),
                               QStringLiteral("a") + QChar(0) + QStringLiteral(".jpg")})
        EXPECT_FALSE(IsBareMapFileName(bad)) << bad.toStdString();
}

using ReflectionMapTree = MapFolders;

// Mixes bare images, which the scan has to complete, with maps that already have a companion, and
// checks the order, the files made and what the items carry.
TEST_F(ReflectionMapTree, ListsMapsByCategoryAfterThoseWithoutOne)
{
    // Images alone get companions named by their file names; factory images
    // keep their names.
    WriteFile(FactoryFolder() + QStringLiteral("Nature - Beach.jpg"), SmallJpeg());
    WriteFile(FactoryFolder() + QStringLiteral("Abstract - Penny.jpg"), SmallJpeg());
    WriteFile(FactoryFolder() + QStringLiteral("Sky.jpg"), SmallJpeg());
    // The lower-case category is deliberate: "abstract" must stay apart from "Abstract".
    AddMap(kFactoryMaps, QStringLiteral("swirl.jpg"), QStringLiteral("abstract"), QStringLiteral("Swirl"),
           QStringLiteral("A description long enough to be wrapped into two lines of text"));
    AddMap(kFactoryMaps, QStringLiteral("dunes.jpg"), QStringLiteral("Nature"), QStringLiteral("Dunes"));

    OwnedTree factory(kFactoryMaps);
    // Categories are ordered by character code, where capitals come before small letters, so
    // "abstract" follows "Nature" while "Abstract" precedes it.
    EXPECT_EQ(TreeText(*factory.tree),
              (QStringList{QStringLiteral("Sky"), QStringLiteral("Abstract: Penny"),
                           QStringLiteral("Nature: Beach, Dunes"), QStringLiteral("abstract: Swirl")}));
    const QStringList files = Files(FactoryFolder());
    // Five images, five companions: three were made by the scan and two came with AddMap.
    EXPECT_EQ(files.filter(QStringLiteral(".f1s")).size(), 5);
    EXPECT_TRUE(files.contains(QStringLiteral("Sky.jpg")));

    QTreeWidgetItem* swirl = ReflectionMapTreeWidget::FindReflectionMapItem(factory.tree.get(), "swirl.jpg");
    ASSERT_NE(swirl, nullptr);
    EXPECT_EQ(swirl->parent()->text(0), QStringLiteral("abstract"));
    // The wrapping puts a blank after each word, also before the line break and at the very end,
    // and the expected text has to include both.
    EXPECT_EQ(swirl->data(0, Qt::ToolTipRole).toString(),
              QStringLiteral("A description long enough to be wrapped into \ntwo lines of text "));
    EXPECT_EQ(swirl->data(0, Qt::UserRole + 1).toInt(), 0);
    // Categories carry no map file, yet an empty key must not find one of them.
    EXPECT_EQ(ReflectionMapTreeWidget::FindReflectionMapItem(factory.tree.get(), QString()), nullptr);
    // A map without a description shows its name as the tooltip.
    EXPECT_EQ(ReflectionMapTreeWidget::FindReflectionMapItem(factory.tree.get(), "Sky.jpg")->toolTip(0),
              QStringLiteral("Sky"));
}

// Needs a file system that tells beach.jpg from BEACH.JPG, as both are written to one folder. Only
// the first has a companion and keeps its name; the other two images are renamed when the tree is
// filled.
TEST_F(ReflectionMapTree, UserImagesWithoutCompanionTakeUuidNamesAndCaseVariantsStayApart)
{
    WriteFile(UserFolder() + QStringLiteral("Nature - Dunes.jpg"), SmallJpeg());
    AddMap(kUserMaps, QStringLiteral("beach.jpg"), QString(), QStringLiteral("Lower Beach"));
    WriteFile(UserFolder() + QStringLiteral("BEACH.JPG"), SmallJpeg());

    OwnedTree user(kUserMaps);
    EXPECT_EQ(TreeText(*user.tree),
              (QStringList{QStringLiteral("BEACH"), QStringLiteral("Lower Beach"), QStringLiteral("Nature: Dunes")}));
    // The cache is keyed by the image's file name, so the two spellings need two entries.
    const ReflectionMapRecords& cache = MapCacheOf(kUserMaps);
    ASSERT_EQ(cache.size(), 3);
    EXPECT_TRUE(cache.contains(QStringLiteral("beach.jpg")));
    for (const ReflectionMapInfo& record : cache) {
        EXPECT_TRUE(QFileInfo::exists(UserFolder() + record.mapFile)) << record.mapFile.toStdString();
        // The companion must name the image as it is called after the renaming, or the next scan
        // would not bring the two together.
        EXPECT_EQ(CompanionText(record.settingsPath, FourCC("RfMp")), record.mapFile);
        if (record.name != QLatin1String("Lower Beach")) {
            const auto match = kUuidName.match(record.mapFile);
            ASSERT_TRUE(match.hasMatch()) << record.mapFile.toStdString();
            // Image and companion share one UUID: the first 38 characters of the image name plus
            // ".f1s" give the companion's name.
            EXPECT_TRUE(record.settingsPath.endsWith(record.mapFile.left(38) + QStringLiteral(".f1s")));
        }
    }
    // The image was moved to its new name, not copied, so a later scan does not find the old file
    // and import it once more.
    EXPECT_FALSE(QFileInfo::exists(UserFolder() + QStringLiteral("Nature - Dunes.jpg")));
    // A companion made where names ignore case still names its image.
    QFile::rename(UserFolder() + QStringLiteral("beach.jpg"), UserFolder() + QStringLiteral("Beach.jpg"));
    user.tree->RebuildTree(true);
    // Still three: the companion that says beach.jpg was matched with Beach.jpg, so the map was
    // neither dropped nor listed twice.
    EXPECT_EQ(MapCacheOf(kUserMaps).size(), 3);
}

TEST_F(ReflectionMapTree, CacheIsReadOnceUntilAForcedRebuild)
{
    AddMap(kUserMaps, QStringLiteral("a.jpg"), QString(), QStringLiteral("First"));
    OwnedTree first(kUserMaps);
    // Gives the tree a remembered item, which has to be forgotten when a rebuild replaces the
    // items.
    first.tree->topLevelItem(0)->setSelected(true);
    ASSERT_NE(first.tree->LastSelectedItem(), nullptr);

    AddMap(kUserMaps, QStringLiteral("b.jpg"), QString(), QStringLiteral("Second"));
    OwnedTree second(kUserMaps);
    // The second tree is filled from the cache that the first one read, so b.jpg, written in
    // between, is not seen yet.
    EXPECT_EQ(TreeText(*second.tree), QStringList{QStringLiteral("First")});

    second.tree->RebuildTree(true);
    EXPECT_EQ(TreeText(*second.tree), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    // The forced rebuild renewed the shared cache and the second tree only. Other trees keep their
    // items until they are rebuilt themselves.
    EXPECT_EQ(TreeText(*first.tree), QStringList{QStringLiteral("First")});
    first.tree->rebuildMapList();
    EXPECT_EQ(TreeText(*first.tree), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    // The remembered item went with the old items; keeping the pointer would leave it dangling.
    EXPECT_EQ(first.tree->LastSelectedItem(), nullptr);
    EXPECT_TRUE(first.tree->selectedItems().isEmpty());
}

TEST_F(ReflectionMapTree, ExpandedCategoriesStayExpandedAcrossARebuild)
{
    AddMap(kUserMaps, QStringLiteral("a.jpg"), QStringLiteral("Open"), QStringLiteral("A"));
    AddMap(kUserMaps, QStringLiteral("b.jpg"), QStringLiteral("Shut"), QStringLiteral("B"));
    OwnedTree user(kUserMaps);
    // Categories are sorted by name, so index 0 is "Open" at this point.
    user.tree->topLevelItem(0)->setExpanded(true);
    // "New" sorts before "Open" and moves it from index 0 to 1. The expansion therefore has to be
    // kept by category name: kept by index, it would pass to "New".
    AddMap(kUserMaps, QStringLiteral("c.jpg"), QStringLiteral("New"), QStringLiteral("C"));
    user.tree->RebuildTree(true);
    QStringList expanded;
    for (int i = 0; i < user.tree->topLevelItemCount(); ++i) {
        if (user.tree->topLevelItem(i)->isExpanded())
            expanded << user.tree->topLevelItem(i)->text(0);
    }
    EXPECT_EQ(expanded, QStringList{QStringLiteral("Open")});
}

// Covers two ways to the file operations: companions in the folder, which the scan must skip, and
// records built by hand, which the operations must refuse on their own.
TEST_F(ReflectionMapTree, CompanionsNamingNoBareFileAreSkippedAndNothingOutsideIsTouched)
{
    AddMap(kUserMaps, QStringLiteral("good.jpg"), QString(), QStringLiteral("Good"));
    const QString victim = Bystander() + QStringLiteral("victim.jpg");
    // The list has a path upwards, a subfolder, an absolute path, the two dot names and a name cut
    // by a NUL.
    const QString hostile[] = {
        QStringLiteral("../bystander/victim.jpg"),
        QStringLiteral("sub/victim.jpg"),
        victim,
        QStringLiteral(".."),
        QStringLiteral("."),
        QStringLiteral("victim") + QChar(0) + QStringLiteral(".jpg"),
    };
    int n = 0;
    for (const QString& mapFile : hostile) {
        if (mapFile.contains(QChar(0)))
            continue;
        // The hostile companions have names of their own and are well formed, so the image name
        // inside is the only reason to skip them.
        AddCompanion(kUserMaps, QStringLiteral("hostile%1.f1s").arg(n++), mapFile, QStringLiteral("Hostile"));
    }
    // The writer drops a NUL, so that companion is written by hand.
    WriteFile(UserFolder() + QStringLiteral("nul.f1s"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<setting set=\"Didora 7\" filter=\"Reflection Maps\" "
              "kwxml_version=\"1\"><languages><lang locale=\"en_us\" name=\"Hostile\" category=\"\" desc=\"\"/>"
              "</languages><parameters><param keyid=\"1382436208\">victim&#0;.jpg</param></parameters></setting>\n");
    // Taken after the setup and before the first tree, so the comparison at the end covers both
    // the scan and the operations.
    const auto before = OutsideSnapshot();

    OwnedTree user(kUserMaps);
    EXPECT_EQ(TreeText(*user.tree), QStringList{QStringLiteral("Good")});

    // Records built by hand from such texts are refused by every operation.
    BoxLog boxes;
    for (const QString& mapFile : hostile) {
        ReflectionMapInfo record;
        record.name = QStringLiteral("Hostile");
        record.mapFile = mapFile;
        // The companion path points outside as well. An operation that checked only one of the two
        // paths could still touch keep.txt.
        record.settingsPath = Bystander() + QStringLiteral("keep.txt");
        record.valid = true;
        EXPECT_FALSE(DeleteMapFiles(record, kUserMaps)) << mapFile.toStdString();
        EXPECT_FALSE(CopyFactoryMapToUser(record).valid) << mapFile.toStdString();
        QString target;
        EXPECT_FALSE(ExportMapFile(record, kUserMaps, NewFolder(QStringLiteral("out")), target));
    }
    // One comparison after the loop is enough, as any change a case makes to the files outside
    // stays visible until here.
    EXPECT_EQ(OutsideSnapshot(), before);
}

// A companion may carry no more than a preset: one beyond the bounds is
// skipped like an unreadable one, and named once however often the library
// is read again.
TEST_F(ReflectionMapTree, ACompanionBeyondWhatAPresetCarriesIsSkippedAndNamedOnce)
{
    AddMap(kUserMaps, QStringLiteral("good.jpg"), QString(), QStringLiteral("Good"));
    const QString companion = UserFolder() + QStringLiteral("long.f1s");
    // The name is one character beyond the limit while the image named, good.jpg, exists and is a
    // bare name, so the length alone can be the reason for skipping.
    WriteFile(companion,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<setting set=\"Didora 7\" filter=\"Reflection Maps\" "
              "kwxml_version=\"1\"><languages><lang locale=\"en_us\" name=\"" +
                  QByteArray(kMaxPresetNameLength + 1, 'n') +
                  "\" category=\"\" desc=\"\"/></languages><parameters><param keyid=\"1382436208\">good.jpg</param>"
                  "</parameters></setting>\n");
    QStringList warnings;
    // The list of skipped files is shared by the program. It is emptied before the test, so that
    // the count starts at nothing, and again afterwards for the tests that follow.
    ForgetSkippedFiles();
    // The reporter writes into a local list, so the former one has to be back before that list
    // goes out of scope.
    UserWarningReporter previous = SetUserWarningReporter([&warnings](const UserWarning& w) { warnings << w.text; });
    OwnedTree user(kUserMaps);
    EXPECT_EQ(TreeText(*user.tree), QStringList{QStringLiteral("Good")});
    // Reads the folder a second time and so meets the long companion again; the single mention
    // checked below depends on this repetition.
    user.tree->RebuildTree(true);
    EXPECT_EQ(TreeText(*user.tree), QStringList{QStringLiteral("Good")});
    // Skipped files are only noted while the library is read; this call turns the notes into one
    // warning for all of them.
    SayNotedSkippedFiles();
    SetUserWarningReporter(std::move(previous));
    ForgetSkippedFiles();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].count(companion), 1) << warnings[0].toStdString();
}

TEST_F(ReflectionMapTree, LinksLeadingOutOfTheFolderAreNeitherRemovedNorCopied)
{
    const QString victim = Bystander() + QStringLiteral("victim.jpg");
    // "link.jpg" is a bare file name and passes the name check, so the refusal has to come from
    // where the link leads.
    ASSERT_TRUE(QFile::link(victim, FactoryFolder() + QStringLiteral("link.jpg")));
    ASSERT_TRUE(QFile::link(victim, UserFolder() + QStringLiteral("link.jpg")));
    ReflectionMapInfo record;
    record.name = QStringLiteral("Link");
    record.mapFile = QStringLiteral("link.jpg");
    record.valid = true;
    record.settingsPath = AddCompanion(kFactoryMaps, QStringLiteral("link.f1s"), record.mapFile, record.name);
    const auto before = OutsideSnapshot();

    EXPECT_FALSE(CopyFactoryMapToUser(record).valid);
    // The same record now gets a companion in the user folder, so that the deletion is tried on a
    // map that looks complete there.
    record.settingsPath = AddCompanion(kUserMaps, QStringLiteral("link.f1s"), record.mapFile, record.name);
    EXPECT_FALSE(DeleteMapFiles(record, kUserMaps));
    // The link itself stays too: a refused deletion removes neither the link nor the file behind
    // it.
    EXPECT_TRUE(QFileInfo(UserFolder() + QStringLiteral("link.jpg")).isSymLink());
    EXPECT_EQ(OutsideSnapshot(), before);
}

/// The names of the maps not hidden, in tree order.
QStringList VisibleMaps(const QTreeWidget& tree)
{
    QStringList names;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree.topLevelItem(i);
        if (top->childCount() == 0) {
            if (!top->isHidden())
                names << top->text(0);
            continue;
        }
        for (int c = 0; c < top->childCount(); ++c) {
            // A map under a hidden category cannot be seen even when its own flag is clear, so
            // both flags count.
            if (!top->child(c)->isHidden() && !top->isHidden())
                names << top->child(c)->text(0);
        }
    }
    return names;
}

TEST_F(ReflectionMapTree, SearchFindsMapsByNameDescriptionAndCategory)
{
    AddMap(kUserMaps, QStringLiteral("1.jpg"), QStringLiteral("Metal"), QStringLiteral("Chrome Blue"));
    AddMap(kUserMaps, QStringLiteral("2.jpg"), QStringLiteral("Metal"), QStringLiteral("(Chrome)"));
    AddMap(kUserMaps, QStringLiteral("3.jpg"), QString(), QStringLiteral("(Chrome)"));
    AddMap(kUserMaps, QStringLiteral("4.jpg"), QStringLiteral("Rock"), QStringLiteral("Limestone Stone"));
    AddMap(kUserMaps, QStringLiteral("5.jpg"), QStringLiteral("Glass"), QStringLiteral("blue glass"),
           QStringLiteral("Deep sea"));
    // The map without a category comes first, then Glass, Metal and Rock. Within Metal "(Chrome)"
    // precedes "Chrome Blue", since the bracket sorts before the letters.
    const QStringList all{QStringLiteral("(Chrome)"), QStringLiteral("blue glass"), QStringLiteral("(Chrome)"),
                          QStringLiteral("Chrome Blue"), QStringLiteral("Limestone Stone")};
    OwnedTree user(kUserMaps);
    ASSERT_EQ(VisibleMaps(*user.tree), all);

    struct Case {
        const char* filter;
        QStringList shown;
    };
    // The terms and rules are TreeSearch's (its own table); here the tree
    // searches its maps by name, description and category.
    const Case cases[] = {
        {"chrome", {QStringLiteral("(Chrome)"), QStringLiteral("Chrome Blue")}},
        {"glass.rock", {QStringLiteral("blue glass"), QStringLiteral("Limestone Stone")}},
        {"sea", {QStringLiteral("blue glass")}},
        {"   ", all},
    };
    for (const Case& c : cases) {
        // Clears the search first, so that no case starts from the items hidden by the one before.
        user.tree->ApplyFilter(QString());
        user.tree->ApplyFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(VisibleMaps(*user.tree), c.shown) << c.filter;
    }
    // The last case was three blanks, and the tree keeps such a filter as an empty text.
    EXPECT_EQ(user.tree->FilterText(), QString());

    // Clearing restores the expansion from before the search.
    user.tree->ApplyFilter(QString());
    user.tree->collapseAll();
    // Index 1 is Glass, as "(Chrome)" stands at index 0. It is the only category open when the
    // search begins.
    user.tree->topLevelItem(1)->setExpanded(true);
    user.tree->ApplyFilter(QStringLiteral("chrome"));
    // The second search starts while the first is still on. The expansion must be saved only on
    // the way into searching; saving it again here would store the state the first search
    // produced.
    user.tree->ApplyFilter(QStringLiteral("lime"));
    user.tree->ApplyFilter(QString());
    EXPECT_EQ(VisibleMaps(*user.tree), all);
    for (int i = 0; i < user.tree->topLevelItemCount(); ++i)
        EXPECT_EQ(user.tree->topLevelItem(i)->isExpanded(), i == 1) << i;

    // A mode filter hides every map (all carry mode 0) but, in a search,
    // those without a category.
    user.tree->setModeFilter(0, 5);
    EXPECT_EQ(VisibleMaps(*user.tree), QStringList());
    // The mode filter stays in force during the search, so both filters decide together which maps
    // are shown.
    user.tree->ApplyFilter(QStringLiteral("(chrome)"));
    EXPECT_EQ(VisibleMaps(*user.tree), QStringList{QStringLiteral("(Chrome)")});
    // This map has the same name as the one shown but belongs to Metal, and the mode filter still
    // hides it.
    EXPECT_TRUE(ReflectionMapTreeWidget::FindReflectionMapItem(user.tree.get(), "2.jpg")->isHidden());
}

// The tree reads Top, A (A1, A2), B (B1, B2, B3). Stepping follows this order across categories,
// stops at both ends without wrapping round and never rests on a category.
TEST_F(ReflectionMapTree, StepsThroughMapsSkippingCategoriesHiddenAndDisabledItems)
{
    AddMap(kUserMaps, QStringLiteral("top.jpg"), QString(), QStringLiteral("Top"));
    AddMap(kUserMaps, QStringLiteral("a1.jpg"), QStringLiteral("A"), QStringLiteral("A1"));
    AddMap(kUserMaps, QStringLiteral("a2.jpg"), QStringLiteral("A"), QStringLiteral("A2"));
    AddMap(kUserMaps, QStringLiteral("b1.jpg"), QStringLiteral("B"), QStringLiteral("B1"));
    AddMap(kUserMaps, QStringLiteral("b2.jpg"), QStringLiteral("B"), QStringLiteral("B2"));
    AddMap(kUserMaps, QStringLiteral("b3.jpg"), QStringLiteral("B"), QStringLiteral("B3"));
    OwnedTree user(kUserMaps);
    const auto current = [&] { return user.tree->currentItem() ? user.tree->currentItem()->text(0) : QString(); };

    // No current item: the first top-level item is the start, so "Top" is passed.
    user.tree->movetoPreviousSetting();
    EXPECT_EQ(current(), QString());
    QStringList forwards;
    // Five maps follow "Top", so the sixth step finds none and stays on B3.
    for (int i = 0; i < 6; ++i) {
        user.tree->movetoNextSetting();
        forwards << current();
    }
    EXPECT_EQ(forwards, (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"),
                                     QStringLiteral("B2"), QStringLiteral("B3"), QStringLiteral("B3")}));
    ReflectionMapTreeWidget::FindReflectionMapItem(user.tree.get(), "b2.jpg")->setHidden(true);
    // Without flags the item is not enabled, which takes A2 out of the stepping just as hiding
    // does B2.
    ReflectionMapTreeWidget::FindReflectionMapItem(user.tree.get(), "a2.jpg")->setFlags(Qt::NoItemFlags);
    QStringList backwards;
    // From B3 the way back passes the hidden B2 to B1, then the disabled A2 to A1, then reaches
    // Top, where the fourth step stays.
    for (int i = 0; i < 4; ++i) {
        user.tree->movetoPreviousSetting();
        backwards << current();
    }
    EXPECT_EQ(backwards,
              (QStringList{QStringLiteral("B1"), QStringLiteral("A1"), QStringLiteral("Top"), QStringLiteral("Top")}));

    // A category as the start: forwards its first map, backwards its last.
    user.tree->setCurrentItem(user.tree->topLevelItem(2));
    user.tree->movetoPreviousSetting();
    EXPECT_EQ(current(), QStringLiteral("B3"));
}

TEST_F(ReflectionMapTree, ASelectionInOneTreeOfAnOwnerClearsItsOtherTreeOnly)
{
    AddMap(kFactoryMaps, QStringLiteral("f.jpg"), QString(), QStringLiteral("F"));
    AddMap(kUserMaps, QStringLiteral("u.jpg"), QStringLiteral("Cat"), QStringLiteral("U"));
    OwnedTree factory(kFactoryMaps);
    OwnedTree otherFactory(kFactoryMaps);
    // This tree shares the owner of the first factory tree, while the other factory tree has its
    // own. It is declared after that owner and so is destroyed before it.
    auto user = std::make_unique<ReflectionMapTreeWidget>(kUserMaps, &factory.owner);
    user->SetMapsFolder(false);
    factory.tree->SelectSettingInTree(QStringLiteral("f.jpg"));
    otherFactory.tree->SelectSettingInTree(QStringLiteral("f.jpg"));

    // The spies start after the setup, so the counts below cover only the choices made in this
    // tree from here on.
    QSignalSpy maps(user.get(), &ReflectionMapTreeWidget::MapSelected);
    QSignalSpy removed(user.get(), &ReflectionMapTreeWidget::SelectionRemoved);
    user->SelectSettingInTree(QStringLiteral("u.jpg"));
    // Having no current item is as important as having no selection: a leftover current item would
    // keep naming a map that is no longer the choice.
    EXPECT_EQ(factory.tree->currentItem(), nullptr);
    EXPECT_TRUE(factory.tree->selectedItems().isEmpty());
    EXPECT_NE(otherFactory.tree->currentItem(), nullptr);
    // A category has no map, so MapSelected is sent with an empty file name, and in the user tree
    // SelectionRemoved goes with it.
    user->setCurrentItem(user->topLevelItem(0)); // the category
    // Fatal on a wrong count, because the next lines read both entries by index.
    ASSERT_EQ(maps.count(), 2);
    EXPECT_EQ(maps.at(0).at(0).toString(), QStringLiteral("u.jpg"));
    EXPECT_EQ(maps.at(1).at(0).toString(), QString());
    EXPECT_EQ(removed.count(), 1);

    // A factory category reports no removal.
    QSignalSpy factoryRemoved(factory.tree.get(), &ReflectionMapTreeWidget::SelectionRemoved);
    // The clearing also works the other way round: choosing a factory map empties the user tree of
    // the same owner.
    factory.tree->SelectSettingInTree(QStringLiteral("f.jpg"));
    EXPECT_EQ(user->currentItem(), nullptr);
    EXPECT_EQ(factoryRemoved.count(), 0);
}

// Operations ------------------------------------------------------------------

using ReflectionMapOperations = MapFolders;

TEST_F(ReflectionMapOperations, ExportWritesTheComposedNameOnceAndOnlyInTheChosenFolder)
{
    struct Case {
        QString category;
        QString name;
        QString file; ///< expected in the chosen folder
    };
    // Category and name are joined by " - ", and each slash becomes "-5-". So "a/b" with "../../c"
    // gives "a-5-b - ..-5-..-5-c.jpg". Dots are kept: the name ".." plus ".jpg" gives "...jpg", an
    // ordinary file name.
    const Case cases[] = {
        {QStringLiteral("Metal"), QStringLiteral("Blue"), QStringLiteral("Metal - Blue.jpg")},
        {QString(), QStringLiteral("Plain"), QStringLiteral("Plain.jpg")},
        {QStringLiteral("../.."), QStringLiteral("x"), QStringLiteral("..-5-.. - x.jpg")},
        {QStringLiteral("a/b"), QStringLiteral("../../c"), QStringLiteral("a-5-b - ..-5-..-5-c.jpg")},
        {QString(), QStringLiteral(".."), QStringLiteral("...jpg")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The chosen folder lies one level down and is new for each case, so no export meets a
        // file from an earlier case.
        const QString chosen = NewFolder(QStringLiteral("export%1/deeper").arg(n++));
        const ReflectionMapInfo record = AddMap(kUserMaps, QStringLiteral("map%1.jpg").arg(n), c.category, c.name);
        // Taken after the map has been added, so the export is the only change up to the next
        // snapshot.
        const auto before = OutsideSnapshot();
        QString target;
        ASSERT_TRUE(ExportMapFile(record, kUserMaps, chosen, target)) << c.file.toStdString();
        EXPECT_EQ(target, chosen + c.file);
        EXPECT_EQ(Files(chosen), QStringList{c.file});
        EXPECT_EQ(ReadFile(target), ReadFile(UserFolder() + record.mapFile));
        auto after = OutsideSnapshot();
        // With the expected file taken out both snapshots must agree, which shows that the export
        // wrote nothing else, even for names with "..".
        after.remove(target);
        EXPECT_EQ(after, before) << c.file.toStdString();

        // Never over an existing file.
        WriteFile(target, "older");
        // The refusal must leave the content alone as well; opening the target for writing before
        // the check would already have emptied it.
        EXPECT_FALSE(ExportMapFile(record, kUserMaps, chosen, target));
        EXPECT_EQ(ReadFile(target), QByteArray("older"));
    }
}

TEST_F(ReflectionMapOperations, ExportFromTheTreeReportsTheTargetAndRemembersTheFolder)
{
    AddMap(kFactoryMaps, QStringLiteral("blue.jpg"), QStringLiteral("Metal"), QStringLiteral("Blue"));
    OwnedTree factory(kFactoryMaps);
    const QString chosen = NewFolder(QStringLiteral("exports"));
    QStringList starts;
    // Stands in for the folder dialog and notes the folder it was asked to start in, which is how
    // the remembered folder becomes visible.
    ReflectionMapDialogs::SetFolderChooser([&](QWidget*, const QString& start) {
        starts << start;
        return chosen;
    });
    BoxLog boxes;
    factory.tree->ExportMap(QStringLiteral("blue.jpg"));
    // The repeat meets the file written by the first export and must end in the failure message.
    factory.tree->ExportMap(QStringLiteral("blue.jpg"));
    ReflectionMapDialogs::SetFolderChooser({});
    // The messages show the path with the platform's own separators, so the expected text is
    // converted too.
    const QString target = QDir::toNativeSeparators(chosen + QStringLiteral("Metal - Blue.jpg"));
    EXPECT_EQ(boxes.boxes,
              (QStringList{QStringLiteral("The reflection map was exported successfully to %1.").arg(target),
                           QStringLiteral("The reflection map could not be exported. Please ensure that %1 does "
                                          "not already exist.")
                               .arg(target)}));
    ASSERT_EQ(starts.size(), 2);
    // Compared through QDir, so that a trailing slash in one of the two paths makes no difference.
    EXPECT_EQ(QDir(starts.at(1)).absolutePath(), QDir(chosen).absolutePath());
}

TEST_F(ReflectionMapOperations, EditChangesOnlyTheTexts)
{
    AddMap(kUserMaps, QStringLiteral("a.jpg"), QStringLiteral("Old"), QStringLiteral("Name"),
           QStringLiteral("Old words"));
    OwnedTree user(kUserMaps);
    // Holds the record from before the edit, as the edit replaces the cache entry under the same
    // key.
    const ReflectionMapInfo before = MapCacheOf(kUserMaps).value(QStringLiteral("a.jpg"));
    const QStringList files = Files(UserFolder());
    const QByteArray image = ReadFile(UserFolder() + QStringLiteral("a.jpg"));

    // Plays the user: a new category, a name with blanks at both ends and an emptied description,
    // each of which must arrive as typed.
    ReflectionMapDialogs::SetDialogRunner([](QDialog& dialog) {
        auto& details = static_cast<EditReflectionMapDlg&>(dialog);
        details.CategoryField()->setText(QStringLiteral("New"));
        details.NameField()->setText(QStringLiteral("  Spaced  "));
        details.DescriptionField()->clear();
        details.onOKClicked();
        return dialog.result();
    });
    QSignalSpy selected(user.tree.get(), &ReflectionMapTreeWidget::SettingSelected);
    user.tree->EditMap(QStringLiteral("a.jpg"));
    ReflectionMapDialogs::SetDialogRunner({});

    const ReflectionMapInfo after = MapCacheOf(kUserMaps).value(QStringLiteral("a.jpg"));
    EXPECT_EQ(after.category, QStringLiteral("New"));
    EXPECT_EQ(after.name, QStringLiteral("  Spaced  "));
    EXPECT_EQ(after.description, QString());
    EXPECT_EQ(after.mapFile, before.mapFile);
    EXPECT_EQ(after.settingsPath, before.settingsPath);
    EXPECT_EQ(Files(UserFolder()), files);
    EXPECT_EQ(ReadFile(UserFolder() + QStringLiteral("a.jpg")), image);
    // The cache was checked above; these lines check the companion on disk, since an edit that
    // reached only one of them would be lost or hidden until the next scan.
    EXPECT_EQ(CompanionText(before.settingsPath, FourCC("SEca")), QStringLiteral("New"));
    EXPECT_EQ(CompanionText(before.settingsPath, FourCC("SEna")), QStringLiteral("  Spaced  "));
    EXPECT_EQ(CompanionText(before.settingsPath, FourCC("RfMp")), QStringLiteral("a.jpg"));
    // One of the three blanks after the colon comes from TreeText and two belong to the name. The
    // category "Old" has disappeared with its last map.
    EXPECT_EQ(TreeText(*user.tree), QStringList{QStringLiteral("New:   Spaced  ")});
    // The rebuild after the edit replaces the items, so the edited map is chosen again, and this
    // is reported just once.
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(ReflectionMapTreeWidget::FindReflectionMapItem(user.tree.get(), "a.jpg"), user.tree->currentItem());
}

TEST_F(ReflectionMapOperations, DeleteRemovesCompanionAndImageAndSelectsTheNeighbour)
{
    struct Case {
        const char* what;
        bool removeImageFirst;     ///< the image is already gone
        bool removeCompanionFirst; ///< the companion is already gone
    };
    const Case cases[] = {
        {"both present", false, false}, {"image absent", true, false}, {"companion absent", false, true}};
    for (const Case& c : cases) {
        // The cases share the folder and the cache. Clearing the files alone would not do, since a
        // new tree is filled from the cache as long as it has entries.
        MapCacheOf(kUserMaps).clear();
        for (const QString& f : Files(UserFolder()))
            QFile::remove(UserFolder() + f);
        const ReflectionMapInfo a = AddMap(kUserMaps, QStringLiteral("a.jpg"), QString(), QStringLiteral("A"));
        AddMap(kUserMaps, QStringLiteral("b.jpg"), QString(), QStringLiteral("B"));
        OwnedTree user(kUserMaps);
        user.tree->SelectSettingInTree(QStringLiteral("a.jpg"));
        // Removed only after the tree was filled, so the map is still listed when its files are
        // partly gone.
        if (c.removeImageFirst)
            QFile::remove(UserFolder() + a.mapFile);
        if (c.removeCompanionFirst)
            QFile::remove(a.settingsPath);

        BoxLog boxes(QMessageBox::Yes);
        QSignalSpy maps(user.tree.get(), &ReflectionMapTreeWidget::MapSelected);
        // A file that is already absent counts as deleted: in all three cases the deletion
        // succeeds and the map leaves the list.
        EXPECT_TRUE(user.tree->DeleteSelectedMap()) << c.what;
        EXPECT_EQ(boxes.boxes,
                  QStringList{QStringLiteral("Are you sure you want to delete 'A'? This operation cannot be undone.")});
        EXPECT_FALSE(QFileInfo::exists(UserFolder() + a.mapFile)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(a.settingsPath)) << c.what;
        EXPECT_FALSE(MapCacheOf(kUserMaps).contains(a.mapFile));
        EXPECT_EQ(TreeText(*user.tree), QStringList{QStringLiteral("B")});
        ASSERT_NE(user.tree->currentItem(), nullptr);
        EXPECT_EQ(user.tree->currentItem()->text(0), QStringLiteral("B"));
        ASSERT_GE(maps.count(), 1);
        // Only the last signal is fixed, because the neighbour may be reported more than once
        // while the tree is rebuilt.
        EXPECT_EQ(maps.last().at(0).toString(), QStringLiteral("b.jpg"));
    }
}

TEST_F(ReflectionMapOperations, DeleteAnsweredNoOrRefusedKeepsTheMapListed)
{
    const ReflectionMapInfo a = AddMap(kUserMaps, QStringLiteral("a.jpg"), QString(), QStringLiteral("A"));
    OwnedTree user(kUserMaps);
    user.tree->SelectSettingInTree(QStringLiteral("a.jpg"));
    {
        // The inner block ends this log and restores the former answerer before the next log is
        // set up.
        BoxLog boxes(QMessageBox::No);
        EXPECT_FALSE(user.tree->DeleteSelectedMap());
    }
    EXPECT_TRUE(QFileInfo::exists(UserFolder() + a.mapFile));
    EXPECT_TRUE(QFileInfo::exists(a.settingsPath));

    // An image that cannot be removed (a folder stands in its place): the
    // companion goes, the map stays listed, and a second try, once the
    // image is gone, counts the absent companion as removed.
    QFile::remove(UserFolder() + a.mapFile);
    // The entry inside keeps the folder from being removed as an empty one, so deleting the image
    // fails reliably.
    ASSERT_TRUE(QDir().mkpath(UserFolder() + a.mapFile + QStringLiteral("/inside")));
    {
        BoxLog boxes(QMessageBox::Yes);
        EXPECT_FALSE(user.tree->DeleteSelectedMap());
        // The question comes first and the failure message after it, so the last box is the one to
        // check.
        EXPECT_EQ(boxes.boxes.last(),
                  QStringLiteral("The reflection map could not be deleted.\n Please make sure it is writable and "
                                 "that is not opened by another process."));
    }
    EXPECT_EQ(TreeText(*user.tree), QStringList{QStringLiteral("A")});
    ASSERT_TRUE(QDir(UserFolder() + a.mapFile).removeRecursively());
    BoxLog boxes(QMessageBox::Yes);
    EXPECT_TRUE(user.tree->DeleteSelectedMap());
    EXPECT_EQ(TreeText(*user.tree), QStringList());
}

TEST_F(ReflectionMapOperations, CopyToUserWritesImageThenCompanionAndKeepsTheFactoryMap)
{
    const ReflectionMapInfo penny =
        AddMap(kFactoryMaps, QStringLiteral("Abstract - Penny.jpg"), QStringLiteral("Abstract"),
               QStringLiteral("Penny"), QStringLiteral("Copper"));
    const ReflectionMapInfo taken =
        AddMap(kFactoryMaps, QStringLiteral("Taken.jpg"), QString(), QStringLiteral("Taken"));
    AddMap(kUserMaps, QStringLiteral("Taken.jpg"), QString(), QStringLiteral("Mine"));
    // Replaces the image with other bytes, so that overwriting it would show in the content and
    // not only in the list of files.
    WriteFile(UserFolder() + QStringLiteral("Taken.jpg"), "user's own");
    OwnedTree factory(kFactoryMaps);
    OwnedTree user(kUserMaps);
    const QStringList factoryFiles = Files(FactoryFolder());

    BoxLog boxes;
    factory.tree->CopyMapToUser(penny.mapFile);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // The copied image keeps its file name, so it is found in the user cache under the same key as
    // in the factory folder.
    const ReflectionMapInfo copy = MapCacheOf(kUserMaps).value(penny.mapFile);
    ASSERT_TRUE(copy.valid);
    EXPECT_TRUE(copy.settingsPath.startsWith(UserFolder()));
    // Unlike the image, the companion gets a new UUID name in the user folder; its RfMp entry
    // still leads to the image.
    EXPECT_TRUE(kUuidName.match(QFileInfo(copy.settingsPath).fileName()).hasMatch());
    EXPECT_EQ(ReadFile(UserFolder() + penny.mapFile), ReadFile(FactoryFolder() + penny.mapFile));
    EXPECT_EQ(CompanionText(copy.settingsPath, FourCC("RfMp")), penny.mapFile);
    EXPECT_EQ(CompanionText(copy.settingsPath, FourCC("SEde")), QStringLiteral("Copper"));
    EXPECT_EQ(Files(FactoryFolder()), factoryFiles);
    // The user tree has a different owner and was not rebuilt by the test, yet it lists the copy:
    // copying brings the trees of user maps up to date.
    EXPECT_EQ(TreeText(*user.tree), (QStringList{QStringLiteral("Mine"), QStringLiteral("Abstract: Penny")}));

    // An image of that name already in the user maps: nothing is copied.
    const QStringList userFiles = Files(UserFolder());
    factory.tree->CopyMapToUser(taken.mapFile);
    EXPECT_EQ(boxes.boxes, QStringList{QStringLiteral("The reflection map could not be copied.")});
    // The names alone would not reveal an overwritten image, so the content is compared as well.
    EXPECT_EQ(Files(UserFolder()), userFiles);
    EXPECT_EQ(ReadFile(UserFolder() + QStringLiteral("Taken.jpg")), QByteArray("user's own"));
}

TEST_F(ReflectionMapOperations, CopyWhoseCompanionCannotBeWrittenTakesTheImageBack)
{
    const ReflectionMapInfo penny =
        AddMap(kFactoryMaps, QStringLiteral("Penny.jpg"), QString(), QStringLiteral("Penny"));
    const QString uuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
    // A fixed UUID makes the companion's path known beforehand, and the folder created at that
    // path keeps the file from being written.
    SetMapUuidSource([uuid] { return uuid; });
    ASSERT_TRUE(QDir().mkpath(UserFolder() + uuid + QStringLiteral(".f1s")));
    const QStringList userFiles = Files(UserFolder());
    EXPECT_FALSE(CopyFactoryMapToUser(penny).valid);
    // The image is copied before its companion, so it was there for a moment. It has to be removed
    // again, or the next scan would take it for a new image without a companion.
    EXPECT_EQ(Files(UserFolder()), userFiles);
}

// Import ----------------------------------------------------------------------

using ReflectionMapImport = MapFolders;

TEST_F(ReflectionMapImport, AJpegBecomesAUuidNamedImageWithItsCompanion)
{
    const QByteArray jpeg = SmallJpeg(20, 10);
    // The second file has no hyphen and a suffix in capitals. Category and name must come from the
    // details in both cases, not from the file name.
    for (const QString& source : {QStringLiteral("Nature - Beach.jpg"), QStringLiteral("SHOUT.JPG")}) {
        const QString path = WriteFile(NewFolder(QStringLiteral("photos")) + source, jpeg);
        ReflectionMapInfo details;
        details.category = QStringLiteral("Mine");
        details.name = QStringLiteral("Photo");
        details.description = QStringLiteral("From the beach");
        details.valid = true;
        QString error;
        const ReflectionMapInfo added = CopyImageToUserMaps(path, details, &error);
        ASSERT_TRUE(added.valid) << error.toStdString();
        const auto match = kUuidName.match(added.mapFile);
        ASSERT_TRUE(match.hasMatch()) << added.mapFile.toStdString();
        // Only the name is replaced: the suffix keeps its spelling, so "SHOUT.JPG" ends in ".JPG".
        EXPECT_EQ(match.captured(1), QFileInfo(source).suffix());
        EXPECT_EQ(added.settingsPath, UserFolder() + added.mapFile.left(38) + QStringLiteral(".f1s"));
        // The image is copied byte for byte without being encoded again, and the source file stays
        // as it was.
        EXPECT_EQ(ReadFile(UserFolder() + added.mapFile), jpeg);
        EXPECT_EQ(ReadFile(path), jpeg);
        EXPECT_EQ(CompanionText(added.settingsPath, FourCC("RfMp")), added.mapFile);
        EXPECT_EQ(CompanionText(added.settingsPath, FourCC("SEna")), QStringLiteral("Photo"));
        EXPECT_EQ(CompanionText(added.settingsPath, FourCC("SEca")), QStringLiteral("Mine"));
        EXPECT_EQ(CompanionText(added.settingsPath, FourCC("SEde")), QStringLiteral("From the beach"));
    }
}

/// A JPEG whose frame header claims another size.
QByteArray WithFrameSize(QByteArray jpeg, int width, int height)
{
    // Looks for the marker of a baseline frame header; the length 2 is given because these are raw
    // bytes, not text. Without such a marker the result is an empty array.
    const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return QByteArray();
    // After the marker come two bytes of length and one of precision, so the height starts at
    // offset 5 and the width at 7, each with the high byte first. 30000 is 0x7530 and is stored as
    // 0x75, 0x30.
    jpeg[sof + 5] = char((height >> 8) & 0xFF);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char((width >> 8) & 0xFF);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

TEST_F(ReflectionMapImport, BadImagesAreRefusedWithAMessageAndNothingIsWritten)
{
    const QByteArray jpeg = SmallJpeg(64, 48);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The last case keeps the data of a 64 x 48 image and only claims 30000 x 30000, which is 900
    // million pixels. It has to be refused for the claimed size, before memory for such an image
    // is taken.
    const Case cases[] = {
        {"truncated", jpeg.left(jpeg.size() * 2 / 3)},
        {"empty", QByteArray()},
        {"not a JPEG", QByteArray("GIF89a this is not a jpeg at all")},
        {"30000 x 30000", WithFrameSize(jpeg, 30000, 30000)},
    };
    // The details are accepted each time, so a refusal can come only from the image itself.
    ReflectionMapDialogs::SetDialogRunner([](QDialog& dialog) {
        static_cast<EditReflectionMapDlg&>(dialog).onOKClicked();
        return dialog.result();
    });
    QObject owner;
    ReflectionMapTreeWidget user(kUserMaps, &owner);
    user.SetMapsFolder(false);
    for (const Case& c : cases) {
        const QString path = WriteFile(NewFolder(QStringLiteral("photos")) + QStringLiteral("Bad - Map.jpg"), c.bytes);
        const auto before = OutsideSnapshot();
        ReflectionMapDialogs::SetFileChooser([path](QWidget*, const QString&, const QString&) { return path; });
        BoxLog boxes;
        MessageBoxRequest shown;
        // Replaces the answerer that BoxLog has just set, in order to keep the whole request with
        // icon and informative text. BoxLog still restores the former answerer when the case ends.
        MessageBoxSeam::SetAnswerer([&](const MessageBoxRequest& request) {
            shown = request;
            return int(QMessageBox::Ok);
        });
        EXPECT_FALSE(user.ImportReflectionMap()) << c.what;
        EXPECT_EQ(shown.text, QStringLiteral("The reflection map could not be imported.")) << c.what;
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
        EXPECT_TRUE(shown.informativeText.contains(QDir::toNativeSeparators(path))) << c.what;
        // An image that fails must leave neither a partial copy nor a companion behind.
        EXPECT_EQ(Files(UserFolder()), QStringList()) << c.what;
        EXPECT_TRUE(MapCacheOf(kUserMaps).isEmpty());
        EXPECT_EQ(OutsideSnapshot(), before) << c.what;
    }
    ReflectionMapDialogs::SetFileChooser({});
    ReflectionMapDialogs::SetDialogRunner({});
}

TEST_F(ReflectionMapImport, ACompanionThatCannotBeWrittenIsReportedAndTheImageRemoved)
{
    const QString path = WriteFile(NewFolder(QStringLiteral("photos")) + QStringLiteral("Sea.jpg"), SmallJpeg());
    const QString uuid = QStringLiteral("{00000000-0000-4000-8000-000000000002}");
    SetMapUuidSource([uuid] { return uuid; });
    ASSERT_TRUE(QDir().mkpath(UserFolder() + uuid + QStringLiteral(".f1s")));
    ReflectionMapInfo details;
    details.name = QStringLiteral("Sea");
    details.valid = true;
    // Called without the error argument, which is optional.
    const ReflectionMapInfo added = CopyImageToUserMaps(path, details);
    EXPECT_FALSE(added.valid);
    // Only the folder standing in the companion's place is left, so the copied image has been
    // taken back.
    EXPECT_EQ(Files(UserFolder()), QStringList{uuid + QStringLiteral(".f1s")});
}

TEST_F(ReflectionMapImport, TheTreeAsksForFileAndDetailsAndRemembersTheFolder)
{
    const QString photos = NewFolder(QStringLiteral("photos"));
    const QString path = WriteFile(photos + QStringLiteral("Nature - Beach.jpg"), SmallJpeg());
    QObject owner;
    ReflectionMapTreeWidget user(kUserMaps, &owner);
    user.SetMapsFolder(false);

    // One tree goes through three imports: no file chosen, details cancelled, and accepted. The
    // variables chosen and answer, captured by reference, switch the replacements from one to the
    // next.
    QStringList starts;
    QString chosen;
    ReflectionMapDialogs::SetFileChooser([&](QWidget*, const QString& start, const QString& filter) {
        starts << start;
        EXPECT_EQ(filter, QStringLiteral("JPEG Images (*.jpg *.jpeg *.jpe)"));
        return chosen;
    });
    ReflectionMapInfo proposed;
    int answer = QDialog::Rejected;
    ReflectionMapDialogs::SetDialogRunner([&](QDialog& dialog) {
        auto& details = static_cast<EditReflectionMapDlg&>(dialog);
        // Taken before the dialog is closed, so it holds the texts proposed from the file name and
        // not the result of OK.
        proposed = details.Record();
        if (answer == QDialog::Accepted)
            details.onOKClicked();
        else
            details.onCancelClicked();
        return dialog.result();
    });
    BoxLog boxes;

    EXPECT_FALSE(user.ImportReflectionMap()); // file dialog cancelled
    chosen = path;
    EXPECT_FALSE(user.ImportReflectionMap()); // details cancelled
    EXPECT_EQ(proposed.category, QStringLiteral("Nature"));
    EXPECT_EQ(proposed.name, QStringLiteral("Beach"));
    EXPECT_EQ(proposed.mapFile, QStringLiteral("Nature - Beach.jpg"));
    // The proposal is not valid yet; only OK makes it so, and an import must not go on without
    // that.
    EXPECT_FALSE(proposed.valid);
    EXPECT_EQ(Files(UserFolder()), QStringList());
    answer = QDialog::Accepted;
    EXPECT_TRUE(user.ImportReflectionMap());
    ReflectionMapDialogs::SetFileChooser({});
    ReflectionMapDialogs::SetDialogRunner({});

    EXPECT_TRUE(boxes.boxes.isEmpty());
    // The file dialog was asked in all three rounds, also in the one where it gave no file.
    ASSERT_EQ(starts.size(), 3);
    // The folder is remembered as soon as a file is chosen: the third round starts in it although
    // the second was cancelled at the details.
    EXPECT_EQ(QDir(starts.at(2)).absolutePath(), QDir(photos).absolutePath());
    EXPECT_EQ(TreeText(user), QStringList{QStringLiteral("Nature: Beach")});
    EXPECT_TRUE(kUuidName.match(user.LastImportedMap()).hasMatch());
    // One import adds exactly two files, the image and its companion, and the cancelled rounds
    // have left nothing.
    EXPECT_EQ(Files(UserFolder()).size(), 2);
}

} // namespace
} // namespace didora::testing
