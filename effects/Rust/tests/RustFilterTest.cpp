// The Rust filter: parameter texts and defaults, what it answers, its two
// margins and the rectangles of a render with their worked values, the
// translation of the previous version's settings, the ranges a setting is
// kept to, and the coverage threshold's worked values.

#include "effects/Rust/RustFilter.h"
#include "effects/Rust/RustLayers.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::rust {
namespace {

using effecttest::SizeValueText;

const auto MakeRustFilter = &effecttest::MakeDeclaredEffect<RustFilter>;
const auto DefaultRustParameters = &effecttest::EffectDefaults<RustFilter>;

/// 800 x 600: a diagonal of 1000 pixels.
const Rect kImage(0, 0, 800, 600);

Settings SettingsWith(const std::vector<std::pair<int32_t, QVariant>>& values)
{
    return Settings::Read(effecttest::WithValues(DefaultRustParameters(), values));
}

TEST(RustFilterTest, DeclaresElevenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<RustFilter> filter = MakeRustFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("RUss"), kTypeString, QStringLiteral("42 1179869540"), "Feature Size"},
        {FourCC("RUcv"), kTypeInt, 40, "Coverage"},
        {FourCC("RUsr"), kTypeInt, 50, "Edge Roughness"},
        {FourCC("RUes"), kTypeInt, 10, "Soften Spots"},
        {FourCC("RUtr"), kTypeInt, 50, "Texture Variation"},
        {FourCC("RUco"), kTypeString, QStringLiteral("RGB: 193 72 7 "), "Rust Color"},
        {FourCC("RUds"), kTypeBool, true, "Draw water streaks"},
        {FourCC("RUsl"), kTypeString, QStringLiteral("23 1179869540"), "Streak Length"},
        {FourCC("RUst"), kTypeInt, 50, "Streak Opacity"},
        {FourCC("RUsi"), kTypeBool, false, "Seamless tile"},
        {FourCC("RUrs"), kTypeInt, 1, "Random Seed"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmrU"), cases);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kFeatureSize), 0.2f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kStreakLength), 0.2f);
}

TEST(RustFilterTest, AnswersTheSameForEverySetting)
{
    const boost::shared_ptr<RustFilter> filter = MakeRustFilter();
    EXPECT_EQ(RustFilter::kEffectCode, FourCC("lmrU"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Rust"));
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_EQ(filter->EffectCount(), 1);
    for (const ParameterMap& map : {DefaultRustParameters(), ParameterMap()})
        EXPECT_EQ(filter->NewLayerMode(0, map), 1);
}

TEST(RustFilterTest, MarginsAndRenderArea)
{
    const boost::shared_ptr<RustFilter> filter = MakeRustFilter();
    const Rect selection(100, 100, 300, 200);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        double feature;
        int32_t spot, streak;
        Rect area;
    };
    const Case cases[] = {
        // Feature 84: spot 1 + ceil(0.42 x 3) = 3; streak length 46: margin 69.
        {"defaults", {}, 84.0, 3, 69, Rect(94, 94, 306, 275)},
        {"no softening", {{kSoftenSpots, 0}}, 84.0, 1, 69, Rect(96, 96, 304, 273)},
        {"soften 100", {{kSoftenSpots, 100}}, 84.0, 1 + 13, 69, Rect(83, 83, 317, 286)},
        {"no streaks", {{kDrawStreaks, false}}, 84.0, 3, 69, Rect(97, 97, 303, 203)},
        // A streak length of 0 still grows by 3 on every side.
        {"streak length 0",
         {{kStreakLength, SizeValueText(kScalingModeAdaptive, 0)}},
         84.0,
         3,
         0,
         Rect(94, 94, 306, 206)},
        {"seamless",
         {{kSoftenSpots, 100}, {kStreakLength, SizeValueText(kScalingModeFixed, 900)}, {kSeamless, true}},
         84.0,
         14,
         1350,
         selection},
        // An absent feature size counts as 50 %, not as 0.
        {"no feature size", {{kFeatureSize, QVariant()}}, 100.0, 3, 69, Rect(94, 94, 306, 275)},
        // ceil(1.5) + ceil(0.0005 x 600 x 10 x 3).
        {"feature 600 px",
         {{kFeatureSize, SizeValueText(kScalingModeFixed, 600)}},
         600.0,
         2 + 9,
         69,
         Rect(86, 86, 314, 283)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(DefaultRustParameters(), c.values);
        const Settings s = Settings::Read(map);
        EXPECT_FLOAT_EQ(FeaturePixels(s, kImage), c.feature);
        const RustMarginPair m = RustMargins(s, kImage);
        EXPECT_EQ(m.spot, c.spot);
        EXPECT_EQ(m.streak, c.streak);
        for (double scale : {1.0, 0.5})
            EXPECT_EQ(filter->ExpandRenderRect(selection, kImage, scale, map), c.area);
    }
}

TEST(RustFilterTest, SourceAndWorkingRectangles)
{
    const Rect selection(100, 100, 300, 200);
    const Rect chunk(150, 150, 250, 250);
    // The chunk reaching the streak margin (69) and 3 more up, 3 on the
    // other sides; without streaks the chunk itself; seamless the selection.
    EXPECT_EQ(RustInputRect(chunk, selection, SettingsWith({}), kImage), Rect(147, 78, 253, 253));
    EXPECT_EQ(RustInputRect(chunk, selection, SettingsWith({{kDrawStreaks, false}}), kImage), chunk);
    EXPECT_EQ(RustInputRect(chunk, selection, SettingsWith({{kSeamless, true}}), kImage), selection);

    // A cell's own rectangles: S = selection grown by the spot margin (3),
    // S2 = S reaching 69 further down, grown by 3; K = cell grown by 3,
    // reaching 69 further up, grown by 3.
    const Rect cell(150, 180, 250, 230);
    RustRenderRects r = RustRectsFor(SettingsWith({}), selection, kImage, cell);
    EXPECT_EQ(r.coverage, Rect(144, 105, 256, 203));
    EXPECT_EQ(r.streaks, Rect(144, 105, 256, 236));
    // Seamless: S is the selection itself; K grows as before.
    r = RustRectsFor(SettingsWith({{kSeamless, true}}), selection, kImage, cell);
    EXPECT_EQ(r.coverage, Rect(144, 105, 256, 200));
    // Without streaks: the cell grown by the spot margin, inside S.
    r = RustRectsFor(SettingsWith({{kDrawStreaks, false}}), selection, kImage, cell);
    EXPECT_EQ(r.coverage, Rect(147, 177, 253, 203));
    EXPECT_EQ(r.streaks, r.coverage);
    // A cell farther from the selection than the margins reach: nothing.
    r = RustRectsFor(SettingsWith({}), selection, kImage, Rect(500, 400, 540, 440));
    EXPECT_TRUE(r.coverage.IsEmpty());
}

TEST(RustFilterTest, OlderSettingsTranslate)
{
    const boost::shared_ptr<RustFilter> filter = MakeRustFilter();
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> params;
        int32_t seed;
        bool seamless;
    };
    const Case cases[] = {
        {"both old keys", {{kLegacySeed, QStringLiteral("7")}, {kLegacyTile, QStringLiteral("true")}}, 7, true},
        // The reader stores 'RndS' 0 and 'TIle' false before reading.
        {"neither", {{kCoverage, QStringLiteral("77")}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultRustParameters();
        QString log;
        ASSERT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(c.params), QStringLiteral("Rust"), map, log))
            << log.toStdString();
        filter->UpgradeParameters(map, QStringLiteral("Rust"));
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        EXPECT_EQ(ParameterValueAsBool(map, kSeamless), c.seamless);
        EXPECT_TRUE(map.contains(kLegacySeed));
        EXPECT_TRUE(map.contains(kLegacyTile));
    }
    // Without 'RndS' both keys end up present and empty; the seed reads 0.
    ParameterMap bare;
    filter->UpgradeParameters(bare, QStringLiteral("Rust"));
    for (int32_t code : {kLegacySeed, kRandomSeed, kLegacyTile, kSeamless}) {
        ASSERT_TRUE(bare.contains(code));
        EXPECT_FALSE(bare.value(code).isValid());
    }
    EXPECT_EQ(bare.size(), 4);
    EXPECT_EQ(Settings::Read(bare).seed, 0);
}

TEST(RustFilterTest, SettingsKeepSizesToTheirRanges)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        double feature; ///< against kImage
        int32_t soften;
    };
    const Case cases[] = {
        // 'RUss' 0 gave zero noise cells: the fields keep their cells above
        // 0 and the spots' margin is at least a pixel, so below the panel
        // the size is read as stored.
        {"feature 0 %", {{kFeatureSize, SizeValueText(kScalingModeAdaptive, 0)}}, 0.0, 10},
        {"feature 0 px", {{kFeatureSize, SizeValueText(kScalingModeFixed, 0)}}, 0.0, 10},
        {"feature 0.5 px", {{kFeatureSize, SizeValueText(kScalingModeFixed, 0.5)}}, 0.5, 10},
        {"feature negative", {{kFeatureSize, SizeValueText(kScalingModeFixed, -7)}}, 0.0, 10},
        {"feature huge", {{kFeatureSize, QStringLiteral("1e300 1179870840")}}, 600.0, 10},
        // Soften Spots sets the blur and the margin.
        {"soften huge", {{kSoftenSpots, 2000000000}}, 84.0, 100},
        {"soften negative", {{kSoftenSpots, -5}}, 84.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = SettingsWith(c.values);
        EXPECT_FLOAT_EQ(FeaturePixels(s, kImage), c.feature);
        EXPECT_EQ(s.softenSpots, c.soften);
    }
    EXPECT_EQ(RustMargins(SettingsWith({{kFeatureSize, SizeValueText(kScalingModeFixed, 0)}}), kImage).spot, 1);
    EXPECT_FLOAT_EQ(SettingsWith({{kStreakLength, SizeValueText(kScalingModeFixed, 1e9)}}).streakLength.value, 1000.0);
    EXPECT_EQ(RustMargins(SettingsWith({{kStreakLength, SizeValueText(kScalingModeFixed, 1e9)}}), kImage).streak, 1500);
}

TEST(RustCoverageTest, ThresholdOfThePattern)
{
    // Coverage 0, Soften Spots 10 (N = 1/30), v = 1: Q = 0.42 + 0.5 (1 + 1/15),
    // about 0.953; full rust only above Q + N, about 0.987.
    const double N = 10 / 300.0;
    const double Q = 1.0 * ((1.0 + N) - 0.0 * (1.0 + 2.0 * N) - 0.5) + 0.42;
    EXPECT_NEAR(Q, 0.42 + 0.5 * (1.0 + 1.0 / 15.0), 1e-12);
    struct Case {
        const char* name;
        double v, r;
        int32_t coverage, soften;
        double expected;
    };
    const double middle = Q; // t = 0.5 in the middle of the band
    const Case cases[] = {
        {"above the band", 1.0, 0.99, 0, 10, 1.0},
        {"below the band", 1.0, 0.9, 0, 10, 0.0},
        {"band's middle", 1.0, middle, 0, 10, 0.5},
        {"band's lower edge", 1.0, Q - N, 0, 10, 0.0},
        // Coverage 100 or more: the softened mask itself.
        {"coverage 100", 0.4, -1.0, 100, 10, 0.4},
        {"coverage 250", 0.7, -1.0, 250, 10, 0.7},
        // Outside the selection nothing rusts.
        {"no mask", 0.0, 1.0, 40, 10, 0.0},
        // Soften 0: an empty band, a value exactly on the threshold gives 0.
        {"on the threshold, no band", 1.0, 1.0 * (1.0 - 0.4 - 0.5) + 0.42, 40, 0, 0.0},
        {"just above, no band", 1.0, 1.0 * (1.0 - 0.4 - 0.5) + 0.42 + 1e-9, 40, 0, 1.0},
        // At 50 % the mask only scales the result: Q = 0.42 for every v.
        {"half coverage, half mask", 0.5, 0.9, 50, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(RustCoverageValue(c.v, c.r, c.coverage, c.soften), c.expected, 1e-9);
    }
}

} // namespace
} // namespace didora::rust
