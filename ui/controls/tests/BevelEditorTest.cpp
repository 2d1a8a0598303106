// The bevel profile editor: the texts it writes for the built-in profiles
// and for edits on its canvas, once per gesture, and values shown without
// being written back.

#include "image/core/FourCC.h"
#include "surfaces/BevelProfile.h"
#include "ui/controls/BevelCurveControl.h"
#include "ui/controls/BevelEditorControl.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/testing/TestWindowServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace didora {
namespace {

const int kProfile = FourCC("BEpr");
// The number of points, then x, height and sharp flag of each: (0, 1), (0.5, 0.66) and (1, 0),
// none of them sharp. A full value ends with two more codes, the type (1650676784 built-in,
// 1650676785 custom) and the built-in profile, which the tests append.
const QString kDefaultPoints = QStringLiteral("CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0");

/// An editor on screen whose canvas maps x and height 0..1 onto 250 pixels:
/// curve point (x, y) lies at pixel (7 + 250 x, 257 - 250 y).
class BevelEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At() depends on this size: 251 pixel positions for 0 to 1 and a margin of 7 on each
        // side, 7 + 251 + 7 = 265.
        editor.Canvas()->setFixedSize(265, 265);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    // Heights grow upwards and pixels downwards, hence the subtraction: At(0.5, 0.66) is pixel
    // (132, 92). One pixel is 0.004, so a location that is a multiple of 0.004 survives the way to
    // a pixel and back unchanged.
    static QPoint At(double x, double y) { return QPoint(qRound(7 + 250 * x), qRound(257 - 250 * y)); }
    // Sends the event straight to the canvas, so a position outside it, such as (130, -30),
    // arrives there as it would while the button is held.
    void Mouse(QEvent::Type type, const QPoint& pos)
    {
        // Qt's convention for mouse events: a release no longer counts its button among those
        // held, and a move names no button of its own but still reports the left one as held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, editor.Canvas()->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(editor.Canvas(), &event);
    }
    // Shows the default points as a custom curve, which enables the canvas; Button stays in the
    // text as the built-in profile.
    void Custom() { editor.SetValueWithKey(kProfile, kDefaultPoints + QStringLiteral(" 1650676785 1650611504")); }

    BevelEditorControl editor{kProfile};
};

// Checks each list entry's text, code and pictures, then chooses it and expects one value and one
// undo step. The points must come through unchanged, since a built-in profile only changes the
// code at the end of the text.
TEST_F(BevelEditorTest, EveryBuiltInProfileWritesItsCodeBesideTheUnchangedPoints)
{
    struct Case {
        const char* text;
        int32_t code;
        const char* picture;
    };
    // In list order. The codes are spelled out because they do not follow from the index: they run
    // on from 1650611504 to 1650611513, then the last one jumps to 1650611521.
    const Case cases[] = {
        {"Button", 1650611504, "BuiltinCurveTypeButton"},
        {"Flat", 1650611505, "BuiltinCurveTypeFlat"},
        {"Concave", 1650611506, "BuiltinCurveTypeConcave"},
        {"Flat Carve", 1650611507, "BuiltinCurveTypeFlatCarve"},
        {"Rounded Carve", 1650611508, "BuiltinCurveTypeRoundedCarve"},
        {"Rounded Peak", 1650611509, "BuiltinCurveTypeRoundedPeak"},
        {"Rounded Groove", 1650611510, "BuiltinCurveTypeRoundedGroove"},
        {"Sharp Peak", 1650611511, "BuiltinCurveTypeSharpPeak"},
        {"Sharp Groove", 1650611512, "BuiltinCurveTypeSharpGroove"},
        {"Double Rounded", 1650611513, "BuiltinCurveTypeDoubleRounded"},
        {"Rolling Slope", 1650611521, "BuiltinCurveTypeRolling"},
    };
    QComboBox* list = editor.ProfileList();
    ASSERT_EQ(list->count(), 11);
    QVector<QImage> pictures;
    for (int i = 0; i < 11; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(list->itemText(i), QLatin1String(c.text));
        EXPECT_EQ(list->itemData(i).toInt(), c.code);
        const QImage normal = list->itemIcon(i).pixmap(32, QIcon::Normal).toImage();
        const QImage disabled = list->itemIcon(i).pixmap(32, QIcon::Disabled).toImage();
        EXPECT_EQ(normal.size(), QSize(32, 32));
        EXPECT_NE(normal, disabled) << "a picture of its own for disabled lists";
        // Compared with the pictures of the entries before it, so by the end of the loop each pair
        // has been compared once.
        EXPECT_FALSE(pictures.contains(normal)) << "each profile looks different";
        pictures.append(normal);
        // QImage's comparison also fails on different formats, so the file's picture is brought to
        // the format of the icon's first.
        EXPECT_EQ(normal, QImage(QStringLiteral(":/bevel_curves/%1.png").arg(QLatin1String(c.picture)))
                              .convertToFormat(normal.format()));

        // From another profile, shown silently, to this one chosen.
        editor.SetValueWithKey(kProfile,
                               kDefaultPoints + QStringLiteral(" 1650676784 %1").arg(i == 0 ? 1650611505 : 1650611504));
        // Made after the push, so that the log holds just what the choice below emits.
        ControlSignalLog log(&editor);
        list->setCurrentIndex(i);
        EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("QString ") + kDefaultPoints +
                                               QStringLiteral(" 1650676784 %1").arg(c.code),
                                           "undo"}));
    }

    // The last profile chosen stays in the text beside the custom type.
    ControlSignalLog log(&editor);
    QTest::mouseClick(editor.CustomRadio(), Qt::LeftButton);
    EXPECT_EQ(
        log.Take(),
        (QStringList{QStringLiteral("QString ") + kDefaultPoints + QStringLiteral(" 1650676785 1650611521"), "undo"}));
    EXPECT_TRUE(editor.Canvas()->isEnabled());
    EXPECT_FALSE(list->isEnabled());
}

// Each row pushes a value, presses, moves and releases, and expects one value with one undo step
// at the release, or nothing at all where the canvas is disabled.
TEST_F(BevelEditorTest, EveryGestureOnTheCanvasWritesTheValueOnceAtItsRelease)
{
    struct Case {
        const char* name;
        const char* value; ///< pushed first
        QPoint press;
        QVector<QPoint> moves;
        QPoint release;
        const char* written; ///< the value written at the release, if any
    };
    const char* const custom = "CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676785 1650611504";
    // Expected locations come from whole pixels: the click 4 right of and 3 below (132, 92) is at
    // (136, 95), which gives 129 / 250 = 0.516 and 162 / 250 = 0.648. In the row that stops before
    // the end, the positions past the limit are refused, not clamped: the point keeps 0.98, the
    // last place it could take, and does not go to 0.99.
    const Case cases[] = {
        {"a click away from every point adds one there",
         custom,
         At(0.7, 0.6),
         {},
         At(0.7, 0.6),
         "CustomCurve: 4 0 1 0 0.5 0.66 0 0.7 0.6 0 1 0 0 1650676785 1650611504"},
        {"an inner point follows the pointer",
         custom,
         At(0.5, 0.66),
         {At(0.4, 0.5), At(0.3, 0.8)},
         At(0.2, 0.9),
         "CustomCurve: 3 0 1 0 0.2 0.9 0 1 0 0 1650676785 1650611504"},
        {"a click near a point moves it to the click",
         custom,
         At(0.5, 0.66) + QPoint(4, 3),
         {},
         At(0.5, 0.66) + QPoint(4, 3),
         "CustomCurve: 3 0 1 0 0.516 0.648 0 1 0 0 1650676785 1650611504"},
        {"an end point moves up and down only",
         custom,
         At(1, 0),
         {At(0.8, 0.2)},
         At(0.7, 0.4),
         "CustomCurve: 3 0 1 0 0.5 0.66 0 1 0.4 0 1650676785 1650611504"},
        {"a sharp point keeps its flag while dragged",
         "CustomCurve: 3 0 1 0 0.5 0.66 1 1 0 0 1650676785 1650611504",
         At(0.5, 0.66),
         {At(0.6, 0.5)},
         At(0.6, 0.4),
         "CustomCurve: 3 0 1 0 0.6 0.4 1 1 0 0 1650676785 1650611504"},
        {"an inner point stops 0.01 before the end",
         custom,
         At(0.5, 0.66),
         {At(0.98, 0.5), At(0.995, 0.5)},
         At(1.2, 0.5),
         "CustomCurve: 3 0 1 0 0.98 0.5 0 1 0 0 1650676785 1650611504"},
        {"an inner point dragged out above the canvas is deleted",
         custom,
         At(0.5, 0.66),
         {At(0.5, 1.2)},
         QPoint(130, -30),
         "CustomCurve: 2 0 1 0 1 0 0 1650676785 1650611504"},
        {"and comes back while the button is held",
         custom,
         At(0.5, 0.66),
         {QPoint(130, -30)},
         At(0.6, 0.3),
         "CustomCurve: 3 0 1 0 0.6 0.3 0 1 0 0 1650676785 1650611504"},
        {"a click above a point within 0.01 sets its height and clears its flag",
         "CustomCurve: 3 0 1 0 0.5 0.66 1 1 0 0 1650676785 1650611504",
         At(0.504, 0.2),
         {},
         At(0.504, 0.2),
         "CustomCurve: 3 0 1 0 0.504 0.2 0 1 0 0 1650676785 1650611504"},
        {"a click on the disabled canvas of a built-in profile writes nothing",
         "CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611504",
         At(0.7, 0.6),
         {},
         At(0.7, 0.6),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one editor; this push replaces whatever points the row before left
        // behind.
        editor.SetValueWithKey(kProfile, QLatin1String(c.value));
        ControlSignalLog log(&editor);
        Mouse(QEvent::MouseButtonPress, c.press);
        for (const QPoint& move : c.moves)
            Mouse(QEvent::MouseMove, move);
        EXPECT_TRUE(log.Entries().isEmpty()) << "nothing before the release";
        Mouse(QEvent::MouseButtonRelease, c.release);
        const QStringList expected =
            c.written ? QStringList{QStringLiteral("QString ") + QLatin1String(c.written), "undo"} : QStringList();
        EXPECT_EQ(log.Take(), expected);
        // A drag left open would spoil the next row too, because the editor ignores pushed values
        // while a point is dragged.
        EXPECT_EQ(editor.Canvas()->CurrentDragMode(), BevelCurveControl::Idle);
    }
}

// Twenty-five points are the most a curve holds. A press away from them starts no drag either, so
// the later move leaves the points alone, yet the gesture still ends with a value and an undo
// step.
TEST_F(BevelEditorTest, WithTwentyFivePointsAClickAddsNothingButStillWrites)
{
    QString text = QStringLiteral("CustomCurve: 25");
    // Locations i / 24 spread the points from 0 to 1, ends included.
    for (int i = 0; i < 25; ++i)
        text += QStringLiteral(" %1 0.5 0").arg(i / 24.0);
    text += QStringLiteral(" 1650676785 1650611504");
    editor.SetValueWithKey(kProfile, text);
    // Read back from the editor, so the test does not depend on how it writes a location such as 1
    // / 24.
    const QString before = editor.ValueText();
    ControlSignalLog log(&editor);
    // Between the points at 12 / 24 = 0.5 and 13 / 24 = 0.542, more than 0.01 from both, so this
    // does not count as a click above an existing point.
    Mouse(QEvent::MouseButtonPress, At(0.52, 0.9));
    Mouse(QEvent::MouseMove, At(0.3, 0.1));
    Mouse(QEvent::MouseButtonRelease, At(0.3, 0.1));
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("QString ") + before, "undo"}));
}

TEST_F(BevelEditorTest, SharpCornerAndDeleteActOnTheSelectedPointAndFollowItAtOnce)
{
    Custom();
    // A press and release on the point selects it. This gesture writes a value as well, which is
    // why the log is made further down.
    Mouse(QEvent::MouseButtonPress, At(0.5, 0.66));
    Mouse(QEvent::MouseButtonRelease, At(0.5, 0.66));
    EXPECT_TRUE(editor.SharpCornerBox()->isEnabled());
    EXPECT_TRUE(editor.DeleteButton()->isEnabled());

    ControlSignalLog log(&editor);
    QTest::mouseClick(editor.SharpCornerBox(), Qt::LeftButton);
    EXPECT_EQ(log.Take(), (QStringList{"QString CustomCurve: 3 0 1 0 0.5 0.66 1 1 0 0 1650676785 1650611504", "undo"}));

    QTest::mouseClick(editor.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(log.Take(), (QStringList{"QString CustomCurve: 2 0 1 0 1 0 0 1650676785 1650611504", "undo"}));
    // The point to the left, an end point, is selected now: it can be made
    // sharp but not deleted.
    EXPECT_TRUE(editor.SharpCornerBox()->isEnabled());
    // The deleted point was sharp and the end point is not, so the box must have been updated for
    // the new selection.
    EXPECT_FALSE(editor.SharpCornerBox()->isChecked());
    EXPECT_FALSE(editor.DeleteButton()->isEnabled());
    // Called directly because a disabled button passes no clicks on; the slot itself has to refuse
    // to delete an end point.
    editor.deleteControlPointButtonClicked();
    EXPECT_TRUE(log.Entries().isEmpty()) << "end points stay";
}

// Runs the editor behind a window: Push reaches it through CurrentParametersChanged, and an undo
// step it emitted in answer would be counted in undoSteps.
TEST_F(BevelEditorTest, PushedValuesAreShownWithoutAnEditOrAnUndoStepEvenWhenTheProfileChanges)
{
    TestWindowServices window;
    window.RegisterParameterControl(&editor, ControlBinding::Beside);
    struct Case {
        const char* value;
        bool custom;
        int listIndex;
    };
    // The list index is the place of the last code in the list: 1650611512 is entry 8, 1650611521
    // entry 10. The first three rows each move the list to another entry, the case in which a
    // combo box emits its change signal. The unknown code 7 stays in the text although the list
    // cannot show it.
    const Case cases[] = {
        {"CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611512", false, 8},
        {"CustomCurve: 2 0 1 0 1 0 0 1650676785 1650611521", true, 10},
        {"CustomCurve: 2 0 1 0 1 0 0 1650676784 1650611505", false, 1},
        {"CustomCurve: 2 0 1 0 1 0 0 1650676784 7", false, 1}, // no such profile: the list stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        window.Push(kProfile, QLatin1String(c.value));
        EXPECT_EQ(editor.ValueText(), QLatin1String(c.value));
        EXPECT_EQ(editor.CustomRadio()->isChecked(), c.custom);
        EXPECT_EQ(editor.Canvas()->isEnabled(), c.custom);
        EXPECT_EQ(editor.ProfileList()->currentIndex(), c.listIndex);
    }
    EXPECT_EQ(window.undoSteps, 0) << "the redo stack stays";
    EXPECT_TRUE(window.parameters.contains(kProfile)) << "as pushed";
    window.parameters.clear();

    // While a point is dragged a pushed value is ignored.
    Custom();
    Mouse(QEvent::MouseButtonPress, At(0.5, 0.66));
    // Differs from the dragged curve in points, type and profile, so accepting any part of it
    // would show in the text after the release.
    editor.SetValueWithKey(kProfile, QStringLiteral("CustomCurve: 2 0 1 0 1 0 0 1650676784 1650611505"));
    Mouse(QEvent::MouseButtonRelease, At(0.5, 0.66));
    EXPECT_EQ(editor.ValueText(), kDefaultPoints + QStringLiteral(" 1650676785 1650611504"));
}

// Whatever the text, the editor must end up with a curve it can write and paint, and must not
// report its repair as an edit.
TEST_F(BevelEditorTest, BadTextsShowADefinedCurveAndStillDraw)
{
    QString many = QStringLiteral("CustomCurve: 26");
    QString kept = QStringLiteral("CustomCurve: 25");
    for (int i = 0; i < 26; ++i) {
        many += QStringLiteral(" %1 0.5 0").arg(i / 25.0);
        // `kept` is the expected result: the same locations i / 25 without the 26th, so its last
        // point lies at 24 / 25 = 0.96 and not at 1.
        if (i < 25)
            kept += QStringLiteral(" %1 0.5 0").arg(i / 25.0);
    }
    // Flat's code, not the 1650611504 used when codes are missing, proves that the codes were
    // really read from behind the 26th point.
    many += QStringLiteral(" 1650676785 1650611505");
    kept += QStringLiteral(" 1650676785 1650611505");
    struct Case {
        const char* name;
        QString text;
        QString shown;
        bool custom;
    };
    // Where 9 points are announced, seven numbers follow: two whole points and one left over,
    // which is not taken as the type, so both codes get their defaults. In the NaN row the NaN
    // location and the infinite height become 0, -0.5 stays, and the points are put in order of x.
    // 3e38 is finite and is kept.
    const Case cases[] = {
        {"an empty text", QString(), QStringLiteral("CustomCurve: 0 1650676784 1650611504"), false},
        {"another form", QStringLiteral("Curve: 2 0 1 0 1 0 0 1650676785 1650611505"),
         QStringLiteral("CustomCurve: 0 1650676784 1650611504"), false},
        {"26 points announced and present: the first 25, the codes after the 26th", many, kept, true},
        {"fewer parts than announced", QStringLiteral("CustomCurve: 9 0 1 0 1 0 0 1650676785"),
         QStringLiteral("CustomCurve: 2 0 1 0 1 0 0 1650676784 1650611504"), false},
        {"NaN and negative locations",
         QStringLiteral("CustomCurve: 3 nan 1 0 -0.5 0.5 1 1 -inf 0 1650676785 1650611504"),
         QStringLiteral("CustomCurve: 3 -0.5 0.5 1 0 1 0 1 0 0 1650676785 1650611504"), true},
        {"a far-off point", QStringLiteral("CustomCurve: 3 0 1 0 0.5 3e38 0 1 0 0 1650676785 1650611504"),
         QStringLiteral("CustomCurve: 3 0 1 0 0.5 3e+38 0 1 0 0 1650676785 1650611504"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the push here, so that anything emitted while the text is read would be
        // caught.
        ControlSignalLog log(&editor);
        editor.SetValueWithKey(kProfile, c.text);
        EXPECT_EQ(editor.ValueText(), c.shown);
        EXPECT_EQ(editor.CustomRadio()->isChecked(), c.custom);
        // Grabbing renders the widget, so the painting code runs with these points, or with none.
        EXPECT_FALSE(editor.grab().isNull());
        EXPECT_TRUE(log.Entries().isEmpty());
    }
}

} // namespace
} // namespace didora
