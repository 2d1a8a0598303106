// The effect switch and its chooser: what the button shows, which effects
// the chooser offers with which pictures, when it opens, where it stands,
// what a choice emits and what hides it.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"
#include "ui/controls/FilterSwitchControl.h"
#include "ui/controls/FilterSwitchPopup.h"
#include "ui/controls/testing/ControlSignalLog.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace didora {
namespace {

// Drives a switch control and its popup chooser in a shown dialog, over a fake image host whose
// colour model the tests change. The suite shares one host and bridge, while a test gets its own
// dialog, switch and time. The popup reads that time as its clock, so waiting means adding to a
// number, and fades are finished by setting the animation's time. A choice is made by handing a
// list item to the popup, and a signal log shows what the switch emits. The placement rule is
// tested alone as a function first and then against the popup on the screen.
const int kTextureNoise = FourCC("lmtN");

/// A window that takes drops, so that drags over it reach it.
class DropWindow : public QWidget {
protected:
    // Accepting the entry makes this window the drag's target, to which the moves that follow are
    // delivered.
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
};

/// A switch in a shown, active dialog, over a host whose colour model the
/// test sets; the chooser's clock is the test's.
class EffectSwitchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallDidoraEffects();
        host = new FakeHostAdapter;
        bridge = CreateGeneralFilter(host, 0);
    }
    static void TearDownTestSuite()
    {
        // The bridge was created over the host, so it goes first; the host must not be deleted
        // under a living bridge.
        DestroyGeneralFilter(bridge);
        bridge = nullptr;
        delete host;
        host = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(GeneralFilter::Instance(), nullptr);
        // The host is shared by the suite, and the test before may have left it on CMYK.
        SetHostModel(ColorModelRGB);
        auto* column = new QVBoxLayout(&dialog);
        control = new FilterSwitchControl(kFilterModeCode, QString(),
                                          QStringLiteral("Choose the effect you would like to use"));
        column->addWidget(control);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        control->Popup()->SetClock([this] { return now; });
        // Setting the clock starts the popup's wait, as the test of the 300 ms limit shows. Moving
        // the time on by a second lets a test open the chooser at once.
        now += 1000;
    }
    static void SetHostModel(int32_t model)
    {
        host->formatOverride = PixelFormat(model, model == ColorModelCMYK ? 4 : 3, false);
    }

    void Press()
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), control->mapToGlobal(QPoint(5, 5)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(control, &press);
    }
    void Open()
    {
        // One second is clear of the 300 ms during which a hidden chooser refuses a press. When
        // the assertion below fails it ends only this helper, not the calling test.
        now += 1000;
        control->OnChangeFilterModeClicked();
        ASSERT_TRUE(control->Popup()->IsShown());
    }
    // Searches the lists for the code kept under the item's user role and gives null for an effect
    // that is not offered, such as Squint. The item still belongs to its list.
    QListWidgetItem* Item(int code) const
    {
        for (QListWidget* list : control->Popup()->Lists())
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::UserRole).toInt() == code)
                    return list->item(i);
        return nullptr;
    }

    static inline FakeHostAdapter* host = nullptr;
    static inline IGeneralFilter* bridge = nullptr;
    // The popup's clock reads this member through the captured this pointer. Declared before the
    // dialog, it outlives the dialog and the switch inside it.
    qint64 now = 0;
    DropWindow dialog;
    FilterSwitchControl* control = nullptr;
};

TEST_F(EffectSwitchTest, AFreshSwitchShowsBrickWallAndPushedCodesShowTheirNameAndPictureSilently)
{
    EXPECT_EQ(control->CurrentCode(), FourCC("lmbW"));
    EXPECT_EQ(control->NameLabel()->text(), QStringLiteral("Brick Wall"));
    EXPECT_EQ(control->IconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(50, 50));

    struct Case {
        const char* name;
        QVariant pushed;
        QString shown;
        bool picture;
    };
    // The rows run on one switch in sequence. The fourth follows Wood, so its missing picture
    // proves that an unknown code clears the old one.
    const Case cases[] = {
        {"an effect of the chooser", FourCC("lmfI"), QStringLiteral("Fire"), true},
        {"Squint, which the chooser does not offer", FourCC("lmsQ"), QStringLiteral("Squint"), true},
        {"the code as text", QString::number(FourCC("lmwO")), QStringLiteral("Wood"), true},
        {"no effect", FourCC("lmun"), QStringLiteral("Unknown"), false},
        {"a code outside the effect set", 12345, QStringLiteral("Unknown"), false},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), QStringLiteral("Unknown"), false},
    };
    ControlSignalLog log(control);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->SetValueWithKey(kFilterModeCode, c.pushed);
        EXPECT_EQ(control->NameLabel()->text(), c.shown);
        EXPECT_EQ(!control->IconLabel()->pixmap(Qt::ReturnByValue).isNull(), c.picture);
        // Pushes a valid effect code under a foreign key. A switch that looked at the value alone
        // would change its name here.
        control->SetValueWithKey(FourCC("FSmo"), FourCC("lmbV"));
        EXPECT_EQ(control->NameLabel()->text(), c.shown) << "another key";
    }
    EXPECT_TRUE(log.Entries().isEmpty());
}

TEST_F(EffectSwitchTest, TheChooserOffersEveryEffectButSquintInTwoColumnsEachWithItsOwnRenderedPicture)
{
    Open();
    const QVector<QListWidget*>& lists = control->Popup()->Lists();
    ASSERT_EQ(lists.size(), 2);
    const QVector<int>* columns[] = {&ShapeEffectCodes(), &TextureEffectCodes()};
    std::set<int> offered;
    QVector<QImage> pictures;
    for (int column = 0; column < 2; ++column) {
        ASSERT_EQ(lists[column]->count(), columns[column]->size());
        for (int i = 0; i < lists[column]->count(); ++i) {
            const QListWidgetItem* item = lists[column]->item(i);
            const int code = item->data(Qt::UserRole).toInt();
            SCOPED_TRACE(item->text().toStdString());
            EXPECT_EQ(code, columns[column]->at(i));
            EXPECT_EQ(item->text(), GeneralFilter::Instance()->filter->EffectDisplayName(code));
            EXPECT_TRUE(item->flags() & Qt::ItemIsEnabled);
            const QImage picture = item->icon().pixmap(QSize(50, 50)).toImage();
            EXPECT_EQ(picture.size(), QSize(50, 50));
            // QImage compares by content, so two effects drawn alike are caught even when their
            // icons are separate objects.
            EXPECT_FALSE(pictures.contains(picture)) << "every effect has a picture of its own";
            pictures.append(picture);
            offered.insert(code);
            // Four to a row, every cell whole within the list.
            const QRect cell = lists[column]->visualItemRect(item);
            EXPECT_TRUE(lists[column]->viewport()->rect().contains(cell))
                << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height() << " in "
                << lists[column]->viewport()->width() << "x" << lists[column]->viewport()->height();
            // Dividing a cell's centre by the grid size gives its column and row: item 5 has to
            // stand in column 1 of row 1, since 5 % 4 = 1 and 5 / 4 = 1.
            const QSize grid = lists[column]->gridSize();
            EXPECT_EQ(cell.center().x() / grid.width(), i % 4);
            EXPECT_EQ(cell.center().y() / grid.height(), i / 4);
        }
    }
    // The loop above compares the lists with the two code tables only, so an effect missing from
    // both tables would pass it. Comparing with the installed catalogue closes that gap.
    std::set<int> catalogue;
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog())
        if (entry.code != FourCC("lmsQ"))
            catalogue.insert(entry.code);
    EXPECT_EQ(offered, catalogue) << "every effect but Squint, once";
}

TEST_F(EffectSwitchTest, TextureNoiseIsGreyedUnderACmykHostAndAClickOnItIsRefusedWhileTheHostIsCmyk)
{
    // The fixture built this switch while the host was RGB, and the item is still expected to be
    // greyed: what counts is the model when the chooser opens.
    SetHostModel(ColorModelCMYK);
    Open();
    QListWidgetItem* noise = Item(kTextureNoise);
    ASSERT_NE(noise, nullptr);
    EXPECT_FALSE(noise->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(noise->toolTip(), QStringLiteral("This filter is unavailable in CMYK mode."));
    EXPECT_TRUE(Item(FourCC("lmwO"))->flags() & Qt::ItemIsEnabled);

    // Built for an RGB image, then the host's image turns CMYK: the click is
    // asked again.
    FilterSwitchControl rgbBuilt(kFilterModeCode, QString(), QString());
    // The second switch was constructed while the host was still CMYK. Its item must be enabled
    // all the same, as the model is RGB again before the popup is shown.
    SetHostModel(ColorModelRGB);
    rgbBuilt.Popup()->ShowAt(QPoint(0, 0), QPoint(10, 10));
    ControlSignalLog log(&rgbBuilt);
    QListWidgetItem* rgbNoise = nullptr;
    for (int i = 0; i < rgbBuilt.Popup()->Lists()[1]->count(); ++i)
        if (rgbBuilt.Popup()->Lists()[1]->item(i)->data(Qt::UserRole).toInt() == kTextureNoise)
            rgbNoise = rgbBuilt.Popup()->Lists()[1]->item(i);
    ASSERT_NE(rgbNoise, nullptr);
    EXPECT_TRUE(rgbNoise->flags() & Qt::ItemIsEnabled);
    SetHostModel(ColorModelCMYK);
    // The item still looks enabled, so the refusal has to come from asking the host again at the
    // click. A refused click emits nothing and starts no fade-out, which leaves the animation's
    // end value at 1.0.
    rgbBuilt.Popup()->OnItemClicked(rgbNoise);
    EXPECT_TRUE(log.Entries().isEmpty());
    EXPECT_TRUE(rgbBuilt.Popup()->IsShown());
    EXPECT_EQ(rgbBuilt.Popup()->FadeAnimation()->endValue(), QVariant(1.0)) << "no fade-out";
    SetHostModel(ColorModelRGB);
    // The same item is accepted once the host is RGB again, so a refusal leaves no lasting mark.
    rgbBuilt.Popup()->OnItemClicked(rgbNoise);
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("int %1").arg(kTextureNoise), "undo"}));
}

TEST_F(EffectSwitchTest, APressOpensTheChooserOnlyWhenItHasBeenHiddenForMoreThan300Ms)
{
    struct Step {
        qint64 advance;
        bool hide;
        bool shown;
    };
    // With the clock set at 10000 the steps fall at 10300, 10301, 15301, 15301, 15601 and 15602.
    // The wait must be exceeded, not just reached, and runs from the hiding at 15301. The refused
    // press at 15601 does not restart it, otherwise the press one millisecond later would be
    // refused too.
    const Step steps[] = {
        {300, false, false}, // 300 ms after the switch was made
        {1, false, true},    // 301 ms
        {5000, false, true}, // a press on a shown chooser changes nothing
        {0, true, false},    // hides now: a press at once is the one that closed it
        {300, false, false}, // 300 ms after hiding
        {1, false, true},    // 301 ms
    };
    now = 10000;
    // Set again so that the wait starts at 10000; SetUp had started it at 0.
    control->Popup()->SetClock([this] { return now; });
    for (const Step& s : steps) {
        now += s.advance;
        if (s.hide)
            control->Popup()->hide();
        else
            Press();
        EXPECT_EQ(control->Popup()->IsShown(), s.shown) << "at " << now;
    }
}

TEST_F(EffectSwitchTest, AChoiceEmitsAChangedEffectOnceAndTheFadeOutHidesThePopup)
{
    struct Case {
        const char* name;
        int chosen;
        QStringList emitted;
    };
    const Case cases[] = {
        {"another effect", FourCC("lmfI"), {QStringLiteral("int %1").arg(FourCC("lmfI")), "undo"}},
        {"the effect shown", FourCC("lmbW"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->SetValueWithKey(kFilterModeCode, FourCC("lmbW"));
        Open();
        // Setting the animation's time ends the fade without real waiting. The popup has to tell
        // the end of the fade-in from that of the fade-out, as only the latter may hide it.
        control->Popup()->FadeAnimation()->setCurrentTime(150);
        EXPECT_TRUE(control->Popup()->IsShown()) << "the end of the fade-in leaves it shown";
        ControlSignalLog log(control);
        control->Popup()->OnItemClicked(Item(c.chosen));
        // Choosing the effect already shown emits neither a value nor an undo step, yet the popup
        // fades out as it does for a new choice.
        EXPECT_EQ(log.Take(), c.emitted);
        EXPECT_TRUE(control->Popup()->IsShown()) << "fading out";
        control->Popup()->FadeAnimation()->setCurrentTime(150);
        EXPECT_FALSE(control->Popup()->IsShown());
        EXPECT_FALSE(control->Popup()->isVisible());
        EXPECT_TRUE(log.Entries().isEmpty()) << "the hide repaints only";
        EXPECT_EQ(control->CurrentCode(), c.chosen);
    }
    Open();
    ControlSignalLog log(control);
    control->Popup()->close();
    EXPECT_FALSE(control->Popup()->IsShown());
    EXPECT_TRUE(log.Entries().isEmpty()) << "closed without a choice";
}

TEST_F(EffectSwitchTest, MovingResizingDraggingOverOrPressingTheTitleBarOfTheDialogHidesTheChooserAtOnce)
{
    // Drags reach a window only where it takes drops, after it took the
    // drag's entry.
    dialog.setAcceptDrops(true);
    // The drag events keep a pointer to this object, so it has to outlive the sending.
    QMimeData mime;
    struct Case {
        const char* name;
        std::function<void()> send;
        bool hides;
    };
    const auto send = [this](QEvent&& event) { QApplication::sendEvent(&dialog, &event); };
    const Case cases[] = {
        {"move", [&] { send(QMoveEvent(QPoint(20, 20), QPoint(10, 10))); }, true},
        {"resize", [&] { send(QResizeEvent(QSize(400, 300), QSize(300, 200))); }, true},
        {"drag move",
         [&] {
             // The entry makes the dialog the target and the move is the event under test. The
             // leave ends the drag, so that no target is left over for the next rows.
             send(QDragEnterEvent(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier));
             send(QDragMoveEvent(QPoint(6, 6), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier));
             send(QDragLeaveEvent());
         },
         true},
        {"title bar press",
         [&] {
             // The y of -5 lies above the client area, and the event type marks the press as one
             // on the window's frame.
             send(QMouseEvent(QEvent::NonClientAreaMouseButtonPress, QPointF(5, -5), QPointF(5, -5), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier));
         },
         true},
        {"a press inside the dialog",
         [&] {
             send(QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier));
         },
         false},
        {"a repaint", [&] { send(QPaintEvent(QRect(0, 0, 10, 10))); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ControlSignalLog log(control);
        c.send();
        EXPECT_EQ(control->Popup()->IsShown(), !c.hides);
        EXPECT_TRUE(log.Entries().isEmpty());
        // Two rows leave the chooser shown. Closing it here makes the next Open a fresh opening.
        control->Popup()->hide();
    }
}

TEST(EffectChooserPlacementTest, ThePopupFlipsAtTheRightAndBottomEdgesUnlessThatCrossesTheLeftOrTopEdge)
{
    const QRect available(100, 50, 1600, 1200); // right edge 1699, bottom edge 1249
    const QSize popup(1000, 700);
    struct Case {
        const char* name;
        QPoint topLeft;
        QPoint bottomRight;
        QPoint expected;
    };
    // The popup is 1000 by 700 and normally starts at the button's left and bottom. From x 800 it
    // would reach 1800, beyond 1699, so it ends at the button's right edge: 1200 - 1000 = 200.
    // With that edge at 1050 the result would be 50, left of 100, so x stays 800. Downwards 960 +
    // 700 = 1660 passes 1249, and the popup goes above the button: 900 - 700 = 200. Reaching the
    // edge is enough to flip: 699 + 1000 = 1699 does, 698 + 1000 does not.
    const Case cases[] = {
        {"room below and to the right", {200, 100}, {400, 160}, {200, 160}},
        {"right edge: aligned with the button's right edge", {800, 100}, {1200, 160}, {200, 160}},
        {"right edge, but aligning crosses the left edge", {800, 100}, {1050, 160}, {800, 160}},
        {"right edge reached exactly", {699, 100}, {1200, 160}, {200, 160}},
        {"one pixel short of the right edge", {698, 100}, {1200, 160}, {698, 160}},
        {"bottom edge: above the button", {200, 900}, {400, 960}, {200, 200}},
        {"bottom edge, but above crosses the top edge", {200, 600}, {400, 660}, {200, 660}},
        {"one pixel short of the bottom edge", {200, 500}, {400, 548}, {200, 548}},
        {"both edges", {800, 900}, {1200, 960}, {200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilterSwitchPopup::Placement(available, c.topLeft, c.bottomRight, popup), c.expected);
    }
}

TEST_F(EffectSwitchTest, ThePopupStandsWherePlacementPutsItOnTheScreenOfTheSwitch)
{
    const QRect available = control->screen()->availableGeometry();
    // One button stands near the top left corner, the other ends 10 pixels short of the right and
    // bottom edges.
    for (const QPoint& topLeft : {available.topLeft() + QPoint(4, 4), available.bottomRight() - QPoint(60, 30)}) {
        const QPoint bottomRight = topLeft + QPoint(50, 20);
        control->Popup()->ShowAt(topLeft, bottomRight);
        // Placement gets the popup's actual size, so the check holds whatever size the lists give
        // it.
        EXPECT_EQ(control->Popup()->pos(),
                  FilterSwitchPopup::Placement(available, topLeft, bottomRight, control->Popup()->size()));
        control->Popup()->hide();
    }
}

} // namespace
} // namespace didora
