// Colour gradient: the model's stop limits, the parameter text (byte-exact
// writer, lenient clamping reader, legacy keys) and the 16.16 evaluator.

#include "engines/ColorGradient.h"
#include "engines/ColorGradientData.h"
#include "engines/ColorGradientEvaluator.h"
#include "engines/tests/GradientLightingTestSupport.h"

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "image/core/Pixel.h"

#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace didora {
namespace {

using testing_support::ColorHookTest;
using testing_support::CommaDecimalLocale;

// The text has three parts split by '|'. A colour stop takes eight numbers after the count:
// location, midpoint, model, four components and a final 0. An opacity stop takes three: location,
// midpoint, opacity. So "1 0 32768 0 0 0 255 0 0" is one stop at 0 with midpoint 32768, model 0
// (RGB) and components 0 0 255 0. The space before each bar belongs to the format, because the
// tests compare whole strings.
const char* const kDefaultText = "ColorStops: 1 0 32768 0 0 0 255 0 0 |OpacityStops: 1 0 32768 65536 |0";

// Goes through ColorGradientData, the fixed-array form that owns the text format; the gradient
// itself holds its stops in maps keyed by location.
QString TextOf(const ColorGradient& g)
{
    ColorGradientData data;
    g.ToData(data);
    return data.ToString();
}

// The reverse of TextOf: the text is parsed and clamped into the data arrays, then FromData builds
// the maps. Reading never throws here; damaged input ends as zeros, clamped values or empty maps.
ColorGradient GradientFromText(const QString& text)
{
    ColorGradientData data;
    data.FromString(text);
    ColorGradient g;
    // FromData replaces the default stops that a new gradient starts with. A text whose one stop
    // is at 100 gives a map of size 1, with nothing left at 0.
    g.FromData(data);
    // Copy construction gives an empty gradient default stops, so a caller that expects empty maps
    // relies on this return not going through the copy constructor.
    return g;
}

// Compares all four components, including those the model has no use for. Expected colours
// therefore need 0 in the unused places, as in Gray 77, 0, 0, 0.
bool SameColor(const KWColor& a, const KWColor& b)
{
    return a.model == b.model && a.components[0] == b.components[0] && a.components[1] == b.components[1] &&
           a.components[2] == b.components[2] && a.components[3] == b.components[3];
}

::testing::AssertionResult SameGradient(const ColorGradient& a, const ColorGradient& b)
{
    if (a.smoothness != b.smoothness)
        return ::testing::AssertionFailure() << "smoothness " << a.smoothness << " vs " << b.smoothness;
    // The sizes must match before the loops below run: they advance both iterators together but
    // test only the first against its end, so a shorter second map would be read past its end.
    if (a.colorStops.size() != b.colorStops.size() || a.opacityStops.size() != b.opacityStops.size())
        return ::testing::AssertionFailure() << "stop counts differ";
    for (auto ia = a.colorStops.begin(), ib = b.colorStops.begin(); ia != a.colorStops.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.midpoint != ib->second.midpoint ||
            !SameColor(ia->second.color, ib->second.color))
            return ::testing::AssertionFailure() << "colour stop at " << ia->first << " differs";
    }
    for (auto ia = a.opacityStops.begin(), ib = b.opacityStops.begin(); ia != a.opacityStops.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.midpoint != ib->second.midpoint ||
            ia->second.opacity != ib->second.opacity)
            return ::testing::AssertionFailure() << "opacity stop at " << ia->first << " differs";
    }
    return ::testing::AssertionSuccess();
}

// The default midpoint 32768 is half of 65536, which puts the half-way colour in the middle of the
// gap to the next stop.
ColorStop Stop(const KWColor& color, int32_t midpoint = 32768)
{
    ColorStop s;
    s.color = color;
    s.midpoint = midpoint;
    return s;
}

OpacityStop Opacity(int32_t opacity, int32_t midpoint = 32768)
{
    OpacityStop s;
    s.opacity = opacity;
    s.midpoint = midpoint;
    return s;
}

/// Black at 0 to white at 65536, opaque throughout (without an opacity stop
/// at the end the opacity would fall toward transparent there).
ColorGradient BlackToWhite(int32_t midpoint, int32_t smoothness)
{
    ColorGradient g;
    // A new gradient already holds a blue stop at 0, and setting a stop at an occupied location
    // replaces it. Black therefore takes its place and the gradient has exactly two colour stops.
    // The opaque default opacity stop at 0 is kept.
    g.SetColorStop(0, Stop(KWColor(0, 0, 0), midpoint));
    g.SetColorStop(65536, Stop(KWColor(255, 255, 255)));
    g.SetOpacityStop(65536, Opacity(65536));
    g.smoothness = smoothness;
    return g;
}

// The count 3 covers the colour samples alone and the flag adds alpha, so a pixel of this format
// has four samples with alpha at index 3.
PixelFormat RgbaFormat()
{
    return PixelFormat(ColorModelRGB, 3, true);
}

// ---------------------------------------------------------------- the model

TEST(ColorGradientModel, DefaultHoldsOneStopOfEachKindAtZero)
{
    ColorGradient g;
    ASSERT_EQ(g.colorStops.size(), 1u);
    ASSERT_EQ(g.opacityStops.size(), 1u);
    EXPECT_TRUE(SameColor(g.colorStops.at(0).color, KWColor::FromComponents(ColorModelRGB, 0, 0, 255, 0)));
    EXPECT_EQ(g.colorStops.at(0).midpoint, 32768);
    EXPECT_EQ(g.opacityStops.at(0).opacity, 65536);
    EXPECT_EQ(g.opacityStops.at(0).midpoint, 32768);
    EXPECT_EQ(g.smoothness, 0);
}

TEST(ColorGradientModel, TwentySixthStopThrowsAndLeavesGradientUnchanged)
{
    ColorGradient g;
    // The default stop at 0 counts toward the limit, so the loop starts at 1 and adds 24 more of
    // each kind to reach 25. Location 60000 below is unused and would be the 26th, while 5000 was
    // set at i = 5 and is a replacement.
    for (int32_t i = 1; i < ColorGradient::kMaxStops; ++i) {
        g.SetColorStop(i * 1000, Stop(KWColor(1, 2, 3)));
        g.SetOpacityStop(i * 1000, Opacity(i));
    }
    ASSERT_EQ(g.colorStops.size(), 25u);
    ASSERT_EQ(g.opacityStops.size(), 25u);
    // Taken before the failing calls, so the comparison after them shows that a throwing setter
    // changed neither the stop maps nor the smoothness.
    const ColorGradient before = g;

    EXPECT_THROW(g.SetColorStop(60000, Stop(KWColor(9, 9, 9))), ColorGradient::ColorGradientException);
    EXPECT_THROW(g.SetOpacityStop(60000, Opacity(7)), ColorGradient::ColorGradientException);
    EXPECT_TRUE(SameGradient(g, before));

    // Replacing one of the 25 is not a new stop.
    EXPECT_NO_THROW(g.SetColorStop(5000, Stop(KWColor(4, 5, 6))));
    EXPECT_NO_THROW(g.SetOpacityStop(5000, Opacity(11)));
    EXPECT_EQ(g.colorStops.size(), 25u);
    EXPECT_TRUE(SameColor(g.colorStops.at(5000).color, KWColor(4, 5, 6)));
    EXPECT_EQ(g.opacityStops.at(5000).opacity, 11);
}

// The maps themselves may become empty through removal; it is the copy constructor that puts the
// default stops back. Code that needs to see an empty gradient must not look at a copy of it.
TEST(ColorGradientModel, CopyOfAnEmptyGradientGetsDefaultStops)
{
    ColorGradient g;
    g.RemoveColorStop(0);
    g.RemoveOpacityStop(0);
    g.RemoveOpacityStop(123); // nothing there: no effect
    ASSERT_TRUE(g.colorStops.empty());
    ASSERT_TRUE(g.opacityStops.empty());
    const ColorGradient copy(g);
    EXPECT_TRUE(SameGradient(copy, ColorGradient()));
}

// ---------------------------------------------------------------- the text

TEST(ColorGradientText, DefaultGradientTextIsByteExact)
{
    EXPECT_EQ(TextOf(ColorGradient()), QString::fromLatin1(kDefaultText));
}

TEST(ColorGradientText, SmoothnessIsWrittenWithSixSignificantDigits)
{
    struct Case {
        int32_t smoothness;
        const char* text;
    };
    // The written number is smoothness / 65536. For example 19661 / 65536 = 0.30000305, which six
    // significant digits cut to 0.300003, and 1 / 65536 comes out in exponent form.
    const Case cases[] = {
        {0, "0"}, {32768, "0.5"}, {65536, "1"}, {19661, "0.300003"}, {1, "1.52588e-05"}, {6554, "0.100006"},
    };
    for (const Case& c : cases) {
        ColorGradientData data;
        data.smoothness = c.smoothness;
        const QString text = data.ToString();
        // Section 2 is the part after the second bar, so the check does not depend on what the
        // stop lists contain.
        EXPECT_EQ(text.section(QLatin1Char('|'), 2), QString::fromLatin1(c.text)) << c.smoothness;
    }
}

TEST(ColorGradientText, EveryModelAndSignedComponentsAreWritten)
{
    ColorGradientData data;
    data.colorStopCount = 2;
    data.colorStops[0].location = 0;
    data.colorStops[0].midpoint = 16384;
    data.colorStops[0].color = KWColor::FromComponents(ColorModelCMYK, 1, 2, 3, 4);
    data.colorStops[1].location = 65536;
    data.colorStops[1].midpoint = 32768;
    data.colorStops[1].color = KWColor::FromComponents(ColorModelLab, -1, 128, 255, 0);
    data.opacityStopCount = 2;
    // The members are in the order location, opacity, midpoint, but the text puts the midpoint
    // before the opacity. {40000, 0, 100} is therefore written as "40000 100 0"; the uneven values
    // would expose a swap.
    data.opacityStops[0] = {0, 65536, 32768};
    data.opacityStops[1] = {40000, 0, 100};
    data.smoothness = 32768;
    // The writer passes components through as they are, so Lab's -1 keeps its sign. The model
    // numbers seen here are 2 for CMYK and 3 for Lab.
    EXPECT_EQ(data.ToString(), QStringLiteral("ColorStops: 2 0 16384 2 1 2 3 4 0 65536 32768 3 -1 128 255 0 0 "
                                              "|OpacityStops: 2 0 32768 65536 40000 100 0 |0.5"));
}

TEST(ColorGradientText, TextsReadBackToEqualGradients)
{
    // Covers the remaining models and both ends of the midpoint range. The components lie inside
    // their domains and the unused ones are 0, because the reader clamps or zeroes others and the
    // round trip would then differ.
    ColorGradient g;
    g.SetColorStop(0, Stop(KWColor(10, 20, 30), 20000));
    g.SetColorStop(16384, Stop(KWColor::FromComponents(ColorModelHSB, 359, 255, 0, 0), 65536));
    g.SetColorStop(30000, Stop(KWColor::FromComponents(ColorModelCMYK, 0, 64, 128, 255), 0));
    g.SetColorStop(50000, Stop(KWColor::FromComponents(ColorModelGray, 77, 0, 0, 0)));
    g.SetColorStop(65536, Stop(KWColor::FromComponents(ColorModelLab, 200, 100, 50, 0), 12345));
    g.SetOpacityStop(0, Opacity(0, 1000));
    g.SetOpacityStop(32768, Opacity(65536, 64000));
    g.SetOpacityStop(65536, Opacity(12345));
    // Six digits are enough to restore each of these values, since the reader rounds to the
    // nearest step. 65535 is written as 0.999985, and 0.999985 * 65536 is about 65535.02, which
    // rounds back to 65535.
    for (int32_t smoothness : {0, 1, 19661, 32768, 65535, 65536}) {
        g.smoothness = smoothness;
        const QString text = TextOf(g);
        const ColorGradient back = GradientFromText(text);
        EXPECT_TRUE(SameGradient(back, g)) << text.toStdString();
        EXPECT_EQ(TextOf(back), text);
    }
}

TEST(ColorGradientText, DamagedTextsAreReadLenientlyAndClamped)
{
    struct Case {
        const char* name;
        const char* text;
        uint32_t colorCount;
        uint32_t opacityCount;
        int32_t smoothness; // with the data's smoothness at 777 before reading
    };
    // A wrong keyword or a count outside 0 to 25 empties that list alone, and the other parts are
    // still read. A valid count is kept even if the numbers run out. With fewer than three parts
    // the smoothness keeps its earlier value, whereas an unreadable third part sets it to 0.
    const Case cases[] = {
        {"keyword without its final s", "ColorStop: 1 0 32768 0 0 0 255 0 0 |OpacityStops: 1 0 32768 65536 |0", 0, 1, 0},
        {"keyword in lower case", "colorstops: 1 0 32768 0 0 0 255 0 0 |OpacityStops: 1 5 6 7 |0.5", 0, 1, 32768},
        {"26 colour stops", "ColorStops: 26 |OpacityStops: 1 0 32768 65536 |1", 0, 1, 65536},
        {"negative count", "ColorStops: -1 |OpacityStops: -3 |0", 0, 0, 0},
        {"too few parts", "ColorStops: 1 0 32768 0 0 0 255 0 0 |OpacityStops: 1 0 32768 65536 ", 0, 0, 777},
        {"empty text", "", 0, 0, 777},
        {"short stop list", "ColorStops: 2 100|OpacityStops: 3|0", 2, 3, 0},
        {"extra parts are ignored", "ColorStops: 0 |OpacityStops: 0 |0.25|junk|more", 0, 0, 16384},
        {"smoothness not a number", "ColorStops: 0 |OpacityStops: 0 |abc", 0, 0, 0},
        {"smoothness NaN", "ColorStops: 0 |OpacityStops: 0 |nan", 0, 0, 0},
        {"smoothness above one", "ColorStops: 0 |OpacityStops: 0 |2.5", 0, 0, 65536},
        {"smoothness below zero", "ColorStops: 0 |OpacityStops: 0 |-0.5", 0, 0, 0},
        {"smoothness 0.3", "ColorStops: 0 |OpacityStops: 0 | 0.3 ", 0, 0, 19661},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorGradientData data;
        // 777 matches no value that the third part of a case would produce, so finding it
        // afterwards means the reader left the smoothness untouched.
        data.smoothness = 777;
        data.FromString(QString::fromLatin1(c.text));
        EXPECT_EQ(data.colorStopCount, c.colorCount);
        EXPECT_EQ(data.opacityStopCount, c.opacityCount);
        EXPECT_EQ(data.smoothness, c.smoothness);
    }
}

TEST(ColorGradientText, ShortAndGarbledStopsReadAsZeroFilled)
{
    ColorGradientData data;
    // The colour list ends after the first location, so that stop's other fields and the whole
    // second stop are 0. Model 0 is RGB, which makes the missing colour black rather than the
    // default colour.
    data.FromString(QStringLiteral("ColorStops: 2 100|OpacityStops: 2 7 x 9|0"));
    ASSERT_EQ(data.colorStopCount, 2u);
    EXPECT_EQ(data.colorStops[0].location, 100);
    EXPECT_EQ(data.colorStops[0].midpoint, 0);
    EXPECT_TRUE(SameColor(data.colorStops[0].color, KWColor::FromComponents(ColorModelRGB, 0, 0, 0, 0)));
    EXPECT_EQ(data.colorStops[1].location, 0);
    ASSERT_EQ(data.opacityStopCount, 2u);
    EXPECT_EQ(data.opacityStops[0].location, 7);
    // The unreadable "x" and everything after it read as 0.
    EXPECT_EQ(data.opacityStops[0].midpoint, 0);
    EXPECT_EQ(data.opacityStops[0].opacity, 0);
    EXPECT_EQ(data.opacityStops[1].location, 0);
}

TEST(ColorGradientText, ParsedValuesAreClampedToTheirDomains)
{
    ColorGradientData data;
    // Each colour line is one stop. In the first, location -5 becomes 0, midpoint 99999 becomes
    // 65536, and RGB 300 -7 12 99 becomes 255 0 12 0, because RGB has no fourth component. In the
    // third, HSB hue 400 stops at 359 while the other two components range from 0 to 255. In the
    // fourth, Gray keeps 77 and zeroes the rest.
    data.FromString(QStringLiteral("ColorStops: 4 "
                                   "-5 99999 0 300 -7 12 99 0 "
                                   "70000 -1 9 1 2 3 4 0 "
                                   "100 200 1 400 -5 300 9 0 "
                                   "200 300 4 77 5 6 7 0 "
                                   "|OpacityStops: 2 -10 70000 -1 65537 5 99999999999 |0"));
    ASSERT_EQ(data.colorStopCount, 4u);
    EXPECT_EQ(data.colorStops[0].location, 0);
    EXPECT_EQ(data.colorStops[0].midpoint, 65536);
    EXPECT_TRUE(SameColor(data.colorStops[0].color, KWColor::FromComponents(ColorModelRGB, 255, 0, 12, 0)));
    EXPECT_EQ(data.colorStops[1].location, 65536);
    EXPECT_EQ(data.colorStops[1].midpoint, 0);
    // An unknown model becomes the default grey.
    EXPECT_TRUE(SameColor(data.colorStops[1].color, KWColor()));
    EXPECT_TRUE(SameColor(data.colorStops[2].color, KWColor::FromComponents(ColorModelHSB, 359, 0, 255, 0)));
    EXPECT_TRUE(SameColor(data.colorStops[3].color, KWColor::FromComponents(ColorModelGray, 77, 0, 0, 0)));
    ASSERT_EQ(data.opacityStopCount, 2u);
    EXPECT_EQ(data.opacityStops[0].location, 0);
    EXPECT_EQ(data.opacityStops[0].midpoint, 65536);
    EXPECT_EQ(data.opacityStops[0].opacity, 0);
    EXPECT_EQ(data.opacityStops[1].location, 65536);
    EXPECT_EQ(data.opacityStops[1].midpoint, 5);
    // The text holds 99999999999, which does not fit in int32_t. It has to end at the upper limit,
    // not be taken as unreadable and read as 0, and not wrap round.
    EXPECT_EQ(data.opacityStops[1].opacity, 65536);
}

// The data arrays can hold two stops at one location, but the maps cannot. FromData goes through
// the entries in order, so the second entry at 100 overwrites the first and the size drops from 2
// to 1.
TEST(ColorGradientText, LaterStopAtAnEqualLocationWins)
{
    const ColorGradient g = GradientFromText(QStringLiteral(
        "ColorStops: 2 100 32768 0 1 1 1 0 0 100 32768 0 2 2 2 0 0 |OpacityStops: 2 5 1 10 5 2 20 |0"));
    ASSERT_EQ(g.colorStops.size(), 1u);
    EXPECT_TRUE(SameColor(g.colorStops.at(100).color, KWColor(2, 2, 2)));
    ASSERT_EQ(g.opacityStops.size(), 1u);
    EXPECT_EQ(g.opacityStops.at(5).opacity, 20);
}

TEST(ColorGradientText, CountsBeyondCapacityAreNeverReadPast)
{
    ColorGradientData data;
    // Counts assigned directly skip the reader's check. FromString turns a count above 25 into 0,
    // but FromData and ToString cap it at 25, the capacity of the arrays.
    data.colorStopCount = 1000;
    data.opacityStopCount = 0xffffffffu;
    ColorGradient g;
    g.FromData(data); // reads at most 25 entries of each kind
    EXPECT_EQ(g.colorStops.size(), 1u); // 25 zeroed entries, all at location 0
    const QString text = data.ToString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ColorStops: 25 "))) << text.toStdString();
}

TEST(ColorGradientText, LegacyKeysAreRead)
{
    // The older form spreads the gradient over three map entries. The two stop lists keep their
    // keywords and have no bars, and the smoothness is a number instead of text.
    ParameterMap map;
    map.insert(FourCC("GRcs"), QStringLiteral("ColorStops: 2 0 32768 0 255 0 0 0 0 65536 16384 4 128 0 0 0 0 "));
    map.insert(FourCC("GRos"), QStringLiteral("OpacityStops: 1 0 32768 50000 "));
    map.insert(FourCC("GRsm"), 0.3);
    ColorGradientData data;
    // A starting value different from the expected 19661, so the check below proves that the entry
    // was read.
    data.smoothness = 5;
    ReadGradientParameters(map, data);
    ASSERT_EQ(data.colorStopCount, 2u);
    EXPECT_TRUE(SameColor(data.colorStops[0].color, KWColor(255, 0, 0)));
    EXPECT_EQ(data.colorStops[1].location, 65536);
    EXPECT_EQ(data.colorStops[1].midpoint, 16384);
    EXPECT_TRUE(SameColor(data.colorStops[1].color, KWColor::FromComponents(ColorModelGray, 128, 0, 0, 0)));
    ASSERT_EQ(data.opacityStopCount, 1u);
    EXPECT_EQ(data.opacityStops[0].opacity, 50000);
    EXPECT_EQ(data.smoothness, 19661); // floor(65536 * 0.3 + 0.5) in double precision
    EXPECT_EQ(data.ToString(), QStringLiteral("ColorStops: 2 0 32768 0 255 0 0 0 0 65536 16384 4 128 0 0 0 0 "
                                              "|OpacityStops: 1 0 32768 50000 |0.300003"));
}

TEST(ColorGradientText, LegacyReaderToleratesMissingAndOddValues)
{
    struct Case {
        const char* name;
        QVariant smoothness;
        int32_t expected;
    };
    // The smoothness may arrive as a double, an integer or a numeric string. Each is converted to
    // a number, scaled by 65536 and clamped to 0 to 65536; a string that is no number gives 0.
    const Case cases[] = {
        {"absent", QVariant(), 0},
        {"text", QVariant(QStringLiteral("0.5")), 32768},
        {"not a number", QVariant(QStringLiteral("soft")), 0},
        {"above one", QVariant(3.0), 65536},
        {"below zero", QVariant(-1.0), 0},
        {"integer one", QVariant(1), 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map;
        // An invalid QVariant stands for a missing key, so nothing is inserted for it.
        if (c.smoothness.isValid())
            map.insert(FourCC("GRsm"), c.smoothness);
        map.insert(FourCC("GRcs"), QStringLiteral("ColorStops: 30 "));
        ColorGradientData data;
        // Nonzero counts beforehand show that the reader resets both: the colour list because its
        // count 30 is over the limit, the opacity list because its key is absent.
        data.colorStopCount = 3;
        data.opacityStopCount = 4;
        ReadGradientParameters(map, data);
        EXPECT_EQ(data.colorStopCount, 0u);
        EXPECT_EQ(data.opacityStopCount, 0u); // absent 'GRos' reads as an empty text
        EXPECT_EQ(data.smoothness, c.expected);
    }
}

TEST(ColorGradientText, CommaDecimalLocaleChangesNothing)
{
    // Smoothness 19661 needs a fraction in the text. A writer that followed the locale would give
    // "0,300003" in the block below and fail the comparison with the text made before the switch.
    ColorGradient g = BlackToWhite(20000, 19661);
    const QString before = TextOf(g);
    ColorGradientData parsedBefore;
    parsedBefore.FromString(QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0.75"));
    {
        // The guard lives in this inner block so that its destructor has restored the locales by
        // the time the last check runs.
        CommaDecimalLocale locale;
        if (!locale.HaveCLocale())
            std::printf("note: de_DE.UTF-8 not available; only Qt's locale is switched\n");
        EXPECT_EQ(TextOf(g), before);
        ColorGradientData parsed;
        parsed.FromString(QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0.75"));
        EXPECT_EQ(parsed.smoothness, parsedBefore.smoothness);
        EXPECT_EQ(parsed.smoothness, 49152);
        // A comma is not a decimal point here either.
        parsed.FromString(QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0,75"));
        // Reading stops neither at the comma, which would give 0 by truncation only by chance, nor
        // treats it as a point, which would give 49152; the whole part counts as unreadable and
        // yields 0.
        EXPECT_EQ(parsed.smoothness, 0);
        const ColorGradient back = GradientFromText(before);
        EXPECT_TRUE(SameGradient(back, g));
    }
    EXPECT_EQ(TextOf(g), before);
}

TEST(ColorGradientText, RandomlyDamagedTextsStayInTheirDomains)
{
    const QString base = QStringLiteral("ColorStops: 3 0 20000 0 10 20 30 0 0 30000 32768 1 300 100 50 0 0 "
                                        "65536 40000 2 1 2 3 4 0 |OpacityStops: 2 0 32768 65536 65536 1000 0 |0.3");
    const QString alphabet = QStringLiteral("0123456789-+| .eE,:xRGBColorStps\n");
    // The fixed seed makes the sequence of damaged texts repeatable, so a failure comes back on
    // the next run, and the message prints the text that caused it.
    std::mt19937 random(12345u);
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const QString text = testing_support::MutatedText(base, alphabet, random);
        ColorGradientData data;
        data.FromString(text);
        ASSERT_LE(data.colorStopCount, 25u) << text.toStdString();
        ASSERT_LE(data.opacityStopCount, 25u) << text.toStdString();
        ASSERT_GE(data.smoothness, 0);
        ASSERT_LE(data.smoothness, 65536);
        // The counts were checked against 25 first, with ASSERT so that a failure ends the test,
        // because they bound the array accesses in these loops.
        for (uint32_t i = 0; i < data.colorStopCount; ++i) {
            ASSERT_GE(data.colorStops[i].location, 0);
            ASSERT_LE(data.colorStops[i].location, 65536);
            ASSERT_GE(data.colorStops[i].midpoint, 0);
            ASSERT_LE(data.colorStops[i].midpoint, 65536);
            ASSERT_GE(data.colorStops[i].color.model, 0);
            ASSERT_LE(data.colorStops[i].color.model, 4);
        }
        for (uint32_t i = 0; i < data.opacityStopCount; ++i) {
            ASSERT_GE(data.opacityStops[i].opacity, 0);
            ASSERT_LE(data.opacityStops[i].opacity, 65536);
        }
        // What was read writes and reads back unchanged.
        ColorGradientData again;
        again.FromString(data.ToString());
        ASSERT_EQ(again.ToString(), data.ToString()) << text.toStdString();
        ColorGradient g;
        g.FromData(data);
        // Carries the parsed values on into the evaluator, including gradients whose maps ended up
        // empty, to show that whatever the reader lets through can be evaluated.
        ColorGradientEvaluator evaluator(RgbaFormat());
        evaluator.SetGradient(g);
        for (int32_t x : {-1, 0, 12345, 32768, 65536, 70000}) {
            const int32_t a = evaluator.OpacityAt(x);
            ASSERT_GE(a, 0);
            ASSERT_LE(a, 65536);
            // The result is not checked; the call just has to return. This is a plain TEST without
            // the ColorHookTest fixture, so stops in HSB or CMYK go through whatever conversion
            // hook is installed at the time and their RGB values cannot be predicted here.
            evaluator.ColorAt(x);
        }
    }
}

// ---------------------------------------------------------------- the evaluator

using ColorGradientEvaluation = ColorHookTest;

TEST_F(ColorGradientEvaluation, SamplePointsBetweenBlackAndWhite)
{
    struct Case {
        int32_t midpoint;
        int32_t smoothness;
        int32_t location;
        int expected;
    };
    // The position in the gap first becomes a weight, with the midpoint mapped to one half, and
    // the smoothness then bends that weight. With midpoint 16384, location 8192 is half way to the
    // midpoint, so the weight is 0.25 and 255 * 0.25 = 63.75 is floored to 63. Smoothstep leaves a
    // weight of 0.5 alone, so the midpoint still gives 127 at full smoothness.
    const Case cases[] = {
        {32768, 0, 16384, 63},     // 255 * 16384 / 65536 = 63.75, floored
        {32768, 0, 32768, 127},
        {32768, 0, 49152, 191},
        {32768, 65536, 16384, 39}, // smoothstep(0.25) = 0.15625; 0.15625 * 255 floored
        {32768, 65536, 32768, 127},
        {16384, 0, 16384, 127},    // the midpoint is the half-way colour
        {16384, 0, 8192, 63},      // a quarter of the way
        {16384, 65536, 16384, 127},
        {0, 0, 0, 0},              // exactly on a stop: the stop's own colour
        {1000, 40000, 65536, 255},
        {32768, 0, 70000, 255},    // beyond the last stop
        {32768, 0, -5, 0},         // before the first stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "midpoint " << c.midpoint << " smoothness " << c.smoothness
                                          << " location " << c.location);
        ColorGradientEvaluator evaluator(RgbaFormat());
        evaluator.SetGradient(BlackToWhite(c.midpoint, c.smoothness));
        const KWColor color = evaluator.ColorAt(c.location);
        EXPECT_EQ(color.model, ColorModelRGB);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(color.components[i], c.expected) << "component " << i;
        Pixel<unsigned char> pixel(RgbaFormat());
        // The same location is read through the 8-bit path as well, which must agree with ColorAt
        // for an RGB format.
        evaluator.EvaluateToPixel8(c.location, pixel);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pixel.data[i], c.expected) << "8-bit sample " << i;
        // Alpha is full at each location, even at 70000, because BlackToWhite has opaque stops at
        // both 0 and 65536.
        EXPECT_EQ(pixel.data[3], 255);
    }
}

TEST_F(ColorGradientEvaluation, ComponentsMoveIndependently)
{
    ColorGradient g;
    g.SetColorStop(0, Stop(KWColor(200, 0, 100)));
    g.SetColorStop(32768, Stop(KWColor(0, 255, 100)));
    ColorGradientEvaluator evaluator(RgbaFormat());
    evaluator.SetGradient(g);
    // The gap is 32768 wide, so 8192 gives the weight 16384 of 65536. Red goes 200 - 50 = 150,
    // green 255 / 4 = 63.75 floored to 63, and blue stays at 100 because both stops have it.
    const KWColor c = evaluator.ColorAt(8192); // a quarter of the gap: w = 16384
    EXPECT_EQ(c.components[0], 150);
    EXPECT_EQ(c.components[1], 63);
    EXPECT_EQ(c.components[2], 100);
}

TEST_F(ColorGradientEvaluation, OpacityBetweenAndBeyondStops)
{
    struct Case {
        const char* name;
        int32_t location;
        int32_t expected;
    };
    // One opacity stop at 32768 (opaque), nothing after it: the opacity falls
    // toward an implied transparent stop at 65536.
    const Case cases[] = {
        {"before the first stop", 0, 65536},
        {"on the stop", 32768, 65536},
        {"half way to the end", 49152, 32768},
        {"at the end", 65536, 0},
        {"past the end", 70000, 0},
        {"far past the end", 2147483647, 0},
        {"far before the start", -2147483647 - 1, 65536},
    };
    ColorGradient g;
    // Without this the default stop at 0 would be the first one, and location 0 would no longer
    // test a position before the first stop.
    g.RemoveOpacityStop(0);
    g.SetOpacityStop(32768, Opacity(65536));
    ColorGradientEvaluator evaluator(RgbaFormat());
    evaluator.SetGradient(g);
    for (const Case& c : cases)
        EXPECT_EQ(evaluator.OpacityAt(c.location), c.expected) << c.name;
}

TEST_F(ColorGradientEvaluation, OpacityPastALastStopAtTheEnd)
{
    ColorGradient g;
    g.SetOpacityStop(0, Opacity(0));
    // A stop exactly at 65536 leaves no room for the implied transparent stop, so its opacity
    // holds for each location beyond it. Compare the test above, where the last stop is at 32768
    // and the opacity drops to 0.
    g.SetOpacityStop(65536, Opacity(40000));
    ColorGradientEvaluator evaluator(RgbaFormat());
    evaluator.SetGradient(g);
    EXPECT_EQ(evaluator.OpacityAt(32768), 20000);
    EXPECT_EQ(evaluator.OpacityAt(65536), 40000);
    EXPECT_EQ(evaluator.OpacityAt(65537), 40000);
    EXPECT_EQ(evaluator.OpacityAt(1 << 30), 40000);
}

TEST_F(ColorGradientEvaluation, FadingOutReachesTransparentAtTheEnd)
{
    ColorGradient g; // one opaque stop at 0
    ColorGradientEvaluator evaluator(RgbaFormat());
    // Fading out forces the opacity to 0 at 65536, whatever the gradient has there. This first
    // gradient would fall to 0 anyway; the second, with a stop at the end, shows the difference.
    evaluator.SetGradientFadingOut(g);
    EXPECT_EQ(evaluator.OpacityAt(0), 65536);
    EXPECT_EQ(evaluator.OpacityAt(65536), 0);
    int32_t previous = 65536;
    for (int32_t x = 0; x <= 65536; x += 4096) {
        const int32_t a = evaluator.OpacityAt(x);
        EXPECT_LE(a, previous) << x;
        previous = a;
    }

    ColorGradient h;
    h.SetOpacityStop(0, Opacity(65536));
    h.SetOpacityStop(65536, Opacity(32768));
    // The evaluator is reused, so setting a gradient must replace the earlier one completely.
    evaluator.SetGradientFadingOut(h);
    // 65536 * 0.98 = 64225.28, cut to 64225. The stop keeps its opacity 32768 there, and the last
    // 1311 units are left for the fall to 0. At 64900 a straight fall gives 32768 * 636 / 1311,
    // about 15900, which lies between the two bounds checked below.
    EXPECT_EQ(evaluator.OpacityAt(64225), 32768); // the stop at the end moved to 98 %
    EXPECT_EQ(evaluator.OpacityAt(65536), 0);
    EXPECT_GT(evaluator.OpacityAt(64900), 0);
    EXPECT_LT(evaluator.OpacityAt(64900), 32768);
}

TEST_F(ColorGradientEvaluation, AlphaSamplesAt8And16Bit)
{
    struct Case {
        int32_t opacity;
        int alpha8;
        int alpha16;
    };
    // Full opacity is 255 in 8 bits but 32768 in 16 bits, not 65535. The two depths round
    // differently: 32768 * 255 / 65536 = 127.5 gives 128, while 257 / 2 = 128.5 gives 128 in the
    // 16-bit sample.
    const Case cases[] = {
        {65536, 255, 32768},
        {32768, 128, 16384}, // 127.5 rounds up
        {0, 0, 0},
        {257, 1, 128},
    };
    for (const Case& c : cases) {
        ColorGradient g;
        g.SetColorStop(0, Stop(KWColor(255, 254, 1)));
        g.SetOpacityStop(0, Opacity(c.opacity));
        ColorGradientEvaluator evaluator(RgbaFormat());
        evaluator.SetGradient(g);
        Pixel<unsigned char> p8(RgbaFormat());
        evaluator.EvaluateToPixel8(0, p8);
        EXPECT_EQ(p8.data[3], c.alpha8) << c.opacity;
        EXPECT_EQ(p8.data[0], 255);
        Pixel<unsigned short> p16(RgbaFormat());
        evaluator.EvaluateToPixel16(0, p16);
        EXPECT_EQ(p16.data[3], c.alpha16) << c.opacity;
        EXPECT_EQ(p16.data[0], 32768);
        // 254 * 32768 / 255 is about 32639.498 and 1 * 32768 / 255 about 128.502, yet 32640 and
        // 129 are expected. Rounding to nearest would give 32639 for the first, so the exact
        // conversion matters here.
        EXPECT_EQ(p16.data[1], 32640);
        EXPECT_EQ(p16.data[2], 129);
    }
}

TEST_F(ColorGradientEvaluation, PixelWithoutAlphaGetsColourOnly)
{
    const PixelFormat rgb(ColorModelRGB, 3, false);
    ColorGradientEvaluator evaluator(rgb);
    evaluator.SetGradient(BlackToWhite(32768, 0));
    Pixel<unsigned char> pixel(rgb);
    pixel.storage[3] = 42; // beyond the pixel's samples: must stay
    // The format has three samples and no alpha, so the evaluator must skip the alpha write that
    // would otherwise land in storage[3].
    evaluator.EvaluateToPixel8(32768, pixel);
    EXPECT_EQ(pixel.data[0], 127);
    EXPECT_EQ(pixel.storage[3], 42);
}

TEST_F(ColorGradientEvaluation, EmptyStopMapsEvaluateAsTheDefaultStops)
{
    // A damaged preset: both parts unreadable.
    const ColorGradient g =
        GradientFromText(QStringLiteral("ColorStops: 99 |OpacityStops: x |0"));
    ASSERT_TRUE(g.colorStops.empty());
    ASSERT_TRUE(g.opacityStops.empty());
    // Both ways of setting the gradient must give the same results here, since the default opacity
    // stop at 0 has nothing after it and falls to 0 at the end in either case.
    for (bool fading : {false, true}) {
        ColorGradientEvaluator evaluator(RgbaFormat());
        if (fading)
            evaluator.SetGradientFadingOut(g);
        else
            evaluator.SetGradient(g);
        for (int32_t x : {-1, 0, 30000, 65536, 99999}) {
            const KWColor c = evaluator.ColorAt(x);
            EXPECT_TRUE(SameColor(c, KWColor(0, 0, 255))) << x;
        }
        // The default opacity stop at 0, then the fall toward the end.
        EXPECT_EQ(evaluator.OpacityAt(-1), 65536);
        EXPECT_EQ(evaluator.OpacityAt(0), 65536);
        EXPECT_EQ(evaluator.OpacityAt(32768), 32768);
        EXPECT_EQ(evaluator.OpacityAt(65536), 0);
    }
    // Not even a gradient set yet.
    ColorGradientEvaluator fresh(RgbaFormat());
    // An evaluator that was never given a gradient must also work; at location 100 the alpha still
    // rounds to 255, because the opacity has dropped by just 100 of 65536.
    Pixel<unsigned char> pixel(RgbaFormat());
    fresh.EvaluateToPixel8(100, pixel);
    EXPECT_EQ(pixel.data[3], 255);
}

TEST_F(ColorGradientEvaluation, LocationBeforeTheFirstStopTakesTheFirstStop)
{
    ColorGradient g;
    // The default stops at 0 have to go, or locations below 30000 and 20000 would lie after a
    // first stop instead of before it.
    g.RemoveColorStop(0);
    g.RemoveOpacityStop(0);
    g.SetColorStop(30000, Stop(KWColor(9, 8, 7)));
    g.SetColorStop(40000, Stop(KWColor(90, 80, 70)));
    g.SetOpacityStop(20000, Opacity(1234));
    ColorGradientEvaluator evaluator(RgbaFormat());
    evaluator.SetGradient(g);
    EXPECT_TRUE(SameColor(evaluator.ColorAt(0), KWColor(9, 8, 7)));
    EXPECT_TRUE(SameColor(evaluator.ColorAt(29999), KWColor(9, 8, 7)));
    EXPECT_EQ(evaluator.OpacityAt(0), 1234);
    EXPECT_EQ(evaluator.OpacityAt(19999), 1234);
}

TEST_F(ColorGradientEvaluation, OutOfDomainStopsSetInCodeStayDefined)
{
    ColorGradient g;
    // These values do not pass through the text reader and its clamping. The default stops at 0
    // stay in place, so the first colour gap runs from -2147483648 to 0, one more than int32_t can
    // hold. Distances have to be computed so that this does not overflow, and the results must
    // still stay within 0 to 65536 and 0 to 255.
    g.SetColorStop(-2147483647 - 1, Stop(KWColor(0, 0, 0), -2147483647 - 1));
    g.SetColorStop(2147483647, Stop(KWColor(255, 255, 255), 2147483647));
    g.SetOpacityStop(2147483647, Opacity(2147483647, -5));
    g.SetOpacityStop(-7, Opacity(-2147483647 - 1, 2147483647));
    g.smoothness = 2147483647;
    ColorGradientEvaluator evaluator(RgbaFormat());
    evaluator.SetGradient(g);
    for (int32_t x : {-2147483647 - 1, -1, 0, 1, 32768, 65535, 65536, 65537, 2147483647}) {
        const int32_t a = evaluator.OpacityAt(x);
        EXPECT_GE(a, 0) << x;
        EXPECT_LE(a, 65536) << x;
        const KWColor c = evaluator.ColorAt(x);
        EXPECT_GE(c.components[0], 0) << x;
        EXPECT_LE(c.components[0], 255) << x;
    }
}

TEST_F(ColorGradientEvaluation, StopColoursAreConvertedIntoTheFormatModel)
{
    ColorGradient g;
    // The hook's HSB result (b, s, h / 2) turns 200, 100, 50 into 50, 100, 100, which could not
    // come from an unconverted colour.
    g.SetColorStop(0, Stop(KWColor::FromComponents(ColorModelHSB, 200, 100, 50, 0)));
    g.SetColorStop(65536, Stop(KWColor::FromComponents(ColorModelGray, 90, 0, 0, 0)));
    ColorGradientEvaluator evaluator(RgbaFormat());
    evaluator.SetGradient(g);
    EXPECT_TRUE(SameColor(evaluator.ColorAt(0), KWColor(50, 100, 100)));     // the hook's HSB to RGB
    EXPECT_TRUE(SameColor(evaluator.ColorAt(65536), KWColor(90, 90, 90)));   // the hook's Gray to RGB

    const PixelFormat gray(ColorModelGray, 1, true);
    ColorGradientEvaluator grayEvaluator(gray);
    grayEvaluator.SetGradient(BlackToWhite(32768, 0));
    // One grey sample plus alpha, so alpha is at index 1 here and not at 3. White reaches grey as
    // (255 + 255 + 255) / 3 = 255.
    EXPECT_EQ(grayEvaluator.Format().samplesPerPixel, 2);
    Pixel<unsigned char> pixel(gray);
    grayEvaluator.EvaluateToPixel8(65536, pixel);
    EXPECT_EQ(pixel.data[0], 255);
    EXPECT_EQ(pixel.data[1], 255);
}

TEST_F(ColorGradientEvaluation, TablesBuiltOnWorkerThreadsMatch)
{
    const ColorGradient g = BlackToWhite(20000, 30000);
    // Builds its own evaluator and pixel in each call, and shares just the gradient, which it
    // reads through a const object. The int argument is ignored, so each job must produce the same
    // table of 257 locations with 4 samples, 1028 values in all.
    auto table = [&g](int) {
        ColorGradientEvaluator evaluator(RgbaFormat());
        evaluator.SetGradientFadingOut(g);
        std::vector<int> samples;
        Pixel<unsigned short> pixel(RgbaFormat());
        for (int32_t x = 0; x <= 65536; x += 256) {
            evaluator.EvaluateToPixel16(x, pixel);
            for (int i = 0; i < 4; ++i)
                samples.push_back(pixel.data[i]);
        }
        return samples;
    };
    // Computed on the test's own thread before the jobs start, as the value they are compared
    // with. The conversion hook is shared by all of these calls and stays installed until
    // TearDown.
    const std::vector<int> reference = table(0);
    std::vector<QFuture<std::vector<int>>> futures;
    for (int job = 1; job <= 8; ++job)
        futures.push_back(QtConcurrent::run([&table, job] { return table(job); }));
    // result() waits for its job to finish. Going through all the futures before the test returns
    // is what keeps table and g, which the jobs hold by reference, alive long enough.
    for (QFuture<std::vector<int>>& f : futures)
        EXPECT_EQ(f.result(), reference);
}

} // namespace
} // namespace didora
