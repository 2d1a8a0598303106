// The Bevel filter: parameter declaration, translation of the previous
// version's presets, the render-area growth and the bounded readers.

#include "effects/Bevel/BevelFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "engines/LightingModel.h"
#include "image/core/FourCC.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelSettings.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::bevel {
namespace {

// Exercises the parts of the filter that work on parameters and rectangles, so no picture is
// rendered. The tests build a parameter map, change the entries they care about, hand it to the
// filter or to Settings::Read and compare what comes back. Reading the old XML and upgrading the
// old keys are two separate steps: the first leaves legacy keys in the map, the second derives the
// current parameters from them, and each is tested without the other.
const auto DefaultBevelParameters = &effecttest::EffectDefaults<BevelFilter>;
const auto SizeText = &effecttest::SizeValueText;

// Key codes are written as unsigned decimals, so a code that is negative as int32_t still gives a
// plain number. The value text goes in unescaped and must not contain XML markup characters.
QString LegacyXml(const QList<QPair<int32_t, QString>>& params)
{
    QString xml = QStringLiteral("<setting kwxml_version=\"1\"><parameters>");
    for (const auto& p : params)
        xml += QStringLiteral("<param keyid=\"%1\">%2</param>").arg(static_cast<uint32_t>(p.first)).arg(p.second);
    xml += QStringLiteral("</parameters></setting>");
    return xml;
}

TEST(BevelFilterTest, ReadSettingsXmlSeedsTheNineLegacyKeysBeforeReading)
{
    BevelFilter filter;
    ParameterMap map = DefaultBevelParameters();
    map.insert(kLegacyDirection, QStringLiteral("stale")); // replaced by the seed value
    QString log;
    // Only three of the nine keys are in the XML; the other six expectations can be met by the
    // seeds alone.
    ASSERT_TRUE(filter.ReadSettingsXml(LegacyXml({{kLegacyInclination, QStringLiteral("30.5")},
                                                  {kLegacyCurveType, QStringLiteral("7")},
                                                  {kLegacyFill, QStringLiteral("0")}}),
                                       QStringLiteral("Bevel"), map, log));
    struct Case {
        int32_t key;
        QVariant value;
    };
    // XML carries plain text, so the expected types matter as much as the values: "30.5" must come
    // back as a double, "7" as an int and "0" for the fill as a bool.
    const Case cases[] = {
        {kLegacyBrightness, 0.0},      {kLegacySharpness, 0.0},   {kLegacyDirection, 0.0},
        {kLegacyInclination, 30.5},    {kLegacyColor, QString()}, {kLegacyFill, false},
        {kLegacyCurveText, QString()}, {kLegacyCurveType, 7},     {kLegacyBuiltinCurve, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(map.contains(c.key));
        EXPECT_EQ(map.value(c.key), c.value);
        // QVariant can compare numbers of different types as equal, 0 with 0.0 for instance, so
        // the stored type is checked on its own.
        EXPECT_EQ(map.value(c.key).userType(), c.value.userType());
    }
}

TEST(BevelFilterTest, UpgradeTranslatesLightingProfileSeedAndFill)
{
    BevelFilter filter;
    ParameterMap map = DefaultBevelParameters();
    map.insert(kLegacyDirection, 60.0);
    map.insert(kLegacyInclination, 30.0);
    map.insert(kLegacyBrightness, 150.0); // clamped to 100
    map.insert(kLegacySharpness, 20.0);
    map.insert(kLegacyColor, QStringLiteral("RGB: 10 20 30 "));
    map.insert(kLegacyCurveText, QString());
    map.insert(kLegacyCurveType, FourCC("bcT0"));
    map.insert(kLegacyBuiltinCurve, FourCC("bbU2"));
    map.insert(kLegacySeed, 77);
    map.insert(kLegacyFill, false);
    filter.UpgradeParameters(map, QStringLiteral("Bevel"));

    // The five lighting values become one text: direction, inclination, brightness and sharpness
    // with six decimals, then the colour text as it was, trailing space included. The brightness
    // of 150 appears as 100.000000.
    EXPECT_EQ(map.value(kLighting).toString(),
              QStringLiteral("60.000000 30.000000 100.000000 20.000000 RGB: 10 20 30 "));
    // With empty curve text, the result must equal a cleared profile in which nothing but the
    // built-in curve was set.
    BevelProfile expected;
    expected.Clear();
    expected.builtinCurve = FourCC("bbU2");
    EXPECT_EQ(map.value(kProfile).toString(), expected.ToString());
    EXPECT_EQ(map.value(kRandomSeed), QVariant(77));
    EXPECT_EQ(map.value(kShadeInterior), QVariant(false));
    // The upgrade copies and does not move: the legacy keys have to be in the map afterwards as
    // well.
    for (int32_t kept : {kLegacyDirection, kLegacyInclination, kLegacyBrightness, kLegacySharpness, kLegacyColor,
                         kLegacyCurveText, kLegacyCurveType, kLegacyBuiltinCurve, kLegacySeed, kLegacyFill})
        EXPECT_TRUE(map.contains(kept)) << kept;
}

TEST(BevelFilterTest, UpgradeCopiesAbsentSourcesAsEmptyValues)
{
    BevelFilter filter;
    ParameterMap map = NewParameterMap();
    filter.UpgradeParameters(map, QStringLiteral("Bevel"));
    ASSERT_TRUE(map.contains(kLegacySeed));
    ASSERT_TRUE(map.contains(kLegacyFill));
    // A key can be present and still hold an invalid QVariant, which is why presence and validity
    // are checked separately. The invalid value is passed on to the new key, and the integer
    // reader below turns it into 0.
    EXPECT_FALSE(map.value(kLegacySeed).isValid());
    EXPECT_FALSE(map.value(kRandomSeed).isValid());
    EXPECT_FALSE(map.value(kShadeInterior).isValid());
    EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), 0);
    // Every legacy lighting number reads as 0; the absent colour as the grey default.
    EXPECT_EQ(map.value(kLighting).toString(), QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "));
    // A cleared profile with curve type 0 and built-in curve 0.
    EXPECT_EQ(map.value(kProfile).toString(), QStringLiteral("CustomCurve: 0 0 0"));
}

TEST(BevelFilterTest, ExpandRenderRectGrowsOnlyForOutsidePlacement)
{
    BevelFilter filter;
    const Rect reference(0, 0, 300, 400); // diagonal 500
    const Rect output(50, 60, 150, 160);
    struct Case {
        const char* name;
        int32_t placement;
        QString width;
        double smoothness;
        double scale;
        Rect outputRect;
        int32_t grow; ///< -1: unchanged
    };
    // Expected growth is the width in output pixels, plus the reach of the smoothing, plus 1. A
    // fixed 20 gives 20 + 1 = 21, and at scale 2 it gives 20 / 2 + 1 = 11. Full smoothing adds
    // 0.35 x 20 x 3 = 21 more, 42 in all. An output that already covers the whole scaled
    // reference, 150 x 200 at scale 2, does not grow.
    const Case cases[] = {
        {"inside", BevelPlacementInside, SizeText(kScalingModeFixed, 20), 10.0, 1.0, output, -1},
        {"unknown placement counts as inside", 12345, SizeText(kScalingModeFixed, 20), 10.0, 1.0, output, -1},
        {"outside, whole image", BevelPlacementOutside, SizeText(kScalingModeFixed, 20), 10.0, 1.0, reference, -1},
        {"outside, whole image at scale 2", BevelPlacementOutside, SizeText(kScalingModeFixed, 20), 10.0, 2.0,
         Rect(0, 0, 150, 200), -1},
        {"outside, fixed 20, no smoothing", BevelPlacementOutside, SizeText(kScalingModeFixed, 20), 10.0, 1.0, output,
         21},
        {"outside, fixed 20, full smoothing", BevelPlacementOutside, SizeText(kScalingModeFixed, 20), 100.0, 1.0,
         output, 20 + 21 + 1},
        {"outside, fixed 20 at scale 2", BevelPlacementOutside, SizeText(kScalingModeFixed, 20), 10.0, 2.0, output, 11},
        {"outside, 50 percent of 0.1 diagonal", BevelPlacementOutside, SizeText(kScalingModeAdaptive, 50), 10.0, 1.0,
         output, 25 + 1}, // w = 50 % x 0.1 x 500
        {"outside, smoothing 60", BevelPlacementOutside, SizeText(kScalingModeFixed, 10), 60.0, 1.0, output,
         10 + 6 + 1}, // ceil(0.35 x 10 x 0.5 x 3) = ceil(5.25)
        {"outside, absurd width keeps the panel's 1000", BevelPlacementOutside, SizeText(kScalingModeFixed, 1e9), 10.0,
         1.0, output, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultBevelParameters();
        map.insert(kPlacement, c.placement);
        map.insert(kWidth, c.width);
        map.insert(kSmoothness, c.smoothness);
        const Rect result = filter.ExpandRenderRect(c.outputRect, reference, c.scale, map);
        // The expected rectangle is simply the inflated output, not clipped to the reference, so a
        // growth of 1001 reaches far beyond the 300 x 400 image.
        if (c.grow < 0)
            EXPECT_EQ(result, c.outputRect);
        else
            EXPECT_EQ(result, c.outputRect.Inflated(c.grow));
    }
}

TEST(BevelFilterTest, ReadersKeepSizesAndDivisorsToTheirHardRanges)
{
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        int32_t mode; ///< expected mode of a size value
        double size;  ///< expected number of a size value, or the integer
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Size texts hold a number and then a mode: rows with 1179870840 expect the fixed mode, rows
    // with 1179869540 the adaptive one. Fixed sizes end up in 0 to 1000, percentages are cut at
    // 100, and "nan" becomes 0. For the height, -9 is the lowest usable integer: 0.1 - 9 / 100 =
    // 0.01, while -10 would give exactly 0.
    const Case cases[] = {
        {"width within range", kWidth, SizeText(kScalingModeFixed, 12.5), kScalingModeFixed, 12.5},
        {"width above the panel", kWidth, QStringLiteral("5000 1179870840"), kScalingModeFixed, 1000},
        {"width negative", kWidth, QStringLiteral("-4 1179870840"), kScalingModeFixed, 0},
        {"width below the panel stays (raised to 1.5 px later)", kWidth, QStringLiteral("1 1179870840"),
         kScalingModeFixed, 1},
        {"width percent above 100", kWidth, QStringLiteral("400 1179869540"), kScalingModeAdaptive, 100},
        {"width not a number", kWidth, QStringLiteral("nan 1179870840"), kScalingModeFixed, 0},
        {"width malformed", kWidth, QStringLiteral("wide"), kScalingModeAdaptive, 50},
        {"spacing zero", kBumpSpacing, QStringLiteral("0 1179870840"), kScalingModeFixed, 0},
        {"spacing below the panel", kBumpSpacing, QStringLiteral("2 1179870840"), kScalingModeFixed, 2},
        {"spacing negative", kBumpSpacing, QStringLiteral("-2 1179870840"), kScalingModeFixed, 0},
        {"spacing zero percent", kBumpSpacing, QStringLiteral("0 1179869540"), kScalingModeAdaptive, 0},
        {"spacing huge", kBumpSpacing, QStringLiteral("1e300 1179870840"), kScalingModeFixed, 1000},
        // The height scale (0.1 + height / 100) x width must stay above 0.
        {"height zero", kHeight, 0, 0, 0},
        {"height -9", kHeight, -9, 0, -9},
        {"height -10", kHeight, -10, 0, -9},
        {"height negative", kHeight, -50, 0, -9},
        {"height huge", kHeight, std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max()},
        {"height NaN", kHeight, nan, 0, 0},
        // Round corners: a blur radius, read as stored.
        {"corners negative", kRoundCorners, -5, 0, -5},
        {"corners huge", kRoundCorners, 1000, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultBevelParameters();
        map.insert(c.code, c.value);
        const Settings s = Settings::Read(map);
        // Codes other than the two sizes are taken as the height or, failing that, the round
        // corners. A row for another parameter needs its own branch here, or it would be compared
        // with the wrong field.
        if (c.code == kWidth || c.code == kBumpSpacing) {
            const MultiModeValue v = c.code == kWidth ? s.width : s.bumpSpacing;
            EXPECT_EQ(v.mode, c.mode);
            EXPECT_DOUBLE_EQ(v.value, c.size);
        } else {
            const int32_t v = c.code == kHeight ? s.height : s.roundCorners;
            // The double column holds each 32-bit integer exactly, so even the largest int
            // survives the cast back.
            EXPECT_EQ(v, static_cast<int32_t>(c.size));
        }
    }
}

} // namespace
} // namespace didora::bevel
