// The lighting control and its shaded ball: values pushed in and shown, the
// value text its edits write, where a press on the ball puts the light, and
// the ball's shading.

#include "ui/controls/LightingControl.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/DoubleSliderControl.h"
#include "ui/controls/LightingBall.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/tests/ColorTestSupport.h"

#include <QLineF>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace didora {
namespace {

// Checks a LightingControl from three sides: values pushed in, edits made in its boxes, sliders,
// colour menu and ball, and the pixels the ball renders. The value is one text of four numbers, in
// the order direction, inclination, brightness and size, followed by the highlight colour.
// LightText() builds it, and Shown() reads the same five parts back from the widgets. The ball
// keeps its own LightingModel, so the tests also compare that state with the control's. The
// shading is compared pixel by pixel with ExpectedBallPixel(), a second calculation that shares no
// code with the ball's RenderBall().
const int kGlassLighting = FourCC("GLli"); // registered default: 90, 50, 75, 75, white

QString LightText(double direction, double inclination, double brightness, double size, const QString& color)
{
    // Six fixed decimals match the text the control writes, so emitted values can be compared as
    // strings: 45 becomes "45.000000". The colour is filled in last, after the four numbers.
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(direction, 0, 'f', 6)
        .arg(inclination, 0, 'f', 6)
        .arg(brightness, 0, 'f', 6)
        .arg(size, 0, 'f', 6)
        .arg(color);
}

/// "direction inclination | brightness size | colour" as the parts show it.
QString Shown(const LightingControl& control)
{
    return QStringLiteral("%1 %2 | %3 %4 | %5")
        .arg(control.DirectionBox()->text(), control.InclinationBox()->text(),
             control.BrightnessSlider()->EditBox()->text(), control.SizeSlider()->EditBox()->text(),
             Text(control.HighlightColorControl()->CurrentColor()));
}

using LightingControlTest = ColorHostTest;

TEST_F(LightingControlTest, PushedValuesAreShownEverywhereWithoutEmitting)
{
    struct Case {
        const char* name;
        QVariant value;
        QString shown;
        double ballDirection;
        double ballInclination;
    };
    // The numbers are read from the left, and the first piece that is no number ends them. In "30
    // 40 RGB: 9 9 9" that piece is the colour, so brightness and size become 0 and the colour is
    // still found. In "nan inf 80 50 RGB: 1 2 3" it comes at once, so 80 and 50 are not used and
    // the colour falls back to grey 192. Brightness and size are clamped to 0..100, as 150 and -5
    // show.
    const Case cases[] = {
        {"a whole value", LightText(135, 45, 80, 50, RgbText(255, 255, 255)),
         "135.00 45.00 | 80.00 50.00 | " + RgbText(255, 255, 255), 135, 45},
        {"brightness above 100, size below 0", LightText(10, 20, 150, -5, RgbText(1, 2, 3)),
         "10.00 20.00 | 100.00 0.00 | " + RgbText(1, 2, 3), 10, 20},
        {"empty", QString(), "0.00 0.00 | 0.00 0.00 | " + RgbText(192, 192, 192), 0, 0},
        {"numbers that are no numbers read 0 and spoil the colour", "nan inf 80 50 RGB: 1 2 3",
         "0.00 0.00 | 0.00 0.00 | " + RgbText(192, 192, 192), 0, 0},
        {"missing numbers read 0 where the colour stands", "30 40 RGB: 9 9 9",
         "30.00 40.00 | 0.00 0.00 | " + RgbText(9, 9, 9), 30, 40},
        {"highlight samples out of range", LightText(1, 2, 3, 4, "RGB: 300 -4 20 "),
         "1.00 2.00 | 3.00 4.00 | " + RgbText(255, 0, 20), 1, 2},
        {"not a text", QVariant(QStringList{"135", "45"}), "0.00 0.00 | 0.00 0.00 | " + RgbText(192, 192, 192), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument decides whether the highlight colour control is shown, and the third
        // is the lowest inclination allowed.
        LightingControl control(kGlassLighting, true, 0.0);
        ControlSignalLog log(&control);
        control.SetValueWithKey(kGlassLighting, c.value);
        EXPECT_EQ(Shown(control), c.shown);
        // Exact comparison works because the directions and inclinations in the table are whole
        // numbers, which a double holds exactly.
        EXPECT_EQ(control.Ball()->State().direction, c.ballDirection);
        EXPECT_EQ(control.Ball()->State().inclination, c.ballInclination);
        EXPECT_TRUE(log.Entries().isEmpty());
        // Every part of this text differs from what is shown, so accepting the neighbouring key
        // would change the result.
        control.SetValueWithKey(kGlassLighting + 1, LightText(99, 9, 9, 9, RgbText(0, 0, 0)));
        EXPECT_EQ(Shown(control), c.shown) << "another key";
    }
}

TEST_F(LightingControlTest, TheTextRoundTripsAndEveryEditWritesIt)
{
    const QString start = LightText(135, 45, 80, 50, RgbText(255, 255, 255));
    struct Case {
        const char* name;
        std::function<void(LightingControl&)> edit;
        QStringList emitted;
    };
    // Each edit changes one part, or two for the ball, and the whole text is written again.
    // Typing, stepping and the colour menu add "undo" at once. The slider cases move the value
    // without a release, so they expect the value alone. Slider position 1000 stands for 100.00,
    // and the size goes back to 75, the fourth number of the registered default.
    const Case cases[] = {
        {"nothing", [](LightingControl&) {}, {}},
        {"direction typed",
         [](LightingControl& c) {
             c.DirectionBox()->setText("200");
             c.DirectionBox()->CommitText();
         },
         {"QString " + LightText(200, 45, 80, 50, RgbText(255, 255, 255)), "undo"}},
        {"inclination stepped up",
         [](LightingControl& c) { c.InclinationBox()->StepDouble(1.0); },
         {"QString " + LightText(135, 46, 80, 50, RgbText(255, 255, 255)), "undo"}},
        {"brightness slider moved to its end: the slider's own undo follows on release",
         [](LightingControl& c) { c.BrightnessSlider()->Slider()->setValue(1000); },
         {"QString " + LightText(135, 45, 100, 50, RgbText(255, 255, 255))}},
        {"size restored to the parameter's default by a double click",
         [](LightingControl& c) { c.SizeSlider()->setToDefault(); },
         {"QString " + LightText(135, 45, 80, 75, RgbText(255, 255, 255))}},
        {"highlight colour black from the menu",
         [](LightingControl& c) {
             for (QAction* a : c.HighlightColorControl()->Menu()->actions())
                 if (a->text() == "Black")
                     a->trigger();
         },
         {"QString " + LightText(135, 45, 80, 50, RgbText(0, 0, 0)), "undo"}},
        {"a drag on the ball: a value per move, one undo at the end",
         [](LightingControl& c) {
             // Point (29, 29) lies half a pixel left of and above the centre at 29.5, which gives
             // direction 135 and an inclination just under 90. At (59, 29) the offset is 29.5 to
             // the right and 0.5 up, so the direction is atan(0.5 / 29.5) = 0.971 degrees.
             QTest::mousePress(c.Ball(), Qt::LeftButton, Qt::NoModifier, QPoint(29, 29));
             // The event is built by hand so that it carries the left button as held down during
             // the move, which makes it part of the drag.
             QMouseEvent move(QEvent::MouseMove, QPointF(59, 29), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(c.Ball(), &move);
             QTest::mouseRelease(c.Ball(), Qt::LeftButton, Qt::NoModifier, QPoint(59, 29));
         },
         {"QString 135.000000 88.379413 80.000000 50.000000 " + RgbText(255, 255, 255),
          "QString 0.971022 8.721585 80.000000 50.000000 " + RgbText(255, 255, 255), "undo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightingControl control(kGlassLighting, true, 0.0);
        control.SetValueWithKey(kGlassLighting, start);
        // The pushed text must come back character for character before any edit, since the
        // expected values below differ from it just in the edited part.
        EXPECT_EQ(control.LightingText(), start);
        // Attached after the push, so the list holds only what the edit emits.
        ControlSignalLog log(&control);
        c.edit(control);
        EXPECT_EQ(log.Take(), c.emitted);
    }
}

TEST_F(LightingControlTest, APressOnTheBallSetsTheLightWithinTheInclinationsBounds)
{
    struct Case {
        const char* name;
        double minimumInclination;
        QPointF point;
        double direction; ///< < 0: anywhere in 180..360
        double inclination;
    };
    // Directions run counter-clockwise from the right, with y growing downwards in the widget, so
    // a point above the centre gives 90. Points beyond the radius of 30 count as the rim. At (9.5,
    // 29.5) the offset is 20 and the sphere's height there is sqrt(900 - 400) = 22.36; the
    // expected 42.97 equals atan(22.36 / (1.2 * 20)). With a minimum of 55 the same point is
    // raised to 55.
    const Case cases[] = {
        {"the centre: from the viewer", 0, QPointF(29.5, 29.5), 0, 90},
        {"on the rim: flat", 0, QPointF(59.5, 29.5), 0, 0},
        {"outside the ball, top", 0, QPointF(29.5, -10), 90, 0},
        {"left of the centre", 0, QPointF(9.5, 29.5), 180, 42.9748568},
        {"below the centre", 0, QPointF(40, 45), -1, -1},
        {"the rim with a minimum of 55", 55, QPointF(59.5, 29.5), 0, 55},
        {"near the rim with a minimum of 55", 55, QPointF(9.5, 29.5), 180, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightingControl control(kGlassLighting, true, c.minimumInclination);
        ControlSignalLog log(&control);
        control.Ball()->LightFromPoint(c.point);
        const LightingModel& light = control.Ball()->State();
        // A negative direction in the table asks only for the lower half of the circle, and a
        // negative inclination skips that check.
        if (c.direction < 0) {
            EXPECT_GT(light.direction, 180.0);
            EXPECT_LT(light.direction, 360.0);
        } else {
            EXPECT_NEAR(light.direction, c.direction, 1e-6);
        }
        if (c.inclination >= 0) {
            EXPECT_NEAR(light.inclination, c.inclination, 1e-6);
        }
        // One call makes one entry. In the drag test the "undo" comes only after both values, with
        // the release.
        EXPECT_EQ(log.Entries().size(), 1);
        // The ball's new light has to reach the control's own model too, because the value text is
        // written for the control as a whole.
        EXPECT_DOUBLE_EQ(control.Model().inclination, light.inclination);
    }
    // The minimum also limits the edit box, so an inclination below 55 can't be entered there
    // either.
    LightingControl bounded(kGlassLighting, true, 55.0);
    EXPECT_EQ(bounded.InclinationBox()->Bottom(), 55.0);
    EXPECT_EQ(bounded.InclinationBox()->Top(), 90.0);
}

TEST_F(LightingControlTest, WithoutTheHighlightColourTheColourStillTravels)
{
    LightingControl control(kGlassLighting, false, 0.0);
    // A child widget counts as invisible until its window is shown, so without show() and the wait
    // the isVisible() check would pass for any control.
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    EXPECT_FALSE(control.HighlightColorControl()->isVisible());
    control.SetValueWithKey(kGlassLighting, LightText(135, 45, 80, 50, RgbText(10, 20, 30)));
    ControlSignalLog log(&control);
    control.DirectionBox()->StepDouble(1.0);
    // value(0) gives an empty string if nothing was emitted, so that failure shows as a mismatch
    // and not as a read past the end. The colour 10 20 30 must still be in the text although its
    // control is hidden.
    EXPECT_EQ(log.Take().value(0), "QString " + LightText(136, 45, 80, 50, RgbText(10, 20, 30)));
}

/// The ball as the shading of a sphere: a Lambert term and a highlight for a
/// viewer on the z axis, worked out here from the surface normal.
QRgb ExpectedBallPixel(int x, int y, const LightingModel& m, double exponent, bool enabled)
{
    // The ball fills a 60 by 60 image. Its centre lies between pixels 29 and 30, which keeps the
    // two halves symmetric.
    const double cx = 29.5, cy = 29.5, radius = 30.0;
    const double dx = x - cx, dy = y - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r > radius)
        return 0;
    double color[3] = {142, 142, 142};
    if (!enabled) {
        color[0] = color[1] = color[2] = 182;
    } else {
        // The height of the sphere above this pixel. The early return for r > radius keeps the
        // square root's argument from going negative.
        const double z = std::sqrt(radius * radius - r * r);
        const double n[3] = {dx / radius, dy / radius, z / radius};
        const double d = m.direction * 0.017453292, i = m.inclination * 0.017453292;
        // The y part is negated because image rows grow downwards: direction 90 must point to the
        // top of the image, which is negative y.
        const double l[3] = {std::cos(i) * std::cos(d), -std::cos(i) * std::sin(d), std::sin(i)};
        const double k = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
        for (int c = 0; c < 3; ++c) {
            // The surface faces away from the light, so the channel is black and gets no highlight
            // either.
            if (k <= 0) {
                color[c] = 0;
                continue;
            }
            color[c] = std::min(255.0, std::trunc(color[c] * k + 0.5));
            // The z part of the light mirrored at the surface normal. The viewer looks along z, so
            // this alone is the cosine between the reflection and the view.
            const double p = 2 * k * n[2] - l[2];
            if (p > 0) {
                const double h = m.highlightColor.data[c] / 255.0;
                // The highlight is added per channel and then clipped. With a full red highlight
                // from the viewer, pixel (29, 29) has a base of 142 and a red gain of 254, so red
                // stops at 255 while green and blue stay at 142.
                const double gain =
                    std::trunc(255 * std::clamp(std::pow(p, exponent) * m.highlightBrightness / 100 * h, 0.0, 1.0));
                color[c] = std::min(255.0, std::trunc(color[c] + gain + 0.5));
            }
        }
    }
    // The outer 1.5 pixels fade out. Pixel (0, 29) is 29.504 from the centre, so its alpha is 255
    // * 0.496 / 1.5 = 84, the number the disabled case checks.
    const int alpha = r > radius - 1.5 ? static_cast<int>(255 * std::clamp((radius - r) / 1.5, 0.0, 1.0)) : 255;
    // Premultiplies with rounding to the nearest integer: 182 at alpha 84 gives (15288 + 127) /
    // 255 = 60.
    const auto pre = [alpha](double v) { return (static_cast<int>(v) * alpha + 127) / 255; };
    return qRgba(pre(color[0]), pre(color[1]), pre(color[2]), alpha);
}

using LightingBallTest = ColorHostTest;

TEST_F(LightingBallTest, TheBallIsShadedAsASphereWithTheHighlightsExponent)
{
    struct Case {
        const char* name;
        double direction, inclination, brightness, size;
        QRgb highlight;
        double exponent; ///< what the size gives
        bool enabled;
        QPointF brightest; ///< the middle of the brightest pixels, within a pixel
    };
    // With the light at inclination 45 the halfway direction leans 22.5 degrees from the viewer,
    // so the highlight is 30 * sin(22.5) = 11.5 pixels out, or 8.1 along each axis, at 21.4. At
    // inclination 30 it leans 30 degrees, 15 pixels out, at 44.5. With brightness 0 and
    // inclination 60 the surface facing the light also leans 30 degrees, giving 44.5 in y. A
    // smaller size means a higher exponent and so a narrower spot.
    const Case cases[] = {
        // The highlight sits where the surface faces halfway between the light
        // and the viewer; without one the ball is brightest facing the light.
        {"from the top left, medium highlight", 135, 45, 80, 50, qRgb(255, 255, 255), 23, true, QPointF(21.4, 21.4)},
        {"from the viewer, broad red highlight", 0, 90, 100, 100, qRgb(255, 0, 0), 3, true, QPointF(29.5, 29.5)},
        {"low from the right, pin-point", 0, 30, 100, 0, qRgb(255, 255, 255), 203, true, QPointF(44.5, 29.5)},
        {"from below, no highlight at brightness 0", 270, 60, 0, 50, qRgb(255, 255, 255), 23, true,
         QPointF(29.5, 44.5)},
        {"disabled: flat", 135, 45, 80, 50, qRgb(255, 255, 255), 23, false, QPointF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightingModel model;
        model.direction = c.direction;
        model.inclination = c.inclination;
        model.highlightBrightness = c.brightness;
        model.highlightSize = c.size;
        model.highlightColor.data[0] = qRed(c.highlight);
        model.highlightColor.data[1] = qGreen(c.highlight);
        model.highlightColor.data[2] = qBlue(c.highlight);
        LightingBall ball;
        ball.setEnabled(c.enabled);
        ball.SetState(model);
        const QImage image = ball.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Stops here on a wrong size, since the loops and pixel reads below assume 60 by 60.
        ASSERT_EQ(image.size(), QSize(60, 60));
        const QImage rendered = ball.RenderBall();
        int worst = 0;
        QPoint worstAt;
        // Starts below the sum of a black pixel, so the first opaque pixel enters the list
        // whatever its colour.
        int brightestSum = -1;
        QList<QPoint> brightest;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                const QRgb expected = ExpectedBallPixel(x, y, model, c.exponent, c.enabled);
                const QRgb got = rendered.pixel(x, y);
                const int difference =
                    std::max({std::abs(qRed(got) - qRed(expected)), std::abs(qGreen(got) - qGreen(expected)),
                              std::abs(qBlue(got) - qBlue(expected)), std::abs(qAlpha(got) - qAlpha(expected))});
                if (difference > worst) {
                    worst = difference;
                    worstAt = QPoint(x, y);
                }
                const int sum = qRed(got) + qGreen(got) + qBlue(got);
                // Half-transparent rim pixels are left out because their channels are dimmed by
                // alpha. Equal sums are collected and a greater one starts the list afresh.
                if (qAlpha(got) == 255 && sum >= brightestSum) {
                    if (sum > brightestSum)
                        brightest.clear();
                    brightestSum = sum;
                    brightest << QPoint(x, y);
                }
            }
        }
        // One step of difference is allowed for rounding in the ball's own calculation. The
        // position of the worst pixel is printed to help find the cause.
        EXPECT_LE(worst, 1) << "at " << worstAt.x() << ", " << worstAt.y();
        EXPECT_EQ(image.pixel(29, 29), rendered.pixel(29, 29)) << "what is painted";
        if (c.enabled) {
            // A strong highlight clips to 255 over a whole patch, so the average of its pixels is
            // compared; the first one found would lie at the patch's edge.
            QPointF middle;
            for (const QPoint& p : brightest)
                middle += QPointF(p) / brightest.size();
            EXPECT_LE(QLineF(middle, c.brightest).length(), 1.0)
                << "brightest around " << middle.x() << ", " << middle.y();
        } else {
            // A disabled ball is one flat grey without a brightest spot, so the grey itself and
            // the rim's alpha are checked instead.
            EXPECT_EQ(Hex(rendered.pixel(29, 29)), Hex(qRgb(182, 182, 182)));
            EXPECT_EQ(qAlpha(rendered.pixel(0, 29)), 84) << "the soft rim";
        }
    }
}

} // namespace
} // namespace didora
