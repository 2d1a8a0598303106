// The Snow Drift filter: its parameter declaration and default texts,
// identity, the render areas of the worked examples, the values kept to
// their panel ranges, and the translation of the previous version's
// settings.

#include "effects/SnowDrift/SnowDriftFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

namespace didora::snowdrift {
namespace {

using effecttest::SizeValueText;

const auto MakeSnowDriftFilter = &effecttest::MakeDeclaredEffect<SnowDriftFilter>;
const auto DefaultSnowDriftParameters = &effecttest::EffectDefaults<SnowDriftFilter>;

// Checks each parameter's key, type, default and panel text against a fixed table. The drift
// height and the shadow colour are stored as text, so their defaults are strings, the colour's
// with a trailing space.
TEST(SnowDriftFilterTest, DeclaresTwelveSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<SnowDriftFilter> filter = MakeSnowDriftFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("SDsh"), kTypeString, QStringLiteral("27 1179869540"), "Drift Height"},
        {FourCC("SDsc"), kTypeInt, 50, "Clumping"},
        {FourCC("SDsr"), kTypeInt, 50, "Surface Roughness"},
        {FourCC("SDsd"), kTypeInt, 30, "Droop"},
        {FourCC("SDbo"), kTypeBool, false, "Start from selection bottom"},
        {FourCC("SDdu"), kTypeInt, 10, "Dust on All Features"},
        {FourCC("SDid"), kTypeInt, 20, "Dust on Bright Features"},
        {FourCC("SDdt"), kTypeInt, 70, "Bright Features Threshold"},
        {FourCC("SDrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("SDli"), kTypeInt, 126, "Light Direction"},
        {FourCC("SDss"), kTypeInt, 50, "Shadow Strength"},
        {FourCC("SDco"), kTypeString, QStringLiteral("RGB: 9 46 101 "), "Shadow Color"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmsD"), cases);
}

TEST(SnowDriftFilterTest, Identity)
{
    const boost::shared_ptr<SnowDriftFilter> filter = MakeSnowDriftFilter();
    EXPECT_EQ(SnowDriftFilter::kEffectCode, FourCC("lmsD"));
    EXPECT_STREQ(SnowDriftFilter::kDisplayName, "Snow");
    EXPECT_EQ(filter->InternalName(), QStringLiteral("SnowDrift"));
    // The mode is 4 with the full defaults and with an empty map alike, so it must not depend on a
    // parameter being present.
    EXPECT_EQ(filter->NewLayerMode(0, DefaultSnowDriftParameters()), 4);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 4);
    EXPECT_TRUE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
}

// Each case changes at most one default, expands the same rectangle and compares all four sides.
// The top grows by the drift height plus the headroom, the bottom by the headroom plus the droop's
// share, both rounded up to whole pixels.
TEST(SnowDriftFilterTest, RenderAreaOfTheWorkedExamples)
{
    // A 600 x 800 reference (diagonal 1000): the default 27 % with factor 0.1
    // is hd = 27 pixels, the headroom 3.51.
    const boost::shared_ptr<SnowDriftFilter> filter = MakeSnowDriftFilter();
    const Rect reference(0, 0, 600, 800);
    // All cases expect 100 - 20 = 80 and 300 + 20 = 320, so neither the drift height nor the
    // preview scale may alter the growth of the sides.
    const Rect r(100, 200, 300, 400); // 200 wide: the sides grow by 20
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        double scale;
        Rect expected;
    };
    // The expected rows are offsets from r: the defaults give 200 - 31 = 169 and 400 + 8 = 408,
    // and starting from the bottom adds another 8 to give 416. The huge drift puts the top at
    // -2060, so the result is not clipped to the reference.
    const Case cases[] = {
        // Top: ceil(27 + 3.51) = 31; bottom: ceil(3.51 + 0.005 x 27 x 30) = 8.
        {"defaults", {}, 1.0, Rect(80, 169, 320, 408)},
        {"no drift", {{kDriftHeight, SizeValueText(kScalingModeAdaptive, 0)}}, 1.0, Rect(80, 200, 320, 400)},
        {"from the bottom: the bottom grows twice", {{kFromBottom, true}}, 1.0, Rect(80, 169, 320, 416)},
        {"droop absent: the headroom alone", {{kDroop, QVariant()}}, 1.0, Rect(80, 169, 320, 404)},
        {"start from bottom absent: once", {{kFromBottom, QVariant()}}, 1.0, Rect(80, 169, 320, 408)},
        // hd = 100: top ceil(113), bottom ceil(13 + 15).
        {"pixels", {{kDriftHeight, SizeValueText(kScalingModeFixed, 100)}}, 1.0, Rect(80, 87, 320, 428)},
        // hd = 13.5: top ceil(15.255) = 16, bottom ceil(1.755 + 2.025) = 4.
        {"preview scale", {}, 2.0, Rect(80, 184, 320, 404)},
        // Kept to 2000 pixels: top ceil(2260), bottom ceil(260 + 300).
        {"huge drift", {{kDriftHeight, SizeValueText(kScalingModeFixed, 1e9)}}, 1.0, Rect(80, -2060, 320, 960)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = effecttest::WithValues(DefaultSnowDriftParameters(), c.values);
        // An invalid value marks a parameter that should be absent, so its key is taken out; an
        // invalid value under a present key would be a different input.
        if (c.values.size() == 1 && !c.values[0].second.isValid())
            map.remove(c.values[0].first);
        EXPECT_EQ(filter->ExpandRenderRect(r, reference, c.scale, map), c.expected);
        // Ties the headroom to the height after clamping and scaling: 3.51 for 27, and 0 for no
        // drift.
        EXPECT_DOUBLE_EQ(DriftHeadroom(Settings::Read(map), reference, c.scale),
                         0.13 * DriftHeightPixels(Settings::Read(map), reference, c.scale));
    }
}

// Stores each value over the defaults and reads it back through Settings::Read. Clumping is held
// to 0..200, roughness and droop to 0..100; the threshold shows an upper bound only, so -40 stays,
// and the dust amounts pass unchanged. Text that is no number reads as 0.
TEST(SnowDriftFilterTest, ValuesThatReachDivisorsAndRootsKeepTheirHazardBounds)
{
    // Clumping above 200 makes the pile heights and the snow level negative;
    // negative roughness reaches a square root; a threshold of 101 divides by
    // 0; the droop and the roughness's upper end size the render area and a
    // blur. The dust amounts only scale what is clamped later.
    struct Case {
        int32_t code;
        QVariant stored;
        int32_t kept;
    };
    const Case cases[] = {
        {kClumping, -50, 0},          {kClumping, 150, 150},
        {kClumping, 200, 200},        {kClumping, 400, 200},
        {kRoughness, -1, 0},          {kRoughness, 101, 100},
        {kDroop, 1000, 100},          {kDroop, -3, 0},
        {kDustAll, 250, 250},         {kDustBright, -9, -9},
        {kBrightThreshold, 100, 100}, {kBrightThreshold, 101, 100},
        {kBrightThreshold, -40, -40}, {kClumping, QStringLiteral("lots"), 0},
    };
    // The threshold is the default branch, so a new code needs its own case here or it would be
    // compared with the wrong field.
    auto get = [](const Settings& s, int32_t code) {
        switch (code) {
        case kClumping:
            return s.clumping;
        case kRoughness:
            return s.roughness;
        case kDroop:
            return s.droop;
        case kDustAll:
            return s.dustAll;
        case kDustBright:
            return s.dustBright;
        default:
            return s.brightThreshold;
        }
    };
    for (const Case& c : cases) {
        ParameterMap map = DefaultSnowDriftParameters();
        map[c.code] = c.stored;
        EXPECT_EQ(get(Settings::Read(map), c.code), c.kept) << c.stored.toString().toStdString();
    }
    ParameterMap map = DefaultSnowDriftParameters();
    // The height is held to 0..2000: -5 becomes 0 and 5000 becomes 2000, the same cap that gives
    // 2260 in the huge drift case above.
    map[kDriftHeight] = SizeValueText(kScalingModeAdaptive, -5);
    EXPECT_EQ(Settings::Read(map).driftHeight.value, 0.0);
    map[kDriftHeight] = SizeValueText(kScalingModeFixed, 5000);
    EXPECT_EQ(Settings::Read(map).driftHeight.value, 2000.0);
}

// Translation takes two steps in this order: ReadSettingsXml puts the XML's values under the old
// keys, then UpgradeParameters copies them from there to the current keys.
TEST(SnowDriftFilterTest, PreviousVersionSettingsAreTranslated)
{
    const boost::shared_ptr<SnowDriftFilter> filter = MakeSnowDriftFilter();
    QString log;
    ParameterMap map = DefaultSnowDriftParameters();
    EXPECT_TRUE(
        filter->ReadSettingsXml(effecttest::LegacySettingXml({{kLegacySeed, QStringLiteral("12")},
                                                              {kLegacyFromBottom, QStringLiteral("true")},
                                                              {kLegacyShadowStrength, QStringLiteral("77")},
                                                              {kLegacyShadowColor, QStringLiteral("RGB: 1 2 3 ")}}),
                                QStringLiteral("SnowDrift"), map, log));
    filter->UpgradeParameters(map, QStringLiteral("SnowDrift"));
    EXPECT_EQ(map.value(kRandomSeed), QVariant(12));
    EXPECT_EQ(map.value(kFromBottom), QVariant(true));
    EXPECT_EQ(map.value(kShadowStrength), QVariant(77));
    EXPECT_EQ(map.value(kShadowColor), QVariant(QStringLiteral("RGB: 1 2 3 ")));
    EXPECT_TRUE(map.contains(kLegacySeed)); // the old keys stay

    // An older setting without the seed leaves 'SdnR' at 0, which the upgrade
    // copies.
    ParameterMap bare = DefaultSnowDriftParameters();
    EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml({}), QStringLiteral("SnowDrift"), bare, log));
    EXPECT_EQ(bare.value(kLegacySeed), QVariant(0));
    EXPECT_EQ(bare.value(kLegacyShadowColor), QVariant(QString()));
    EXPECT_EQ(bare.value(kLegacyFromBottom), QVariant(false));
    filter->UpgradeParameters(bare, QStringLiteral("SnowDrift"));
    // The seed ends at 0 although the map began with the default of 1, because the upgrade
    // overwrites the current value.
    EXPECT_EQ(bare.value(kRandomSeed), QVariant(0));

    // Without any old key the current ones become empty values.
    ParameterMap none = DefaultSnowDriftParameters();
    filter->UpgradeParameters(none, QStringLiteral("SnowDrift"));
    for (int32_t code : {kRandomSeed, kFromBottom, kShadowStrength, kShadowColor}) {
        // Looking up a missing key would also yield an invalid value, so presence is checked first
        // to tell an emptied parameter from a removed one.
        ASSERT_TRUE(none.contains(code));
        EXPECT_FALSE(none.value(code).isValid());
    }
    // The old key is in the map after the upgrade although no settings were read.
    EXPECT_TRUE(none.contains(kLegacyShadowStrength));
}

} // namespace
} // namespace didora::snowdrift
