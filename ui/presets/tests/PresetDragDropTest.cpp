// The context menu of both trees and drag and drop of presets onto the user
// tree, through the trees' own event handlers.

#include "ui/presets/tests/PresetTestSupport.h"

#include "effects/framework/PresetFile.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace didora::testing {
namespace {

// Sends mouse, context menu and drop events to a factory tree and a user tree and checks the
// files, lists and questions that follow. SetUp writes the presets, then builds and shows both
// trees; a test finds a point with At or Empty, acts through Press, MoveHeld, Release or Drop, and
// reads the result from the tree and from disk. Menus, drags and message boxes are recorded in
// dialogs and boxes, whose answers must be queued before the action that asks. Payload joins the
// four fields of a drag, source tree, category, name and path, with "*!*".
QByteArray Payload(const QString& tree, const QString& category, const QString& name, const QString& path)
{
    return QStringList{tree, category, name, path}.join(QStringLiteral("*!*")).toUtf8();
}

class PresetDragDrop : public PresetTreeTest {
protected:
    // The order matters: the presets have to be on disk before MakeTree, which fills each tree
    // from what it finds, and the trees have to be expanded and shown before a test asks for
    // positions in them.
    void SetUp() override
    {
        PresetTreeTest::SetUp();
        SetCurrentEffect(kFire);
        ember = WritePreset(FactoryFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Ember"),
                            QStringLiteral("Soft red"));
        // The factory preset carries a second language: a copy into the same
        // category name keeps both.
        ParameterMap map = ReadPreset(ember);
        QVariantMap names = map.value(FourCC("SEls")).toMap();
        names.insert(QStringLiteral("de-de"), QStringLiteral("Glut"));
        map.insert(FourCC("SEls"), names);
        // Written back to the same path, so the factory preset keeps its file name and only gains
        // the second language.
        ASSERT_TRUE(WritePresetFile(ember, map, QStringLiteral("Didora")));
        torch = WritePreset(UserFolder(), kFire, QStringLiteral("Mine"), QStringLiteral("Torch"),
                            QStringLiteral("A flame"));
        WritePreset(UserFolder(), kFire, QStringLiteral("Other"), QStringLiteral("Candle"));
        WritePreset(UserFolder(), kFire, QString(), QStringLiteral("Loose"));
        recent =
            WritePreset(UserFolder(), kFire, QStringLiteral("Recently Used"), QStringLiteral("2026.12.01 10:00:00"),
                        QString(), QStringLiteral("Fire/Recently Used"), QStringLiteral("2026_12_01_10_00_00.f1s"));
        factory = MakeTree(false);
        user = MakeTree(true);
        for (SettingsTreeWidget* tree : {factory.get(), user.get()}) {
            // visualItemRect gives an empty rectangle for an item under a collapsed parent, so
            // presets inside categories have a usable position only once everything is expanded.
            tree->resize(300, 400);
            tree->expandAll();
            tree->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(user.get()));
    }

    // Gives the centre of an item's row in viewport coordinates. The category "*" skips the lookup
    // by name and category and takes a top-level row by its text, which is how tests point at a
    // category itself: findItems without the recursive flag searches the top level alone. A name
    // that is not found fails the test and gives a null point.
    QPoint At(SettingsTreeWidget& tree, const QString& name, const QString& category)
    {
        QTreeWidgetItem* item = category == QLatin1String("*") ? nullptr : tree.ItemForSetting(name, category);
        if (!item) {
            const QList<QTreeWidgetItem*> found = tree.findItems(name, Qt::MatchExactly);
            item = found.value(0);
        }
        // EXPECT, since an ASSERT cannot be used in a function that returns a value; the line
        // below therefore still has to cope with null.
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item ? tree.visualItemRect(item).center() : QPoint();
    }
    // Five pixels above the lower edge, which is free of rows as long as the expanded list is
    // shorter than the viewport. Presets added to SetUp in number would break that.
    static QPoint Empty(SettingsTreeWidget& tree) { return QPoint(20, tree.viewport()->height() - 5); }

    /// A drop of `payload` on the user tree at `at`, as if `source` ran the
    /// drag; true per move and drop that was accepted.
    std::pair<bool, bool> Drop(QObject* source, const QByteArray& payload, const QPoint& at)
    {
        return SendPresetDrop(
            dialogs, *user, [source]() { return source; }, payload, at);
    }

    // Sent to the viewport because a scroll area receives its mouse events there and hands them on
    // to the tree's own handlers. The point is in viewport coordinates, as At returns it.
    void Press(SettingsTreeWidget& tree, const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &press);
    }
    // A move is caused by no button, so the first button argument is NoButton; the second says
    // that the left one is held down.
    void MoveHeld(SettingsTreeWidget& tree, const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, at, tree.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
    }
    void Release(SettingsTreeWidget& tree, const QPoint& at)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &release);
    }

    // Paths as WritePreset returned them. The tests put them into payloads and look at the same
    // files afterwards.
    QString ember;
    QString torch;
    QString recent;
    std::unique_ptr<SettingsTreeWidget> factory;
    std::unique_ptr<SettingsTreeWidget> user;
};

TEST_F(PresetDragDrop, DragStartsBeyondTheStartDistanceFromPresetsOnly)
{
    const int distance = QApplication::startDragDistance();
    struct Case {
        const char* what;
        bool userTree;
        QString name;
        QString category;
        QByteArray payload; // empty: no drag starts
    };
    // An uncategorised preset travels with a single space in the category field, not with an empty
    // one. The two rows without a payload are items that cannot be dragged.
    const Case cases[] = {
        {"a user preset", true, "Torch", "Mine", Payload("User", "Mine", "Torch", torch)},
        {"a top-level preset", true, "Loose", "", Payload("User", " ", "Loose", UserFolder() + "/Fire/Loose.f1s")},
        {"a factory preset", false, "Ember", "Glowing", Payload("Factory", "Glowing", "Ember", ember)},
        {"a category", true, "Mine", "*", QByteArray()},
        {"a recently used preset", true, "2026.12.01 10:00:00", "Recently Used", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsTreeWidget& tree = c.userTree ? *user : *factory;
        dialogs.dragPayloads.clear();
        const QPoint start = At(tree, c.name, c.category);
        Press(tree, start);
        // Exactly the start distance (Manhattan length) starts nothing.
        MoveHeld(tree, start + QPoint(distance, 0));
        EXPECT_TRUE(dialogs.dragPayloads.isEmpty());
        // One pixel down makes the Manhattan length distance + 1. With a start distance of 10, the
        // move before had length 10 and this one has 11, the first that starts a drag.
        MoveHeld(tree, start + QPoint(distance, 1));
        EXPECT_EQ(dialogs.dragPayloads, c.payload.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{c.payload});
        Release(tree, start);
        EXPECT_FALSE(tree.DragInProgress());
        // After the release, moving with no button held only hovers.
        dialogs.dragPayloads.clear();
        // MoveHeld still reports the left button as down here. What is missing is a press before
        // it, so a drag must depend on a remembered press and not on the button state alone.
        MoveHeld(tree, start + QPoint(distance * 3, 1));
        EXPECT_TRUE(dialogs.dragPayloads.isEmpty());
    }
}

TEST_F(PresetDragDrop, UserPresetMovesToAnotherCategory)
{
    // Made before the drop, since a spy counts only signals sent after its creation.
    QSignalSpy changed(user.get(), &SettingsTreeWidget::SettingsChanged);
    ClearApplied();
    // The drop lands on a preset, not on a category row; the category of that preset, "Other", is
    // the target.
    const auto accepted = Drop(user.get(), Payload("User", "Mine", "Torch", torch), At(*user, "Candle", "Other"));
    EXPECT_TRUE(accepted.first);
    EXPECT_TRUE(accepted.second);

    const QString moved = UserFolder() + QStringLiteral("/Fire/Other__Torch.f1s");
    EXPECT_FALSE(QFileInfo::exists(torch));
    const ParameterMap map = ReadPreset(moved);
    EXPECT_EQ(ParameterValueAsString(map, FourCC("SEca")), QStringLiteral("Other"));
    // The new category replaces the language map as well as the plain value, while the description
    // in the next line comes through the move unchanged.
    EXPECT_EQ(map.value(FourCC("SElc")).toMap(), (QVariantMap{{"en-us", "Other"}}));
    EXPECT_EQ(map.value(FourCC("SEld")).toMap(), (QVariantMap{{"en-us", "A flame"}}));
    EXPECT_EQ(ParameterValueAsInt(map, FourCC("SMps")), 7);
    EXPECT_EQ(Children(*user, QStringLiteral("Other")), (QStringList{"Candle", "Torch"}));
    // "Torch" was the only preset in "Mine", so the category row goes with it.
    EXPECT_FALSE(TopLevel(*user).contains(QStringLiteral("Mine")));
    EXPECT_EQ(changed.size(), 1);
    // Selected and applied a moment later; the cache follows.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !applied.isEmpty(); }, 2000));
    EXPECT_EQ(ParameterValueAsString(applied.last(), FourCC("SEna")), QStringLiteral("Torch"));
    // The writer starts some time after the drop, so the test waits first for one to exist and
    // then for it to end. The last check shows that the list read from the new cache equals the
    // one the drop made directly.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return user->RunningCacheWriter() != nullptr; }, 2000));
    WaitForWriter(*user);
    EXPECT_EQ(Children(*user, QStringLiteral("Other")), (QStringList{"Candle", "Torch"}));
}

TEST_F(PresetDragDrop, FactoryPresetIsCopiedIntoItsCategoryOnEmptySpace)
{
    // Kept for comparison: a drag from the factory tree copies, so the source file must stay the
    // same byte for byte.
    const QByteArray factoryBytes = FileBytes(ember);
    // Empty space names no category, so the preset keeps its own. "Glowing" does not exist in the
    // user tree yet and is created by the drop.
    const auto accepted = Drop(factory.get(), Payload("Factory", "Glowing", "Ember", ember), Empty(*user));
    EXPECT_TRUE(accepted.first && accepted.second);
    EXPECT_EQ(FileBytes(ember), factoryBytes);
    const ParameterMap map = ReadPreset(UserFolder() + QStringLiteral("/Fire/Glowing__Ember.f1s"));
    // The same category: the language maps stay as read.
    EXPECT_EQ(map.value(FourCC("SEls")).toMap(), (QVariantMap{{"de-de", "Glut"}, {"en-us", "Ember"}}));
    EXPECT_EQ(Children(*user, QStringLiteral("Glowing")), QStringList{"Ember"});

    // Onto a user category: the preset takes it, in one language.
    Drop(factory.get(), Payload("Factory", "Glowing", "Ember", ember), At(*user, "Torch", "Mine"));
    const ParameterMap mine = ReadPreset(UserFolder() + QStringLiteral("/Fire/Mine__Ember.f1s"));
    // Changing the category cuts the names down to en-us; the "de-de" name that the first copy
    // kept is gone here.
    EXPECT_EQ(mine.value(FourCC("SEls")).toMap(), (QVariantMap{{"en-us", "Ember"}}));
    EXPECT_EQ(Children(*user, QStringLiteral("Mine")), (QStringList{"Ember", "Torch"}));
}

TEST_F(PresetDragDrop, RefusedDropsChangeNothing)
{
    struct Case {
        const char* what;
        bool fromFactory;
        QByteArray payload;
        // A function and not a point, so that each position is worked out when its row runs, from
        // the layout the tree has then.
        std::function<QPoint()> at;
        bool moveAccepted;
    };
    // The name contains the separator: the payload splits into "User", "Mine", "a", "b" and the
    // path, five fields where a drop needs four.
    const QString named = WritePreset(UserFolder(), kFire, QStringLiteral("Mine"), QStringLiteral("a*!*b"));
    const Case cases[] = {
        {"onto its own category", false, Payload("User", "Mine", "Torch", torch),
         [&] { return At(*user, "Mine", "*"); }, false},
        {"onto a preset of its own category", false, Payload("User", "Mine", "Torch", torch),
         [&] { return At(*user, "Torch", "Mine"); }, false},
        {"an uncategorised preset onto empty space", false,
         Payload("User", " ", "Loose", UserFolder() + "/Fire/Loose.f1s"), [&] { return Empty(*user); }, false},
        {"onto Recently Used", true, Payload("Factory", "Glowing", "Ember", ember),
         [&] { return At(*user, "Recently Used", "*"); }, false},
        {"onto a recently used preset", true, Payload("Factory", "Glowing", "Ember", ember),
         [&] { return At(*user, "2026.12.01 10:00:00", "Recently Used"); }, false},
        // Five fields: accepted while moving (it has two), never dropped.
        {"a name holding the separator", false, Payload("User", "Mine", "a*!*b", named),
         [&] { return At(*user, "Candle", "Other"); }, true},
        {"a payload of one field", false, QByteArray("User"), [&] { return At(*user, "Candle", "Other"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each row, so a refused drop is held to the state just before it, on disk
        // and in the list.
        const auto before = Snapshot(root);
        const QStringList top = TopLevel(*user);
        const auto accepted =
            Drop(c.fromFactory ? static_cast<QObject*>(factory.get()) : user.get(), c.payload, c.at());
        EXPECT_EQ(accepted.first, c.moveAccepted);
        EXPECT_FALSE(accepted.second);
        EXPECT_EQ(Snapshot(root), before);
        EXPECT_EQ(TopLevel(*user), top);
    }
    // The factory tree takes no drop at all.
    QMimeData mime;
    mime.setData(SettingsTreeWidget::PresetMimeType(), Payload("Factory", "Glowing", "Ember", ember));
    // The factory tree is named as its own source and the payload is one the user tree accepts, so
    // the refusal comes from the tree and not from the data.
    dialogs.dropSource = [&]() { return factory.get(); };
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(factory->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(PresetDragDrop, ReplacingAsksFirst)
{
    const QString candle = UserFolder() + QStringLiteral("/Fire/Other__Candle.f1s");
    const QString mine = WritePreset(UserFolder(), kFire, QStringLiteral("Mine"), QStringLiteral("Candle"), "Mine");
    // The new file was written after the tree was filled. The refill makes it known, and since it
    // creates new items the tree has to be expanded again before At can find them.
    user->PopulateList();
    WaitForWriter(*user);
    user->expandAll();
    const QByteArray payload = Payload("User", "Mine", "Candle", mine);
    const auto before = Snapshot(root);

    // Queued before the drop, because the question is asked and answered inside it.
    boxes.answers.enqueue(QMessageBox::No);
    Drop(user.get(), payload, At(*user, "Other", "*"));
    EXPECT_EQ(boxes.Texts(), QStringList{" 'Candle' already exists. Would you like to replace it? This operation "
                                         "cannot be undone"});
    EXPECT_EQ(Snapshot(root), before);
    EXPECT_EQ(Children(*user, QStringLiteral("Mine")), (QStringList{"Candle", "Torch"}));

    boxes.answers.enqueue(QMessageBox::Yes);
    Drop(user.get(), payload, At(*user, "Other", "*"));
    EXPECT_FALSE(QFileInfo::exists(mine));
    // The two presets share a name and differ in their description, so "Mine" here proves that the
    // dragged preset replaced the old one.
    EXPECT_EQ(ParameterValueAsString(ReadPreset(candle), FourCC("SEde")), QStringLiteral("Mine"));
    EXPECT_EQ(Children(*user, QStringLiteral("Other")), QStringList{"Candle"});
    EXPECT_EQ(Children(*user, QStringLiteral("Mine")), QStringList{"Torch"});
}

TEST_F(PresetDragDrop, NamesThatEscapeToOneFileMoveInPlace)
{
    // "c:d" and "c-2-d" give one file name: the move rewrites the preset's
    // category in its own file and deletes nothing.
    const QString file = WritePreset(UserFolder(), kFire, QStringLiteral("c:d"), QStringLiteral("n"));
    WritePreset(UserFolder(), kFire, QStringLiteral("c-2-d"), QStringLiteral("m"));
    ASSERT_EQ(QFileInfo(file).fileName(), QStringLiteral("c-2-d__n.f1s"));
    user->PopulateList();
    WaitForWriter(*user);
    user->expandAll();

    Drop(user.get(), Payload("User", "c:d", "n", file), At(*user, "c-2-d", "*"));
    // The target path already exists, but it is the dragged preset's own file. Asking to replace
    // it would be wrong, and deleting the source after the write would lose the preset.
    EXPECT_TRUE(boxes.requests.isEmpty());
    EXPECT_EQ(ParameterValueAsString(ReadPreset(file), FourCC("SEca")), QStringLiteral("c-2-d"));
    EXPECT_EQ(Children(*user, QStringLiteral("c-2-d")), (QStringList{"m", "n"}));
    EXPECT_FALSE(TopLevel(*user).contains(QStringLiteral("c:d")));
}

TEST_F(PresetDragDrop, ContextMenuEntriesPerTree)
{
    struct Case {
        const char* what;
        bool userTree;
        QString name;
        QString category;
        // One list of entries per menu that was opened. An empty outer list means that no menu
        // came up at all.
        QList<QStringList> menus;
    };
    const QStringList userMenu{"Delete", "Export", "-", "Edit Name, Category, or Comment"};
    const Case cases[] = {
        {"a user preset", true, "Torch", "Mine", {userMenu}},
        {"an uncategorised user preset", true, "Loose", "", {userMenu}},
        {"a recently used preset", true, "2026.12.01 10:00:00", "Recently Used", {{"Export"}}},
        {"a factory preset", false, "Ember", "Glowing", {{"Save to User Presets"}}},
        {"a category", true, "Mine", "*", {}},
        {"a factory category", false, "Glowing", "*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsTreeWidget& tree = c.userTree ? *user : *factory;
        // With nothing current beforehand, the check after the menu shows whether the right press
        // selected the item.
        tree.setCurrentItem(nullptr);
        dialogs.menus.clear();
        const QPoint at = At(tree, c.name, c.category);
        // The right press neither selects nor applies.
        ClearApplied();
        Press(tree, at, Qt::RightButton);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
        // Events sent by hand do not trigger one another, so the context menu event has to follow
        // the press explicitly, as it would after a real right click.
        QApplication::sendEvent(tree.viewport(), &menuEvent);
        EXPECT_EQ(dialogs.menus, c.menus);
        EXPECT_EQ(tree.currentItem(), nullptr);
        EXPECT_TRUE(applied.isEmpty());
        EXPECT_EQ(tree.ContextItem(), nullptr);
    }
    // Empty space opens nothing.
    dialogs.menus.clear();
    QContextMenuEvent onEmpty(QContextMenuEvent::Mouse, Empty(*user), user->viewport()->mapToGlobal(Empty(*user)));
    QApplication::sendEvent(user->viewport(), &onEmpty);
    EXPECT_TRUE(dialogs.menus.isEmpty());

    // The chosen entry acts on the item under the pointer.
    dialogs.menuChoices.enqueue(QStringLiteral("Delete"));
    boxes.answers.enqueue(QMessageBox::Yes);
    // No item is current at this point, so the deletion can only find "Torch" through the item the
    // menu was opened on.
    const QPoint at = At(*user, "Torch", "Mine");
    QContextMenuEvent deleting(QContextMenuEvent::Mouse, at, user->viewport()->mapToGlobal(at));
    QApplication::sendEvent(user->viewport(), &deleting);
    EXPECT_FALSE(QFileInfo::exists(torch));
    EXPECT_FALSE(TopLevel(*user).contains(QStringLiteral("Mine")));
    EXPECT_EQ(user->ContextItem(), nullptr);
}

} // namespace
} // namespace didora::testing
