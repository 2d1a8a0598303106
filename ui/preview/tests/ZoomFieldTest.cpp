// The zoom field: how zooms read as text, which keys it takes, what pasted
// text becomes, and what it commits to the zoom combo box.

#include "ui/preview/ZoomLineEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace didora {
namespace {

TEST(ZoomTextTest, FormatsPercentagesWithOneDecimalOrNone)
{
    const struct {
        double zoom;
        const char* text;
    } cases[] = {
        {1.0, "100%"},   {0.6667, "66.7%"}, {0.125, "12.5%"},      {0.0833, "8.3%"}, {0.01, "1%"},
        {32.0, "3200%"}, {0.05, "5%"},      {1.0 / 0.9, "111.1%"}, {0.9995, "100%"}, // 99.95 rounds to 100.0: the decimal goes
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatZoomPercent(c.zoom), QString::fromLatin1(c.text)) << c.zoom;
}

/// A parent that records the keys that reach it (modifier keys aside).
class KeyRecorder : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QTest::keyClick() with ControlModifier also sends a press of the Control key itself,
        // which would otherwise appear among the recorded shortcuts.
        if (event->key() != Qt::Key_Control)
            keys.push_back(event->key() | int(event->modifiers()));
        event->accept();
    }
};

/// The field installed in a zoom combo box as the window installs it, with
/// items from 25 % to 200 %.
class ZoomFieldTest : public ::testing::Test {
protected:
    // The order matters. The box must be editable before it takes a line edit, which it then owns,
    // and setLineEdit() gives the field a default completer, so the completer is removed after it.
    // Each item carries its zoom as data beside the text. The zoom is set last, when the items it
    // can match exist.
    ZoomFieldTest()
    {
        combo = new QComboBox(&window);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        field = new ZoomLineEdit;
        combo->setLineEdit(field);
        combo->setCompleter(nullptr);
        for (double zoom : {0.25, 0.5, 0.75, 1.0, 2.0})
            combo->addItem(FormatZoomPercent(zoom), zoom);
        field->newZoomValue(1.0);
    }

    void Show(const QString& text, int cursor)
    {
        // Calls the base class directly because ZoomLineEdit's own setText() cleans its input, and
        // some cases need raw text such as "50". The cursor is placed afterwards, since setText()
        // moves it to the end.
        field->QLineEdit::setText(text);
        field->setCursorPosition(cursor);
    }

    // Sends the event by hand, so a commit can be tested without the window ever being shown or
    // active.
    void LoseFocus()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
    }

    QStringList ItemTexts() const
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    KeyRecorder window;
    QComboBox* combo = nullptr;
    ZoomLineEdit* field = nullptr;
};

// No case commits, so the zoom stays at 1.0 throughout. That is why the empty field first shows
// "100%" and the typed 5 then makes it "1005%". A 0 typed into "1005%" would give 10050, above the
// limit of 3200, and is refused.
TEST_F(ZoomFieldTest, KeysAreFilteredAsTheyAreTyped)
{
    struct Key {
        int key;
        QString text;
    };
    // QLineEdit inserts the text of a key event, not its key code, so both are given.
    const Key five{Qt::Key_5, QStringLiteral("5")};
    const Key zero{Qt::Key_0, QStringLiteral("0")};
    const Key point{Qt::Key_Period, QStringLiteral(".")};
    const Key backspace{Qt::Key_Backspace, QStringLiteral("\b")};
    const Key del{Qt::Key_Delete, QStringLiteral("\x7f")};
    const struct {
        const char* what;
        const char* text;
        int cursor;
        std::vector<Key> keys;
        const char* expected;
    } cases[] = {
        {"a digit before the percent sign", "100%", 3, {five}, "1005%"},
        {"a digit that would pass 3200", "1005%", 4, {zero}, "1005%"},
        {"a digit after the percent sign", "100%", 4, {five}, "100%"},
        {"backspace after the percent sign deletes the digit", "100%", 4, {backspace}, "10%"},
        {"delete just before the percent sign", "100%", 3, {del}, "100%"},
        {"delete further left", "100%", 0, {del}, "00%"},
        {"a letter", "50%", 2, {{Qt::Key_A, QStringLiteral("a")}}, "50%"},
        {"a comma", "50%", 2, {{Qt::Key_Comma, QStringLiteral(",")}}, "50%"},
        {"a percent sign", "50%", 2, {{Qt::Key_Percent, QStringLiteral("%")}}, "50%"},
        {"a second point", "66.7%", 2, {point}, "66.7%"},
        {"a first point", "66%", 2, {point, {Qt::Key_7, QStringLiteral("7")}}, "66.7%"},
        {"text without a percent sign gets one", "50", 2, {five}, "505%"},
        {"an empty text shows the zoom first", "", 0, {five}, "1005%"},
    };
    for (const auto& c : cases) {
        Show(QString::fromUtf8(c.text), c.cursor);
        for (const Key& k : c.keys) {
            QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, k.text);
            QApplication::sendEvent(field, &press);
        }
        EXPECT_EQ(field->text(), QString::fromUtf8(c.expected)) << c.what;
    }
}

// The selection covers the percent sign too, yet only the digits are replaced.
TEST_F(ZoomFieldTest, ADigitReplacesASelectionButNeverThePercentSign)
{
    Show(QStringLiteral("100%"), 0);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_2);
    EXPECT_EQ(field->text(), QStringLiteral("2%"));
}

TEST_F(ZoomFieldTest, UndoAndRedoGoToTheWindowNotToTheText)
{
    Show(QStringLiteral("50%"), 2);
    // Gives the field an edit of its own to undo; otherwise an unchanged text below would prove
    // nothing.
    QTest::keyClick(field, Qt::Key_0);
    ASSERT_EQ(field->text(), QStringLiteral("500%"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("500%")) << "the field's own undo never runs";
    // The exact list also shows that the typed 0 was used up by the field and did not travel on to
    // the window.
    EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_Z | Qt::ControlModifier, Qt::Key_Y | Qt::ControlModifier}));
}

// A plain number, with or without a percent sign, is shown as pasted and reformatted only by the
// commit. Other characters are stripped, and values are limited to 1 to 3200 percent. "1e3" reads
// as 1000 percent, zoom 10. Text without a finite number, including 1e309, which overflows a
// double, brings back the current zoom.
TEST_F(ZoomFieldTest, PastedTextIsCleanedAndCommitsOnFocusOut)
{
    // NaN cannot be a real zoom, but it is not equal to itself either, so it has to be tested with
    // isnan() below.
    const double kUnchanged = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* pasted;
        const char* shown;
        double committed; ///< NaN: the zoom stays as it was (0.5)
    } cases[] = {
        {"250", "250", 2.5},          {"250 %", "250 %", 2.5},    {"abc 250 %", "250%", 2.5},
        {"1e3", "1e3", 10.0},         {"5000", "3200%", 32.0},    {"0.5", "1%", 0.01},
        {"abc", "50%", kUnchanged},   {"NaN", "50%", kUnchanged}, {"inf", "50%", kUnchanged},
        {"1e309", "50%", kUnchanged}, {"", "50%", kUnchanged},
    };
    for (const auto& c : cases) {
        // Each case starts from 0.5 again, because the one before may have committed another zoom.
        field->newZoomValue(0.5);
        ASSERT_EQ(field->text(), QStringLiteral("50%"));
        field->selectAll();
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        field->paste();
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.pasted;

        LoseFocus();
        const double expected = std::isnan(c.committed) ? 0.5 : c.committed;
        EXPECT_DOUBLE_EQ(field->Zoom(), expected) << c.pasted;
        EXPECT_DOUBLE_EQ(combo->currentData().toDouble(), expected) << c.pasted;
        EXPECT_EQ(combo->currentText(), FormatZoomPercent(expected)) << c.pasted;
    }
}

// The shortcut must take the same path as paste(). QLineEdit's own handling would insert "zoom 75"
// with its letters.
TEST_F(ZoomFieldTest, ControlVPastesThroughTheCleaning)
{
    Show(QStringLiteral("100%"), 0);
    field->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("zoom 75"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("75%"));
}

// The commits build on each other. A zoom that no preset has gets an item at its sorted place, and
// the next such zoom replaces it, so the box never holds more than six items here: 66.7 sits at
// index 2, 150 at index 4 and 20 at index 0.
TEST_F(ZoomFieldTest, ACustomZoomTakesOneItemInAscendingPlace)
{
    QSignalSpy changes(combo, qOverload<int>(&QComboBox::currentIndexChanged));

    Show(QStringLiteral("66.7"), 4);
    LoseFocus();
    EXPECT_EQ(ItemTexts(), QStringList({"25%", "50%", "66.7%", "75%", "100%", "200%"}));
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(field->CustomItemIndex(), 2);
    EXPECT_FALSE(changes.isEmpty()) << "a commit reaches the window through the box";

    Show(QStringLiteral("150%"), 3);
    LoseFocus();
    EXPECT_EQ(ItemTexts(), QStringList({"25%", "50%", "75%", "100%", "150%", "200%"}));
    EXPECT_EQ(combo->currentIndex(), 4);
    EXPECT_EQ(field->CustomItemIndex(), 4);

    Show(QStringLiteral("20%"), 2);
    LoseFocus();
    EXPECT_EQ(ItemTexts(), QStringList({"20%", "25%", "50%", "75%", "100%", "200%"}));
    EXPECT_EQ(field->CustomItemIndex(), 0);

    // A preset zoom leaves the custom item where it is.
    Show(QStringLiteral("200%"), 3);
    LoseFocus();
    EXPECT_EQ(combo->currentText(), QStringLiteral("200%"));
    EXPECT_EQ(ItemTexts().first(), QStringLiteral("20%"));
}

// Both spies must stay empty although the text really changes from 100% to 300% and then to 50%:
// the update is silent for the box and for the field. A signal here would send the zoom back to
// where it came from.
TEST_F(ZoomFieldTest, AZoomSetElsewhereIsShownWithoutBeingReportedBack)
{
    QSignalSpy boxChanges(combo, qOverload<int>(&QComboBox::currentIndexChanged));
    QSignalSpy fieldEdits(field, &QLineEdit::textChanged);
    // Read before the updates, because they must leave the box's blocking as they found it, not
    // simply switch it off.
    const bool boxWasBlocked = combo->signalsBlocked();

    field->newZoomValue(3.0);
    EXPECT_EQ(field->text(), QStringLiteral("300%"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("300%"));
    // 0.5 matches a preset, so the item made for 3.0 is neither moved nor removed.
    field->newZoomValue(0.5);
    EXPECT_EQ(field->text(), QStringLiteral("50%"));
    EXPECT_EQ(ItemTexts().last(), QStringLiteral("300%")) << "the custom item stays";

    EXPECT_TRUE(boxChanges.isEmpty());
    EXPECT_TRUE(fieldEdits.isEmpty());
    EXPECT_EQ(combo->signalsBlocked(), boxWasBlocked);
}

// Without a box the field still cleans "x12y" to "12%" and takes over the zoom 0.12 when focus
// leaves. It has no list to put an item in, so the custom index stays -1.
TEST(ZoomFieldWithoutComboTest, FiltersAndFormatsButCommitsNothing)
{
    ZoomLineEdit field;
    field.setText(QStringLiteral("x12y"));
    EXPECT_EQ(field.text(), QStringLiteral("12%"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&field, &out);
    EXPECT_DOUBLE_EQ(field.Zoom(), 0.12);
    EXPECT_EQ(field.CustomItemIndex(), -1);
}

} // namespace
} // namespace didora
