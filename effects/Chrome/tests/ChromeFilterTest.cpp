// The Chrome filter: its declaration table and default texts, the stored
// values it keeps to the panel's ranges, the reading and translation of the
// previous version's settings, and how far its render area reaches.

#include "effects/Chrome/ChromeFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <QString>

namespace didora::chrome {
namespace {

// The helper takes the scaling mode first and the number second. The stored size text, as in the
// declared defaults, has the number first.
const auto SizeText = &effecttest::SizeValueText;
// The leading 3 is followed by three triples of numbers. The last two numbers stand where the
// upgrade appends the old curve type and built-in curve codes, so a translated profile has the
// same layout as this default.
const QString kProfileText = QStringLiteral("CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611504");

// The order is part of the check: the expected rows are compared with the declarations as one
// list, each with its key, stored type, default and label. Sizes, colours, lighting, map and
// profile are stored as text, so a change in how their defaults are formatted fails here too.
TEST(ChromeFilterTest, DeclaresItsFourteenParametersInOrder)
{
    const auto filter = effecttest::MakeDeclaredEffect<ChromeFilter>();
    effecttest::ExpectDeclarationTable(
        Declarations(), ChromeFilter::kEffectCode,
        {
            {kWidth, kTypeString, QStringLiteral("50 1179869540"), "Bevel Width"},
            {kHeight, kTypeInt, 50, "Bevel Height"},
            {kSmoothness, kTypeDouble, 10.0, "Smoothness"},
            {kRoundCorners, kTypeInt, 0, "Round Corners"},
            {kPlacement, kTypeInt, FourCC("beT0"), "Bevel Placement"},
            {kSurface, kTypeInt, FourCC("suR0"), "Surface"},
            {kBumpDepth, kTypeInt, 25, "Bump Depth"},
            {kBumpSpacing, kTypeString, QStringLiteral("40 1179869540"), "Bump Spacing"},
            {kLighting, kTypeString, QStringLiteral("135.000000 45.000000 80.000000 50.000000 RGB: 255 255 255 "),
             "Lighting"},
            {kTintAmount, kTypeInt, 0, "Tint Amount"},
            {kTintColor, kTypeString, QStringLiteral("RGB: 255 251 126 "), "Tint Color"},
            {kReflectionMap, kTypeString, QStringLiteral("1*^*1*^*50*^*50*^*Indoor - Office Space.jpg"),
             "Reflection Map"},
            {kProfile, kTypeString, kProfileText, "Bevel Profile"},
            {kRandomSeed, kTypeInt, 1, "Random Seed"},
        });
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Chrome"));
    EXPECT_EQ(ChromeFilter::kEffectCode, FourCC("lmcR"));
    // The parameter map is empty, so the answer must not depend on a stored setting.
    EXPECT_EQ(filter->NewLayerMode(ChromeFilter::kEffectCode, ParameterMap()), 1);
    // Together the two answers mean that a shape is used when there is one, but the filter also
    // runs without it.
    EXPECT_TRUE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
}

// Every case changes at most one stored value and then compares all five results, so a limit
// applied to the wrong setting shows up as well as a missing one.
TEST(ChromeFilterTest, KeepsSizesAndScalesToTheirHardRanges)
{
    struct Case {
        const char* name;
        // A code of 0 stores nothing, which leaves the plain defaults for the first case.
        int32_t code;
        QVariant stored;
        int32_t height;
        int32_t roundCorners;
        int32_t bumpDepth;
        double width;
        double spacing;
    };
    // The limits differ by setting. Height stops at -9, so -10 becomes -9 while 0 stays 0, and
    // 1000 passes unchanged. A bump depth of -3 becomes 0, a fixed width of 5000 becomes 1000, and
    // negative percentages become 0. Round corners of 500 are kept.
    const Case cases[] = {
        {"defaults", 0, QVariant(), 50, 0, 25, 50, 40},
        {"height -10", kHeight, -10, -9, 0, 25, 50, 40},
        {"height 0", kHeight, 0, 0, 0, 25, 50, 40},
        {"height 1000", kHeight, 1000, 1000, 0, 25, 50, 40},
        {"corners 500", kRoundCorners, 500, 50, 500, 25, 50, 40},
        {"bump depth -3", kBumpDepth, -3, 50, 0, 0, 50, 40},
        {"width 5000 px", kWidth, SizeText(kScalingModeFixed, 5000), 50, 0, 25, 1000, 40},
        {"width -4 %", kWidth, SizeText(kScalingModeAdaptive, -4), 50, 0, 25, 0, 40},
        {"spacing 1 px", kBumpSpacing, SizeText(kScalingModeFixed, 1), 50, 0, 25, 50, 1},
        {"spacing 0 %", kBumpSpacing, SizeText(kScalingModeAdaptive, 0), 50, 0, 25, 50, 0},
        {"spacing -2 %", kBumpSpacing, SizeText(kScalingModeAdaptive, -2), 50, 0, 25, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = effecttest::EffectDefaults<ChromeFilter>();
        if (c.code)
            map[c.code] = c.stored;
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.roundCorners, c.roundCorners);
        EXPECT_EQ(s.bumpDepth, c.bumpDepth);
        // For the two sizes only the number is compared; the scaling mode read with it is not
        // checked.
        EXPECT_EQ(s.width.value, c.width);
        EXPECT_EQ(s.bumpSpacing.value, c.spacing);
    }
}

// The default map text is cut at its *^* separators: the first field gives the source, the second
// the factory flag and the last the file name.
TEST(ChromeFilterTest, ReadsTheMapValueAndTheTint)
{
    ParameterMap map = effecttest::EffectDefaults<ChromeFilter>();
    Settings s = Settings::Read(map);
    EXPECT_EQ(s.reflectionMap.source, 1);
    EXPECT_TRUE(s.reflectionMap.factory);
    EXPECT_EQ(s.reflectionMap.name, QStringLiteral("Indoor - Office Space.jpg"));
    EXPECT_EQ(s.tintColor.components[0], 255);
    EXPECT_EQ(s.tintColor.components[1], 251);
    EXPECT_EQ(s.tintColor.components[2], 126);

    // An unreadable colour keeps grey 192; an unreadable map value is no map.
    map[kTintColor] = QStringLiteral("teal");
    // A bare file name has no separators, so it cannot be split into fields even though the name
    // itself is a valid one.
    map[kReflectionMap] = QStringLiteral("Indoor - Office Space.jpg");
    s = Settings::Read(map);
    EXPECT_EQ(s.tintColor.components[0], 192);
    EXPECT_EQ(s.tintColor.components[2], 192);
    EXPECT_EQ(s.reflectionMap.source, 0);
}

TEST(ChromeFilterTest, ReadingAnOldSettingSeedsTheLegacyKeysFirst)
{
    const auto filter = effecttest::MakeDeclaredEffect<ChromeFilter>();
    ParameterMap map = effecttest::EffectDefaults<ChromeFilter>();
    map[kLegacyDirection] = 77.0; // replaced by the seeded value
    // Only two old keys are in the XML; the other expected values must come from the seeding.
    // Seeding has to happen before the XML values are stored, or the 40 and the map name would be
    // overwritten.
    const QString xml = effecttest::LegacySettingXml(
        {{kLegacyBrightness, QStringLiteral("40")}, {kLegacyMapName, QStringLiteral("Sky - Dusk.jpg")}});
    QString log;
    filter->ReadSettingsXml(xml, filter->InternalName(), map, log);

    struct Seeded {
        int32_t code;
        QVariant value;
    };
    // Numbers seed to 0 and texts to empty, but the reflection and factory map switches seed to
    // true. The old random seed is not among the seeded keys, which the upgrade test relies on.
    const Seeded seeded[] = {
        {kLegacyBrightness, 40.0},      {kLegacySharpness, 0.0},
        {kLegacyDirection, 0.0},        {kLegacyInclination, 0.0},
        {kLegacyColor, QString()},      {kLegacyCurveText, QString()},
        {kLegacyCurveType, 0},          {kLegacyBuiltinCurve, 0},
        {kLegacyReflectionOn, true},    {kLegacyMapName, QStringLiteral("Sky - Dusk.jpg")},
        {kLegacyReflectionStrength, 0}, {kLegacyReflectionBlur, 0},
        {kLegacyFactoryMap, true},      {kLegacySmoothness, 0.0},
    };
    for (const Seeded& s : seeded) {
        SCOPED_TRACE(s.code);
        // Looking up an absent key yields an invalid value, so presence is asserted first to tell
        // a missing key from a wrong value.
        ASSERT_TRUE(map.contains(s.code));
        EXPECT_EQ(map.value(s.code), s.value);
    }
}

TEST(ChromeFilterTest, UpgradeTranslatesTheOldKeys)
{
    const auto filter = effecttest::MakeDeclaredEffect<ChromeFilter>();

    // Nothing but the seeded values: lighting of zeros in grey, an enabled
    // factory map without a name, smoothness 0; the absent seed is copied
    // as an empty value.
    ParameterMap seeded = NewParameterMap();
    QString log;
    // Even an XML without any settings makes the reader seed the legacy keys, which gives the
    // upgrade something to translate.
    filter->ReadSettingsXml(effecttest::LegacySettingXml({}), filter->InternalName(), seeded, log);
    filter->UpgradeParameters(seeded, filter->InternalName());
    EXPECT_EQ(seeded.value(kLighting).toString(),
              QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "));
    // The fields are reflection on, factory map, strength, blur and name, so the text ends with a
    // separator when the name is empty.
    EXPECT_EQ(seeded.value(kReflectionMap).toString(), QStringLiteral("1*^*1*^*0*^*0*^*"));
    EXPECT_EQ(seeded.value(kSmoothness), QVariant(0.0));
    EXPECT_TRUE(seeded.contains(kLegacySeed));
    EXPECT_FALSE(seeded.value(kLegacySeed).isValid());
    EXPECT_FALSE(seeded.value(kRandomSeed).isValid());
    // An empty seed value reads as 0, not as the declared default of 1.
    EXPECT_EQ(Settings::Read(seeded).seed, 0);

    // A full old setting.
    ParameterMap old = NewParameterMap();
    // These keys are set directly instead of being read from XML, so this half checks the
    // translation without the seeding.
    old[kLegacyDirection] = 120.0;
    old[kLegacyInclination] = 30.0;
    old[kLegacyBrightness] = 150.0; // clamped to 100
    old[kLegacySharpness] = 20.0;
    old[kLegacyColor] = QStringLiteral("RGB: 255 0 0");
    old[kLegacyCurveText] = QStringLiteral("CustomCurve: 2 0 0 0 1 1 1");
    old[kLegacyCurveType] = FourCC("bcT1");
    old[kLegacyBuiltinCurve] = FourCC("bbU2");
    old[kLegacyReflectionOn] = false;
    old[kLegacyMapName] = QStringLiteral("Nature - Lake.jpg");
    old[kLegacyReflectionStrength] = 30;
    old[kLegacyReflectionBlur] = 12;
    old[kLegacyFactoryMap] = false;
    old[kLegacySeed] = 42;
    old[kLegacySmoothness] = 35.5;
    filter->UpgradeParameters(old, filter->InternalName());
    // Direction, inclination, brightness and sharpness are written in this order with six
    // decimals, followed by the colour. The colour is formatted anew, which adds the trailing
    // space the old text lacked.
    EXPECT_EQ(old.value(kLighting).toString(),
              QStringLiteral("120.000000 30.000000 100.000000 20.000000 RGB: 255 0 0 "));
    // The curve text is kept as it was, and the type and built-in curve codes are appended as
    // decimal numbers.
    EXPECT_EQ(old.value(kProfile).toString(),
              QStringLiteral("CustomCurve: 2 0 0 0 1 1 1 %1 %2").arg(FourCC("bcT1")).arg(FourCC("bbU2")));
    EXPECT_EQ(old.value(kReflectionMap).toString(), QStringLiteral("0*^*0*^*30*^*12*^*Nature - Lake.jpg"));
    EXPECT_EQ(old.value(kRandomSeed), QVariant(42));
    EXPECT_EQ(old.value(kSmoothness), QVariant(35.5));
    EXPECT_TRUE(old.contains(kLegacyMapName)); // nothing removed
}

TEST(ChromeFilterTest, RenderAreaGrowsOnlyForAnOutsideBevel)
{
    const auto filter = effecttest::MakeDeclaredEffect<ChromeFilter>();
    // Sides of 400 and 300 give a diagonal of exactly 500, which keeps the percentage case in
    // whole pixels.
    const Rect reference(0, 0, 400, 300);
    const Rect selection(100, 80, 200, 160);
    struct Case {
        const char* name;
        int32_t placement;
        QString width;
        double smoothness;
        Rect rect;
        double scale;
        int32_t grow;
    };
    // With smoothness 60 the smoothing term is 5.25, rounded up to 6, so 10 + 6 + 1 = 17. At
    // smoothness 20 it adds nothing, leaving 10 + 1 = 11. The last case would also grow by 17, but
    // its rectangle already covers the whole reference.
    const Case cases[] = {
        {"inside", FourCC("beT0"), SizeText(kScalingModeFixed, 10), 60.0, selection, 1.0, 0},
        // 10 + ceil(0.35 x 10 x 0.5 x 3) + 1
        {"outside, 10 px, smoothness 60", FourCC("beT1"), SizeText(kScalingModeFixed, 10), 60.0, selection, 1.0, 17},
        {"outside, 10 px, smoothness 20", FourCC("beT1"), SizeText(kScalingModeFixed, 10), 20.0, selection, 1.0, 11},
        // 5 render pixels at scale 2: 5 + ceil(2.625) + 1
        {"outside at half size", FourCC("beT1"), SizeText(kScalingModeFixed, 10), 60.0, selection, 2.0, 9},
        // 10 % of 0.1 x diagonal 500 = 5 pixels: 5 + 0 + 1
        {"outside, 10 %", FourCC("beT1"), SizeText(kScalingModeAdaptive, 10), 0.0, selection, 1.0, 6},
        {"outside, whole image", FourCC("beT1"), SizeText(kScalingModeFixed, 10), 60.0, reference, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = effecttest::EffectDefaults<ChromeFilter>();
        map[kPlacement] = c.placement;
        map[kWidth] = c.width;
        map[kSmoothness] = c.smoothness;
        // A scale of 2 means half size, so the selection becomes 50, 40, 100, 80 in render pixels.
        // The reference rectangle is still passed at full size.
        const Rect rect = c.scale == 1.0 ? c.rect : c.rect.Scaled(1.0 / c.scale);
        EXPECT_EQ(filter->ExpandRenderRect(rect, reference, c.scale, map), rect.Inflated(c.grow));
    }
}

} // namespace
} // namespace didora::chrome
