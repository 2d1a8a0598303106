// The Weave filter: parameter declaration and defaults, identity, reading and
// upgrading the previous version's settings, the smear length's scale.

#include "effects/Weave/WeaveFilter.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::weave {
namespace {

// Pointers to the shared test helpers, bound to this filter and called like functions.
const auto MakeFilter = &effecttest::MakeDeclaredEffect<WeaveFilter>;
const auto Defaults = &effecttest::EffectDefaults<WeaveFilter>;

// Expected colours pass through KWColor's own text form, so the comparisons don't rest on its
// exact spelling.
QString Rgb(int r, int g, int b)
{
    return KWColor(r, g, b).ToString();
}

TEST(WeaveFilterTest, DeclaresFourteenSavedParametersWithTheirDefaults)
{
    const boost::shared_ptr<WeaveFilter> filter = MakeFilter();
    // Each row holds key, type, default and name. Sizes and fills have text defaults, which
    // Settings::Read below has to parse back into modes, numbers and colours.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("WMmo"), kTypeInt, FourCC("WMpl"), "Pattern"},
        {FourCC("WEor"), kTypeInt, 0, "Texture Orientation"},
        {FourCC("WErw"), kTypeString, QStringLiteral("51 1179869540"), "Ribbon Width"},
        {FourCC("WErc"), kTypeString, QStringLiteral("1718174256|RGB: 249 253 137 |RGB: 133 221 152 "), "Ribbon Color"},
        {FourCC("WEgw"), kTypeInt, 20, "Gap Width"},
        {FourCC("WEgf"), kTypeString, QStringLiteral("1718174258|RGB: 0 0 0 |RGB: 192 192 192 "), "Gap Fill"},
        {FourCC("WEst"), kTypeInt, 60, "Shadow Strength"},
        {FourCC("WEsl"), kTypeBool, false, "Seamless tile"},
        {FourCC("WErs"), kTypeInt, 1, "Random Seed"},
        {FourCC("WEtd"), kTypeInt, 25, "Thread Detail"},
        {FourCC("WEtl"), kTypeString, QStringLiteral("8 1179869540"), "Thread Smear Length"},
        {FourCC("WEsm"), kTypeBool, false, "Smear original image"},
        {FourCC("WEla"), kTypeInt, 0, "Distortion Amount"},
        {FourCC("WEfr"), kTypeInt, 0, "Edge Roughness"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmwE"), cases);
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Weave"));
    // An empty map has to give the same layer mode as the full defaults, so the answer may not
    // hang on a parameter being present.
    EXPECT_EQ(filter->NewLayerMode(0, Defaults()), 4);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 4);
    EXPECT_FALSE(filter->RequiresShape());

    // Checks the default texts from the reading side: a default that is declared as expected but
    // parsed wrongly would fail here.
    const Settings s = Settings::Read(Defaults());
    EXPECT_EQ(s.ribbonColor.mode, kLayerFillMode0);
    EXPECT_EQ(s.ribbonColor.color0.ToString(), Rgb(249, 253, 137));
    EXPECT_EQ(s.ribbonColor.color1.ToString(), Rgb(133, 221, 152));
    EXPECT_EQ(s.gapFill.mode, kLayerFillMode2);
    EXPECT_EQ(s.gapFill.color0.ToString(), Rgb(0, 0, 0));
    // The default ribbon is 2.55 % of the reference diagonal, the smear
    // 0.32 % at render scale.
    const Rect reference(0, 0, 3000, 4000);
    // The 3000 x 4000 reference has a diagonal of 5000, and 5000 x 0.05 x 51 / 100 = 127.5.
    EXPECT_FLOAT_EQ(MultiModeValueToPixels(reference, 1.0f, 0.05f, s.ribbonWidth), 127.5f);
    EXPECT_FLOAT_EQ(SmearPixels(s, reference, 1.0), 16.0f);
    // The scale divides the length: 16 pixels at scale 1 are 16 / 4 = 4 at scale 4.
    EXPECT_FLOAT_EQ(SmearPixels(s, reference, 4.0), 4.0f);
}

TEST(WeaveFilterTest, LegacySettingsAreReadAndUpgradedWithoutRemovingKeys)
{
    const boost::shared_ptr<WeaveFilter> filter = MakeFilter();
    // `xml` lists only the old keys a setting names; the other fields are the two fills expected
    // after the upgrade, so a key left out of `xml` tests its fallback.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> xml;
        int32_t ribbonMode;
        QString ribbon0;
        QString ribbon1;
        int32_t gapMode;
        QString gap0;
    };
    const Case cases[] = {
        {"no old keys: solid grey ribbons",
         {},
         kLayerFillMode0,
         Rgb(192, 192, 192),
         Rgb(192, 192, 192),
         kLayerFillMode0,
         Rgb(192, 192, 192)},
        {"ribbons from the image, the second colour repeats the first",
         {{kLegacyFromImage, QStringLiteral("1")}, {kLegacyRibbon1, Rgb(10, 20, 30)}},
         kLayerFillMode2,
         Rgb(10, 20, 30),
         Rgb(10, 20, 30),
         kLayerFillMode0,
         Rgb(192, 192, 192)},
        {"two solid colours, gaps from the old fill",
         {{kLegacyFromImage, QStringLiteral("0")},
          {kLegacyRibbon1, Rgb(1, 2, 3)},
          {kLegacyRibbon2, Rgb(4, 5, 6)},
          {kLegacyFillMode, QString::number(kLayerFillMode1)},
          {kLegacyFillColor, Rgb(7, 8, 9)}},
         kLayerFillMode0,
         Rgb(1, 2, 3),
         Rgb(4, 5, 6),
         kLayerFillMode1,
         Rgb(7, 8, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case, so no key of an earlier case can stand in for a missing one.
        ParameterMap map = NewParameterMap();
        QString log;
        EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(c.xml), QString(), map, log));
        // The upgrade works on the map that reading has filled, so the order of the two calls
        // matters.
        filter->UpgradeParameters(map, QString());
        const LayerFillValue ribbons(map.value(kRibbonColor).toString(), true);
        EXPECT_EQ(ribbons.mode, c.ribbonMode);
        EXPECT_EQ(ribbons.color0.ToString(), c.ribbon0);
        EXPECT_EQ(ribbons.color1.ToString(), c.ribbon1);
        const LayerFillValue gaps(map.value(kGapFill).toString(), true);
        EXPECT_EQ(gaps.mode, c.gapMode);
        EXPECT_EQ(gaps.color0.ToString(), c.gap0);
        // Two bars mean a mode and two colours, the form of the declared default, although the old
        // settings give the gap one colour.
        EXPECT_EQ(map.value(kGapFill).toString().count(QLatin1Char('|')), 2);
    }

    // Orientation, tiling and seed move to the new keys; the old ones stay.
    ParameterMap map = NewParameterMap();
    QString log;
    const QString xml = effecttest::LegacySettingXml(
        {{kLegacyOrientation, QStringLiteral("30")}, {kLegacyTile, QStringLiteral("true")}});
    EXPECT_TRUE(filter->ReadSettingsXml(xml, QString(), map, log));
    // The seed goes straight into the map, between reading and upgrading, as an int and not as xml
    // text.
    map[kLegacySeed] = 7;
    filter->UpgradeParameters(map, QString());
    EXPECT_EQ(map.value(kOrientation).toInt(), 30);
    EXPECT_EQ(map.value(kSeamless).toBool(), true);
    EXPECT_EQ(map.value(kRandomSeed).toInt(), 7);
    // The list also names keys this xml leaves out, so the whole old set must be present after the
    // upgrade, not just what was read.
    for (const int32_t old : {kLegacyOrientation, kLegacyTile, kLegacySeed, kLegacyFromImage, kLegacyRibbon1,
                              kLegacyRibbon2, kLegacyFillMode, kLegacyFillColor})
        EXPECT_TRUE(map.contains(old));

    // A setting without 'RndS' leaves the seed without a value.
    ParameterMap bare;
    filter->UpgradeParameters(bare, QString());
    // Both checks are needed: value() of a missing key is invalid too, so only contains() shows
    // that the key was entered.
    EXPECT_TRUE(bare.contains(kRandomSeed));
    EXPECT_FALSE(bare.value(kRandomSeed).isValid());
}

// Settings::Read holds the ribbon width within limits and the gap at 0 or more, while distortion
// and roughness come through unchanged.
TEST(WeaveFilterTest, OnlyValuesThatWouldBreakThePitchAreKept)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    ParameterMap map = Defaults();
    map[kRibbonWidth] = effecttest::SizeValueText(kScalingModeFixed, 1);
    map[kGapWidth] = 250;
    map[kDistortion] = -40;
    map[kRoughness] = kMax;
    Settings s = Settings::Read(map);
    EXPECT_EQ(s.ribbonWidth, MultiModeValue(kScalingModeFixed, 1));
    EXPECT_EQ(s.gapWidth, 250);
    EXPECT_EQ(s.distortion, -40);
    EXPECT_EQ(s.roughness, kMax);
    // A negative gap would make the pitch 0 or negative; the width's upper
    // end bounds the work.
    map[kGapWidth] = kMin;
    // Below zero the value becomes 0 but the size mode stays; further down, 1e6 in fixed mode
    // becomes 600 the same way.
    map[kRibbonWidth] = effecttest::SizeValueText(kScalingModeAdaptive, -3);
    s = Settings::Read(map);
    EXPECT_EQ(s.gapWidth, 0);
    EXPECT_EQ(s.ribbonWidth, MultiModeValue(kScalingModeAdaptive, 0));
    map[kRibbonWidth] = effecttest::SizeValueText(kScalingModeFixed, 1e6);
    EXPECT_EQ(Settings::Read(map).ribbonWidth, MultiModeValue(kScalingModeFixed, 600));
}

} // namespace
} // namespace didora::weave
