// The controls of values that take one of a few settings (lists, radio
// groups, check boxes), the random seed, and the section and tab page that
// hold controls.

#include "effects/catalog/testing/EffectsBridgeTest.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "image/core/FourCC.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/IntSliderControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/testing/ControlSignalLog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace didora {
namespace {

// The codes serve as item values and as expected numbers in the log. All are far above the item
// count, so none can be mistaken for a small position such as 2.
const int kPosition = FourCC("FUpo");
const int kCentre = FourCC("FUpc");
const int kDiagonal = FourCC("FUpd");

// Builds a fresh list for each case, so a selection left by one cannot leak into the next. The
// items keep the order in which they were added: kPosition is index 0, kCentre 1 and kDiagonal 2,
// which the expected indices below rely on.
std::unique_ptr<ListBoxControl> ThreeItemList()
{
    auto list = std::make_unique<ListBoxControl>(FourCC("TlB1"), QStringLiteral("Placement"), QString());
    list->AddItem(kPosition, QStringLiteral("Position"));
    list->AddItem(kCentre, QStringLiteral("Centre"));
    list->AddItem(kDiagonal, QStringLiteral("Diagonal"));
    return list;
}

// An item's code is matched first, also when it arrives as text. Otherwise a positive number still
// selects something: 2 gives index 1, while 3 and the unmatched code give index 0. Zero, negative
// numbers, NaN and text without a number clear the selection to -1.
TEST(ListBoxControlTest, AValueWithoutAnItemFallsBackByTheIntegerRule)
{
    struct Case {
        const char* name;
        QVariant value;
        int current;
    };
    const Case cases[] = {
        {"a code of an item", kDiagonal, 2},
        {"the code as text", QString::number(kCentre), 1},
        {"2 is the second item", 2, 1},
        {"3, the item count, is the first", 3, 0},
        {"a large code without an item", FourCC("FUzz"), 0},
        {"0 leaves no item current", 0, -1},
        {"a negative number leaves no item current", std::numeric_limits<int>::min(), -1},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), -1},
        {"text that is no number", QStringLiteral("centre"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = ThreeItemList();
        // Starting on index 1 makes a fall back to index 0 or -1 show as a change of the
        // selection. The log is attached only afterwards, so this setup step is not recorded.
        list->ComboBox()->setCurrentIndex(1);
        ControlSignalLog log(list.get());
        list->SetValueWithKey(FourCC("TlB1"), c.value);
        EXPECT_EQ(list->ComboBox()->currentIndex(), c.current);
        EXPECT_TRUE(log.Entries().isEmpty());
    }
    // With no items there is nothing to fall back to, so even a positive number leaves the index
    // at -1.
    ListBoxControl empty(FourCC("TlB2"), QStringLiteral("Nothing"), QString());
    empty.SetValueWithKey(FourCC("TlB2"), 5);
    EXPECT_EQ(empty.ComboBox()->currentIndex(), -1);
}

// The value and the undo step are separate signals. The value is emitted only when the selection
// differs from before, but the undo step follows every pick, even one of the item already current.
TEST(ListBoxControlTest, AChoiceEmitsItsCodeAndAlwaysAnUndoStep)
{
    auto list = ThreeItemList();
    list->SetValueWithKey(FourCC("TlB1"), kPosition);
    ControlSignalLog log(list.get());
    // What the drop-down does when the user picks an item.
    list->ComboBox()->setCurrentIndex(2);
    // Qt emits activated() only for a user's pick and not for setCurrentIndex(), so the test has
    // to send it by hand after moving the index.
    emit list->ComboBox()->activated(2);
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("int %1").arg(kDiagonal), "undo"}));
    emit list->ComboBox()->activated(2);
    EXPECT_EQ(log.Take(), QStringList{"undo"}) << "the current item again";
}

TEST(RadioGroupControlTest, ButtonsFillTheGridRowByRowAndExtraButtonsAreIgnored)
{
    // The trailing 2 and 1 give two columns and one row, so there are 2 * 1 = 2 cells. The third
    // AddButton() finds no free cell: it adds nothing to the grid, and Button() returns null for
    // its code.
    RadioGroupControl group(FourCC("FSmo"), QStringLiteral("Scaling Mode"), QString(), 2, 1);
    group.AddButton(FourCC("FSad"), QStringLiteral("Adaptive"), QString());
    group.AddButton(FourCC("FSfx"), QStringLiteral("Fixed"), QStringLiteral("Sizes in pixels"));
    group.AddButton(FourCC("FSxx"), QStringLiteral("Third"), QString());
    // Looks up a widget's cell through its index in the grid layout. Row and column start at -1,
    // so a widget that is not in the grid cannot pass for one in cell (0, 0).
    const auto cellOf = [&group](QWidget* w) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        group.Grid()->getItemPosition(group.Grid()->indexOf(w), &row, &column, &rowSpan, &columnSpan);
        return std::make_pair(row, column);
    };
    EXPECT_EQ(cellOf(group.Button(FourCC("FSad"))), std::make_pair(0, 0));
    EXPECT_EQ(cellOf(group.Button(FourCC("FSfx"))), std::make_pair(0, 1));
    EXPECT_EQ(group.Button(FourCC("FSxx")), nullptr);
    EXPECT_EQ(group.Grid()->count(), 2);
    EXPECT_EQ(group.Button(FourCC("FSfx"))->toolTip(), QStringLiteral("Sizes in pixels"));
}

TEST(RadioGroupControlTest, PushedValuesCheckSilentlyAndAClickEmitsItsValueThenAnUndoStep)
{
    const int key = FourCC("FSmo");
    RadioGroupControl group(key, QStringLiteral("Scaling Mode"), QString(), 2, 1);
    group.AddButton(FourCC("FSad"), QStringLiteral("Adaptive"), QString());
    group.AddButton(FourCC("FSfx"), QStringLiteral("Fixed"), QString());
    // The group must be on screen before the mouse click, and its layout must have run before the
    // positions of title and button are compared at the end.
    group.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
    ControlSignalLog log(&group);

    group.SetValueWithKey(key, FourCC("FSfx"));
    EXPECT_TRUE(group.Button(FourCC("FSfx"))->isChecked());
    group.SetValueWithKey(key, FourCC("FSad"));
    EXPECT_TRUE(group.Button(FourCC("FSad"))->isChecked());
    EXPECT_FALSE(group.Button(FourCC("FSfx"))->isChecked());
    // 12345 is the code of neither button. The button checked before has to stay checked, so the
    // group never ends up without a choice because of an unknown value.
    group.SetValueWithKey(key, 12345);
    EXPECT_TRUE(group.Button(FourCC("FSad"))->isChecked()) << "a value without a button changes nothing";
    EXPECT_TRUE(log.Take().isEmpty());

    // Only now may the log fill. Take() hands out the entries and empties the log, so what is
    // compared here comes from this click alone.
    QTest::mouseClick(group.Button(FourCC("FSfx")), Qt::LeftButton);
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("int %1").arg(FourCC("FSfx")), "undo"}));

    // The section's title stands above the buttons, not over them.
    const QLabel* title = group.Section()->TitleLabel();
    // Title and button may have different parents, so both rectangles are mapped into the group's
    // coordinates first. QRect::bottom() is the last row inside the rectangle: a title 20 pixels
    // high at y 0 has bottom 19, and a button starting at 20 passes.
    const QRect titleRect(title->mapTo(&group, QPoint(0, 0)), title->size());
    const QWidget* button = group.Button(FourCC("FSad"));
    const QRect buttonRect(button->mapTo(&group, QPoint(0, 0)), button->size());
    EXPECT_LE(titleRect.bottom(), buttonRect.top());
}

// Unlike the lists and radio groups, a check box reports a pushed value when it changes the state.
// The missing undo step is what tells such a push from a click, so code listening to the box must
// not treat every bool signal as a user's edit.
TEST(CheckboxControlTest, PushedValuesEchoAChangedStateAndOnlyAClickAddsAnUndoStep)
{
    struct Case {
        const char* name;
        bool checked;
        QVariant pushed;
        QStringList emitted;
    };
    // A push that matches the current state emits nothing, which keeps a repeated push from
    // echoing. Values of other types are converted first: 7 checks the box, and the text "false"
    // unchecks it.
    const Case cases[] = {
        {"true on an unchecked box", false, true, {"bool true"}},
        {"true on a checked box", true, true, {}},
        {"false on a checked box", true, false, {"bool false"}},
        {"a number", false, 7, {"bool true"}},
        {"text that is no flag", true, QStringLiteral("false"), {"bool false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckboxControl box(FourCC("TcB1"), QStringLiteral("Seamless tile"), QString());
        box.CheckBox()->setChecked(c.checked);
        ControlSignalLog log(&box);
        box.SetValueWithKey(FourCC("TcB1"), c.pushed);
        EXPECT_EQ(log.Take(), c.emitted);
        // The opposite of the current state is pushed under the other key, so a box that ignored
        // the key would change and leave an entry in the log.
        box.SetValueWithKey(FourCC("TcB2"), !box.CheckBox()->isChecked());
        EXPECT_TRUE(log.Take().isEmpty()) << "another key";
    }
    CheckboxControl box(FourCC("TcB1"), QStringLiteral("Seamless tile"), QString());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ControlSignalLog log(&box);
    QTest::mouseClick(box.CheckBox(), Qt::LeftButton);
    EXPECT_EQ(log.Take(), (QStringList{"bool true", "undo"}));
}

/// A seed control beside another field, in an active window.
class RandomSeedTest : public testing::EffectsBridgeTest {
protected:
    // The layout is installed on the window, so adding the two fields makes the window their
    // parent and it deletes them. The window has to be active because the tests depend on real
    // focus changes, which the seed control uses to notice that its field was left.
    void SetUp() override
    {
        ASSERT_NE(GeneralFilter::Instance(), nullptr);
        auto* column = new QVBoxLayout(&window);
        seed = new RandomSeedControl(key);
        other = new QLineEdit;
        column->addWidget(seed);
        column->addWidget(other);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
    }
    // Writes straight into the filter's current parameters without telling the control. A test
    // that wants the field to show the same number must also push it with SetValueWithKey().
    void Current(int value) { GeneralFilter::Instance()->currentParameters.insert(key, value); }
    // Enters text as a user would. Selecting everything first lets the first key replace the old
    // number, and lets a lone backspace empty the field. Moving the focus to the other field at
    // the end is the step that triggers the commit.
    void Type(const QString& keys)
    {
        seed->SeedField()->setFocus(Qt::MouseFocusReason);
        seed->SeedField()->selectAll();
        QTest::keyClicks(seed->SeedField(), keys);
        other->setFocus(Qt::TabFocusReason);
    }

    const int key = FourCC("FUrs");
    QWidget window;
    // Both pointers are set in SetUp() and belong to the window, so the tests must not delete
    // them.
    RandomSeedControl* seed = nullptr;
    QLineEdit* other = nullptr;
};

// Draws are random, so 200 of them are checked against the bounds rather than against fixed
// numbers. Each click must give exactly two entries, the value and then the undo step, and the
// field must show the same number that was emitted.
TEST_F(RandomSeedTest, TheButtonDrawsSeedsFromOneTo9998)
{
    ControlSignalLog log(seed);
    for (int i = 0; i < 200; ++i) {
        QTest::mouseClick(seed->Button(), Qt::LeftButton);
        const QStringList emitted = log.Take();
        ASSERT_EQ(emitted.size(), 2);
        EXPECT_EQ(emitted[1], QStringLiteral("undo"));
        // An entry reads like "int 4711"; section(' ', 1) takes the part after the first space,
        // here "4711".
        const int drawn = emitted[0].section(' ', 1).toInt();
        EXPECT_GE(drawn, 1);
        EXPECT_LE(drawn, 9998);
        EXPECT_EQ(seed->SeedField()->text(), QString::number(drawn));
    }
}

// Nothing is emitted while typing; the decision falls when the focus leaves. A number equal to the
// current one is dropped, and 0 or an empty field restores the last seed. Refused keys never reach
// the text, so "12345" is committed as 1234 and "x9" as 9.
TEST_F(RandomSeedTest, ATypedSeedIsCommittedOnLeavingWhenItIsNewAndInRange)
{
    struct Case {
        const char* name;
        int current; ///< the key's value in the current setting
        QString typed;
        QStringList emitted;
        QString shown;
    };
    const Case cases[] = {
        {"the current value", 42, "42", {}, "42"},
        {"a new value", 42, "43", {"int 43", "undo"}, "43"},
        {"0 brings the last seed back", 42, "0", {}, "42"},
        {"an emptied field brings it back", 42, "\b", {}, "42"},
        {"a fifth digit is refused", 42, "12345", {"int 1234", "undo"}, "1234"},
        {"letters are refused", 42, "x9", {"int 9", "undo"}, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter's parameters and the field are both set to the starting seed, so they agree
        // before typing begins. The log comes after the push and sees only what the typing causes.
        Current(c.current);
        seed->SetValueWithKey(key, c.current);
        ControlSignalLog log(seed);
        Type(c.typed);
        EXPECT_EQ(log.Take(), c.emitted);
        EXPECT_EQ(seed->SeedField()->text(), c.shown);
    }
}

// One log spans the whole test, so the check at the end covers the accepted push, the push under
// another key and the focus change together.
TEST_F(RandomSeedTest, PushedSeedsAreShownSilentlyAndAreNotReplacedByLeavingTheField)
{
    ControlSignalLog log(seed);
    seed->SetValueWithKey(key, 7);
    EXPECT_EQ(seed->SeedField()->text(), QStringLiteral("7"));
    seed->SetValueWithKey(FourCC("FUxx"), 9);
    EXPECT_EQ(seed->SeedField()->text(), QStringLiteral("7"));
    EXPECT_EQ(seed->Seed(), 7);

    // A stored seed wider than the field: focusing and leaving the field
    // does not replace it with the four digits shown.
    Current(123456);
    seed->SetValueWithKey(key, 123456);
    seed->SeedField()->setFocus(Qt::MouseFocusReason);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(log.Entries().isEmpty());
}

TEST(TabWidgetTest, ControlsStandInOneColumnWithTheVerticalScrollBarWhenTheyOverflow)
{
    TabWidget page;
    page.resize(300, 120);
    std::vector<IntSliderControl*> sliders;
    for (int i = 0; i < 6; ++i) {
        // The key's last character is its lowest byte, so adding i gives TtW0 to TtW5, a distinct
        // key for each slider. The column's layout hands the sliders to the page, which deletes
        // them.
        sliders.push_back(
            new IntSliderControl(FourCC("TtW0") + i, QStringLiteral("Slider %1").arg(i), QString(), 0, 100, 0));
        // A fixed width makes the inner width predictable: 4 + 240 + 10 + 4 = 258. That is less
        // than the page's 300, so only the height overflows.
        sliders.back()->setFixedWidth(240);
        page.ControlColumn()->addWidget(sliders.back());
    }
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(page.verticalScrollBar()->isVisible());
    EXPECT_FALSE(page.horizontalScrollBar()->isVisible());
    const QWidget* inner = page.widget();
    EXPECT_EQ(inner->objectName(), QStringLiteral("TabInner"));
    EXPECT_EQ(sliders[0]->geometry().topLeft(), QPoint(4, 4));
    EXPECT_EQ(inner->width(), 4 + 240 + 10 + 4);
    for (size_t i = 1; i < sliders.size(); ++i) {
        EXPECT_EQ(sliders[i]->x(), 4);
        EXPECT_GE(sliders[i]->y(), sliders[i - 1]->geometry().bottom());
    }

    // The wheel (left by the controls to their parents) scrolls the page; a
    // horizontal turn is left to the page's parent once the page says so.
    const auto turn = [&page](QPoint angle) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(page.viewport(), &wheel);
        return wheel.isAccepted();
    };
    // Qt counts 120 per wheel notch, so -240 is two notches towards the user, which moves the page
    // down and raises the bar's value above 0.
    turn(QPoint(0, -240));
    EXPECT_GT(page.verticalScrollBar()->value(), 0);
    // Once this is switched off, the page must leave a horizontal turn unaccepted, because an
    // accepted event would not travel on to the parent.
    page.SetHorizontalWheel(false);
    EXPECT_FALSE(turn(QPoint(-240, 0)));
}

TEST(TabWidgetTest, TheVerticalScrollBarShowsOnlyWhileTheColumnIsTallerThanThePage)
{
    TabWidget page;
    std::vector<IntSliderControl*> sliders;
    for (int i = 0; i < 3; ++i) {
        sliders.push_back(
            new IntSliderControl(FourCC("TtV0") + i, QStringLiteral("Slider %1").arg(i), QString(), 0, 100, 0));
        sliders.back()->setFixedWidth(240);
        page.ControlColumn()->addWidget(sliders.back());
    }
    page.resize(300, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The later page sizes are derived from this height and not fixed in pixels, since a slider's
    // height depends on the platform's style and fonts.
    const int columnHeight = page.widget()->height();
    ASSERT_GT(columnHeight, 3 * sliders[0]->height());
    page.resize(300, columnHeight + 40);
    // Layout changes reach the page through posted events, so the queue has to run before the
    // bar's visibility is read.
    QCoreApplication::processEvents();
    // Everything fits: no bar, and the whole page is the viewport.
    EXPECT_FALSE(page.verticalScrollBar()->isVisible());
    EXPECT_EQ(page.viewport()->width(), 300);
    EXPECT_EQ(sliders[0]->mapTo(&page, QPoint(0, 0)), QPoint(4, 4));

    // Shorter than the column: the bar comes, the column stays where it was.
    page.resize(300, columnHeight / 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.verticalScrollBar()->isVisible());
    EXPECT_LT(page.viewport()->width(), 300);
    EXPECT_EQ(sliders[0]->mapTo(&page, QPoint(0, 0)), QPoint(4, 4));

    // A control taken away makes it fit again: the bar goes.
    page.resize(300, columnHeight);
    // Deleting the slider also takes it out of its parent and layout, so the page will not delete
    // it again. The vector still holds the old pointer, which must not be used from here on.
    delete sliders[2];
    // The deletion posts a layout request, and handling that can post further events. The second
    // pass lets those take effect before the bar is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.verticalScrollBar()->isVisible());
}

// The sections keep their open state in the application's settings, which outlive a test. SetUp()
// therefore removes the whole FilterDialog group, so each test starts with no stored state.
class RollUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
        settings.remove(QStringLiteral("FilterDialog"));
    }
    // Reads the settings directly, bypassing the control, so a test can check what was really
    // written. For the title "Lighting" the key is "FilterDialog/Didora::Lighting::visible";
    // without an entry the result is an invalid QVariant, which differs from a stored false.
    static QVariant Stored(const QString& title)
    {
        QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
        return settings.value(QStringLiteral("FilterDialog/Didora::%1::visible").arg(title));
    }
    // Changes a stored state without any section being told, under the same key that Stored()
    // reads. Both must keep to the key format the sections use.
    static void Store(const QString& title, bool open)
    {
        QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
        settings.setValue(QStringLiteral("FilterDialog/Didora::%1::visible").arg(title), open);
    }
};

TEST_F(RollUpTest, TheOpenStateIsStoredPerTitleAndOnlyASectionWithAButtonFolds)
{
    KWRollUpControl plain(QStringLiteral("Texture"), 14, false);
    KWRollUpControl folding(QStringLiteral("Lighting"), 14, true);
    KWRollUpControl sameTitle(QStringLiteral("Lighting"), 18, true);
    for (KWRollUpControl* section : {&plain, &folding, &sameTitle})
        section->AddWidget(new QLabel(QStringLiteral("content")));
    plain.show();
    folding.show();
    sameTitle.show();

    // The stored false would close a section that has a button. More content is added afterwards
    // to show that a section without one stays open even then.
    Store(QStringLiteral("Texture"), false);
    plain.AddWidget(new QLabel(QStringLiteral("more")));
    EXPECT_TRUE(plain.ContentFrame()->isVisible()) << "no button: always open";

    ASSERT_NE(folding.HeaderButton(), nullptr);
    EXPECT_TRUE(folding.ContentFrame()->isVisible());
    QTest::mouseClick(folding.HeaderButton(), Qt::LeftButton);
    EXPECT_FALSE(folding.ContentFrame()->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("Lighting")), QVariant(false));
    EXPECT_FALSE(sameTitle.StoredOpenState()) << "equal titles share the state";
    // Folding one section does not reach into another with the same title; this one takes up the
    // shared state when content is added to it.
    sameTitle.AddWidget(new QLabel(QStringLiteral("more")));
    EXPECT_FALSE(sameTitle.ContentFrame()->isVisible());
    QTest::mouseClick(sameTitle.HeaderButton(), Qt::LeftButton);
    EXPECT_TRUE(sameTitle.ContentFrame()->isVisible());
    EXPECT_TRUE(folding.StoredOpenState());
}

// A window builds hundreds of sections: under one StoredStates they share a
// single read of the stored states (a change behind its back is not read
// again), and a flip still reaches the settings and the sections after it.
TEST_F(RollUpTest, SectionsBuiltUnderOneReadShareTheStoredStates)
{
    Store(QStringLiteral("Lighting"), false);
    // Declared outside the block so that this section outlives the shared read and can be asked
    // again after it has ended.
    std::unique_ptr<KWRollUpControl> later;
    {
        // Has to exist before the sections that are to share it, and its effect ends with this
        // block.
        const KWRollUpControl::StoredStates states;
        KWRollUpControl folding(QStringLiteral("Lighting"), 14, true);
        // Nothing is stored for "Bevel", so this section shows the default, which is open.
        KWRollUpControl other(QStringLiteral("Bevel"), 14, true);
        folding.AddWidget(new QLabel(QStringLiteral("content")));
        other.AddWidget(new QLabel(QStringLiteral("content")));
        folding.show();
        other.show();
        EXPECT_FALSE(folding.ContentFrame()->isVisible());
        EXPECT_TRUE(other.ContentFrame()->isVisible());

        Store(QStringLiteral("Lighting"), true); // not read again
        later = std::make_unique<KWRollUpControl>(QStringLiteral("Lighting"), 14, true);
        later->AddWidget(new QLabel(QStringLiteral("content")));
        later->show();
        EXPECT_FALSE(later->ContentFrame()->isVisible());

        // The flip has to arrive in two places: Stored() finds it in the settings, and
        // StoredOpenState() finds it although the shared read took place earlier.
        QTest::mouseClick(other.HeaderButton(), Qt::LeftButton);
        EXPECT_FALSE(other.ContentFrame()->isVisible());
        EXPECT_EQ(Stored(QStringLiteral("Bevel")), QVariant(false));
        EXPECT_FALSE(other.StoredOpenState());
    }
    // Without it each section reads the settings.
    EXPECT_TRUE(later->StoredOpenState());
}

TEST_F(RollUpTest, ToolBarIconsGrowToTheirActionsUpToAHundredPixels)
{
    KWRollUpControl section(QStringLiteral("Presets"), 14, false);
    // Adds a square icon of the given side and returns the tool bar's icon size afterwards. The
    // calls build on each other: from 16 the size grows to 24, the 18 pixel icon does not shrink
    // it, and 200 is cut to 100.
    const auto action = [&section](int side) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::red);
        auto* a = new QAction(QIcon(pixmap), QString(), &section);
        section.AddToolBarAction(a);
        return section.HeaderToolBar()->iconSize();
    };
    EXPECT_EQ(section.HeaderToolBar()->iconSize(), QSize(16, 16));
    EXPECT_EQ(action(24), QSize(24, 24));
    EXPECT_EQ(action(18), QSize(24, 24));
    EXPECT_EQ(action(200), QSize(100, 100));
}

// The margins belong to the section's own layout, so the way content is added decides them for the
// whole section: 3 on each side after AddWidget(), 0 after AddLayout().
TEST_F(RollUpTest, AddLayoutDropsTheOuterMarginsThatAddWidgetKeeps)
{
    KWRollUpControl widgets(QStringLiteral("A"), 14, false);
    KWRollUpControl layout(QStringLiteral("B"), 14, false);
    widgets.AddWidget(new QLabel(QStringLiteral("x")));
    layout.AddLayout(new QVBoxLayout);
    EXPECT_EQ(widgets.layout()->contentsMargins(), QMargins(3, 3, 3, 3));
    EXPECT_EQ(layout.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    // The 14 passed to the constructor appears as 10.5pt, since 14 * 72 / 96 = 10.5.
    EXPECT_EQ(widgets.TitleLabel()->styleSheet(), QStringLiteral("* { font-size:10.5pt; }"));
}

} // namespace
} // namespace didora
