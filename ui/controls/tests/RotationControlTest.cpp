// The rotation control: how pushed and dragged angles are folded into the
// dial's range, and what a drag or a typed value emits.

#include "ui/controls/RotationControl.h"
#include "image/core/FourCC.h"
#include "ui/controls/RotationCanvas.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/testing/TestWindowServices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace didora {
namespace {

// Checks how a rotation control turns pushed values, dial drags and typed text into whole degrees.
// Pushed angles are folded and shown silently, while user input emits the angle and then an undo
// entry. The drag fixture shows the control beside a second widget and aims synthetic mouse events
// at offsets from the dial's pivot. Make has to run before Send, since it creates the widgets and
// measures that pivot.
const int kDirection = FourCC("TrDi");

// Value, dial and edit box must agree after each push, and nothing may be emitted, since a push
// comes from the window and not from the user.
TEST(RotationControlTest, PushedAnglesFoldIntoTheRangeKeepingTheirSignAndEmitNothing)
{
    struct Case {
        bool inclination;
        QVariant pushed;
        int shown;
    };
    // A direction keeps the remainder of 360 with its sign: 370 gives 10 and -370 gives -10. An
    // inclination above 90 goes to the nearer end of its quarter circle; 225 is midway between 90
    // and 360, so 225 gives 90 and 226 gives 0. Small negative angles such as -10 stay as they
    // are.
    const Case cases[] = {
        {false, 0, 0},
        {false, 359, 359},
        {false, 360, 0},
        {false, 370, 10},
        {false, 720, 0},
        {false, -30, -30},
        {false, -45, -45},
        {false, -360, 0},
        {false, -370, -10},
        {false, 44.6, 45},
        {false, QStringLiteral("370"), 10},
        {false, std::numeric_limits<double>::quiet_NaN(), 0},
        {false, QStringLiteral("north"), 0},
        {true, 45, 45},
        {true, 90, 90},
        {true, 100, 90},
        {true, 225, 90},
        {true, 226, 0},
        {true, 300, 0},
        {true, -10, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2")
                         .arg(c.inclination ? "inclination" : "direction", c.pushed.toString())
                         .toStdString());
        RotationControl control(kDirection, QStringLiteral("Direction"), QString(), c.inclination);
        ControlSignalLog log(&control);
        control.SetValueWithKey(kDirection, c.pushed);
        EXPECT_EQ(control.Value(), c.shown);
        EXPECT_EQ(control.Canvas()->Angle(), c.shown);
        EXPECT_EQ(control.EditBox()->text(), QString::number(c.shown));
        // A push for a key other than the control's own must leave the angle alone.
        control.SetValueWithKey(FourCC("TrXX"), 12);
        EXPECT_EQ(control.Value(), c.shown) << "another key";
        EXPECT_TRUE(log.Entries().isEmpty());
    }
}

/// A control beside another widget in a shown window; mouse events carry
/// explicit global positions relative to the dial's pivot.
class RotationDragTest : public ::testing::Test {
protected:
    void Make(bool inclination)
    {
        auto* row = new QHBoxLayout(&window);
        control = new RotationControl(kDirection, QStringLiteral("Direction"), QStringLiteral("tip"), inclination);
        other = new MouseCounter;
        row->addWidget(control);
        row->addWidget(other);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The layout has to run before the pivot is measured, otherwise the canvas could still
        // move or change size and the offsets would miss it.
        window.layout()->activate();
        const RotationCanvas* canvas = control->Canvas();
        // A direction dial turns about the middle of its canvas, an inclination dial about a point
        // near the lower left corner, because it covers only a quarter circle.
        pivot = inclination ? canvas->mapToGlobal(QPoint(12, canvas->height() - 13))
                            : canvas->mapToGlobal(QPoint((canvas->width() - 1) / 2, (canvas->height() - 1) / 2));
    }

    // The local position is derived from the global one for whichever widget receives the event.
    // Offsets therefore keep their meaning relative to the dial even when the event goes to the
    // other widget.
    void Send(QWidget* target, QEvent::Type type, const QPoint& offset, Qt::MouseButton button,
              Qt::MouseButtons buttons)
    {
        const QPoint global = pivot + offset;
        QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Counts the mouse events that really arrive, which shows whether a running drag keeps them to
    // itself.
    class MouseCounter : public QWidget {
    public:
        int events = 0;

    protected:
        void mousePressEvent(QMouseEvent*) override { ++events; }
        void mouseMoveEvent(QMouseEvent*) override { ++events; }
        void mouseReleaseEvent(QMouseEvent*) override { ++events; }
    };

    QWidget window;
    // Both widgets become children of the window through the layout, so plain pointers are enough
    // here.
    RotationControl* control = nullptr;
    MouseCounter* other = nullptr;
    QPoint pivot;
};

// The moves and the release are sent to the neighbour, yet the dial must follow them. The press,
// each move and the release emit one angle apiece, and the undo entry comes last.
TEST_F(RotationDragTest, ADragWrapsAroundBothWaysReachesNoOtherWidgetAndEndsWithOneUndoStep)
{
    struct Case {
        const char* name;
        bool inclination;
        QPoint press;
        QVector<QPoint> moves; ///< over the other widget
        QPoint release;
        QStringList emitted;
    };
    // Offsets have y pointing down, so (0, -20) is 90 degrees. (20, -1) is 2.86 degrees and is cut
    // to 2, while (20, 1) is 357.14 and gives 357. For the inclination, (-5, -20) is about 104
    // degrees and stops at 90.
    const Case cases[] = {
        {"direction: through the line to the right, downwards and back",
         false,
         {0, -20},
         {{20, -1}, {20, 0}, {20, 1}, {-20, 0}, {20, 1}, {20, -1}},
         {0, 20},
         {"int 90", "int 2", "int 0", "int 357", "int 180", "int 357", "int 2", "int 270", "undo"}},
        {"inclination: below the page snaps to 0, past the vertical to 90",
         true,
         {20, -20},
         {{20, 5}, {-5, -20}, {20, 0}},
         {0, -20},
         {"int 45", "int 0", "int 90", "int 0", "int 90", "undo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.inclination);
        ControlSignalLog log(control);
        Send(control->Canvas(), QEvent::MouseButtonPress, c.press, Qt::LeftButton, Qt::LeftButton);
        for (const QPoint& move : c.moves)
            Send(other, QEvent::MouseMove, move, Qt::NoButton, Qt::LeftButton);
        Send(other, QEvent::MouseButtonRelease, c.release, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(log.Take(), c.emitted);
        EXPECT_EQ(other->events, 0) << "moves and the release of a drag reach no other widget";
        EXPECT_FALSE(control->Canvas()->IsDragging());

        Send(other, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(other->events, 1) << "after the drag the other widget hears the mouse again";
        EXPECT_TRUE(log.Entries().isEmpty());
        // The window lives on into the next case and can hold only one layout, so the layout and
        // both widgets are removed before Make adds new ones.
        delete window.layout();
        delete control;
        delete other;
    }
}

TEST_F(RotationDragTest, OnlyAPressWithTheLeftButtonStartsADrag)
{
    Make(false);
    ControlSignalLog log(control);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        Send(control->Canvas(), QEvent::MouseButtonPress, QPoint(0, -20), button, button);
        Send(other, QEvent::MouseMove, QPoint(-20, 0), Qt::NoButton, button);
        Send(other, QEvent::MouseButtonRelease, QPoint(-20, 0), button, Qt::NoButton);
    }
    EXPECT_TRUE(log.Entries().isEmpty());
    // Two buttons with one move and one release each make four events; the presses went to the
    // canvas and are not counted here.
    EXPECT_EQ(other->events, 4);
    // A left press while the right button is held starts one.
    Send(control->Canvas(), QEvent::MouseButtonPress, QPoint(-20, 0), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    Send(other, QEvent::MouseButtonRelease, QPoint(-20, 0), Qt::LeftButton, Qt::RightButton);
    // Press and release each emit the angle even though it stayed at 180, and the undo entry
    // follows the release.
    EXPECT_EQ(log.Take(), (QStringList{"int 180", "int 180", "undo"}));
}

TEST_F(RotationDragTest, ATypedOrSteppedAngleEmitsItsValueThenAnUndoStep)
{
    Make(false);
    TestWindowServices services;
    services.RegisterParameterControl(control, ControlBinding::Beside);
    // Gives the focus somewhere to go, because leaving the edit box is what commits the typed
    // text.
    auto* field = new QLineEdit(&window);
    window.layout()->addWidget(field);
    field->show();
    QApplication::setActiveWindow(&window);
    ControlSignalLog log(control);

    control->EditBox()->setFocus();
    ASSERT_TRUE(control->EditBox()->hasFocus());
    QTest::keyClicks(control->EditBox(), QStringLiteral("45"));
    EXPECT_TRUE(log.Entries().isEmpty()) << "typing alone commits nothing";
    field->setFocus();
    EXPECT_EQ(log.Take(), (QStringList{"int 45", "undo"}));
    EXPECT_EQ(control->Canvas()->Angle(), 45);

    control->EditBox()->setFocus();
    // An arrow key commits at once, without waiting for the focus to leave: 45 becomes 46 together
    // with its own undo entry.
    QTest::keyClick(control->EditBox(), Qt::Key_Up);
    EXPECT_EQ(log.Take(), (QStringList{"int 46", "undo"}));
    // The registered services store the emitted value and count one undo step for the typed angle
    // and one for the key.
    EXPECT_EQ(services.parameters.value(kDirection), QVariant(46));
    EXPECT_EQ(services.undoSteps, 2);
}

} // namespace
} // namespace didora
