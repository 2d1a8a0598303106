// The Diamond Plate filter: the translation of the previous version's
// settings, and the reading of a setting with the ranges that keep the
// pattern defined.

#include "effects/DiamondPlate/DiamondPlateFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::diamondplate {
namespace {

using effecttest::SizeValueText;

TEST(DiamondPlateFilterTest, IdentityAndSizeFactor)
{
    const auto filter = effecttest::MakeDeclaredEffect<DiamondPlateFilter>();
    EXPECT_EQ(DiamondPlateFilter::kEffectCode, FourCC("lmmE"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("DiamondPlate"));
    EXPECT_EQ(filter->NewLayerMode(FourCC("lmmE"), ParameterMap()), 1);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kFeatureSize), 0.2f);
    const ParameterMap defaults = effecttest::EffectDefaults<DiamondPlateFilter>();
    EXPECT_EQ(defaults.value(kReflectionMap).toString(), QStringLiteral("1*^*1*^*100*^*0*^*Nature - Outdoor.jpg"));
    EXPECT_EQ(defaults.value(kLighting).toString(),
              QStringLiteral("90.000000 60.000000 80.000000 80.000000 RGB: 255 255 255 "));
    EXPECT_EQ(defaults.value(kFeatureSize).toString(), QStringLiteral("50 1179869540"));
}

TEST(DiamondPlateFilterTest, ReadingAnOldSettingSeedsTheLegacyKeysFirst)
{
    const auto filter = effecttest::MakeDeclaredEffect<DiamondPlateFilter>();
    ParameterMap map = effecttest::EffectDefaults<DiamondPlateFilter>();
    map[kLegacyOrientation] = 77; // replaced by the seeded value
    const QString xml = effecttest::LegacySettingXml(
        {{kLegacyTile, QStringLiteral("true")}, {kLegacyMapName, QStringLiteral("Sky - Dusk.jpg")}});
    QString log;
    EXPECT_TRUE(filter->ReadSettingsXml(xml, filter->InternalName(), map, log)) << log.toStdString();

    struct Seeded {
        int32_t code;
        QVariant value;
    };
    const Seeded seeded[] = {
        {kLegacyColor, QString()},
        {kLegacyTile, true},
        {kLegacyOrientation, 0},
        {kLegacyReflectionOn, true},
        {kLegacyMapName, QStringLiteral("Sky - Dusk.jpg")},
        {kLegacyReflectionStrength, 0},
        {kLegacyReflectionBlur, 0},
        {kLegacyFactoryMap, true},
        {FourCC("Brgh"), 0.0},
        {FourCC("Shrp"), 0.0},
        {FourCC("Drct"), 0.0},
        {FourCC("INcl"), 0.0},
        {FourCC("Clr "), QString()},
    };
    for (const Seeded& s : seeded) {
        SCOPED_TRACE(s.code);
        ASSERT_TRUE(map.contains(s.code));
        EXPECT_EQ(map.value(s.code), s.value);
    }
}

TEST(DiamondPlateFilterTest, UpgradeTranslatesTheOldKeys)
{
    const auto filter = effecttest::MakeDeclaredEffect<DiamondPlateFilter>();

    // Nothing but the seeded values: a lighting of zeros (the highlight
    // colour of an empty 'Clr ' is the legacy reader's grey), an enabled
    // factory map without a name at strength and blur 0, an empty metal
    // colour (rendered as RGB 192, 192, 192), orientation 0, no tiling.
    ParameterMap seeded = NewParameterMap();
    QString log;
    filter->ReadSettingsXml(effecttest::LegacySettingXml({}), filter->InternalName(), seeded, log);
    filter->UpgradeParameters(seeded, filter->InternalName());
    EXPECT_EQ(seeded.value(kLighting).toString(),
              QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "));
    EXPECT_EQ(seeded.value(kReflectionMap).toString(), QStringLiteral("1*^*1*^*0*^*0*^*"));
    EXPECT_EQ(seeded.value(kMetalColor), QVariant(QString()));
    EXPECT_EQ(seeded.value(kOrientation), QVariant(0));
    EXPECT_EQ(seeded.value(kSeamless), QVariant(false));
    EXPECT_FALSE(seeded.value(kRandomSeed).isValid()); // 'RndS' absent: copied empty
    const Settings read = Settings::Read(seeded);
    EXPECT_EQ(read.metalColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(read.seed, 0);
    EXPECT_EQ(read.reflectionMap.source, 1);

    // A full old setting.
    ParameterMap old = NewParameterMap();
    old[kLegacySeed] = 42;
    old[kLegacyTile] = true;
    old[kLegacyColor] = QStringLiteral("RGB: 200 150 100 ");
    old[kLegacyOrientation] = 30;
    old[kLegacyReflectionOn] = false;
    old[kLegacyMapName] = QStringLiteral("Nature - Lake.jpg");
    old[kLegacyReflectionStrength] = 30;
    old[kLegacyReflectionBlur] = 12;
    old[kLegacyFactoryMap] = false;
    old[FourCC("Drct")] = 120.0;
    old[FourCC("INcl")] = 30.0;
    old[FourCC("Brgh")] = 150.0; // clamped to 100
    old[FourCC("Shrp")] = 20.0;
    old[FourCC("Clr ")] = QStringLiteral("RGB: 255 0 0");
    filter->UpgradeParameters(old, filter->InternalName());
    EXPECT_EQ(old.value(kRandomSeed), QVariant(42));
    EXPECT_EQ(old.value(kSeamless), QVariant(true));
    EXPECT_EQ(old.value(kMetalColor), QVariant(QStringLiteral("RGB: 200 150 100 ")));
    EXPECT_EQ(old.value(kOrientation), QVariant(30));
    EXPECT_EQ(old.value(kReflectionMap).toString(), QStringLiteral("0*^*0*^*30*^*12*^*Nature - Lake.jpg"));
    EXPECT_EQ(old.value(kLighting).toString(),
              QStringLiteral("120.000000 30.000000 100.000000 20.000000 RGB: 255 0 0 "));
    EXPECT_TRUE(old.contains(kLegacyMapName)); // nothing removed
    EXPECT_TRUE(old.contains(kLegacySeed));
}

TEST(DiamondPlateFilterTest, SizeAndAspectKeepThePatternDefined)
{
    // An aspect ratio of 0 or below made a lozenge width of 0 / 0 (an aspect
    // of -3 divided by 3 + A = 0): it is kept to at least 1, and finite;
    // above the panel it is read as stored. A feature
    // size below the panel's is read as stored: the period is kept to at
    // least a pixel where it is used.
    struct Case {
        const char* name;
        QVariant size;
        QVariant aspect;
        double percent;
        double pixels;
        double expectedAspect;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"size 0 %, aspect 0", SizeValueText(kScalingModeAdaptive, 0), 0.0, 0.0, -1, 1.0},
        {"size 0 px, aspect -3", SizeValueText(kScalingModeFixed, 0), -3.0, -1, 0.0, 1.0},
        {"size 3 px", SizeValueText(kScalingModeFixed, 3), 3.0, -1, 3.0, 3.0},
        {"size -4 %", SizeValueText(kScalingModeAdaptive, -4), 3.0, 0.0, -1, 3.0},
        {"size huge, aspect NaN", SizeValueText(kScalingModeFixed, 1e9), nan, -1, 1000.0, 1.0},
        {"valid values stay", SizeValueText(kScalingModeAdaptive, 37), 2.75, 37.0, -1, 2.75},
        {"aspect beyond the panel", SizeValueText(kScalingModeAdaptive, 100), 9.5, 100.0, -1, 9.5},
        {"aspect huge", SizeValueText(kScalingModeAdaptive, 100), 1e12, 100.0, -1, 1e6},
        {"aspect infinite", SizeValueText(kScalingModeAdaptive, 100), std::numeric_limits<double>::infinity(), 100.0,
         -1, 1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = effecttest::EffectDefaults<DiamondPlateFilter>();
        map[kFeatureSize] = c.size;
        map[kAspectRatio] = c.aspect;
        const Settings s = Settings::Read(map);
        if (c.percent >= 0) {
            EXPECT_EQ(s.featureSize.mode, kScalingModeAdaptive);
            EXPECT_DOUBLE_EQ(s.featureSize.value, c.percent);
        } else {
            EXPECT_EQ(s.featureSize.mode, kScalingModeFixed);
            EXPECT_DOUBLE_EQ(s.featureSize.value, c.pixels);
        }
        EXPECT_DOUBLE_EQ(s.aspectRatio, c.expectedAspect);
    }
}

} // namespace
} // namespace didora::diamondplate
