/*
 * Pins down the text form of a size, which is a number and a decimal mode code with one space
 * between, and the text forms of plain numbers. Tables of cases run ParseMultiModeValue and
 * ToString in both directions, and a further table covers the bounds that the MultiModeValue
 * constructor applies and parsing does not. The number tests separate the six-digit form from the
 * shortest exact one and list what the strict parser refuses. The last test repeats the main
 * readings and writings under a comma-decimal locale, which must not alter them.
 */
#include "effects/framework/parameters/ValueText.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/tests/FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace didora {
namespace {

TEST(SizeValueText, ModeCodesAreTheDecimalFourCharacterCodes)
{
    // The code is the four letters as big-endian bytes: 'FSad' is 0x46536164, or 1179869540. With
    // another value here, texts that carry these decimals would be read as having an unknown mode.
    EXPECT_EQ(kScalingModeAdaptive, 1179869540);
    EXPECT_EQ(kScalingModeFixed, 1179870840);
}

TEST(SizeValueText, ParsesTheDocumentedShapes)
{
    struct Case {
        const char* text;
        int32_t mode;
        double value;
    };
    const Case cases[] = {
        {"12.5 1179870840", kScalingModeFixed, 12.5},
        {"50 1179869540", kScalingModeAdaptive, 50.0},
        {"0 1179869540", kScalingModeAdaptive, 0.0},
        {"1e-05 1179869540", kScalingModeAdaptive, 1e-5},
        // Any shape but two parts gives 'FSad' 50.
        {"12.5", kScalingModeAdaptive, 50.0},
        {"", kScalingModeAdaptive, 50.0},
        {"12.5 1179870840 7", kScalingModeAdaptive, 50.0},
        {"12.5  1179870840", kScalingModeAdaptive, 50.0},
        {" 12.5", kScalingModeAdaptive, 0.0}, // two parts, the first empty
        // Another mode code becomes adaptive; the number stays.
        {"7 12345", kScalingModeAdaptive, 7.0},
        {"7 FSfx", kScalingModeAdaptive, 7.0},
        // A number that does not convert reads as 0.
        {"abc 1179870840", kScalingModeFixed, 0.0},
        {"3,5 1179870840", kScalingModeFixed, 0.0},
        // No NaN or infinity gets through.
        {"nan 1179870840", kScalingModeFixed, 0.0},
        {"inf 1179869540", kScalingModeAdaptive, 0.0},
        {"1e400 1179869540", kScalingModeAdaptive, 0.0},
        // Parsing does not bound.
        {"250 1179869540", kScalingModeAdaptive, 250.0},
        {"-3 1179870840", kScalingModeFixed, -3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MultiModeValue v = ParseMultiModeValue(QString::fromUtf8(c.text));
        EXPECT_EQ(v.mode, c.mode);
        // A NaN that got through would fail here too, since NaN compares unequal to everything,
        // itself included.
        EXPECT_EQ(v.value, c.value);
        // Starts at 99, a number no case expects, so an overload that left its target alone on bad
        // input would show: the empty text must still turn this into adaptive 50.
        MultiModeValue filled(kScalingModeFixed, 99.0);
        ParseMultiModeValue(filled, QString::fromUtf8(c.text));
        EXPECT_EQ(filled, v);
    }
}

TEST(SizeValueText, WritesSixSignificantDigitsAndTheDecimalMode)
{
    struct Case {
        int32_t mode;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {kScalingModeAdaptive, 50.0, "50 1179869540"},
        {kScalingModeFixed, 12.5, "12.5 1179870840"},
        {kScalingModeAdaptive, 28.0, "28 1179869540"},
        {kScalingModeAdaptive, 100.0, "100 1179869540"},
        {kScalingModeAdaptive, 0.00001, "1e-05 1179869540"},
        {kScalingModeFixed, 0.0001234, "0.0001234 1179870840"},
        {kScalingModeFixed, 12.3456789, "12.3457 1179870840"},
        {kScalingModeFixed, 1234.5678, "1234.57 1179870840"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MultiModeValue v;
        // The members are set directly, so ToString is tested apart from the constructor's
        // bounding.
        v.mode = c.mode;
        v.value = c.value;
        EXPECT_EQ(v.ToString(), QString::fromUtf8(c.text));
        // Round trip: the text reads back to the written (rounded) number.
        const MultiModeValue back = ParseMultiModeValue(v.ToString());
        // The number itself is not compared with v.value: 12.3456789 is written as 12.3457 and
        // reads back as that. Writing it a second time must give the same text.
        EXPECT_EQ(back.mode, c.mode);
        EXPECT_EQ(back.ToString(), v.ToString());
    }
    EXPECT_EQ(ParseMultiModeValue(QStringLiteral("12.3457 1179870840")).value, 12.3457);
}

TEST(SizeValueText, ConstructionBoundsByMode)
{
    struct Case {
        int32_t mode;
        double value;
        int32_t expectMode;
        double expectValue;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Adaptive sizes are held to 0..100, fixed ones to at most 5000. An unknown mode or a NaN
    // loses its number as well and gives adaptive 0, whereas parsing "7 12345" keeps the 7.
    const Case cases[] = {
        {kScalingModeAdaptive, 150.0, kScalingModeAdaptive, 100.0},
        {kScalingModeAdaptive, -1.0, kScalingModeAdaptive, 0.0},
        {kScalingModeFixed, 6000.0, kScalingModeFixed, 5000.0},
        {kScalingModeFixed, 12.5, kScalingModeFixed, 12.5},
        {FourCC("beT0"), 40.0, kScalingModeAdaptive, 0.0},
        {kScalingModeFixed, nan, kScalingModeAdaptive, 0.0},
    };
    for (const Case& c : cases) {
        const MultiModeValue v(c.mode, c.value);
        EXPECT_EQ(v.mode, c.expectMode);
        EXPECT_EQ(v.value, c.expectValue);
    }
}

TEST(NumberText, GeneralAndShortestForms)
{
    EXPECT_EQ(GeneralNumberText(1.0), QStringLiteral("1"));
    EXPECT_EQ(GeneralNumberText(1234567.0), QStringLiteral("1.23457e+06"));
    EXPECT_EQ(GeneralNumberText(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(ShortestNumberText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(ShortestNumberText(1.0 / 3.0).toDouble(), 1.0 / 3.0);
    EXPECT_EQ(ShortestNumberText(3.0), QStringLiteral("3"));
    EXPECT_EQ(ReflectionMapSeparator(), QStringLiteral("*^*"));
}

TEST(NumberText, ParseFiniteNumberRefusesWhatIsNoFiniteNumber)
{
    // 7.0 is a marker: a refused text must leave the output variable as it was, so a caller can
    // preload a fallback.
    double d = 7.0;
    for (const char* bad : {"", "abc", "nan", "inf", "-inf", "1e400", "3,5", "0x10"}) {
        EXPECT_FALSE(ParseFiniteNumber(QString::fromUtf8(bad), d)) << bad;
        EXPECT_EQ(d, 7.0);
    }
    // Spaces around a plain number are accepted, but in a size text a leading space makes an empty
    // first part, which reads as 0.
    ASSERT_TRUE(ParseFiniteNumber(QStringLiteral(" -3.25 "), d));
    EXPECT_EQ(d, -3.25);
}

// A German (comma-decimal) locale in Qt and in the C library changes none of
// the texts and none of the readings.
TEST(NumberText, CommaDecimalLocaleChangesNothing)
{
    testing::ScopedCommaLocale locale;
    // Whether the C library can switch depends on the locales installed, so without one the test
    // goes on with Qt's locale alone.
    if (locale.CLocaleChanged()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", 3.5);
        EXPECT_STREQ(buf, "3,5") << "the C library locale should now use a comma";
    } else {
        std::printf("note: no comma-decimal C library locale on this machine; Qt's locale only\n");
    }
    // Confirms the premise; under a decimal point the checks below would prove nothing about
    // commas.
    EXPECT_EQ(QLocale().decimalPoint(), QLatin1Char(','));

    MultiModeValue v;
    v.mode = kScalingModeFixed;
    v.value = 12.5;
    EXPECT_EQ(v.ToString(), QStringLiteral("12.5 1179870840"));
    // Above the 5000 that construction allows for a fixed size. Direct assignment keeps it, which
    // brings out the exponent form.
    v.value = 1234567.0;
    EXPECT_EQ(v.ToString(), QStringLiteral("1.23457e+06 1179870840"));
    EXPECT_EQ(ParseMultiModeValue(QStringLiteral("12.5 1179870840")).value, 12.5);
    EXPECT_EQ(ParseMultiModeValue(QStringLiteral("12,5 1179870840")).value, 0.0);
    EXPECT_EQ(GeneralNumberText(0.0001234), QStringLiteral("0.0001234"));
    EXPECT_EQ(ShortestNumberText(2.75), QStringLiteral("2.75"));
    double d = 0.0;
    EXPECT_TRUE(ParseFiniteNumber(QStringLiteral("2.75"), d));
    EXPECT_EQ(d, 2.75);
}

} // namespace
} // namespace didora
