// The value texts and small helpers that the effects share: the size-value
// and offset texts (stored in presets and registered as defaults, so they must
// read back exactly), direction normalisation and the copy of a double pixel.

#include "effects/framework/parameters/EffectValueHelpers.h"
#include "effects/framework/parameters/DirectionDistanceValue.h"
#include "image/core/FourCC.h"
#include "image/core/Image.h"
#include "image/core/Pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora {
namespace {

// The text is the value in at most six significant digits, a space, then the mode as a decimal
// integer.
TEST(EffectValueHelpersTest, SizeValueTexts)
{
    struct Case {
        int32_t mode;
        double value;
        const char* text;
    };
    // The second number is the four characters read as one big-endian integer: FSad is 0x46536164,
    // which is 1179869540. The value 1234.5678 needs eight digits, so its text stops at 1234.57.
    const Case cases[] = {
        {FourCC("FSad"), 28.0, "28 1179869540"},        {FourCC("FSfx"), 12.5, "12.5 1179870840"},
        {FourCC("FSad"), 0.00001, "1e-05 1179869540"}, {FourCC("FSad"), 100.0, "100 1179869540"},
        {FourCC("FSfx"), 1234.5678, "1234.57 1179870840"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MultiModeValue v(c.mode, c.value);
        EXPECT_EQ(v.ToString(), QString::fromLatin1(c.text));
        const MultiModeValue back = ParseMultiModeValue(v.ToString());
        // The value is left out of the comparison because it may come back rounded; the mode is an
        // integer and must survive exactly.
        EXPECT_EQ(back.mode, c.mode);
    }
}

TEST(EffectValueHelpersTest, OffsetTextsReadBack)
{
    struct Case {
        double direction;
        int32_t mode;
        double distance;
        const char* text;
        double angleRead; ///< six significant digits survive
    };
    const Case cases[] = {
        {135.0, FourCC("FSad"), 10.0, "135|10 1179869540", 135.0},
        {-45.5, FourCC("FSfx"), 12.5, "-45.5|12.5 1179870840", -45.5},
        {0.0, FourCC("FSad"), 0.0, "0|0 1179869540", 0.0},
        {1234567.0, FourCC("FSfx"), 5000.0, "1.23457e+06|5000 1179870840", 1234570.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OffsetValue v;
        v.direction = c.direction;
        v.distance = MultiModeValue(c.mode, c.distance);
        EXPECT_EQ(v.ToString(), QString::fromLatin1(c.text));
        // OffsetValue writes the text but DirectionDistanceValue reads it, so both must agree on
        // the bar after the direction and on the size text behind it.
        DirectionDistanceValue read;
        read.FromString(v.ToString());
        EXPECT_DOUBLE_EQ(read.angle, c.angleRead);
        EXPECT_EQ(read.distance.mode, c.mode);
        // Exact equality holds because none of these distances needs more than six digits.
        EXPECT_EQ(read.distance.value, c.distance);
    }
    // A new value: direction 0, one percent.
    EXPECT_EQ(OffsetValue().ToString(), QStringLiteral("0|1 1179869540"));
}

TEST(EffectValueHelpersTest, NormalizeGivesAUnitVectorOrTheXAxis)
{
    struct Case {
        double x, y;
        double ex, ey;
    };
    // A vector too short to have a direction becomes (1, 0): 5e-11 falls under the limit, while
    // -1e-9 is long enough and keeps its sign. (3, 4) has length 5 and gives (0.6, 0.8).
    const Case cases[] = {
        {0.0, 0.0, 1.0, 0.0}, {5e-11, 0.0, 1.0, 0.0}, {3.0, 4.0, 0.6, 0.8}, {0.0, -2.0, 0.0, -1.0},
        {-1e-9, 0.0, -1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Vector2<double> v(c.x, c.y);
        Vector2<double>& same = Normalize(v);
        // The argument is changed in place and returned by reference, so calls can be chained.
        EXPECT_EQ(&same, &v);
        EXPECT_DOUBLE_EQ(v.x, c.ex);
        EXPECT_DOUBLE_EQ(v.y, c.ey);
    }
    // NaN must stay visible in the result and not turn into the X axis as a short vector does.
    Vector2<double> nan(std::numeric_limits<double>::quiet_NaN(), 1.0);
    Normalize(nan);
    EXPECT_TRUE(std::isnan(nan.x));
}

TEST(EffectValueHelpersTest, CopyOfADoublePixelOwnsItsSamples)
{
    struct Case {
        bool alpha;
        int32_t samples;
    };
    for (const Case& c : {Case{true, 4}, Case{false, 3}}) {
        SCOPED_TRACE(c.alpha);
        Image<double> image(PixelFormat(ColorModelRGB, 3, c.alpha), Rect(0, 0, 2, 1));
        image.Fill(0.25);
        Pixel<double> view(image.format);
        view.data = image.PixelAddress(1, 0);
        const Pixel<double> copy(view);
        EXPECT_EQ(copy.format.samplesPerPixel, c.samples);
        EXPECT_NE(copy.data, view.data);
        // Refilling the image after the copy proves the ownership: a copy that still shared the
        // image's memory would now read 0.75.
        image.Fill(0.75);
        for (int32_t i = 0; i < c.samples; ++i)
            EXPECT_EQ(copy.data[i], 0.25);
    }
}

} // namespace
} // namespace didora
