// The Marble filter: parameter declaration, identity, the translation of the
// previous version's presets, the reading of a setting with its ranges, and
// the sizes and counts the styles derive from it (feature size, band profile
// range and rotation, crack layout).

#include "effects/Marble/MarbleFilter.h"
#include "effects/Marble/MarbleCracks.h"
#include "effects/Marble/MarbleRenderState.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::marble {
namespace {

using effecttest::SizeValueText;

// Pointers to the helper templates' instantiations for this filter, so the tests call them like
// plain functions and name the filter type in one place.
const auto MakeMarbleFilter = &effecttest::MakeDeclaredEffect<MarbleFilter>;
const auto DefaultMarbleParameters = &effecttest::EffectDefaults<MarbleFilter>;

TEST(MarbleFilterTest, DeclaresElevenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<MarbleFilter> filter = MakeMarbleFilter();
    // In declaration order, as presets and the panel know them.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("MMmo"), kTypeInt, FourCC("MMst"), "Style"},
        {FourCC("MAbc"), kTypeString, QStringLiteral("RGB: 249 241 231 "), "Bedrock Color"},
        {FourCC("MAvc"), kTypeString, QStringLiteral("RGB: 212 153 85 "), "Vein Color"},
        {FourCC("MAfs"), kTypeString, QStringLiteral("100 1179869540"), "Feature Size"},
        {FourCC("MAth"), kTypeInt, 30, "Vein Thickness"},
        {FourCC("MAco"), kTypeInt, 40, "Coverage"},
        {FourCC("MAro"), kTypeInt, 70, "Roughness"},
        {FourCC("MAga"), kTypeInt, 15, "Grain"},
        {FourCC("MArt"), kTypeInt, 0, "Layer Rotation"},
        {FourCC("MAst"), kTypeBool, false, "Seamless tile"},
        {FourCC("MArs"), kTypeInt, 1, "Random Seed"},
    };
    // The whole table is compared with the declarations, so a new, renamed or re-defaulted
    // parameter needs a matching row here. The colour and feature size defaults are stored as
    // text, and the trailing space in the colour texts is part of the expected value.
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmmA"), cases);
    // The style codes are themselves the stored values of 'MMmo', so they are pinned as literals:
    // a changed constant would no longer match the number in a saved setting.
    EXPECT_EQ(kStyleLayered, FourCC("MMla"));
    EXPECT_EQ(kStyleFractured, FourCC("MMfr"));
}

TEST(MarbleFilterTest, AnswersTheSameForEverySetting)
{
    const boost::shared_ptr<MarbleFilter> filter = MakeMarbleFilter();
    EXPECT_EQ(MarbleFilter::kEffectCode, FourCC("lmmA"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Marble"));
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_TRUE(filter->SupportsCMYK());
    // The empty map is the harder case: the answers may not depend on a key being present.
    for (const ParameterMap& map : {DefaultMarbleParameters(), ParameterMap()}) {
        EXPECT_EQ(filter->NewLayerMode(0, map), 1);
        const Rect r(3, 4, 50, 60);
        // The rectangle comes back ungrown, which fits passes that compute each pixel from its
        // position and the prepared data instead of from neighbouring pixels.
        EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, map), r);
    }
}

TEST(MarbleFilterTest, OlderSettingsTakeTheSeedAndTheSeamlessFlag)
{
    const boost::shared_ptr<MarbleFilter> filter = MakeMarbleFilter();
    const int32_t tile = FourCC("TIle");
    const int32_t seed = FourCC("RndS");
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> params;
        bool seamless;
        int32_t seed;
    };
    const Case cases[] = {
        // 'TIle' is preset to false, so a setting without it is not seamless.
        {"without TIle", {{seed, QStringLiteral("17")}, {kCoverage, QStringLiteral("66")}}, false, 17},
        {"TIle true", {{tile, QStringLiteral("true")}, {seed, QStringLiteral("-3")}}, true, -3},
        {"TIle false", {{tile, QStringLiteral("false")}, {seed, QStringLiteral("9")}}, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultMarbleParameters();
        // The starting values differ from what the cases expect: no case has seed 1, and two
        // expect the seamless flag to be false. Those results can therefore only come from the
        // setting that was read and then upgraded, not from what the map held before.
        map[seed] = 1;
        map[kSeamless] = true;
        QString log;
        ASSERT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(c.params), QStringLiteral("Marble"), map, log))
            << log.toStdString();
        // The flag has to arrive as a bool, not as the text of the XML, before the upgrade carries
        // it over to the current key.
        ASSERT_EQ(map.value(tile).type(), QVariant::Bool);
        // Reading only fills the old keys; this step moves their values to kSeamless and
        // kRandomSeed, so it has to come after the read.
        filter->UpgradeParameters(map, QStringLiteral("Marble"));
        EXPECT_EQ(ParameterValueAsBool(map, kSeamless), c.seamless);
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        EXPECT_TRUE(map.contains(tile)); // nothing is removed
        EXPECT_TRUE(map.contains(seed));
    }
    // The first case read a coverage of 66 into its own map; the defaults handed out afterwards
    // must still say 40.
    EXPECT_EQ(ParameterValueAsInt(DefaultMarbleParameters(), kCoverage), 40);
}

TEST(MarbleFilterTest, UpgradeOfABareMapAddsTheOldKeysEmpty)
{
    const boost::shared_ptr<MarbleFilter> filter = MakeMarbleFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("Marble"));
    for (int32_t code : {FourCC("RndS"), FourCC("TIle"), kRandomSeed, kSeamless}) {
        // Presence is asserted separately because value() also returns an invalid variant for an
        // absent key, so the next check alone could not tell an empty entry from a missing one.
        ASSERT_TRUE(map.contains(code));
        EXPECT_FALSE(map.value(code).isValid());
    }
    // Invalid entries read as 0 and false, not as the declared defaults; the declared seed would
    // be 1.
    const Settings s = Settings::Read(map);
    EXPECT_EQ(s.seed, 0);
    EXPECT_FALSE(s.seamless);
}

TEST(MarbleFilterTest, SettingsKeepSizesAndCountsToTheirHardRanges)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        QVariant value; ///< given to thickness, coverage, roughness, grain and rotation
        QString size;   ///< the feature size text
        int32_t thickness, coverage, roughness;
        MultiModeValue feature;
    };
    // The range of the feature size depends on its mode: 1 to 100 when adaptive, 1 to 600 when
    // fixed. The value 1e300 fits no integer type, so the limits have to be applied before any
    // conversion to an integer, which would be undefined for it.
    const Case cases[] = {
        {"in range", 40, SizeValueText(kScalingModeAdaptive, 40), 40, 40, 40, {kScalingModeAdaptive, 40}},
        // 'MAfs' 0 would make noise cells of zero size.
        {"zero", 0, SizeValueText(kScalingModeAdaptive, 0), 0, 0, 0, {kScalingModeAdaptive, 1}},
        {"tiny pixels", -5, SizeValueText(kScalingModeFixed, 0.001), 0, 0, 0, {kScalingModeFixed, 1}},
        {"large", 5000, SizeValueText(kScalingModeFixed, 1e9), 100, 100, 100, {kScalingModeFixed, 600}},
        {"lowest", kMin, SizeValueText(kScalingModeAdaptive, -1e300), 0, 0, 0, {kScalingModeAdaptive, 1}},
        {"highest", kMax, SizeValueText(kScalingModeAdaptive, 1e300), 100, 100, 100, {kScalingModeAdaptive, 100}},
        {"unreadable", QStringLiteral("nan"), QStringLiteral("nan 1179870840"), 0, 0, 0, {kScalingModeFixed, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultMarbleParameters();
        // These three share the range 0 to 100, so one value serves them all: -5 becomes 0 and
        // 5000 becomes 100.
        for (int32_t code : {kVeinThickness, kCoverage, kRoughness})
            map[code] = c.value;
        map[kFeatureSize] = c.size;
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.veinThickness, c.thickness);
        EXPECT_EQ(s.coverage, c.coverage);
        EXPECT_EQ(s.roughness, c.roughness);
        // The mode must survive even when the number beside it is unusable: "nan 1179870840" still
        // reads as fixed, with the value raised to the minimum of 1.
        EXPECT_EQ(s.featureSize.mode, c.feature.mode);
        EXPECT_EQ(s.featureSize.value, c.feature.value);
    }
    // Grain, rotation and seed reach no size or count: as stored.
    ParameterMap map = DefaultMarbleParameters();
    map[kGrain] = 250;
    map[kLayerRotation] = -725;
    map[kRandomSeed] = kMin;
    // Reading does not reject an unknown style, so code that chooses a pass by style must expect a
    // value that is none of the known codes.
    map[kStyle] = FourCC("XXxx");
    const Settings s = Settings::Read(map);
    EXPECT_EQ(s.grain, 250);
    EXPECT_EQ(s.layerRotation, -725);
    EXPECT_EQ(s.seed, kMin);
    EXPECT_EQ(s.style, FourCC("XXxx"));
}

TEST(MarbleFilterTest, UnreadableColoursStayTheDefaultGrey)
{
    ParameterMap map = DefaultMarbleParameters();
    map[kBedrockColor] = QStringLiteral("Teal: 1 2 3");
    map[kVeinColor] = QString();
    const Settings s = Settings::Read(map);
    // A text that cannot be parsed gives grey 192, not the declared default of that parameter, so
    // a damaged setting does not silently look like an untouched one.
    EXPECT_EQ(s.bedrockColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(s.veinColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    // The counter-check: a readable text does come through, so the grey above is due to the bad
    // texts and not to the reading itself.
    EXPECT_EQ(Settings::Read(DefaultMarbleParameters()).veinColor.ToString(), QStringLiteral("RGB: 212 153 85 "));
}

TEST(MarbleFilterTest, FeatureSizeIsFifteenPercentOfTheDiagonalAtOneHundred)
{
    // The image's diagonal is 500 pixels.
    const Rect image(0, 0, 300, 400);
    struct Case {
        QString text;
        double pixels;
    };
    // Adaptive sizes are value / 100 x 0.15 x diagonal, here 0.75 pixels per unit: 40 gives 30,
    // and 0 is first raised to 1 and gives 0.75. Fixed sizes are already pixels and ignore the
    // image.
    const Case cases[] = {
        {SizeValueText(kScalingModeAdaptive, 100), 75.0},
        {SizeValueText(kScalingModeAdaptive, 40), 30.0},
        {SizeValueText(kScalingModeFixed, 123.5), 123.5},
        {SizeValueText(kScalingModeAdaptive, 0), 0.75}, // kept to 1 %
    };
    for (const Case& c : cases) {
        ParameterMap map = DefaultMarbleParameters();
        map[kFeatureSize] = c.text;
        EXPECT_FLOAT_EQ(FeatureSizePixels(Settings::Read(map), image), c.pixels) << c.text.toStdString();
    }
}

TEST(MarbleFilterTest, CrackCountsFollowCoverageAndFeatureSize)
{
    const Rect selection(10, 20, 110, 70);
    struct Case {
        const char* name;
        int32_t coverage;
        double E;
        bool seamless;
        int32_t count;
        double m;
    };
    // The rows follow m = E / 300 kept within 0.1 to 1, and count = floor(0.1875 x coverage / m +
    // 5.5): coverage 40 at E 30 gives floor(75 + 5.5) = 80. The tiled rows agree with a quarter of
    // that, rounded down, and at least 2: 80 gives 20, 13 gives 3, 5 gives 2.
    const Case cases[] = {
        {"default coverage, large features", 40, 300.0, false, 13, 1.0},
        {"default coverage, larger still", 40, 5000.0, false, 13, 1.0},
        {"default coverage, small features", 40, 30.0, false, 80, 0.1},
        {"default coverage, tiny features", 40, 2.0, false, 80, 0.1},
        {"between", 40, 150.0, false, 20, 0.5}, // floor(7.5 / 0.5 + 5.5)
        {"tiled, large features", 40, 300.0, true, 3, 1.0},
        {"tiled, small features", 40, 30.0, true, 20, 0.1},
        {"least coverage", 1, 300.0, false, 5, 1.0},
        {"least coverage, tiled", 1, 300.0, true, 2, 1.0},
        // Below the panel's 1: as stored, floor(0 + 5.5) (not the 7 of 1).
        {"no coverage, small features", 0, 30.0, false, 5, 0.1},
        {"least coverage, small features", 1, 30.0, false, 7, 0.1},
        // The most the panel's coverage can ask for.
        {"full coverage, small features", 100, 30.0, false, 193, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultMarbleParameters();
        map[kCoverage] = c.coverage;
        map[kSeamless] = c.seamless;
        const CrackLayout layout = MakeCrackLayout(Settings::Read(map), c.E, selection);
        // Some sums land exactly on a whole number, such as 7.5 + 5.5 = 13 and 187.5 + 5.5 = 193.
        // A rearranged formula that rounds a hair lower would lose one crack there.
        EXPECT_EQ(layout.count, c.count);
        EXPECT_DOUBLE_EQ(layout.m, c.m);
    }
    // A stored coverage far beyond the panel asks for no more cracks than 100 does.
    ParameterMap map = DefaultMarbleParameters();
    map[kCoverage] = 1000000;
    // The limit comes from Settings::Read, which lowers the coverage to 100. Unlimited, the same
    // formula would ask for 1,875,005 cracks.
    EXPECT_EQ(MakeCrackLayout(Settings::Read(map), 30.0, selection).count, 193);
}

TEST(MarbleFilterTest, CrackWidthJaggednessLengthAndStartArea)
{
    const Rect selection(10, 20, 111, 70); // 101 x 50
    ParameterMap map = DefaultMarbleParameters();
    map[kVeinThickness] = 100;
    map[kRoughness] = 0;
    CrackLayout layout = MakeCrackLayout(Settings::Read(map), 10.0, selection);
    // Thickness 100 and roughness 0 sit at the ends of their ranges: 1.0 x 4.5 + 0.5 = 5 and 0 x
    // 75 + 25 = 25.
    EXPECT_DOUBLE_EQ(layout.halfWidth, 5.0);
    EXPECT_DOUBLE_EQ(layout.jaggedness, 25.0);
    EXPECT_DOUBLE_EQ(layout.length, 60.0);
    // Untiled, the area grows on each side by half the selection's size. The odd width of 101
    // shows the rounding: 50.5 becomes 51, while 50 gives 25.
    EXPECT_EQ(layout.boltRect, Rect(10 - 51, 20 - 25, 111 + 51, 70 + 25));

    map[kVeinThickness] = 30;
    map[kRoughness] = 70;
    map[kSeamless] = true;
    layout = MakeCrackLayout(Settings::Read(map), 40.0, selection);
    EXPECT_DOUBLE_EQ(layout.halfWidth, 0.3 * 4.5 + 0.5);
    EXPECT_DOUBLE_EQ(layout.jaggedness, 0.7 * 75.0 + 25.0);
    EXPECT_DOUBLE_EQ(layout.length, 160.0);
    // Tiled, the area is not grown at all.
    EXPECT_EQ(layout.boltRect, selection);
}

TEST(MarbleFilterTest, TiledLayersTurnInQuarterTurnsAndCoverTheSelection)
{
    struct Case {
        int32_t rotation;
        bool seamless;
        double degrees;
    };
    // Tiled angles go to the nearest quarter turn, with the half at 45 going up: 44 / 90 rounds to
    // 0, -46 / 90 to -1 and 200 / 90 to 2. At other angles the bands would not meet across the
    // tile's edges. Untiled angles are passed on as they are, without reduction to one turn, as
    // -725 shows.
    const Case cases[] = {{45, true, 90},   {44, true, 0},   {-46, true, -90},
                          {200, true, 180}, {45, false, 45}, {-725, false, -725}};
    for (const Case& c : cases) {
        ParameterMap map = DefaultMarbleParameters();
        map[kLayerRotation] = c.rotation;
        map[kSeamless] = c.seamless;
        EXPECT_EQ(LayerRotationDegrees(Settings::Read(map)), c.degrees) << c.rotation << " " << c.seamless;
    }

    const Rect selection(10, 20, 110, 60); // 100 x 40
    ParameterMap map = DefaultMarbleParameters();
    map[kSeamless] = true;
    // A tiled profile covers exactly one period, the selection itself, because lookups beyond it
    // wrap around.
    EXPECT_EQ(LayerProfileRect(Settings::Read(map), 30.0, selection), selection);
    // Grown by ceil(3 x 15) = 45, then by ceil(1.7 x 190) = 323.
    map[kSeamless] = false;
    // The second growth is taken from the rectangle already grown: 190 is 100 + 2 x 45. Applied to
    // the bare width of 100 it would be only 170, so the order of the two steps matters.
    EXPECT_EQ(LayerProfileRect(Settings::Read(map), 30.0, selection),
              Rect(10 - 45 - 323, 20 - 45 - 323, 110 + 45 + 323, 60 + 45 + 323));
}

} // namespace
} // namespace didora::marble
