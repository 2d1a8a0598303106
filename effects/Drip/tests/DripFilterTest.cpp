// The Drip filter: parameter declaration, identity, the drip reach, the
// translation of the previous version's presets, the reading of a setting and
// the factory presets.

#include "effects/Drip/DripFilter.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace didora::drip {
namespace {

using effecttest::SizeValueText;

// Pointers to the test helpers instantiated for DripFilter. They are called like functions, but
// default arguments of the helper cannot be used through them, so every argument has to be written
// out.
const auto MakeDripFilter = &effecttest::MakeDeclaredEffect<DripFilter>;
const auto DefaultDripParameters = &effecttest::EffectDefaults<DripFilter>;

// Pins the stored form of all thirteen parameters: key, value type, default and panel text. Sizes,
// lighting and the shadow colour are saved as text, the rest as integers. Adding a parameter or
// changing a default means changing this table in the same edit.
TEST(DripFilterTest, DeclaresThirteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<DripFilter> filter = MakeDripFilter();
    // In declaration order, as presets and the panel know them.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("DRdl"), kTypeString, QStringLiteral("20 1179869540"), "Drip Length"},
        {FourCC("DRdw"), kTypeString, QStringLiteral("20 1179869540"), "Width"},
        {FourCC("DRds"), kTypeInt, 33, "Density"},
        {FourCC("DRdt"), kTypeInt, 50, "Taper"},
        {FourCC("DRdd"), kTypeInt, 20, "Dribble"},
        {FourCC("DRrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("DRml"), kTypeString, QStringLiteral("10 1179869540"), "Melt Length"},
        {FourCC("DRmw"), kTypeString, QStringLiteral("30 1179869540"), "Ripple Width"},
        {FourCC("DRmp"), kTypeInt, 23, "Pooling"},
        {FourCC("DRli"), kTypeString, QStringLiteral("127.000000 63.000000 50.000000 60.000000 RGB: 255 255 255 "),
         "Lighting"},
        {FourCC("ICdl"), kTypeInt, 70, "Shadow Strength"},
        {FourCC("ICdc"), kTypeString, QStringLiteral("RGB: 0 0 0 "), "Shadow Color"},
        {FourCC("DRlc"), kTypeInt, 70, "Lighting Coverage"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmdR"), cases);
}

// A shape is preferred but not required, so the filter must also accept a picture without a
// selection. The layer mode is asked for once with the defaults and once with an empty map; both
// must give 4, so the answer may not depend on a key being present.
TEST(DripFilterTest, IdentityAndLayerMode)
{
    const boost::shared_ptr<DripFilter> filter = MakeDripFilter();
    EXPECT_EQ(DripFilter::kEffectCode, FourCC("lmdR"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Drip"));
    EXPECT_TRUE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_EQ(filter->NewLayerMode(0, DefaultDripParameters()), 4);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 4);
}

// Checks how far the render rectangle grows downwards for melt and drips, with left, top and right
// unchanged. The melt adds its length plus the ripple width, the drips their length plus twice the
// drip width. A part whose length is zero or negative adds nothing, whatever its width.
TEST(DripFilterTest, DripReachGrowsOnlyTheBottom)
{
    // The reference rectangle's diagonal is 500 pixels.
    const Rect reference(0, 0, 300, 400);
    // Starts away from the origin and differs from the reference, so a result built from the
    // reference's position or size would not match.
    const Rect r(10, 20, 110, 80);
    const QString none = SizeValueText(kScalingModeFixed, 0);
    struct Case {
        const char* name;
        QString meltLength, rippleWidth, dripLength, dripWidth;
        double scale;
        int32_t growth;
    };
    // Each part is rounded up before the two are added. In "both", 32.5 becomes 33 and 54.5
    // becomes 55, giving 88, where one ceiling over the sum would give 87. The scale divides pixel
    // sizes: at 2.0, 16.25 becomes 17 and 27.25 becomes 28, giving 45. In "adaptive", the drip
    // part is 42 for the length plus 2 x 2.75 for the 5.5 % width, so 47.5 becomes 48.
    const Case cases[] = {
        {"neither", none, SizeValueText(kScalingModeFixed, 20.5), none, SizeValueText(kScalingModeFixed, 7.25), 1.0, 0},
        {"negative lengths", SizeValueText(kScalingModeFixed, -12), SizeValueText(kScalingModeFixed, 20.5),
         SizeValueText(kScalingModeAdaptive, -40), SizeValueText(kScalingModeFixed, 7.25), 1.0, 0},
        // ceil(12 + 20.5)
        {"melt only", SizeValueText(kScalingModeFixed, 12), SizeValueText(kScalingModeFixed, 20.5), none,
         SizeValueText(kScalingModeFixed, 7.25), 1.0, 33},
        // ceil(40 + 2 x 7.25)
        {"drips only", none, SizeValueText(kScalingModeFixed, 20.5), SizeValueText(kScalingModeFixed, 40),
         SizeValueText(kScalingModeFixed, 7.25), 1.0, 55},
        // each sum to its own ceiling
        {"both", SizeValueText(kScalingModeFixed, 12), SizeValueText(kScalingModeFixed, 20.5),
         SizeValueText(kScalingModeFixed, 40), SizeValueText(kScalingModeFixed, 7.25), 1.0, 88},
        // ceil(6 + 10.25) + ceil(20 + 7.25)
        {"preview scale", SizeValueText(kScalingModeFixed, 12), SizeValueText(kScalingModeFixed, 20.5),
         SizeValueText(kScalingModeFixed, 40), SizeValueText(kScalingModeFixed, 7.25), 2.0, 45},
        // percent of the diagonal: ceil(10 % x 0.3 x 500 + 30 % x 0.15 x 500) + ceil(21 % x 0.4 x 500 + 2 x 3 % x 0.1 x 500)
        {"adaptive", SizeValueText(kScalingModeAdaptive, 10), SizeValueText(kScalingModeAdaptive, 30),
         SizeValueText(kScalingModeAdaptive, 21), SizeValueText(kScalingModeAdaptive, 5.5), 1.0, 38 + 48},
        // a ripple narrower than the panel offers, as stored: ceil(39.5 + 4.5)
        {"narrow ripple", SizeValueText(kScalingModeFixed, 39.5), SizeValueText(kScalingModeFixed, 4.5), none,
         SizeValueText(kScalingModeFixed, 7.25), 1.0, 44},
        // a width that draws no drips adds nothing beside the length
        {"no drip width", none, none, SizeValueText(kScalingModeFixed, 40), SizeValueText(kScalingModeFixed, 0), 1.0,
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four sizes are overwritten below, so no default length or width leaks into the
        // expected growth.
        ParameterMap map = DefaultDripParameters();
        map[kMeltLength] = c.meltLength;
        map[kRippleWidth] = c.rippleWidth;
        map[kDripLength] = c.dripLength;
        map[kDripWidth] = c.dripWidth;
        const Rect grown = MakeDripFilter()->ExpandRenderRect(r, reference, c.scale, map);
        EXPECT_EQ(grown, Rect(10, 20, 110, 80 + c.growth));
    }
}

// Text that cannot be read as a size must reach exactly as far as an adaptive 50, not fall back to
// zero or to the parameter's default.
TEST(DripFilterTest, DamagedSizeTextCountsAsHalfTheDiagonal)
{
    const Rect reference(0, 0, 300, 400);
    const Rect r(0, 0, 50, 50);
    ParameterMap damaged = DefaultDripParameters();
    damaged[kDripLength] = QStringLiteral("twenty");
    ParameterMap half = DefaultDripParameters();
    half[kDripLength] = SizeValueText(kScalingModeAdaptive, 50);
    const boost::shared_ptr<DripFilter> filter = MakeDripFilter();
    EXPECT_EQ(filter->ExpandRenderRect(r, reference, 1.0, damaged), filter->ExpandRenderRect(r, reference, 1.0, half));
    // Keeps the equality above from passing with two rectangles that did not grow. By the adaptive
    // factors of the reach test, the length alone gives 50 % x 0.4 x 500 = 100 pixels, which puts
    // the bottom at 150; the other sizes must take it further.
    EXPECT_GT(filter->ExpandRenderRect(r, reference, 1.0, damaged).bottom, 150);
}

// Reading a setting bounds only the values that could do harm. Lengths and the ripple width are
// limited and pooling has an upper limit; the other integers pass through unchanged, so code that
// uses them has to cope with the whole int32 range.
TEST(DripFilterTest, SettingsKeepOnlyHazardsToTheirBounds)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    ParameterMap map = DefaultDripParameters();
    map[kDripLength] = SizeValueText(kScalingModeFixed, 9000);
    map[kDripWidth] = SizeValueText(kScalingModeAdaptive, 1);
    map[kMeltLength] = QStringLiteral("nan 1179870840");
    map[kRippleWidth] = SizeValueText(kScalingModeFixed, 1e9);
    map[kDensity] = kMax;
    map[kTaper] = -3;
    map[kDribble] = kMax;
    map[kPooling] = kMin;
    map[kShadowStrength] = 400;
    map[kLightingCoverage] = -1;
    const Settings s = Settings::Read(map);
    // Lengths grow the work area: kept to the panel's ends.
    EXPECT_EQ(s.dripLength, MultiModeValue(kScalingModeFixed, 5000));
    // A length that is not a number becomes 0, which switches the melt off.
    EXPECT_EQ(s.meltLength, MultiModeValue(kScalingModeFixed, 0));
    EXPECT_EQ(s.rippleWidth, MultiModeValue(kScalingModeFixed, 800));
    // Below the panel's 5 %, as stored.
    EXPECT_EQ(s.dripWidth, MultiModeValue(kScalingModeAdaptive, 1));
    EXPECT_TRUE(s.drips);
    EXPECT_EQ(s.density, kMax);
    EXPECT_EQ(s.taper, -3);
    EXPECT_EQ(s.dribble, kMax);
    // Pooling has no lower limit: a negative value only raises the power 1 - 0.006 x pooling above
    // 1.
    EXPECT_EQ(s.pooling, kMin);
    EXPECT_EQ(s.shadowStrength, 400);
    EXPECT_EQ(s.coverage, -1);

    // The melt's power 1 - 0.006 pooling must not turn negative.
    map[kPooling] = 167;
    // 167 would give 1 - 1.002 = -0.002, while 166 gives 0.004, the last whole value with a
    // positive power.
    EXPECT_EQ(Settings::Read(map).pooling, 166);
    map[kPooling] = 166;
    EXPECT_EQ(Settings::Read(map).pooling, 166);

    // A width that is not a positive number draws no drips at all.
    for (const QString& text : {SizeValueText(kScalingModeFixed, 0), SizeValueText(kScalingModeAdaptive, -5),
                                QStringLiteral("nan 1179869540"), QStringLiteral("x 1179870840")}) {
        SCOPED_TRACE(text.toStdString());
        // Only the width changes here. The drip length in the map is still far above zero, so the
        // flag turns false because of the width alone.
        map[kDripWidth] = text;
        EXPECT_FALSE(Settings::Read(map).drips);
    }
}

// Settings stored under the old keys go through two steps, reading the XML into the map and then
// upgrading it. The old seed moves to the new seed key, and four old numbers and a colour are
// joined, in that order, into the one lighting text.
TEST(DripFilterTest, OldSettingsTranslate)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> params;
        int32_t seed;      ///< 'DRrs' afterwards
        QString lighting;  ///< 'DRli' afterwards
    };
    const Case cases[] = {
        {"every old key",
         {{FourCC("RndS"), QStringLiteral("7")},
          {FourCC("Drct"), QStringLiteral("30")},
          {FourCC("INcl"), QStringLiteral("40")},
          {FourCC("Brgh"), QStringLiteral("60")},
          {FourCC("Shrp"), QStringLiteral("20")},
          {FourCC("Clr "), QStringLiteral("RGB: 10 20 30 ")}},
         7,
         QStringLiteral("30.000000 40.000000 60.000000 20.000000 RGB: 10 20 30 ")},
        // The seeded keys still carry 0.0 and an empty colour (grey).
        {"no lighting keys",
         {{FourCC("RndS"), QStringLiteral("3")}},
         3,
         QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::shared_ptr<DripFilter> filter = MakeDripFilter();
        ParameterMap map = DefaultDripParameters();
        // The old seed key starts with a value that no case expects afterwards, so a result of 7
        // or 3 can only come from the XML.
        map[FourCC("RndS")] = 1;
        QString log;
        // Reading has to come before the upgrade, which translates what it finds in the map. A
        // failed read ends the test here and prints the log.
        ASSERT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(c.params), QStringLiteral("Drip"), map, log))
            << log.toStdString();
        filter->UpgradeParameters(map, QStringLiteral("Drip"));
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        // The map began with the default lighting, so the second case also shows that the upgrade
        // replaces an existing lighting text even when the setting has no old lighting keys.
        EXPECT_EQ(map.value(kLighting).toString(), c.lighting);
    }
}

// Upgrading a map with no keys at all must create both seed entries without giving them a value.
TEST(DripFilterTest, UpgradeOfABareMapAddsBothSeedKeysEmpty)
{
    const boost::shared_ptr<DripFilter> filter = MakeDripFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("Drip"));
    // Presence is checked separately because looking up a missing key also yields an invalid
    // value; the validity checks below could not tell the two apart.
    ASSERT_TRUE(map.contains(FourCC("RndS")));
    ASSERT_TRUE(map.contains(kRandomSeed));
    EXPECT_FALSE(map.value(FourCC("RndS")).isValid());
    EXPECT_FALSE(map.value(kRandomSeed).isValid());
    // An entry without a value reads as seed 0, not as the declared default of 1.
    EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), 0);
    // The lighting defaults filled from absent old keys.
    EXPECT_EQ(map.value(kLighting).toString(),
              QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "));
}

TEST(DripFilterTest, FactoryPresetsReadBackAndRender)
{
    // The preset folder is a macro supplied by the build. It has to expand to a quoted string
    // literal, or QStringLiteral does not compile.
    effecttest::ExpectFactoryPresets(MakeDripFilter(), kIdentity.code, Declarations(),
                                     QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 3);
}

} // namespace
} // namespace didora::drip
