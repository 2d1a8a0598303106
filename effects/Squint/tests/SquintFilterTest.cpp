// The Squint filter: its twelve parameters, what it answers for every
// setting, the growth of the render area and of the source a render reads,
// and the translation of the previous version's seed.

#include "effects/Squint/SquintFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/MultirateGaussianBlur.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace didora::squint {
namespace {

using effecttest::SizeValueText;

// Pointers to the helper templates instantiated for SquintFilter, so the tests can call them like
// plain functions.
const auto MakeSquintFilter = &effecttest::MakeDeclaredEffect<SquintFilter>;
const auto DefaultSquintParameters = &effecttest::EffectDefaults<SquintFilter>;

TEST(SquintFilterTest, DeclaresTwelveSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<SquintFilter> filter = MakeSquintFilter();
    // Both sizes are saved as text, a value followed by a mode number, which is why their rows
    // expect kTypeString. The seed's text and its default of 1 come from SeedParameter, since its
    // row in Declarations() names neither.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("SQbr"), kTypeString, QStringLiteral("10 1179869540"), "Ghost Radius"},
        {FourCC("SQgh"), kTypeInt, 3, "Ghost Segments"},
        {FourCC("SQgr"), kTypeInt, 0, "Ghost Rotation"},
        {FourCC("SQus"), kTypeBool, true, "Draw Light Streaks"},
        {FourCC("SQsb"), kTypeInt, 40, "Streak Brightness"},
        {FourCC("SQop"), kTypeInt, 85, "Streak Opacity"},
        {FourCC("SQlt"), kTypeInt, 75, "Streak Selection Threshold"},
        {FourCC("SQsl"), kTypeString, QStringLiteral("6 1179869540"), "Streak Length"},
        {FourCC("SQns"), kTypeInt, 2, "Number of Streaks"},
        {FourCC("SQsg"), kTypeInt, 30, "Streak Variation"},
        {FourCC("SQsr"), kTypeInt, 0, "Streak Rotation"},
        {FourCC("SQrs"), kTypeInt, 1, "Random Seed"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmsQ"), cases);
    // The panel offers 10..100 for the brightness and 0..2000 px / 0..100 %
    // for the radius.
    const EffectParameterDeclaration* brightness = FindDeclaration(Declarations(), kStreakBrightness);
    // Asserted rather than expected, because the next lines dereference the pointer.
    ASSERT_TRUE(brightness);
    EXPECT_EQ(brightness->panel.range.low, 10);
    EXPECT_EQ(brightness->panel.range.high, 100);
    const EffectParameterDeclaration* radius = FindDeclaration(Declarations(), kGhostRadius);
    ASSERT_TRUE(radius);
    // A size row carries two ranges: panelPixels for values in pixels and panel for values in
    // percent.
    EXPECT_EQ(radius->panelPixels.range.high, 2000);
    EXPECT_EQ(radius->panel.range.high, 100);
}

TEST(SquintFilterTest, AnswersTheSameForEverySetting)
{
    const boost::shared_ptr<SquintFilter> filter = MakeSquintFilter();
    EXPECT_EQ(SquintFilter::kEffectCode, FourCC("lmsQ"));
    EXPECT_STREQ(SquintFilter::kDisplayName, "Squint");
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Squint"));
    EXPECT_STREQ(filter->IdentifierString(), "");
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_TRUE(filter->SupportsCMYK());
    EXPECT_EQ(filter->EffectCount(), 1);
    EXPECT_TRUE(filter->LegacySettingsList(QStringLiteral("Squint")).isEmpty());
    // The empty map shows that the layer mode does not depend on any stored parameter being
    // present.
    for (const ParameterMap& map : {DefaultSquintParameters(), ParameterMap()})
        EXPECT_EQ(filter->NewLayerMode(0, map), 4);
}

TEST(SquintFilterTest, RenderAreaGrowsByTheStreaksAndTheGhost)
{
    const boost::shared_ptr<SquintFilter> filter = MakeSquintFilter();
    // A 600 x 800 rectangle (diagonal 1000) and a reference of 1200 x 1600
    // (diagonal 2000): the streaks measure against the reference (6 % x 0.2
    // of 2000 = 24), the ghost against the rectangle itself (10 % x 0.05 of
    // 1000 = 5, grown by ceil(5 + 2) = 7).
    const Rect rect(100, 50, 700, 850);
    const Rect reference(0, 0, 1200, 1600);
    // `values` replaces entries of the default map, and `growth` is the expected number of pixels
    // added on each side of the rectangle.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        double scale;
        int32_t growth;
    };
    // Sums are written as streaks + ghost. At scale 2 only the streaks shrink, from 24 to 12,
    // because the ghost is converted at scale 1. An unreadable ghost radius falls back to 50 %:
    // 0.5 x 0.05 x 1000 = 25, plus 2 is 27. The fixed sizes give ceil(10.2) = 11 and ceil(3.5 + 2)
    // = 6. The huge ones are cut to 2000 first, and the ghost's 2 is added after that, hence 2002.
    const Case cases[] = {
        {"defaults", {}, 1.0, 31},
        {"at pixel scale 2 the streaks halve", {}, 2.0, 12 + 7},
        {"no streaks", {{kDrawStreaks, false}}, 1.0, 7},
        {"unconvertible streak flag", {{kDrawStreaks, QVariantMap{{QStringLiteral("on"), 1}}}}, 1.0, 7},
        {"no ghost radius still grows by 2", {{kGhostRadius, SizeValueText(kScalingModeFixed, 0)}}, 1.0, 24 + 2},
        {"missing ghost radius: 50 %", {{kGhostRadius, QVariant()}}, 1.0, 24 + 27},
        {"malformed ghost radius: 50 %", {{kGhostRadius, QStringLiteral("ten")}}, 1.0, 24 + 27},
        {"fixed sizes",
         {{kGhostRadius, SizeValueText(kScalingModeFixed, 3.5)},
          {kStreakLength, SizeValueText(kScalingModeFixed, 10.2)}},
         1.0,
         11 + 6},
        {"sizes kept to 2000 px",
         {{kGhostRadius, SizeValueText(kScalingModeFixed, 1e9)},
          {kStreakLength, SizeValueText(kScalingModeFixed, 1e9)}},
         1.0,
         2000 + 2002},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output, as the rows share one expectation.
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(DefaultSquintParameters(), c.values);
        EXPECT_EQ(filter->ExpandRenderRect(rect, reference, c.scale, map), rect.Inflated(c.growth));
    }
    // Far beyond any image, the growth saturates instead of overflowing.
    const Rect far(std::numeric_limits<int32_t>::max() - 10, 0, std::numeric_limits<int32_t>::max() - 5, 10);
    // Dividing 24 pixels by a scale of 1e-30 gives about 2.4e31, far outside int32_t, so both the
    // conversion of the length and the moved edges have to saturate.
    const Rect grown = filter->ExpandRenderRect(far, reference, 1e-30, DefaultSquintParameters());
    // The right edge starts only 5 below the maximum, so a wrapped addition would turn it
    // negative.
    EXPECT_EQ(grown.right, std::numeric_limits<int32_t>::max());
    EXPECT_LT(grown.left, far.left);
}

TEST(SquintFilterTest, SourceMarginIsTheBlurReachOrTheStreakLength)
{
    const Rect bounds(0, 0, 600, 800);      // diagonal 1000
    const Rect reference(0, 0, 1200, 1600); // diagonal 2000
    Settings s = Settings::Read(DefaultSquintParameters());
    // The blur of the ghost radius against the bounds (5 px) and the streaks
    // against the reference (24 px).
    const int32_t blur = MultirateGaussianRadius(5.0f);
    // With a blur reach of 0 the later checks could not tell a margin that follows the blur from
    // one that is simply empty.
    ASSERT_GT(blur, 0);
    EXPECT_EQ(SourceMargin(s, bounds, reference), std::max(blur, 24));
    s.drawStreaks = false;
    EXPECT_EQ(SourceMargin(s, bounds, reference), blur);
    // The fields are set directly, without going through Settings::Read. A radius of 0 gives a
    // margin of 0 here, while the render area would still grow by 2.
    s.ghostRadius = MultiModeValue(kScalingModeFixed, 0.0);
    EXPECT_EQ(SourceMargin(s, bounds, reference), 0);
    s.drawStreaks = true;
    // With no blur reach left, the streak length alone decides the margin.
    EXPECT_EQ(SourceMargin(s, bounds, reference), 24);
    // The blur's sigma measures against the reference at the pixel scale.
    s.ghostRadius = MultiModeValue(kScalingModeAdaptive, 10.0);
    // 10 % x 0.05 of the reference's 2000 is 10 pixels, halved by the pixel scale of 2. Measured
    // against the bounds it would have been 2.5.
    EXPECT_FLOAT_EQ(GhostSigma(s, reference, 2.0f), 5.0f);
}

TEST(SquintFilterTest, SettingsKeepBothSizesAndPassTheBrightnessOn)
{
    struct Case {
        const char* name;
        QString size; ///< given to both sizes
        MultiModeValue expected;
    };
    // Values outside a range move to its nearest end: -4 pixels to 0, 250 % to 100 %. The last row
    // has a readable mode but no usable number, so it keeps the fixed mode with 0 and does not
    // fall back to 50 % as the text "ten" does in the render area test.
    const Case cases[] = {
        {"in range", SizeValueText(kScalingModeFixed, 120), MultiModeValue(kScalingModeFixed, 120)},
        {"negative pixels", SizeValueText(kScalingModeFixed, -4), MultiModeValue(kScalingModeFixed, 0)},
        {"huge pixels", SizeValueText(kScalingModeFixed, 3e9), MultiModeValue(kScalingModeFixed, 2000)},
        {"huge percent", SizeValueText(kScalingModeAdaptive, 250), MultiModeValue(kScalingModeAdaptive, 100)},
        {"unreadable", QStringLiteral("nan 1179870840"), MultiModeValue(kScalingModeFixed, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultSquintParameters();
        map[kGhostRadius] = c.size;
        // One expected value serves both sizes because their rows declare the same ranges.
        map[kStreakLength] = c.size;
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.ghostRadius, c.expected);
        EXPECT_EQ(s.streakLength, c.expected);
    }
    // The brightness only scales the field and cancels out: as stored.
    ParameterMap map = DefaultSquintParameters();
    // 0 and 5000 lie on either side of the slider's 10..100, so a clamp at either end would show.
    map[kStreakBrightness] = 0;
    EXPECT_EQ(Settings::Read(map).streakBrightness, 0);
    map[kStreakBrightness] = 5000;
    EXPECT_EQ(Settings::Read(map).streakBrightness, 5000);
}

TEST(SquintFilterTest, UpgradeCopiesTheGenericSeed)
{
    const boost::shared_ptr<SquintFilter> filter = MakeSquintFilter();
    ParameterMap map = DefaultSquintParameters();
    // The two seeds differ, so the checks reveal the direction of the copy: 7 must replace 3, not
    // the reverse.
    map[kLegacySeed] = 7;
    map[kRandomSeed] = 3;
    filter->UpgradeParameters(map, QStringLiteral("Squint"));
    EXPECT_EQ(map.value(kRandomSeed).toInt(), 7);
    // The old code keeps its value, as the upgrade copies and does not move.
    EXPECT_EQ(map.value(kLegacySeed).toInt(), 7);

    // Without 'SdnR' both codes end up present and empty.
    map = DefaultSquintParameters();
    filter->UpgradeParameters(map, QStringLiteral("Squint"));
    // Reading the absent key by index inserts it with an invalid QVariant, and that empty value
    // then overwrites the default seed of 1.
    ASSERT_TRUE(map.contains(kLegacySeed));
    EXPECT_FALSE(map.value(kLegacySeed).isValid());
    EXPECT_FALSE(map.value(kRandomSeed).isValid());
    const ParameterMap defaults = DefaultSquintParameters();
    // Walks the defaults and not the upgraded map, so the added legacy key is not visited; the
    // random seed is skipped because it was just emptied.
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        if (it.key() != kRandomSeed) {
            EXPECT_EQ(map.value(it.key()), it.value()) << it.key();
        }
    }
}

TEST(SquintFilterTest, OlderSettingsAreReadAsTheBaseReadsThem)
{
    // No Squint code is seeded first: an old seed under 'SdnR' is only read
    // when the map already holds the key.
    const boost::shared_ptr<SquintFilter> filter = MakeSquintFilter();
    // The radius and brightness differ from their defaults of 10 and 40, so finding 25 and 70
    // later proves that they came from the text.
    const QString xml = effecttest::LegacySettingXml({{kGhostRadius, QStringLiteral("25 1179869540")},
                                                      {kStreakBrightness, QStringLiteral("70")},
                                                      {kLegacySeed, QStringLiteral("9")}});
    QString log;
    ParameterMap map = DefaultSquintParameters();
    // The reader's log is printed if it fails.
    ASSERT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("Squint"), map, log)) << log.toStdString();
    EXPECT_EQ(map.value(kGhostRadius).toString(), QStringLiteral("25 1179869540"));
    EXPECT_EQ(map.value(kStreakBrightness).toInt(), 70);
    // The text holds a legacy seed, but the default map has no such key, so the value is dropped.
    EXPECT_FALSE(map.contains(kLegacySeed));

    map = DefaultSquintParameters();
    // Any value would do here, since it is the key's presence that lets the 9 in; 0 differs from
    // 9, so the check below shows the overwrite.
    map[kLegacySeed] = 0;
    ASSERT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("Squint"), map, log)) << log.toStdString();
    EXPECT_EQ(map.value(kLegacySeed).toInt(), 9);
}

} // namespace
} // namespace didora::squint
