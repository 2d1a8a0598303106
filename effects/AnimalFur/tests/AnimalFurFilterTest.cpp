// The Animal Fur filter: parameter declaration, translation of the previous
// version's presets, hair length and the render-area growth.

#include "effects/AnimalFur/tests/AnimalFurTestSupport.h"

#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "engines/LightingModel.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::animalfur {
namespace {

using furtest::DefaultFurParameters;
using furtest::MakeFurFilter;

// The stored text puts the number first and the mode code after it, as in "25 1179869540". Going
// through MultiModeValue keeps the tests in step with the format the settings reader parses.
QString Size(int32_t mode, double value)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v.ToString();
}

// The pattern key is read and written in place, so the old index is gone after the call and the
// result depends on what the key held before.
TEST(AnimalFurFilterTest, UpgradeTranslatesThePatternIndex)
{
    const boost::shared_ptr<AnimalFurFilter> filter = MakeFurFilter();
    struct Case {
        QVariant old;
        int32_t expected;
    };
    // Only 0 to 6 count as old indexes; any other number tried here falls back to leopard. The
    // zebra row matters most: a code that is already translated is not recognised and becomes
    // leopard too, so the upgrade must not run twice on the same map. Text is accepted when it
    // converts to a number, so "3" gives giraffe.
    const Case cases[] = {
        {0, kFurPatternOriginal},
        {1, kFurPatternCheetah},
        {2, kFurPatternDalmatian},
        {3, kFurPatternGiraffe},
        {4, kFurPatternLeopard},
        {5, kFurPatternTiger},
        {6, kFurPatternZebra},
        {7, kFurPatternLeopard},
        {-1, kFurPatternLeopard},
        {kFurPatternZebra, kFurPatternLeopard},
        {QStringLiteral("3"), kFurPatternGiraffe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old.toString().toStdString());
        ParameterMap map;
        map[kFurPatternType] = c.old;
        filter->UpgradeParameters(map, QStringLiteral("Fur"));
        EXPECT_EQ(map.value(kFurPatternType).toInt(), c.expected);
    }
}

// Length, tile and seed are copied to new keys as they are, while direction, inclination,
// brightness, sharpness and colour are joined into the one lighting text.
TEST(AnimalFurFilterTest, UpgradeCopiesOldKeysAndBuildsTheLighting)
{
    const boost::shared_ptr<AnimalFurFilter> filter = MakeFurFilter();
    ParameterMap map;
    map[kLegacyLength] = Size(kScalingModeFixed, 12.5);
    map[kLegacyTile] = true;
    map[kLegacySeed] = 77;
    map[kLegacyDirection] = 30.0;
    map[kLegacyInclination] = 60.0;
    // Chosen above 100 to show the clamp: 150 becomes the 100.000000 in the expected lighting
    // text, while the other numbers pass unchanged.
    map[kLegacyBrightness] = 150.0;
    map[kLegacySharpness] = 20.0;
    map[kLegacyColor] = QStringLiteral("RGB: 1 2 3 ");
    map[kFurPatternType] = 2;
    filter->UpgradeParameters(map, QStringLiteral("Fur"));

    EXPECT_EQ(map.value(kFurHairLength).toString(), Size(kScalingModeFixed, 12.5));
    EXPECT_EQ(map.value(kFurSeamlessTile).toBool(), true);
    EXPECT_EQ(map.value(kFurRandomSeed).toInt(), 77);
    // The order is direction, inclination, brightness, sharpness, then the colour text with its
    // trailing space. The numbers have six decimals, so a change of format or order would break
    // the comparison.
    EXPECT_EQ(map.value(kFurLighting).toString(),
              QStringLiteral("30.000000 60.000000 100.000000 20.000000 RGB: 1 2 3 "));
    EXPECT_EQ(map.value(kFurPatternType).toInt(), kFurPatternDalmatian);
    // The old keys stay.
    EXPECT_TRUE(map.contains(kLegacyLength));
    EXPECT_TRUE(map.contains(kLegacyDirection));
}

// Looking up an absent old key adds it to the map with an invalid value, and that invalid value is
// what the new key receives. Code that runs later must therefore not take contains() as proof that
// a usable value is there.
TEST(AnimalFurFilterTest, UpgradeOfAMissingKeyInsertsAndCopiesAnEmptyValue)
{
    const boost::shared_ptr<AnimalFurFilter> filter = MakeFurFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("Fur"));
    for (int32_t code : {kLegacyLength, kLegacyTile, kLegacySeed})
        EXPECT_TRUE(map.contains(code));
    EXPECT_FALSE(map.value(kFurHairLength).isValid());
    EXPECT_FALSE(map.value(kFurSeamlessTile).isValid());
    EXPECT_FALSE(map.value(kFurRandomSeed).isValid());
    EXPECT_EQ(map.value(kFurPatternType).toInt(), kFurPatternOriginal); // an empty index reads 0
    // Every legacy lighting key absent: zeros and the grey default highlight.
    EXPECT_EQ(map.value(kFurLighting).toString(),
              QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "));
}

// Reading the text fills only the old keys; turning them into the new ones is the separate job of
// UpgradeParameters, which is not called here.
TEST(AnimalFurFilterTest, ReadSettingsXmlFillsTheOldKeys)
{
    const boost::shared_ptr<AnimalFurFilter> filter = MakeFurFilter();
    ParameterMap map = DefaultFurParameters();
    // Each arg() call replaces the lowest numbered marker still left, so the order of the four
    // calls decides which key number goes with which value.
    const QString xml = QStringLiteral("<setting set=\"x\" filter=\"Fur\">"
                                       "<param keyid=\"%1\">25 1179869540</param>"
                                       "<param keyid=\"%2\">1</param>"
                                       "<param keyid=\"%3\">45.5</param>"
                                       "<param keyid=\"%4\">RGB: 9 8 7 </param>"
                                       "</setting>")
                            .arg(kLegacyLength)
                            .arg(kLegacyTile)
                            .arg(kLegacyDirection)
                            .arg(kLegacyColor);
    QString log;
    EXPECT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("Fur"), map, log)) << log.toStdString();
    EXPECT_EQ(map.value(kLegacyLength).toString(), QStringLiteral("25 1179869540"));
    EXPECT_EQ(map.value(kLegacyTile).toBool(), true);
    EXPECT_DOUBLE_EQ(map.value(kLegacyDirection).toDouble(), 45.5);
    EXPECT_EQ(map.value(kLegacyColor).toString(), QStringLiteral("RGB: 9 8 7 "));
    // Placeholders the text did not fill stay at their typed empty values.
    EXPECT_EQ(map.value(kLegacyBrightness).type(), QVariant::Double);
    EXPECT_EQ(map.value(kLegacyInclination).toDouble(), 0.0);
}

// Adaptive lengths are a percentage of a tenth of the reference diagonal, divided by the scale. At
// 1 percent and scale 2 that is 0.01 x 500 / 2 = 2.5 pixels.
TEST(AnimalFurFilterTest, HairLengthInPixels)
{
    const Rect reference(0, 0, 3000, 4000); // diagonal 5000
    struct Case {
        const char* name;
        QString length;
        bool seamless;
        double scale;
        double expected;
    };
    // The lower limits act at different points. An adaptive value is limited as a percentage, so 0
    // and -40 become 1 percent and still give 5 pixels, less than the fixed minimum of 6. Seamless
    // rendering instead raises the finished pixel length, turning 2.5 into 6. The unreadable text
    // gives 50 percent of 500, which is 250.
    const Case cases[] = {
        // 1 % of 0.1 x 5000
        {"adaptive", Size(kScalingModeAdaptive, 1.0), false, 1.0, 5.0},
        {"adaptive at half size", Size(kScalingModeAdaptive, 1.0), false, 2.0, 2.5},
        {"seamless at least 6", Size(kScalingModeAdaptive, 1.0), true, 2.0, 6.0},
        {"fixed", Size(kScalingModeFixed, 12.5), false, 1.0, 12.5},
        // Outside the panel's ranges: kept to 6..300 pixels or 1..100 percent.
        {"fixed below the panel", Size(kScalingModeFixed, 0.0), false, 1.0, 6.0},
        {"fixed above the panel", Size(kScalingModeFixed, 4000.0), false, 1.0, 300.0},
        {"adaptive zero", Size(kScalingModeAdaptive, 0.0), false, 1.0, 5.0},
        {"adaptive negative", QStringLiteral("-40 1179869540"), false, 1.0, 5.0},
        {"not a number", QStringLiteral("nan 1179870840"), false, 1.0, 6.0},
        // An unreadable text is 'FSad' 50.
        {"unreadable", QStringLiteral("lots"), false, 1.0, 250.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map;
        map[kFurHairLength] = c.length;
        map[kFurSeamlessTile] = c.seamless;
        EXPECT_NEAR(AnimalFurHairLengthPixels(Settings::Read(map), reference, c.scale), c.expected, 1e-3);
    }
}

// The growth is the hair length rounded up plus one pixel: 10.2 gives 11 + 1 = 12, and exactly 10
// gives 10 + 1 = 11. A seamless tile does not grow at all.
TEST(AnimalFurFilterTest, RenderAreaGrowsByTheHairLength)
{
    const boost::shared_ptr<AnimalFurFilter> filter = MakeFurFilter();
    const Rect rect(100, 50, 300, 250);
    const Rect reference(0, 0, 1000, 1000);
    struct Case {
        const char* name;
        QString length;
        QVariant seamless;
        int32_t grow;
    };
    // Only a value that converts to true switches the growth off. An absent key, the text "false"
    // and a type with no conversion to bool are all treated as not seamless and grow by 12.
    const Case cases[] = {
        {"10.2 pixels", Size(kScalingModeFixed, 10.2), false, 12},
        {"10 pixels", Size(kScalingModeFixed, 10.0), false, 11},
        {"seamless tile", Size(kScalingModeFixed, 10.2), true, 0},
        {"no seamless key", Size(kScalingModeFixed, 10.2), QVariant(), 12},
        {"seamless as text", Size(kScalingModeFixed, 10.2), QStringLiteral("false"), 12},
        {"seamless not convertible", Size(kScalingModeFixed, 10.2), QVariant(QVariantMap()), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map;
        map[kFurHairLength] = c.length;
        // An invalid QVariant in the table means the key is left out of the map, which is a
        // different case from storing false.
        if (c.seamless.isValid())
            map[kFurSeamlessTile] = c.seamless;
        EXPECT_EQ(filter->ExpandRenderRect(rect, reference, 1.0, map), rect.Inflated(c.grow));
    }
}

// Values above the panel's range are cut to its maximum when the settings are read, and negative
// ones to 0. For spacings the maximum depends on the mode: 999 for the fixed pattern spacing, 100
// for the adaptive wave spacing.
TEST(AnimalFurFilterTest, PanelRangesForOtherValues)
{
    ParameterMap map;
    map[kFurSpotSize] = 250;
    map[kFurPatternVariation] = -4;
    EXPECT_EQ(Settings::Read(map).spotSize, 100);
    EXPECT_EQ(Settings::Read(map).patternVariation, 0);
    // Spacings set noise cells and the patterns' spacing, which are kept
    // above 0 or draw nothing below a pixel where used: below the panel
    // they are read as stored.
    map[kFurPatternSpacing] = Size(kScalingModeFixed, 0.0);
    EXPECT_EQ(Settings::Read(map).patternSpacing.value, 0.0);
    map[kFurPatternSpacing] = Size(kScalingModeFixed, 6.0);
    EXPECT_EQ(Settings::Read(map).patternSpacing.value, 6.0);
    map[kFurPatternSpacing] = Size(kScalingModeFixed, -6.0);
    EXPECT_EQ(Settings::Read(map).patternSpacing.value, 0.0);
    map[kFurPatternSpacing] = Size(kScalingModeFixed, 5000.0);
    EXPECT_EQ(Settings::Read(map).patternSpacing.value, 999.0);
    map[kFurWaveSpacing] = Size(kScalingModeAdaptive, 1000.0);
    EXPECT_EQ(Settings::Read(map).waveSpacing.value, 100.0);
    map[kFurWaveSpacing] = Size(kScalingModeFixed, 12.0);
    EXPECT_EQ(Settings::Read(map).waveSpacing.value, 12.0);
    map[kFurWaveSpacing] = Size(kScalingModeAdaptive, 1.0);
    EXPECT_EQ(Settings::Read(map).waveSpacing.value, 1.0);
    // Seeds wrap in 32 bits.
    map[kFurRandomSeed] = 2147483647;
    // 2147483647 + 53 is 2147483700, and less 2^32 that is -2147483596. Signed overflow is
    // undefined in C++, so the sum has to be formed in an unsigned or wider type to give this
    // result reliably.
    EXPECT_EQ(AnimalFurSeed(Settings::Read(map), 53), -2147483596);
}

TEST(AnimalFurFilterTest, StrandWidthSoftnessAndRootDensity)
{
    ParameterMap map;
    // Needed only for the root density at the end; strand width and softness take just the
    // reference rectangle and the scale.
    map[kFurHairLength] = Size(kScalingModeFixed, 20.0);
    const Rect small(0, 0, 500, 500);
    const Rect large(0, 0, 2000, 2000); // diagonal four times 707.1...
    EXPECT_DOUBLE_EQ(AnimalFurStrandWidthTenths(small, 1.0), 32.0);
    EXPECT_DOUBLE_EQ(AnimalFurStrandSoftnessTenths(small, 1.0), 14.0);
    // A diagonal four times as long doubles both measures, from 32 to 64 and from 14 to 28, rather
    // than multiplying them by four.
    EXPECT_NEAR(AnimalFurStrandWidthTenths(large, 1.0), 64.0, 1e-9);
    EXPECT_NEAR(AnimalFurStrandWidthTenths(large, 4.0), 32.0, 1e-9); // never below 32
    EXPECT_NEAR(AnimalFurStrandSoftnessTenths(large, 1.0), 28.0, 1e-9);
    // 2 / (20 x 0.1 x (32 - 21)) x 4
    EXPECT_NEAR(AnimalFurRootDensity(Settings::Read(map), small, 1.0), 8.0 / 22.0, 1e-12);
}

// The input must reach four hair lengths plus one pixel beyond the chunk, and further by the blur
// margin when a coat pattern is drawn, since softening reads neighbouring pixels.
TEST(AnimalFurFilterTest, InputRectCoversRootsStrandsAndThePatternBlur)
{
    const boost::shared_ptr<AnimalFurFilter> filter = MakeFurFilter();
    AnimalFurRenderPipeline<unsigned char> pipeline(filter.get());
    ParameterMap map;
    map[kFurHairLength] = Size(kScalingModeFixed, 10.0);
    pipeline.BuildStages(map);
    ASSERT_EQ(pipeline.Stages().size(), 1u);
    RenderContext<unsigned char> context;
    // The context points at the map itself, so the changes made in the loop below reach the stage
    // without building the stages again. The map has to outlive the context.
    context.parameters = &map;
    context.referenceRect = Rect(0, 0, 1000, 1000);
    context.inverseScale = 1.0;
    const Rect chunk(200, 200, 400, 400);
    const Rect bounds(0, 0, 1000, 1000);

    struct Case {
        const char* name;
        int32_t pattern;
        bool seamless;
        Rect expected;
    };
    const Case cases[] = {
        // ceil(4 x 10) + 1
        {"original image", kFurPatternOriginal, false, chunk.Inflated(41)},
        {"with a pattern", kFurPatternLeopard, false, chunk.Inflated(41 + kAnimalFurPatternBlurMargin)},
        {"seamless, inside the bounds", kFurPatternOriginal, true, chunk.Inflated(41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map[kFurPatternType] = c.pattern;
        map[kFurSeamlessTile] = c.seamless;
        Rect result;
        pipeline.Stages()[0]->InputRectFor(chunk, bounds, &context, IntPoint(1000, 1000), result);
        EXPECT_EQ(result, c.expected);
    }
    // Seamless, reaching beyond the output bounds: the bounds.
    map[kFurSeamlessTile] = true;
    Rect result;
    // Grown by 41, this chunk would start at -41. The stage then asks for the whole bounds instead
    // of the clipped part from 0 to 141.
    pipeline.Stages()[0]->InputRectFor(Rect(0, 0, 100, 100), bounds, &context, IntPoint(1000, 1000), result);
    EXPECT_EQ(result, bounds);
}

} // namespace
} // namespace didora::animalfur
