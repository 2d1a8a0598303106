// The colour dialog's square field, vertical strip and two-part swatch:
// what they draw for each dominant component, and what presses on them
// report.

#include "ui/controls/ColorComponents.h"
#include "ui/controls/KWColorLuminancePicker.h"
#include "ui/controls/KWColorPicker.h"
#include "ui/controls/KWColorShowLabel.h"
#include "ui/controls/tests/ColorTestSupport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace didora {
namespace {

// Checks the colour dialog's field, strip and swatch on their own, without the dialog around them.
// The tests set a widget up, then grab it as an image to compare single pixels, or send it presses
// and drops to compare what its signals carry. The field and the strip share one convention: one
// component is dominant and the other two form an ordered pair, the horizontal one first in the
// field. Pixel positions depend on the sizes set in each test, so a change of size or frame calls
// for new points and expected values.
struct FieldCornersCase {
    const char* name;
    int dominant;
    // Degrees for hue and 0 to 255 for the others: hue 120 is pure green.
    int value;
    QRgb topLeft, topRight, bottomLeft, bottomRight;
};

// Left and right are the lowest and highest value of one component, bottom and top those of the
// other. With red at 200 the top left corner has green 0 and blue 255. Where hue runs across, both
// ends are red because 0 and 360 degrees are the same hue.
TEST(KWColorPickerTest, TheFieldSpansTheOtherTwoComponentsAtTheDominantValue)
{
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb red = qRgb(255, 0, 0);
    const FieldCornersCase cases[] = {
        {"hue 120: saturation across, brightness up", DominantHue, 120, white, qRgb(0, 255, 0), black, black},
        {"saturation: hue across a full turn, brightness up", DominantSaturation, 255, red, red, black, black},
        {"brightness: hue across, saturation up", DominantBrightness, 255, red, red, white, white},
        {"red 200: green across, blue up", DominantRed, 200, qRgb(200, 0, 255), qRgb(200, 255, 255), qRgb(200, 0, 0),
         qRgb(200, 255, 0)},
        {"green 100: red across, blue up", DominantGreen, 100, qRgb(0, 100, 255), qRgb(255, 100, 255), qRgb(0, 100, 0),
         qRgb(255, 100, 0)},
        {"blue 50: red across, green up", DominantBlue, 50, qRgb(0, 255, 50), qRgb(255, 255, 50), qRgb(0, 0, 50),
         qRgb(255, 0, 50)},
        {"an unknown component draws black", 9, 200, black, black, black, black},
    };
    for (const FieldCornersCase& c : cases) {
        SCOPED_TRACE(c.name);
        KWColorPicker field;
        // The frame is set before the size hint is taken, so that the hint can leave room for it
        // around the content.
        field.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        field.resize(field.sizeHint());
        field.setDominantColorComponent(c.dominant);
        // The ring stays in the middle, away from the corners.
        field.setCurrentColor(QColor::fromHsv(180, 128, 128));
        // Set after the current colour, so that the case's value has the last word on what is
        // drawn.
        field.setDominantValue(c.value);
        const QImage image = field.grab().toImage();
        const QRect content = field.contentsRect();
        // The corner colours are exact only at this size, so a different one stops the test
        // instead of failing on pixels.
        ASSERT_EQ(content.size(), QSize(260, 260));
        EXPECT_EQ(Hex(image.pixel(content.topLeft())), Hex(c.topLeft));
        // QRect's right and bottom are the last pixels inside, here 259 from the content's left
        // and top, so the corners can be read without leaving the field.
        EXPECT_EQ(Hex(image.pixel(content.topRight())), Hex(c.topRight));
        EXPECT_EQ(Hex(image.pixel(content.bottomLeft())), Hex(c.bottomLeft));
        EXPECT_EQ(Hex(image.pixel(content.bottomRight())), Hex(c.bottomRight));
    }
}

// One press and the pair it must report.
struct FieldPressCase {
    const char* name;
    int dominant;
    QPoint contentPoint; ///< relative to the content's top left corner
    // The first of the pair runs across the field and the second runs up it.
    int firstId;
    // On the same scales as the field's dominant value: hue up to 360, the others up to 255.
    float firstValue;
    int secondId;
    float secondValue;
};

// The ends must be reachable: pixel 259 gives the full 360 degrees. In the middle, 130 * 255 / 259
// is just under 128 and is reported as 127 across, while upwards it is 255 - 127 = 128. Points
// outside are pulled to the nearest edge, so (400, 300) reports the same as (259, 259).
TEST(KWColorPickerTest, APressReportsThePairUnderThePointerLimitedToTheField)
{
    const FieldPressCase cases[] = {
        {"brightness, top left", DominantBrightness, QPoint(0, 0), DominantHue, 0.0f, DominantSaturation, 255.0f},
        {"brightness, bottom right: a full turn", DominantBrightness, QPoint(259, 259), DominantHue, 360.0f,
         DominantSaturation, 0.0f},
        {"brightness, beyond the bottom right", DominantBrightness, QPoint(400, 300), DominantHue, 360.0f,
         DominantSaturation, 0.0f},
        {"red, the middle", DominantRed, QPoint(130, 130), DominantGreen, 127.0f, DominantBlue, 128.0f},
        {"hue, left of the field", DominantHue, QPoint(-20, 0), DominantSaturation, 0.0f, DominantBrightness, 255.0f},
    };
    for (const FieldPressCase& c : cases) {
        SCOPED_TRACE(c.name);
        KWColorPicker field;
        field.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        field.resize(field.sizeHint());
        field.setDominantColorComponent(c.dominant);
        QSignalSpy spy(&field, &KWColorPicker::newNonDominantValues);
        // Offset by the content's corner, because mouse positions count from the widget's edge and
        // so include the frame.
        QTest::mousePress(&field, Qt::LeftButton, Qt::NoModifier, field.contentsRect().topLeft() + c.contentPoint);
        ASSERT_EQ(spy.count(), 1);
        const auto first = qvariant_cast<KWColorComponentValue>(spy.at(0).at(0));
        const auto second = qvariant_cast<KWColorComponentValue>(spy.at(0).at(1));
        EXPECT_EQ(first.id, c.firstId);
        // Exact float comparison works here because the expected values are whole numbers.
        EXPECT_EQ(first.value, c.firstValue);
        EXPECT_EQ(second.id, c.secondId);
        EXPECT_EQ(second.value, c.secondValue);
        // The same place again is reported again.
        QTest::mousePress(&field, Qt::LeftButton, Qt::NoModifier, field.contentsRect().topLeft() + c.contentPoint);
        EXPECT_EQ(spy.count(), 2);
    }
}

// One strip: its dominant component, the two held values, and the colours at its two ends.
struct StripCase {
    const char* name;
    int dominant;
    // The held components in the order the strip expects them, with the lower-placed component of
    // the pair first.
    KWColorComponentValue first, second;
    QRgb top;    ///< the strip's top (dominant 255)
    QRgb bottom; ///< its lowest row inside the panel (dominant 6 at this height)
};

// The lowest row stands for 6, not 0. For saturation that leaves 255 - 6 = 249 in green and blue;
// for hue, 6 * 360 / 255 is 8 whole degrees, and 8 / 60 of 255 gives green 34. The hue strip
// ignores held zeros, which would otherwise paint it black throughout.
TEST(KWColorLuminancePickerTest, TheStripRunsTheDominantComponentDownWithTheOthersHeld)
{
    const StripCase cases[] = {
        {"hue, at full saturation and brightness whatever the others",
         DominantHue,
         {DominantSaturation, 0.0f},
         {DominantBrightness, 0.0f},
         qRgb(255, 0, 0),
         qRgb(255, 34, 0)},
        {"saturation at hue 0 and full brightness",
         DominantSaturation,
         {DominantHue, 0.0f},
         {DominantBrightness, 255.0f},
         qRgb(255, 0, 0),
         qRgb(255, 249, 249)},
        {"brightness of a grey",
         DominantBrightness,
         {DominantHue, 0.0f},
         {DominantSaturation, 0.0f},
         qRgb(255, 255, 255),
         qRgb(6, 6, 6)},
        {"red with green 10 and blue 20",
         DominantRed,
         {DominantGreen, 10.0f},
         {DominantBlue, 20.0f},
         qRgb(255, 10, 20),
         qRgb(6, 10, 20)},
        {"green with red 30 and blue 40",
         DominantGreen,
         {DominantRed, 30.0f},
         {DominantBlue, 40.0f},
         qRgb(30, 255, 40),
         qRgb(30, 6, 40)},
        {"blue with red 50 and green 60",
         DominantBlue,
         {DominantRed, 50.0f},
         {DominantGreen, 60.0f},
         qRgb(50, 60, 255),
         qRgb(50, 60, 6)},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        KWColorLuminancePicker strip;
        // This height fixes which row stands for which value; the rows read below hold for 262
        // pixels.
        strip.resize(30, 262);
        strip.setDominantColorComponent(c.dominant);
        strip.setNonDominantComponentValues(c.first, c.second);
        const QImage image = strip.grab().toImage();
        // The gradient stands at x 1..19 from row 6; the panel's frame is at
        // rows 4 and 257.
        EXPECT_EQ(Hex(image.pixel(5, 6)), Hex(c.top));
        // Row 256 is the last one above the frame; one further down would read the frame's colour.
        EXPECT_EQ(Hex(image.pixel(5, 256)), Hex(c.bottom));
    }
}

// One press on the strip, with the value kept, the value sent and the colour sent.
struct StripPressCase {
    const char* name;
    int dominant;
    // In the strip's own coordinates, and it may lie outside the panel or the widget.
    int y;
    // Kept on a scale of 0 to 255 for each component, hue included.
    int value;
    // Equal to the value kept except for hue, which is sent in degrees: 255 becomes 360.
    int reported;
    QRgb color;
};

// The value falls from 255 at row 4 to 0 at row 257. Row 131 is 126 rows above the bottom edge,
// and 126 * 255 / 253 comes to 127. Rows beyond either edge take that edge's value.
TEST(KWColorLuminancePickerTest, APressSetsTheValueFromItsRowAndReportsItAndItsColour)
{
    const StripPressCase cases[] = {
        {"above the panel's top edge", DominantRed, 0, 255, 255, qRgb(255, 100, 100)},
        {"at the panel's bottom edge", DominantRed, 257, 0, 0, qRgb(0, 100, 100)},
        {"far below the strip", DominantRed, 600, 0, 0, qRgb(0, 100, 100)},
        {"the middle", DominantGreen, 131, 127, 127, qRgb(100, 127, 100)},
        {"hue at the top: 360 degrees, which is hue 0", DominantHue, 0, 255, 360, qRgb(100, 0, 0)},
    };
    for (const StripPressCase& c : cases) {
        SCOPED_TRACE(c.name);
        KWColorLuminancePicker strip;
        strip.resize(30, 262);
        strip.setDominantColorComponent(c.dominant);
        int first = 0;
        int second = 0;
        // Fills in the ids of the two held components for this dominant one; without them the
        // values below would have no component to belong to.
        ASSERT_TRUE(OtherComponents(c.dominant, first, second));
        // Hue's others are saturation and brightness: full saturation at 100.
        const float firstValue = c.dominant == DominantHue ? 255.0f : 100.0f;
        strip.setNonDominantComponentValues({first, firstValue}, {second, 100.0f});
        QSignalSpy values(&strip, &KWColorLuminancePicker::newDominantValue);
        QSignalSpy colors(&strip, &KWColorLuminancePicker::newColor);
        QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(10, c.y));
        EXPECT_EQ(strip.Value(), c.value);
        ASSERT_EQ(values.count(), 1);
        EXPECT_EQ(values.at(0).at(0).toInt(), c.reported);
        ASSERT_EQ(colors.count(), 1);
        // At the top of the hue strip 360 degrees wraps to red, and a brightness of 100 makes it
        // 100 0 0 and not 255 0 0.
        EXPECT_EQ(Hex(qvariant_cast<QColor>(colors.at(0).at(0)).rgb()), Hex(c.color));
    }
}

using KWColorShowLabelTest = ColorHostTest;

TEST_F(KWColorShowLabelTest, TheLowerHalfRevertsToTheStartingColourAndTheUpperHalfDoesNothing)
{
    KWColorShowLabel swatch(KWColor(10, 20, 30));
    // At this size the halves meet at row 30, so rows 15 and 45 lie in the middle of each.
    swatch.setFixedSize(60, 60);
    // Changes the upper half alone; the colour given to the constructor stays as the one to go
    // back to.
    swatch.SetCurrentColor(KWColor(200, 0, 0));
    const QImage image = swatch.grab().toImage();
    EXPECT_EQ(Hex(image.pixel(30, 15)), Hex(qRgb(200, 0, 0))) << "the current colour above";
    EXPECT_EQ(Hex(image.pixel(30, 45)), Hex(qRgb(10, 20, 30))) << "the starting colour below";

    // One spy covers both clicks, so the count must still be 0 after the first and exactly 1 after
    // the second.
    QSignalSpy reverted(&swatch, &KWColorShowLabel::colorReverted);
    QTest::mouseClick(&swatch, Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
    EXPECT_EQ(reverted.count(), 0);
    QTest::mouseClick(&swatch, Qt::LeftButton, Qt::NoModifier, QPoint(30, 45));
    ASSERT_EQ(reverted.count(), 1);
    EXPECT_EQ(Text(qvariant_cast<KWColor>(reverted.at(0).at(0))), RgbText(10, 20, 30));
}

TEST_F(KWColorShowLabelTest, OnlyADropThatCarriesAColourIsTaken)
{
    struct Case {
        const char* name;
        bool withColor;
        bool accepted;
        QString current;
    };
    const Case cases[] = {
        {"text only", false, false, RgbText(1, 2, 3)},
        {"a colour", true, true, RgbText(0, 128, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWColorShowLabel swatch(KWColor(1, 2, 3));
        swatch.setFixedSize(60, 60);
        // Both cases carry the text, so the colour data is the one difference between them.
        QMimeData mime;
        mime.setText(QStringLiteral("not a colour"));
        if (c.withColor)
            mime.setColorData(QColor(0, 128, 255));
        QSignalSpy dropped(&swatch, &KWColorShowLabel::colorDropped);

        // Built and sent by hand, so no real drag is needed. The events hold just a pointer to the
        // mime data, which must outlive them.
        QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&swatch, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // Sent even after the enter event was refused, so the drop handler has to check for a
        // colour itself.
        QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&swatch, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        // A refused drop must leave the starting 1 2 3 in place and send no signal.
        EXPECT_EQ(Text(swatch.CurrentColor()), c.current);
        EXPECT_EQ(dropped.count(), c.accepted ? 1 : 0);
    }
}

} // namespace
} // namespace didora
