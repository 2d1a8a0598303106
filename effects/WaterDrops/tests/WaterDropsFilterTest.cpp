// The Water Drops filter: parameter declaration, what it answers for every
// setting, the translation of the previous version's settings, and the
// reading of a setting with its ranges.

#include "effects/WaterDrops/WaterDropsFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::waterdrops {
namespace {

using effecttest::SizeValueText;

// Function pointers to the shared helpers, bound once to WaterDropsFilter so that the tests below
// call them without template arguments.
const auto MakeWaterDropsFilter = &effecttest::MakeDeclaredEffect<WaterDropsFilter>;
const auto DefaultWaterDropsParameters = &effecttest::EffectDefaults<WaterDropsFilter>;

TEST(WaterDropsFilterTest, DeclaresTenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<WaterDropsFilter> filter = MakeWaterDropsFilter();
    // Each row gives code, stored type, default and title. Drop size, colour and lighting are
    // stored as texts, the other seven as integers.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("WDsi"), kTypeString, QStringLiteral("30 1179869540"), "Drop Size"},
        {FourCC("WDco"), kTypeInt, 50, "Coverage"},
        {FourCC("WDcl"), kTypeInt, 60, "Clumping"},
        {FourCC("WDfc"), kTypeInt, 39, "Focus"},
        {FourCC("WDre"), kTypeInt, 30, "Refraction"},
        {FourCC("WDop"), kTypeInt, 30, "Opacity"},
        {FourCC("WDta"), kTypeInt, 50, "Tinting"},
        {FourCC("WDlc"), kTypeString, QStringLiteral("RGB: 200 225 255 "), "Liquid Color"},
        {FourCC("WDli"), kTypeString, QStringLiteral("135.000000 35.000000 83.000000 33.000000 RGB: 255 255 255 "),
         "Lighting"},
        {FourCC("WDrs"), kTypeInt, 1, "Random Seed"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmwD"), cases);
    // The factor behind the relative drop sizes in the last test: 30 percent * 0.2 * a diagonal of
    // 1000 makes 60 pixels.
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kDropSize), 0.2f);
}

TEST(WaterDropsFilterTest, AnswersTheSameForEveryMap)
{
    const boost::shared_ptr<WaterDropsFilter> filter = MakeWaterDropsFilter();
    EXPECT_EQ(WaterDropsFilter::kEffectCode, FourCC("lmwD"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("WaterDrops"));
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_TRUE(filter->SupportsCMYK());
    ParameterMap other;
    // 999 is the greatest size a setting yields (the last test reads 5000 as 999), so this map
    // asks for the largest drops.
    other[kDropSize] = QStringLiteral("999 1179870840");
    // Defaults, an empty map and a map holding nothing but the drop size: the answers must not
    // depend on a key being present.
    for (const ParameterMap& map : {DefaultWaterDropsParameters(), ParameterMap(), other}) {
        EXPECT_EQ(filter->NewLayerMode(0, map), 4);
        const Rect r(3, 4, 50, 60);
        // The rectangle comes back unchanged even for the largest drops and a scale of 2, so the
        // effect does not ask for a larger render area.
        EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, map), r);
    }
}

TEST(WaterDropsFilterTest, OlderSettingsTranslate)
{
    // The params are the key and text pairs of an old setting; the other members are what
    // Settings::Read must give after reading and upgrading it.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> params;
        int32_t focus;
        int32_t opacity;
        int32_t seed;
        QString lighting;
    };
    // In the second case Brgh 150 comes out as 100, the third number of the lighting text, while
    // 120, 40 and 25 pass through unchanged.
    const Case cases[] = {
        // Without lighting keys the seeded zeros and the grey of an empty
        // colour text make the light.
        {"no old keys",
         {{kCoverage, QStringLiteral("20")}},
         0,
         0,
         0,
         QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 ")},
        {"all old keys",
         {{kLegacyFocus, QStringLiteral("70")},
          {kLegacyOpacity, QStringLiteral("15")},
          {kLegacySeed, QStringLiteral("33")},
          {FourCC("Drct"), QStringLiteral("120")},
          {FourCC("INcl"), QStringLiteral("40")},
          {FourCC("Brgh"), QStringLiteral("150")},
          {FourCC("Shrp"), QStringLiteral("25")},
          {FourCC("Clr "), QStringLiteral("RGB: 10 20 30 ")}},
         70,
         15,
         33,
         QStringLiteral("120.000000 40.000000 100.000000 25.000000 RGB: 10 20 30 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::shared_ptr<WaterDropsFilter> filter = MakeWaterDropsFilter();
        ParameterMap map = DefaultWaterDropsParameters();
        // The declared default seed is 1, so the 0 expected in the first case shows that the
        // upgrade takes the old key over the default.
        map[kLegacySeed] = 0;
        // Values already there are replaced before the old setting is read.
        map[kLegacyFocus] = 99;
        // Were these two to survive the reading, the first case would end with focus 99 and 77 as
        // the third lighting number instead of zeros.
        map[FourCC("Brgh")] = 77.0;
        QString log;
        // An assertion, because the checks below mean nothing for a map that was not read; a
        // failure ends the whole test, later cases included, and prints the reader's log.
        ASSERT_TRUE(
            filter->ReadSettingsXml(effecttest::LegacySettingXml(c.params), QStringLiteral("WaterDrops"), map, log))
            << log.toStdString();
        // Has to follow the reading: it builds the present keys from the old ones that
        // ReadSettingsXml has just put into the map.
        filter->UpgradeParameters(map, QStringLiteral("WaterDrops"));
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.focus, c.focus);
        EXPECT_EQ(s.opacity, c.opacity);
        EXPECT_EQ(s.seed, c.seed);
        EXPECT_EQ(s.lighting, c.lighting);
        // The upgrade leaves the old keys in the map beside the new ones, in the first case even
        // those its setting never named.
        for (int32_t code : {kLegacyFocus, kLegacyOpacity, FourCC("Brgh"), FourCC("Shrp"), FourCC("Drct"),
                             FourCC("INcl"), FourCC("Clr ")})
            EXPECT_TRUE(map.contains(code));
    }
}

TEST(WaterDropsFilterTest, UpgradeOfABareMapAddsTheOldKeysEmpty)
{
    const boost::shared_ptr<WaterDropsFilter> filter = MakeWaterDropsFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("WaterDrops"));
    // Old and new keys alike end up present but without a value, since there was nothing to
    // translate.
    for (int32_t code : {kLegacySeed, kRandomSeed, kLegacyFocus, kFocus, kLegacyOpacity, kOpacity}) {
        // Asked before the value, because value() on a missing key also returns an invalid
        // QVariant and would let the next check pass.
        ASSERT_TRUE(map.contains(code));
        EXPECT_FALSE(map.value(code).isValid());
    }
    // An entry without a value reads as 0, not as the declared default of 1.
    EXPECT_EQ(Settings::Read(map).seed, 0);
    EXPECT_EQ(ParameterValueAsString(map, kLighting),
              QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "));
}

TEST(WaterDropsFilterTest, SettingsKeepOnlyHazardsToTheirBounds)
{
    // The ends of the int32_t range show that the limits hold without overflow on the way.
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        int32_t expected;
    };
    // Only coverage is held at both ends, to 0..100. Clumping is held from below alone, and the
    // shading amounts come back untouched, negative or huge.
    const Case cases[] = {
        // The panel starts at 1; 0 stays 0 (no water).
        {"coverage 0", kCoverage, 0, 0},
        {"coverage negative", kCoverage, kMin, 0},
        {"coverage huge", kCoverage, kMax, 100},
        // Clumping above 100 leaves no drops; below 0 it would ask for more
        // drops than the selection holds.
        {"clumping huge", kClumping, 1000, 1000},
        {"clumping negative", kClumping, -5, 0},
        // The shading amounts render as stored.
        {"refraction huge", kRefraction, 200, 200},
        {"refraction negative", kRefraction, -3, -3},
        {"focus huge", kFocus, kMax, kMax},
        {"opacity negative", kOpacity, -1, -1},
        {"tinting 77", kTinting, 77, 77},
    };
    // Each case changes one value over the defaults, so a wrong result points at that parameter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = Settings::Read(effecttest::WithValues(DefaultWaterDropsParameters(), {{c.code, c.value}}));
        // Picks the field that belongs to the code. Tinting is the fallback, so a case for a
        // further parameter needs its own branch here.
        const int32_t got = c.code == kCoverage     ? s.coverage
                            : c.code == kClumping   ? s.clumping
                            : c.code == kRefraction ? s.refraction
                            : c.code == kFocus      ? s.focus
                            : c.code == kOpacity    ? s.opacity
                                                    : s.tinting;
        EXPECT_EQ(got, c.expected);
    }
    struct SizeCase {
        QString text;
        double pixels; ///< against a 600 x 800 reference (diagonal 1000)
    };
    // With 1179869540 the size scales with the diagonal: 0.5 percent * 0.2 * 1000 gives 1. With
    // 1179870840 the number is taken as pixels, held to 0..999, so -40 gives 0 and 5000 gives 999.
    // A text that reads as NaN gives 0.
    for (const SizeCase& c :
         {SizeCase{QStringLiteral("30 1179869540"), 60.0}, SizeCase{QStringLiteral("0 1179870840"), 0.0},
          SizeCase{QStringLiteral("3 1179870840"), 3.0}, SizeCase{QStringLiteral("-40 1179870840"), 0.0},
          SizeCase{QStringLiteral("5000 1179870840"), 999.0}, SizeCase{QStringLiteral("0.5 1179869540"), 1.0},
          SizeCase{QStringLiteral("0 1179869540"), 0.0}, SizeCase{QStringLiteral("nan 1179869540"), 0.0}}) {
        SCOPED_TRACE(c.text.toStdString());
        const Settings s = Settings::Read(effecttest::WithValues(DefaultWaterDropsParameters(), {{kDropSize, c.text}}));
        // The limits show only in the result of DropSizePixels, so the size is checked there
        // against the reference rectangle and not in the settings.
        EXPECT_FLOAT_EQ(DropSizePixels(s, Rect(0, 0, 600, 800)), static_cast<float>(c.pixels));
    }
}

} // namespace
} // namespace didora::waterdrops
