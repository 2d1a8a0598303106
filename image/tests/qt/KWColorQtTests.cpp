/*
 * Checks how KWColor converts to and from QColor and to and from its text form. Conversion to
 * QColor goes through a host hook, which the test replaces for its duration. The text tests write
 * a colour, parse it back over a different one and check what malformed text leaves alone.
 */
#include "image/core/ColorConversion.h"
#include "image/core/KWColor.h"

#include "image/tests/core/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

namespace didora {
namespace {

using testing_support::ScopedColorHook;
using testing_support::TestHostConvert;

TEST(KWColorQt, FromQColor)
{
    const KWColor c{QColor(10, 20, 30, 40)};
    EXPECT_EQ(c.model, ColorModelRGB);
    EXPECT_EQ(c.components[0], 10);
    EXPECT_EQ(c.components[1], 20);
    EXPECT_EQ(c.components[2], 30);
    // The alpha of 40 is not carried over; the fourth component is 0.
    EXPECT_EQ(c.components[3], 0);
    // Colours of other specs are converted to RGB first.
    const KWColor white{QColor(Qt::white).toHsv()};
    EXPECT_EQ(white.ToString(), QString("RGB: 255 255 255 "));
}

TEST(KWColorQt, ToQColorThroughTheHook)
{
    ScopedColorHook hook(&TestHostConvert);
    EXPECT_EQ(KWColor(1, 2, 3).ToQColor(), QColor(1, 2, 3, 255));
    // Low bytes of the converted components.
    EXPECT_EQ(KWColor::FromComponents(ColorModelRGB, 256 + 7, -1, 255).ToQColor(), QColor(7, 255, 255, 255));
    // A pair the host does not convert gives black, not leftovers.
    EXPECT_EQ(KWColor::FromComponents(ColorModelLab, 50, 0, 0).ToQColor(), QColor(0, 0, 0, 255));
}

TEST(KWColorQt, TextForms)
{
    struct Case {
        KWColor color;
        const char* text;
    };
    // The model decides how many numbers are written: one for Gray, three for RGB, four for CMYK.
    const Case cases[] = {
        {KWColor(), "RGB: 192 192 192 "},
        {KWColor(0, 255, 255), "RGB: 0 255 255 "},
        {KWColor::FromComponents(ColorModelGray, 128, 0, 0), "Gray: 128 "},
        {KWColor::FromComponents(ColorModelCMYK, 0, 64, 128, 255), "CMYK: 0 64 128 255 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.ToString(), QString(c.text));
        // Starts from another model with other values, so a parse that did nothing would be
        // noticed.
        KWColor back = KWColor::FromComponents(ColorModelHSB, 1, 1, 1, 1);
        back.FromString(QString(c.text));
        EXPECT_EQ(back.ToString(), QString(c.text));
    }

    KWColor c = KWColor::FromComponents(ColorModelLab, 1, 2, 3, 4);
    c.FromString(QString("RGB: 10 20 30"));
    EXPECT_EQ(c.model, ColorModelRGB);
    EXPECT_EQ(c.components[3], 4); // beyond the count: unchanged
    c.FromString(QString());
    c.FromString(QString("Rgb: 1 1 1"));
    c.FromString(QString("RGB:1 1 1"));
    // The three texts before this changed nothing: an empty one, one with the wrong case and one
    // without the space after the colon.
    EXPECT_EQ(c.ToString(), QString("RGB: 10 20 30 "));
    c.FromString(QString::fromUtf8("Gray: 77"));
    EXPECT_EQ(c.ToString(), QString("Gray: 77 "));
    // Gray sets the first component alone, so 20 is left from the RGB text.
    EXPECT_EQ(c.components[1], 20);
}

} // namespace
} // namespace didora
