// The Brick Wall filter: parameter declaration, translation of the previous
// version's presets and the reading of a setting.

#include "effects/BrickWall/BrickWallFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::brickwall {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

// Checks how Brick Wall settings get from stored form to the values a render uses, without
// rendering anything. The import tests wrap old keys in a preset's XML, read it over the defaults
// and then upgrade the map, so their expected values reflect all three steps. Another test
// upgrades an empty map directly, to separate what the upgrade adds from what the defaults supply.
// The later tests pass a map straight to Settings::Read, with no upgrade, and check the limits put
// on out-of-range, unreadable or missing values.
const auto MakeBrickFilter = &effecttest::MakeDeclaredEffect<BrickWallFilter>;
const auto DefaultBrickParameters = &effecttest::EffectDefaults<BrickWallFilter>;

QString LegacyParam(int32_t code, const QString& text)
{
    // The text goes in last, so a percent sequence inside it is not taken for a placeholder. It is
    // not escaped for XML either: callers must pass values without markup characters.
    return QStringLiteral("<param keyid=\"%1\">%2</param>").arg(code).arg(text);
}

/// The import of an old preset: every default, the effect's reader, then its
/// translation.
ParameterMap ImportLegacy(const QString& body)
{
    const boost::shared_ptr<BrickWallFilter> filter = MakeBrickFilter();
    ParameterMap map = DefaultBrickParameters();
    // Stands in for a seed the preset does not give, so cases without one expect 1. It has to be
    // set before the reading, which replaces it when the body has a seed, as with 7 below.
    map[kLegacySeed] = 1;
    QString log;
    const QString xml = QStringLiteral("<setting name=\"Old\" category=\"Walls\">%1</setting>").arg(body);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed read the upgrade still runs and the caller's checks may fail
    // as well.
    EXPECT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("BrickWall"), map, log)) << log.toStdString();
    filter->UpgradeParameters(map, QStringLiteral("BrickWall"));
    return map;
}

TEST(BrickWallFilterTest, LegacyPatternIndexBecomesItsCode)
{
    struct Case {
        int32_t index;
        int32_t code;
    };
    // Old indices 0 to 5 each have their own code; those past the end, and negative ones, fall
    // back to the running pattern.
    const Case cases[] = {
        {0, kPatternRunning},  {1, kPatternOneThird},
        {2, kPatternStack},    {3, kPatternCommon},
        {4, kPatternEnglish},  {5, kPatternDutch},
        {6, kPatternRunning},  {7, kPatternRunning},
        {-1, kPatternRunning}, {std::numeric_limits<int32_t>::max(), kPatternRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The old index and the new code share the key kPattern, so the upgrade replaces the value
        // in place.
        const ParameterMap map = ImportLegacy(LegacyParam(kPattern, QString::number(c.index)));
        EXPECT_EQ(map.value(kPattern).toInt(), c.code);
        // toInt would also convert a number held as text, so the stored type is checked
        // separately.
        EXPECT_EQ(map.value(kPattern).userType(), QMetaType::Int);
    }
}

TEST(BrickWallFilterTest, LegacyKeysTranslate)
{
    struct Case {
        const char* name;
        QString body;
        QString color;  ///< 'BKco' afterwards
        int32_t detail; ///< 'BKst' afterwards
        bool seamless;  ///< 'BKST' afterwards
        int32_t seed;   ///< 'BKrs' afterwards
    };
    // Surface detail is halved with the fraction dropped towards zero: 25 gives 12, -25 gives -12
    // and 3 gives 1.
    const Case cases[] = {
        {"every old key",
         LegacyParam(kLegacyColor, QStringLiteral("RGB: 10 20 30 ")) + LegacyParam(kLegacyTile, QStringLiteral("1")) +
             LegacyParam(kLegacySeed, QStringLiteral("7")) + LegacyParam(kSurfaceDetail, QStringLiteral("25")),
         QStringLiteral("RGB: 10 20 30 "), 12, true, 7},
        // No old colour: the bricks keep their colour instead of turning grey.
        {"no colour", LegacyParam(kSurfaceDetail, QStringLiteral("-25")), QStringLiteral("RGB: 200 100 25 "), -12,
         false, 1},
        {"odd detail", LegacyParam(kSurfaceDetail, QStringLiteral("3")), QStringLiteral("RGB: 200 100 25 "), 1, false,
         1},
        {"defaults only", QString(), QStringLiteral("RGB: 200 100 25 "), 12, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = ImportLegacy(c.body);
        EXPECT_EQ(map.value(kBrickColor).toString(), c.color);
        EXPECT_EQ(ParameterValueAsInt(map, kSurfaceDetail), c.detail);
        EXPECT_EQ(ParameterValueAsBool(map, kSeamless), c.seamless);
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
    }
}

TEST(BrickWallFilterTest, UpgradeOfABareMapAddsTheOldKeysEmpty)
{
    const boost::shared_ptr<BrickWallFilter> filter = MakeBrickFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("BrickWall"));
    for (int32_t code : {kLegacyColor, kLegacyTile, kLegacySeed}) {
        // Presence needs its own check: value() returns an invalid variant for a missing key too,
        // so the next line alone could not tell an empty entry from none.
        ASSERT_TRUE(map.contains(code));
        EXPECT_FALSE(map.value(code).isValid());
    }
    EXPECT_EQ(map.value(kPattern).toInt(), kPatternRunning);
    EXPECT_EQ(map.value(kSurfaceDetail).toInt(), 0);
    // With no old colour to carry over, the upgrade must not create a brick colour.
    EXPECT_FALSE(map.contains(kBrickColor));
    // Holds whether the key is absent or present but empty; the test accepts both.
    EXPECT_FALSE(map.value(kSeamless).isValid());
    EXPECT_FALSE(map.value(kRandomSeed).isValid());
}

TEST(BrickWallFilterTest, SettingsKeepSizesAndDivisorsToSafeRanges)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        // A double holds every int32_t exactly, so the integer settings can share this column,
        // even at their largest value.
        double expected;
        int32_t mode; ///< of a size value; 0 otherwise
    };
    // Limits apply to the number and leave the mode as stored. Heights stay within 0 to 600,
    // offsets within -10000 to 10000, aspect within 0 to 1e6 and depth within 0 to 100; thickness
    // has a lower limit of 1 but keeps even the largest integer. Not-a-number becomes 0, while
    // infinity becomes the upper end.
    const Case cases[] = {
        {"height zero", kBrickHeight, SizeValueText(kScalingModeAdaptive, 0), 0.0, kScalingModeAdaptive},
        {"height zero pixels", kBrickHeight, SizeValueText(kScalingModeFixed, 0), 0.0, kScalingModeFixed},
        {"height below the panel", kBrickHeight, SizeValueText(kScalingModeFixed, 2), 2.0, kScalingModeFixed},
        {"height negative", kBrickHeight, SizeValueText(kScalingModeAdaptive, -3), 0.0, kScalingModeAdaptive},
        {"height huge", kBrickHeight, QStringLiteral("1e300 1179870840"), 600.0, kScalingModeFixed},
        {"height unreadable", kBrickHeight, QStringLiteral("nan 1179869540"), 0.0, kScalingModeAdaptive},
        {"height in range", kBrickHeight, SizeValueText(kScalingModeFixed, 20.5), 20.5, kScalingModeFixed},
        {"offset huge", kOffsetX, QStringLiteral("1e300 1179870840"), 10000.0, kScalingModeFixed},
        {"offset negative", kOffsetY, QStringLiteral("-1e300 1179869540"), -10000.0, kScalingModeAdaptive},
        {"offset beyond the panel", kOffsetX, SizeValueText(kScalingModeFixed, -250), -250.0, kScalingModeFixed},
        {"offset beyond the panel in percent", kOffsetY, SizeValueText(kScalingModeAdaptive, 180), 180.0,
         kScalingModeAdaptive},
        {"offset in range", kOffsetY, SizeValueText(kScalingModeAdaptive, -30), -30.0, kScalingModeAdaptive},
        {"aspect zero", kAspectRatio, 0.0, 0.0, 0},
        {"aspect below the panel", kAspectRatio, 0.5, 0.5, 0},
        {"aspect beyond the panel", kAspectRatio, 12.0, 12.0, 0},
        {"aspect negative", kAspectRatio, -2.0, 0.0, 0},
        {"aspect huge", kAspectRatio, 1e300, 1e6, 0},
        {"aspect infinite", kAspectRatio, std::numeric_limits<double>::infinity(), 1e6, 0},
        {"aspect not a number", kAspectRatio, std::numeric_limits<double>::quiet_NaN(), 0.0, 0},
        {"aspect in range", kAspectRatio, 3.5, 3.5, 0},
        {"thickness zero", kMortarThickness, 0, 1.0, 0},
        {"thickness beyond the panel", kMortarThickness, 160, 160.0, 0},
        {"thickness huge", kMortarThickness, kMax, static_cast<double>(kMax), 0},
        {"depth negative", kMortarDepth, kMin, 0.0, 0},
        {"depth huge", kMortarDepth, kMax, 100.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the defaults for each case, so that one value differs and nothing carries
        // over from the case before.
        ParameterMap map = DefaultBrickParameters();
        map[c.code] = c.value;
        const Settings s = Settings::Read(map);
        if (c.code == kBrickHeight || c.code == kOffsetX || c.code == kOffsetY) {
            const MultiModeValue v =
                c.code == kBrickHeight ? s.brickHeight : (c.code == kOffsetX ? s.offsetX : s.offsetY);
            EXPECT_EQ(v.mode, c.mode);
            // Exact comparison works because the expected values are either range ends or numbers
            // such as 20.5 that binary floating point holds exactly.
            EXPECT_EQ(v.value, c.expected);
        } else if (c.code == kAspectRatio) {
            EXPECT_EQ(s.aspectRatio, c.expected);
        } else if (c.code == kMortarThickness) {
            EXPECT_EQ(s.mortarThickness, c.expected);
        } else {
            // Takes every code not named above, so a case for another parameter needs its own
            // branch or it would be compared with the mortar depth.
            EXPECT_EQ(s.mortarDepth, c.expected);
        }
    }
}

TEST(BrickWallFilterTest, SettingsOfAnEmptyMap)
{
    // Missing values are not replaced by the registered defaults: colours read as grey and numbers
    // as 0. Thickness is still raised to its minimum of 1, just as a stored 0 is.
    const Settings s = Settings::Read(ParameterMap());
    EXPECT_EQ(s.brickColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(s.mortarColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(s.pattern, 0);
    EXPECT_EQ(s.surfaceDetail, 0);
    EXPECT_FALSE(s.seamless);
    EXPECT_EQ(s.mortarThickness, 1);
    EXPECT_EQ(s.aspectRatio, 0.0);
}

TEST(BrickWallFilterTest, AdaptiveFactorsOfTheSizes)
{
    // Tolerates a few units of float rounding, since 0.1 and 0.2 have no exact binary form. Height
    // has a factor of its own, while the two offsets must agree.
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBrickHeight), 0.1f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kOffsetX), 0.2f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kOffsetY), 0.2f);
}

} // namespace
} // namespace didora::brickwall
