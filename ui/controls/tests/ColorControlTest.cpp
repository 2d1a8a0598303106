// The colour control: its menu's choices, the colour dialog behind its
// swatch, the recent-colour history every colour control shares, and the
// eyedropper.

#include "ui/controls/ColorControl.h"
#include "image/core/FourCC.h"
#include "ui/controls/ColorControlSwatch.h"
#include "ui/controls/ColorHistory.h"
#include "ui/controls/KWColorDialog.h"
#include "ui/controls/KWColorShower.h"
#include "ui/controls/ScreenPixel.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/tests/ColorTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace didora {
namespace {

// Drives real ColorControl widgets with menu triggers, mouse clicks and sent events, then compares
// the signals logged, the colour the control holds and the history kept in QSettings. MakeControl
// supplies a shown control, and the free helpers reach its menu, its dialog and the stored
// history. Some state outlives a single control: the history lies in the settings and the host
// adapter is global, so a loop that changes either sets it up again for its next case. The
// eyedropper tests swap the screen for a computed pixel source, which their fixture takes out
// again.
const int kKey = FourCC("GLcl");

/// The menu's entries, a separator as "-".
QStringList MenuTexts(const ColorControl& control)
{
    QStringList texts;
    for (const QAction* action : control.Menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Matches the full text and returns null if no entry has it. The action belongs to the menu, so
// look it up again once the menu may have been rebuilt instead of keeping the pointer.
QAction* MenuEntry(const ColorControl& control, const QString& text)
{
    for (QAction* action : control.Menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

/// The colour inside a menu entry's icon.
QString IconColor(const QAction* action)
{
    return Hex(action->icon().pixmap(16, 16).toImage().pixel(8, 8));
}

/// The history as the settings hold it, keys "0" to "5".
QStringList StoredHistory()
{
    // Reads the settings afresh on each call, so it sees what was written and not what
    // ColorHistory holds in memory. An empty group gives an empty list, which is how the tests
    // check that nothing was stored.
    QSettings settings;
    settings.beginGroup(QStringLiteral("ColorHistory"));
    QStringList texts;
    for (const QString& key : settings.childKeys())
        texts << key + QStringLiteral("=") + settings.value(key).toString();
    return texts;
}

// Writes texts[i] under key i, so the first text becomes "History 0". Call it before a control is
// made, so that the list loaded with that control has these colours.
void StoreHistory(const QStringList& texts)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ColorHistory"));
    for (int i = 0; i < texts.size(); ++i)
        settings.setValue(QString::number(i), texts[i]);
}

/// Clicks the swatch; the dialog that opens gets the hex text and ends with
/// OK or Cancel.
void PickInDialog(ColorControl& control, const QString& hex, bool ok = true)
{
    bool answered = false;
    // Queued before the click, because the click opens a modal dialog and does not return until
    // that closes; the timer fires inside the dialog's own event loop. With no such dialog active
    // the lambda leaves answered false and the check at the end fails.
    QTimer::singleShot(0, &control, [hex, ok, &answered] {
        auto* dialog = qobject_cast<KWColorDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->Shower()->RawHexEdited(hex);
        if (ok)
            dialog->accept();
        else
            dialog->reject();
        answered = true;
    });
    QTest::mouseClick(control.Swatch(), Qt::LeftButton);
    EXPECT_TRUE(answered) << "no colour dialog opened";
}

/// A control in a shown window.
class ColorControlTest : public ColorHostTest {
protected:
    // The control is shown as a window of its own and goes with the returned pointer. The wait
    // matters to tests that send clicks or grab pixels. EXPECT is used because gtest's ASSERT
    // macros return without a value and so do not compile in a function that returns one.
    std::unique_ptr<ColorControl> MakeControl(bool eyedropper = true)
    {
        auto control = std::make_unique<ColorControl>(kKey, QStringLiteral("Glow Color"), QString(), eyedropper);
        control->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(control.get()));
        return control;
    }
};

TEST_F(ColorControlTest, MenuChoicesTakeTheirColourAndLeaveTheHistory)
{
    // Six different greys, entry i being grey i + 1, so a colour tells which entry it came from:
    // "History 3" must give 4 4 4.
    const QStringList history = {RgbText(1, 1, 1), RgbText(2, 2, 2), RgbText(3, 3, 3),
                                 RgbText(4, 4, 4), RgbText(5, 5, 5), RgbText(6, 6, 6)};
    struct Case {
        const char* entry;
        bool cmykHost;
        QString color;
    };
    const Case cases[] = {
        {"Foreground Color", false, RgbText(170, 170, 170)},
        {"Background Color", false, RgbText(85, 85, 85)},
        {"Foreground Color", true, "CMYK: 0 255 255 255 "},
        {"Black", false, RgbText(0, 0, 0)},
        {"White", false, RgbText(255, 255, 255)},
        {"History 3", false, RgbText(4, 4, 4)},
        {"History 0", false, RgbText(1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 (%2 host)").arg(c.entry, c.cmykHost ? "CMYK" : "RGB").toStdString());
        // Each case starts from exactly these six entries. The previous case's control has gone by
        // now, so the new one loads them instead of finding an old list in memory.
        QSettings().clear();
        StoreHistory(history);
        if (c.cmykHost)
            UseCmykHost();
        auto control = MakeControl();
        // Taken after the control is built, so the comparison below covers the menu choice alone.
        const QStringList stored = StoredHistory();
        ControlSignalLog log(control.get());
        QSignalSpy chosen(control.get(), &ColorControl::valueChanged);
        QAction* entry = MenuEntry(*control, QString::fromLatin1(c.entry));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        // One value and then one undo step, in that order; a second value or a missing step fails
        // the comparison.
        EXPECT_EQ(log.Take(), (QStringList{"QString " + c.color, "undo"}));
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(Text(qvariant_cast<KWColor>(chosen.at(0).at(0))), c.color);
        EXPECT_EQ(Text(control->CurrentColor()), c.color);
        EXPECT_EQ(StoredHistory(), stored);
        // Checks the list in memory as well as the settings. Had the choice put 4 4 4 at the
        // front, 3 3 3 would have moved to place 3.
        EXPECT_EQ(Text(ColorHistory::Entry(3)), RgbText(4, 4, 4));
        // The CMYK case changes the shared filter, so the RGB host goes back before the next one.
        GeneralFilter::Instance()->hostAdapter = rgbHost;
    }
}

TEST_F(ColorControlTest, TheMenuOffersTheEyedropperOnlyWhenAskedAndNumbersHistoryFromZero)
{
    // The list starts with a separator even when no eyedropper stands above it.
    const QStringList tail = {"-",        "Foreground Color", "Background Color", "-",         "Black",     "White",
                              "-",        "History 0",        "History 1",        "History 2", "History 3", "History 4",
                              "History 5"};
    EXPECT_EQ(MenuTexts(*MakeControl(true)), QStringList{"Eyedropper"} + tail);
    EXPECT_EQ(MenuTexts(*MakeControl(false)), tail);
}

TEST_F(ColorControlTest, DialogPicksJoinTheHistoryNewestFirstSixAtMost)
{
    auto control = MakeControl();
    ControlSignalLog log(control.get());
    const QString picks[] = {"010101", "020202", "030303", "040404", "050505", "060606", "070707", "070707"};
    for (const QString& hex : picks)
        PickInDialog(*control, hex);
    // Eight picks give two signals each, so even the repeated 070707 reports a value and an undo
    // step.
    EXPECT_EQ(log.Take().size(), 16) << "each pick: its value and an undo step";
    EXPECT_EQ(Text(control->CurrentColor()), RgbText(7, 7, 7));
    // The same colour twice takes two places; the two oldest went.
    const QStringList expected = {"0=" + RgbText(7, 7, 7), "1=" + RgbText(7, 7, 7), "2=" + RgbText(6, 6, 6),
                                  "3=" + RgbText(5, 5, 5), "4=" + RgbText(4, 4, 4), "5=" + RgbText(3, 3, 3)};
    EXPECT_EQ(StoredHistory(), expected);
    // No menu button was pressed here, so the icons in the picking control's own menu must already
    // follow its picks.
    EXPECT_EQ(IconColor(MenuEntry(*control, "History 0")), Hex(qRgb(7, 7, 7)));
    EXPECT_EQ(IconColor(MenuEntry(*control, "History 5")), Hex(qRgb(3, 3, 3)));
}

TEST_F(ColorControlTest, CancellingTheDialogChangesNothing)
{
    auto control = MakeControl();
    // A colour unlike both the default and the one typed, so any change the dialog leaves behind
    // would show.
    control->SetValueWithKey(kKey, RgbText(9, 8, 7));
    ControlSignalLog log(control.get());
    // The red reaches the dialog before it is rejected, so the checks below cover a colour that
    // was edited and then given up.
    PickInDialog(*control, "ff0000", false);
    EXPECT_TRUE(log.Entries().isEmpty());
    EXPECT_EQ(Text(control->CurrentColor()), RgbText(9, 8, 7));
    EXPECT_TRUE(StoredHistory().isEmpty());
}

TEST_F(ColorControlTest, TwoControlsShareOneHistory)
{
    auto first = MakeControl();
    auto second = MakeControl();
    PickInDialog(*first, "123456");
    // The second control's menu is made anew when its button is pressed.
    QTimer::singleShot(0, second.get(), [] {
        // Runs while the popup is open and closes it, so that the press can end without a user.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTest::mousePress(second->MenuButton(), Qt::LeftButton);
    // Looked up after the press, since the entries from before it may be gone.
    EXPECT_EQ(IconColor(MenuEntry(*second, "History 0")), Hex(qRgb(0x12, 0x34, 0x56)));

    // The list outlives either control alone and goes with the last.
    first.reset();
    EXPECT_TRUE(ColorHistory::IsLoaded());
    second.reset();
    EXPECT_FALSE(ColorHistory::IsLoaded());
    auto third = MakeControl();
    EXPECT_EQ(Text(ColorHistory::Entry(0)), RgbText(0x12, 0x34, 0x56)) << "loaded again from the settings";
}

TEST_F(ColorControlTest, PushedValuesShowSilentlyForTheControlsKeyOnly)
{
    auto control = MakeControl();
    ControlSignalLog log(control.get());
    // A key that is not the control's leaves the starting grey of 192 in place.
    control->SetValueWithKey(kKey + 1, RgbText(1, 2, 3));
    EXPECT_EQ(Text(control->CurrentColor()), RgbText(192, 192, 192));
    control->SetValueWithKey(kKey, RgbText(1, 2, 3));
    EXPECT_EQ(Text(control->CurrentColor()), RgbText(1, 2, 3));
    // The grab paints the swatch, so this checks drawn pixels and not just the stored colour.
    const QImage image = control->Swatch()->grab().toImage();
    EXPECT_EQ(Hex(image.pixel(16, 12)), Hex(qRgb(1, 2, 3)));
    EXPECT_EQ(Hex(image.pixel(0, 0)), Hex(qRgb(0, 0, 0))) << "the outline";
    // A pushed value raises no value or undo signal, so whoever sets the control gets no echo of
    // its own change.
    EXPECT_TRUE(log.Entries().isEmpty());
    EXPECT_TRUE(StoredHistory().isEmpty());
}

/// The eyedropper over a screen whose pixel at (x, y) is RGB (x, y, 7).
class EyedropperTest : public ColorControlTest {
protected:
    void SetUp() override
    {
        ColorControlTest::SetUp();
        // The lambda holds this and is called through a global hook, so it may stay in place only
        // while the fixture lives; TearDown puts back the source returned here.
        previous = SetScreenPixelSource([this](const QPoint& p) -> std::optional<QRgb> {
            if (p.x() < 0)
                return std::nullopt; // no window of ours there
            reads << p;
            // Each coordinate becomes a colour channel, so a colour proves which point was read:
            // (100, 120) gives 100 120 7. The mask wraps at 256, so keep test points below that.
            return qRgb(p.x() & 0xff, p.y() & 0xff, 7);
        });
    }
    void TearDown() override
    {
        SetScreenPixelSource(previous);
        ColorControlTest::TearDown();
    }
    // The local position is fixed at (1, 1) and the global one varies, so getting 10 20 7 for (10,
    // 20) shows that the global position was used. sendEvent delivers at once and runs
    // application-wide event filters first.
    static void Mouse(QWidget* target, QEvent::Type type, const QPoint& global)
    {
        QMouseEvent event(type, QPointF(1, 1), QPointF(global), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    ScreenPixelSource previous;
    QList<QPoint> reads;
};

TEST_F(EyedropperTest, MovesShowTheColourAndTheReleaseTakesItOnce)
{
    auto control = MakeControl();
    control->SetValueWithKey(kKey, RgbText(50, 50, 50));
    QPushButton other(QStringLiteral("Elsewhere"));
    QSignalSpy pressed(&other, &QPushButton::pressed);
    ControlSignalLog log(control.get());
    // The spy can record the argument only if the type name is registered, so this comes before
    // the spy is built.
    qRegisterMetaType<QRgb>("QRgb");
    QSignalSpy picked(control.get(), &ColorControl::colorSelected);

    MenuEntry(*control, "Eyedropper")->trigger();
    ASSERT_TRUE(control->EyedropperActive());
    // The cursor is dereferenced on the next line, so a missing one has to stop the test here.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->hotSpot(), QPoint(0, 15));

    // The events go to an unrelated button, so the control can follow them only from outside its
    // own event handling.
    Mouse(&other, QEvent::MouseMove, QPoint(10, 20));
    EXPECT_EQ(Text(control->CurrentColor()), RgbText(10, 20, 7));
    Mouse(&other, QEvent::MouseButtonPress, QPoint(11, 21));
    EXPECT_EQ(pressed.count(), 0) << "presses reach no widget";
    Mouse(&other, QEvent::MouseMove, QPoint(30, 40));
    EXPECT_TRUE(log.Entries().isEmpty()) << "moves only show";
    EXPECT_TRUE(StoredHistory().isEmpty());

    Mouse(&other, QEvent::MouseButtonRelease, QPoint(100, 120));
    // Take empties the log, so the later check sees just what follows the pick.
    EXPECT_EQ(log.Take(), (QStringList{"QString " + RgbText(100, 120, 7), "undo"}));
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(StoredHistory().value(0), "0=" + RgbText(100, 120, 7));
    EXPECT_FALSE(control->EyedropperActive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // If the filter were still there, this would read 5 5 7 and log a second pick.
    Mouse(&other, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_TRUE(log.Entries().isEmpty()) << "a later release picks nothing";
    EXPECT_EQ(Text(control->CurrentColor()), RgbText(100, 120, 7));
}

TEST_F(EyedropperTest, EndingWithoutAPickRestoresTheCursorTheFilterAndTheSwatch)
{
    struct Case {
        const char* name;
        // Takes the pointer by reference so that a case can destroy the control itself.
        std::function<void(std::unique_ptr<ColorControl>&, QWidget& other)> end;
    };
    const Case cases[] = {
        {"released where no colour can be read",
         [](std::unique_ptr<ColorControl>&, QWidget& other) {
             Mouse(&other, QEvent::MouseButtonRelease, QPoint(-5, 10));
         }},
        {"the control's window closed", [](std::unique_ptr<ColorControl>& control, QWidget&) { control->close(); }},
        {"the control destroyed", [](std::unique_ptr<ColorControl>& control, QWidget&) { control.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = MakeControl();
        control->SetValueWithKey(kKey, RgbText(50, 50, 50));
        QWidget other;
        ControlSignalLog log(control.get());
        MenuEntry(*control, "Eyedropper")->trigger();
        // Puts 10 20 7 in the swatch first, so that there is a colour to roll back.
        Mouse(&other, QEvent::MouseMove, QPoint(10, 20));
        c.end(control, other);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Drops the points read while the eyedropper was active; a read from here on would mean a
        // leftover filter.
        reads.clear();
        Mouse(&other, QEvent::MouseMove, QPoint(30, 30));
        Mouse(&other, QEvent::MouseButtonRelease, QPoint(30, 30));
        EXPECT_TRUE(reads.isEmpty()) << "the application-wide filter is gone";
        EXPECT_TRUE(log.Entries().isEmpty());
        EXPECT_TRUE(StoredHistory().isEmpty());
        // Null after the case that destroys the control, which leaves just the checks above.
        if (control) {
            EXPECT_FALSE(control->EyedropperActive());
            EXPECT_EQ(Text(control->CurrentColor()), RgbText(50, 50, 50)) << "the shown colour was not taken";
        }
    }
}

} // namespace
} // namespace didora
