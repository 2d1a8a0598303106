// Lighting model: defaults, the byte-exact text, the lenient reader, legacy
// keys, and the double-precision light source built from a model.

#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "engines/tests/GradientLightingTestSupport.h"

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace didora {
namespace {

using testing_support::ColorHookTest;
using testing_support::CommaDecimalLocale;

// Direction, inclination, brightness, size, then the colour. The blank at the end is part of the
// format, since the written text is compared as a whole.
const char* const kDefaultText = "135.000000 45.000000 80.000000 50.000000 RGB: 255 255 255 ";

// Values in the order of the text, with the highlight as three RGB samples.
struct Expected {
    double direction;
    double inclination;
    double brightness;
    double size;
    double r, g, b;
};

::testing::AssertionResult ModelIs(const LightingModel& m, const Expected& e)
{
    // The comparison is exact, without a tolerance, and a NaN in any field fails it because NaN is
    // unequal to everything. The format is checked too: whatever colour model was read, the
    // highlight must stay three-channel RGB without alpha.
    const double* s = m.highlightColor.ColorSamples();
    if (m.direction != e.direction || m.inclination != e.inclination || m.highlightBrightness != e.brightness ||
        m.highlightSize != e.size || s[0] != e.r || s[1] != e.g || s[2] != e.b)
        return ::testing::AssertionFailure()
               << "got " << m.direction << " " << m.inclination << " " << m.highlightBrightness << " "
               << m.highlightSize << " (" << s[0] << ", " << s[1] << ", " << s[2] << ")";
    if (m.highlightColor.format.colorModel != ColorModelRGB || m.highlightColor.format.colorChannels != 3 ||
        m.highlightColor.format.hasAlpha)
        return ::testing::AssertionFailure() << "highlight format changed";
    return ::testing::AssertionSuccess();
}

using LightingModelText = ColorHookTest;

TEST_F(LightingModelText, DefaultTextIsByteExact)
{
    LightingModel model;
    model.SetDefaults();
    EXPECT_EQ(model.ToString(), QString::fromLatin1(kDefaultText));
}

// The constructor gives black, whereas reading an empty text gives the grey 192 192 192. The two
// states must not be confused.
TEST_F(LightingModelText, DefaultConstructedModelIsZeroAndBlack)
{
    LightingModel model;
    EXPECT_TRUE(ModelIs(model, {0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(model.ToString(), QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 0 0 0 "));
}

TEST_F(LightingModelText, TextsAreReadLeniently)
{
    struct Case {
        const char* name;
        const char* text;
        Expected expected;
    };
    // The four numbers are read in order, and the rest of the current line is the colour. An
    // unreadable number is not consumed, so it also stops the numbers after it: "1,5 2 3 4" gives
    // 1 0 0 0, and the colour reader then meets ",5 2 3 4 ..." and falls back to 192. With "1 2 3
    // RGB: 7 8 9" only the size is lost, because the text left over is a valid colour. An
    // overflowing number is consumed, so the ones behind it keep their places.
    const Case cases[] = {
        {"the defaults", kDefaultText, {135, 45, 80, 50, 255, 255, 255}},
        {"brightness and size clamped", "10 20 150 -5 RGB: 1 2 3", {10, 20, 100, 0, 1, 2, 3}},
        {"numbers only: grey highlight", "10 20 30 40", {10, 20, 30, 40, 192, 192, 192}},
        {"empty text", "", {0, 0, 0, 0, 192, 192, 192}},
        {"white space only", " \t \n ", {0, 0, 0, 0, 192, 192, 192}},
        {"direction neither wrapped nor clamped", "400.000000 -95.5 1 2 RGB: 0 0 0 ", {400, -95.5, 1, 2, 0, 0, 0}},
        {"unrecognised colour tag", "1 2 3 4 rgb: 9 9 9", {1, 2, 3, 4, 192, 192, 192}},
        {"a missing number reads as 0", "1 2 3 RGB: 7 8 9", {1, 2, 3, 0, 7, 8, 9}},
        {"unreadable numbers read as 0", "abc def RGB: 7 8 9", {0, 0, 0, 0, 192, 192, 192}},
        {"comma is no decimal point", "1,5 2 3 4 RGB: 1 1 1", {1, 0, 0, 0, 192, 192, 192}},
        {"colour is the rest of the current line", "1 2 3 4\nRGB: 1 2 3", {1, 2, 3, 4, 192, 192, 192}},
        {"numbers may span lines", "1\n2\r\n3 4 RGB: 5 6 7 \nignored", {1, 2, 3, 4, 5, 6, 7}},
        {"overflowing number reads as 0", "1e999 45 80 50 RGB: 1 2 3", {0, 45, 80, 50, 1, 2, 3}},
        {"exponent and sign forms", "+1.5e2 -2.5E-1 .5 5. RGB: 1 2 3", {150, -0.25, 0.5, 5, 1, 2, 3}},
        {"NaN is not a number", "nan 1 2 3", {0, 0, 0, 0, 192, 192, 192}},
        {"grey colour converted to RGB", "1 2 3 4 Gray: 77 ", {1, 2, 3, 4, 77, 77, 77}},
        {"HSB colour converted through the hook", "1 2 3 4 HSB: 200 100 50 ", {1, 2, 3, 4, 50, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ModelIs(LightingModel(QString::fromLatin1(c.text)), c.expected));
        // FromString on a model that held other values reads the same.
        LightingModel existing;
        // Starts from values that differ from the expected ones in most cases, so a field that
        // FromString leaves untouched shows up, as with the empty text, where 135 would remain.
        existing.SetDefaults();
        existing.FromString(QString::fromLatin1(c.text));
        EXPECT_TRUE(ModelIs(existing, c.expected));
    }
}

TEST_F(LightingModelText, TextsReadBackToEqualModels)
{
    struct Case {
        double direction, inclination, brightness, size;
        double r, g, b;
    };
    // The numbers have at most six decimals and the samples are whole, because the text holds no
    // more than that. A value such as 0.0000001 would not come back equal.
    const Case cases[] = {
        {135, 45, 80, 50, 255, 255, 255},
        {400, -30.25, 0, 100, 0, 128, 1},
        {0.000001, 90, 12.345678, 99.999999, 10, 20, 30},
        {-720.5, 0, 100, 0, 255, 0, 0},
    };
    for (const Case& c : cases) {
        LightingModel model;
        // Direction and inclination are plain fields without a range, so 400 and -720.5 must
        // survive. Brightness and size go through the clamping setters, with values already inside
        // 0 to 100.
        model.direction = c.direction;
        model.inclination = c.inclination;
        model.SetHighlightBrightness(c.brightness);
        model.SetHighlightSize(c.size);
        model.highlightColor.data[0] = c.r;
        model.highlightColor.data[1] = c.g;
        model.highlightColor.data[2] = c.b;
        const QString text = model.ToString();
        const LightingModel back(text);
        EXPECT_TRUE(ModelIs(back, {c.direction, c.inclination, c.brightness, c.size, c.r, c.g, c.b}))
            << text.toStdString();
        EXPECT_EQ(back.ToString(), text);
    }
}

TEST_F(LightingModelText, HighlightSamplesAreRoundedWhenWritten)
{
    LightingModel model;
    model.SetDefaults();
    // Written straight into the samples to get fractions: 254.6 rounds to 255, 254.4 to 254, and
    // the half in 0.5 goes up to 1.
    model.highlightColor.data[0] = 254.6;
    model.highlightColor.data[1] = 254.4;
    model.highlightColor.data[2] = 0.5;
    EXPECT_EQ(model.ToString(), QStringLiteral("135.000000 45.000000 80.000000 50.000000 RGB: 255 254 1 "));
}

TEST_F(LightingModelText, ValuesThatAreNotFiniteAreWrittenAsZero)
{
    LightingModel model;
    model.SetDefaults();
    model.direction = std::numeric_limits<double>::quiet_NaN();
    model.inclination = std::numeric_limits<double>::infinity();
    model.highlightColor.data[0] = std::numeric_limits<double>::quiet_NaN();
    // Finite but far too large for an integer sample: it is written as 32767, not as 0 and not as
    // 255. The third sample keeps its default 255.
    model.highlightColor.data[1] = 1e300;
    EXPECT_EQ(model.ToString(), QStringLiteral("0.000000 0.000000 80.000000 50.000000 RGB: 0 32767 255 "));
}

TEST_F(LightingModelText, SettersClampAndReturnTheStoredValue)
{
    struct Case {
        double in;
        double stored;
    };
    // NaN compares false with both limits, so it needs a result of its own, 0, while infinity is
    // clamped like any large number. The returned value must agree with the field.
    const Case cases[] = {
        {50, 50}, {150, 100}, {-5, 0}, {100, 100}, {0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 100},
    };
    for (const Case& c : cases) {
        LightingModel model;
        EXPECT_EQ(model.SetHighlightBrightness(c.in), c.stored) << c.in;
        EXPECT_EQ(model.highlightBrightness, c.stored);
        EXPECT_EQ(model.SetHighlightSize(c.in), c.stored) << c.in;
        EXPECT_EQ(model.highlightSize, c.stored);
    }
}

TEST_F(LightingModelText, SetHighlightColorCopiesSamples)
{
    LightingModel model;
    model.SetHighlightColor(KWColor(255, 254, 253).AsPixel());
    EXPECT_TRUE(ModelIs(model, {0, 0, 0, 0, 255, 254, 253}));
    // A grey pixel fills all three samples with its level, and ModelIs confirms that the highlight
    // format is still RGB. The four numbers are left at 0 by both calls.
    model.SetHighlightColor(KWColor::FromComponents(ColorModelGray, 77, 0, 0, 0).AsPixel());
    EXPECT_TRUE(ModelIs(model, {0, 0, 0, 0, 77, 77, 77}));
}

TEST_F(LightingModelText, LegacyKeysFillEveryField)
{
    struct Case {
        const char* name;
        ParameterMap map;
        Expected expected;
    };
    // The key texts are case-sensitive and four characters long, so "INcl" has two capitals and
    // "Clr " ends in a blank.
    const int32_t drct = FourCC("Drct");
    const int32_t incl = FourCC("INcl");
    const int32_t brgh = FourCC("Brgh");
    const int32_t shrp = FourCC("Shrp");
    const int32_t clr = FourCC("Clr ");
    // A missing or unreadable number becomes 0 and a missing or unreadable colour becomes grey
    // 192, not the value from SetDefaults. Brightness and size are clamped, so 150 gives 100 and
    // -3 gives 0. Unlike FromString, this path copies HSB components as they are: 200 100 50 stays
    // 200 100 50.
    const Case cases[] = {
        {"only a direction", {{drct, 30.0}}, {30, 0, 0, 0, 192, 192, 192}},
        {"nothing at all", {}, {0, 0, 0, 0, 192, 192, 192}},
        {"every key",
         {{drct, 120.5}, {incl, 30.0}, {brgh, 150.0}, {shrp, -3.0}, {clr, QStringLiteral("RGB: 10 20 30 ")}},
         {120.5, 30, 100, 0, 10, 20, 30}},
        {"numbers as texts",
         {{drct, QStringLiteral("45")}, {incl, QStringLiteral("60.5")}, {brgh, 75}, {shrp, QStringLiteral("x")}},
         {45, 60.5, 75, 0, 192, 192, 192}},
        {"HSB components taken unconverted", {{clr, QStringLiteral("HSB: 200 100 50 ")}}, {0, 0, 0, 0, 200, 100, 50}},
        {"grey level in all three samples", {{clr, QStringLiteral("Gray: 77 ")}}, {0, 0, 0, 0, 77, 77, 77}},
        {"unreadable colour", {{clr, QStringLiteral("red")}}, {0, 0, 0, 0, 192, 192, 192}},
        {"NaN numbers", {{drct, std::numeric_limits<double>::quiet_NaN()}, {brgh, std::numeric_limits<double>::quiet_NaN()}},
         {0, 0, 0, 0, 192, 192, 192}},
        {"infinite direction", {{drct, std::numeric_limits<double>::infinity()}}, {0, 0, 0, 0, 192, 192, 192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightingModel model;
        // The defaults are non-zero, so a field that the call fails to overwrite is noticed.
        model.SetDefaults();
        model.FromLegacyParameters(c.map);
        EXPECT_TRUE(ModelIs(model, c.expected));
    }
    LightingModel model;
    model.SetDefaults();
    model.FromLegacyParameters(ParameterMap());
    // Four zeros with a grey highlight: this differs both from the defaults and from a newly
    // constructed model, whose highlight is black.
    EXPECT_EQ(model.ToString(), QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "));
}

TEST_F(LightingModelText, CommaDecimalLocaleChangesNothing)
{
    LightingModel model;
    model.SetDefaults();
    // Values with a fraction, so that a comma would show in the text if the locale reached the
    // formatting.
    model.direction = 12.5;
    model.SetHighlightSize(33.25);
    const QString before = model.ToString();
    {
        // Lives until the end of the block; the last check of the test runs after it is gone.
        // Without the C locale the test goes on and still covers Qt's own.
        CommaDecimalLocale locale;
        if (!locale.HaveCLocale())
            std::printf("note: de_DE.UTF-8 not available; only Qt's locale is switched\n");
        EXPECT_EQ(model.ToString(), before);
        EXPECT_EQ(before, QStringLiteral("12.500000 45.000000 80.000000 33.250000 RGB: 255 255 255 "));
        LightingModel defaults;
        defaults.SetDefaults();
        EXPECT_EQ(defaults.ToString(), QString::fromLatin1(kDefaultText));
        EXPECT_TRUE(ModelIs(LightingModel(before), {12.5, 45, 80, 33.25, 255, 255, 255}));
        // A comma stays a stop character, not a decimal point.
        EXPECT_TRUE(ModelIs(LightingModel(QStringLiteral("12,5 45 80 50 RGB: 1 2 3")), {12, 0, 0, 0, 192, 192, 192}));
    }
    EXPECT_EQ(model.ToString(), before);
}

TEST_F(LightingModelText, RandomlyDamagedTextsGiveDefinedModels)
{
    const QString base = QString::fromLatin1(kDefaultText);
    // Characters that occur in numbers, in "nan" and "inf", and in colour tags, plus the comma and
    // the line break, so that changes often land on the special cases of the reader.
    const QString alphabet = QStringLiteral("0123456789-+ .eE,:naifRGBHSLCMYKGray\n");
    // The fixed seed makes the engine produce the same numbers on each run.
    std::mt19937 random(6789u);
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const QString text = testing_support::MutatedText(base, alphabet, random);
        // No damaged text may give values that are not finite or a brightness or size outside 0 to
        // 100. The last check of the loop compares texts, not fields, because writing rounds to
        // six decimals: the first write may lose digits, but the second must repeat it exactly.
        const LightingModel model(text);
        ASSERT_TRUE(std::isfinite(model.direction)) << text.toStdString();
        ASSERT_TRUE(std::isfinite(model.inclination)) << text.toStdString();
        ASSERT_GE(model.highlightBrightness, 0.0);
        ASSERT_LE(model.highlightBrightness, 100.0);
        ASSERT_GE(model.highlightSize, 0.0);
        ASSERT_LE(model.highlightSize, 100.0);
        const LightSource<double> light(model, PixelFormat(ColorModelRGB, 3, true));
        ASSERT_TRUE(std::isfinite(light.lightVector.x) && std::isfinite(light.lightVector.y) &&
                    std::isfinite(light.lightVector.z));
        // These limits belong to the sizes 100 and 0, the two ends of the exponent curve.
        ASSERT_GE(light.specularExponent, 3.0);
        ASSERT_LE(light.specularExponent, 203.0);
        // What was read writes and reads back unchanged.
        ASSERT_EQ(LightingModel(model.ToString()).ToString(), model.ToString()) << text.toStdString();
    }
}

// ---------------------------------------------------------------- light source

using LightSourceBuild = ColorHookTest;

TEST_F(LightSourceBuild, DefaultModel)
{
    LightingModel model;
    model.SetDefaults();
    const LightSource<double> light(model, PixelFormat(ColorModelRGB, 3, true));
    // Direction 135 and inclination 45 give x = cos 135 * cos 45 = -0.5, y = -cos 45 * sin 135 =
    // -0.5 and z = sin 45 = 0.7071. The light therefore comes from the upper left. The tolerance
    // covers the rounded expected values.
    EXPECT_NEAR(light.lightVector.x, -0.5, 1e-4);
    EXPECT_NEAR(light.lightVector.y, -0.5, 1e-4);
    EXPECT_NEAR(light.lightVector.z, 0.7071, 1e-4);
    const double length = std::sqrt(light.lightVector.x * light.lightVector.x +
                                    light.lightVector.y * light.lightVector.y +
                                    light.lightVector.z * light.lightVector.z);
    // Much tighter than the checks above: the squares of sine and cosine add up to 1 whatever the
    // angles are, so only rounding error remains.
    EXPECT_NEAR(length, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(light.brightnessFactor, 0.8);
    // Compared to the last bit, so even a reordering of the floating-point steps in the exponent
    // formula can fail here.
    EXPECT_EQ(light.specularExponent, 22.999999999999996);
    // The highlight in the output format, scaled to 0..1, alpha sample 0.
    EXPECT_EQ(light.highlightColor.format.samplesPerPixel, 4);
    EXPECT_TRUE(light.highlightColor.format.hasAlpha);
    EXPECT_EQ(light.highlightColor.data[0], 1.0);
    EXPECT_EQ(light.highlightColor.data[1], 1.0);
    EXPECT_EQ(light.highlightColor.data[2], 1.0);
    EXPECT_EQ(light.highlightColor.data[3], 0.0);
}

TEST_F(LightSourceBuild, ExponentFollowsTheHighlightSize)
{
    struct Case {
        double size;
        double exponent;
    };
    // A larger highlight means a smaller exponent, and the curve is not linear: going from 100 to
    // 50 adds 20, from 50 to 25 another 30, and from 25 to 0 another 150.
    const Case cases[] = {
        {100, 3.0}, {50, 22.999999999999996}, {25, 53.0}, {0, 202.99999999999994},
    };
    for (const Case& c : cases) {
        LightingModel model;
        model.SetDefaults();
        model.SetHighlightSize(c.size);
        const LightSource<double> light(model, PixelFormat(ColorModelRGB, 3, false));
        EXPECT_NEAR(light.specularExponent, c.exponent, 1e-9) << c.size;
    }
    // A size set directly beyond the range is limited by the exponent curve.
    LightingModel model;
    // Assigning the field bypasses the clamping setter, so the light source has to limit the value
    // itself: 500 acts like 100 and -500 like 0.
    model.highlightSize = 500;
    EXPECT_EQ(LightSource<double>(model, PixelFormat()).specularExponent, 3.0);
    model.highlightSize = -500;
    EXPECT_NEAR(LightSource<double>(model, PixelFormat()).specularExponent, 203.0, 1e-9);
}

TEST_F(LightSourceBuild, LightVectorFollowsDirectionAndInclination)
{
    struct Case {
        double direction, inclination;
        double x, y, z;
    };
    // At inclination 90 the direction has no effect, because cos 90 removes x and y; the 33 is
    // there to show that.
    const Case cases[] = {
        {0, 0, 1, 0, 0},
        {90, 0, 0, -1, 0},   // y grows downward: direction 90 is the top of the image
        {180, 0, -1, 0, 0},
        {33, 90, 0, 0, 1},
        {270, 0, 0, 1, 0},
        {0, -90, 0, 0, -1},
    };
    for (const Case& c : cases) {
        LightingModel model;
        model.direction = c.direction;
        model.inclination = c.inclination;
        const LightSource<double> light(model, PixelFormat());
        // The degree factor is cut after nine decimals, so cos(90 degrees) comes out near 5e-8
        // instead of 0. The tolerance allows for that.
        EXPECT_NEAR(light.lightVector.x, c.x, 1e-6) << c.direction << " " << c.inclination;
        EXPECT_NEAR(light.lightVector.y, c.y, 1e-6) << c.direction << " " << c.inclination;
        EXPECT_NEAR(light.lightVector.z, c.z, 1e-6) << c.direction << " " << c.inclination;
    }
    // The degree factor is 0.017453292 exactly.
    LightingModel model;
    // Angles for which no component is 0 or 1, so a slightly different factor would change the
    // results. The comparison is exact and repeats the order of the products.
    model.direction = 60;
    model.inclination = 30;
    const LightSource<double> light(model, PixelFormat());
    EXPECT_EQ(light.lightVector.x, std::cos(60 * 0.017453292) * std::cos(30 * 0.017453292));
    EXPECT_EQ(light.lightVector.y, -std::cos(30 * 0.017453292) * std::sin(60 * 0.017453292));
    EXPECT_EQ(light.lightVector.z, std::sin(30 * 0.017453292));
}

TEST_F(LightSourceBuild, HighlightIsConvertedIntoTheOutputModel)
{
    LightingModel model;
    model.SetDefaults();
    model.highlightColor.data[0] = 30.4; // rounded to 30 before converting
    model.highlightColor.data[1] = 60.5; // rounded to 61
    model.highlightColor.data[2] = 90;
    const LightSource<double> gray(model, PixelFormat(ColorModelGray, 1, true));
    EXPECT_EQ(gray.highlightColor.format.colorModel, ColorModelGray);
    EXPECT_EQ(gray.highlightColor.format.samplesPerPixel, 2);
    // The rounded samples add up to 181; a third of that is 60.33, which becomes 60 before the
    // division by 255.
    EXPECT_EQ(gray.highlightColor.data[0], 60 / 255.0); // the hook's average of 30, 61, 90
    // In a grey format with alpha the second sample is the alpha, and it is 0.
    EXPECT_EQ(gray.highlightColor.data[1], 0.0);

    // Without a change of colour model the samples are still rounded first: 30.4 gives 30 / 255,
    // not 30.4 / 255.
    const LightSource<double> rgb(model, PixelFormat(ColorModelRGB, 3, false));
    EXPECT_EQ(rgb.highlightColor.data[0], 30 / 255.0);
    EXPECT_EQ(rgb.highlightColor.data[1], 61 / 255.0);
    EXPECT_EQ(rgb.highlightColor.data[2], 90 / 255.0);
}

TEST_F(LightSourceBuild, NumbersThatAreNotFiniteCountAsZero)
{
    LightingModel model;
    // The fields are set directly because the setters would already replace the NaN in brightness
    // and size.
    model.direction = std::numeric_limits<double>::quiet_NaN();
    model.inclination = std::numeric_limits<double>::infinity();
    model.highlightBrightness = std::numeric_limits<double>::quiet_NaN();
    model.highlightSize = std::numeric_limits<double>::quiet_NaN();
    model.highlightColor.data[0] = std::numeric_limits<double>::quiet_NaN();
    const LightSource<double> light(model, PixelFormat());
    // Both angles count as 0, so the vector is cos 0 * cos 0 = 1 along x. The zeros compare equal
    // even if y comes out as -0.0.
    EXPECT_EQ(light.lightVector.x, 1.0);
    EXPECT_EQ(light.lightVector.y, 0.0);
    EXPECT_EQ(light.lightVector.z, 0.0);
    EXPECT_EQ(light.brightnessFactor, 0.0);
    // A size of 0 gives the largest exponent, as in the size test above.
    EXPECT_NEAR(light.specularExponent, 203.0, 1e-9);
    EXPECT_EQ(light.highlightColor.data[0], 0.0);
}

} // namespace
} // namespace didora
