// The eyedropper's screen read on a real X display (run under a virtual one
// by the `screenshots` tests; skipped on the offscreen platform).

#include "image/core/FourCC.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ScreenPixel.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/tests/ColorTestSupport.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

namespace didora {
namespace {

using ScreenGrabTest = ColorHostTest;

// Shows a window filled with a known colour, waits until a screen read returns that colour, then
// lets the eyedropper pick it. The pick starts from the control's menu and ends with a mouse
// release over the window, which must emit the colour and one undo entry. It needs a real X
// display.
TEST_F(ScreenGrabTest, TheEyedropperPicksAKnownColourFromAWindowOnTheScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display: ctest -L screenshots runs it under a virtual one";
    const QColor known(12, 180, 90);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, known);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setGeometry(200, 150, 240, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint centre = window.mapToGlobal(QPoint(120, 80));

    // The server draws the window a moment after it is exposed.
    std::optional<QRgb> read;
    // Polls for up to ten seconds, since reading once could still return what was on the screen
    // before.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            read = ReadScreenPixel(centre);
            return read && *read == known.rgb();
        },
        10000));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(Hex(*read), Hex(known.rgb()));

    ColorControl control(FourCC("GLcl"), "Glow Color", QString(), true);
    // The window is placed at x 200 to 440, so the control at 600 does not cover the sampled
    // point.
    control.move(600, 150);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    ControlSignalLog log(&control);
    for (QAction* action : control.Menu()->actions()) {
        if (action->text() == "Eyedropper")
            action->trigger();
    }
    // Also catches a menu without a matching entry, where nothing would have been triggered.
    ASSERT_TRUE(control.EyedropperActive());
    // The release goes to the other window, with the sampled point as its global position.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    EXPECT_EQ(log.Take(), (QStringList{"QString " + RgbText(12, 180, 90), "undo"}));
    EXPECT_FALSE(control.EyedropperActive());
}

} // namespace
} // namespace didora
