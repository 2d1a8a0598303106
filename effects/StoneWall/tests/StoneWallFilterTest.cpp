// The Stone Wall filter: parameter declaration, what it answers for every
// setting, the translation of the previous version's settings, and the
// reading of a setting with its ranges.

#include "effects/StoneWall/StoneWallFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::stonewall {
namespace {

using effecttest::SizeValueText;

// Checks the filter without rendering a pixel. The declared parameters are compared with a table,
// then parameter maps are pushed through the steps a setting takes: ReadSettingsXml and
// UpgradeParameters for an old preset, Settings::Read for the typed values, StoneSizePixels for
// the size in pixels. The tests share no state, since each makes its own filter or map, mostly
// through the two function pointers here. Table rows are traced with SCOPED_TRACE, so a failure
// tells which row broke.
const auto MakeStoneWallFilter = &effecttest::MakeDeclaredEffect<StoneWallFilter>;
const auto DefaultStoneWallParameters = &effecttest::EffectDefaults<StoneWallFilter>;

TEST(StoneWallFilterTest, DeclaresThirteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<StoneWallFilter> filter = MakeStoneWallFilter();
    // A size is saved as text of two parts, the number and the code of its scaling mode.
    // 1179869540 is the adaptive mode and 1179870840 the fixed one, as the size tables further
    // down show, so the default stone size is 65 in adaptive mode.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("SWsi"), kTypeString, QStringLiteral("65 1179869540"), "Stone Size"},
        {FourCC("SWro"), kTypeInt, 50, "Surface Height"},
        {FourCC("SWsc"), kTypeString, QStringLiteral("RGB: 206 164 102 "), "Stone Color"},
        {FourCC("SWmw"), kTypeInt, 13, "Mortar Thickness"},
        {FourCC("SWmc"), kTypeString, QStringLiteral("RGB: 187 187 187 "), "Mortar Color"},
        {FourCC("SWbv"), kTypeInt, 50, "Color Variation"},
        {FourCC("SWsr"), kTypeInt, 18, "Edge Roughness"},
        {FourCC("SWrg"), kTypeInt, 40, "Add Grain"},
        {FourCC("SWmf"), kTypeBool, true, "Flat mortar"},
        {FourCC("SWse"), kTypeBool, false, "Seamless tile"},
        {FourCC("SWrd"), kTypeInt, 1, "Random Seed"},
        {FourCC("SWli"), kTypeString, QStringLiteral("60.000000 58.000000 0.000000 51.000000 RGB: 255 255 255 "),
         "Lighting"},
        {FourCC("SWlb"), kTypeInt, 50, "Light Boost"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmsW"), cases);
    // This factor enters every adaptive size: 65 percent of a 500-pixel diagonal is 325, and times
    // 0.1 it gives the 32.5 pixels expected in StoneSizeIsAtLeastOneRenderPixel.
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kStoneSize), 0.1f);
}

TEST(StoneWallFilterTest, AnswersTheSameForEverySetting)
{
    const boost::shared_ptr<StoneWallFilter> filter = MakeStoneWallFilter();
    EXPECT_EQ(StoneWallFilter::kEffectCode, FourCC("lmsW"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("StoneWall"));
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_TRUE(filter->SupportsCMYK());
    EXPECT_EQ(filter->EffectCount(), 1);
    EXPECT_TRUE(filter->LegacySettingsList(QStringLiteral("StoneWall")).isEmpty());
    // The empty map stands for a setting without a single key: the answers must neither depend on
    // the values nor need them to be present.
    for (const ParameterMap& map : {DefaultStoneWallParameters(), ParameterMap()}) {
        EXPECT_EQ(filter->NewLayerMode(0, map), 1);
        // The wall reads no pixels around its output.
        const Rect r(3, 4, 50, 60);
        EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, map), r);
    }
}

/// The import of an old preset: every default, the effect's reader, then its
/// translation.
ParameterMap ImportLegacy(const std::vector<std::pair<int32_t, QString>>& params)
{
    const boost::shared_ptr<StoneWallFilter> filter = MakeStoneWallFilter();
    // The defaults go in first, so 'SWmf' is true before the import. A case that expects false
    // afterwards therefore proves that the translation overwrites the default and does not merely
    // fill a gap.
    ParameterMap map = DefaultStoneWallParameters();
    // Set before the reader runs, so a preset that carries a seed replaces it and one without a
    // seed ends with 1, as the "no flags" case expects.
    map[kLegacySeed] = 1;
    QString log;
    EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(params), QStringLiteral("StoneWall"), map, log))
        << log.toStdString();
    // Has to follow the reading: the translation derives the new keys from the old ones, which are
    // in the map only once the preset has been read.
    filter->UpgradeParameters(map, QStringLiteral("StoneWall"));
    return map;
}

TEST(StoneWallFilterTest, OlderSettingsTranslate)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> params;
        bool flat;     ///< 'SWmf' afterwards
        bool seamless; ///< 'SWse' afterwards
        int32_t seed;  ///< 'SWrd' afterwards
    };
    // Each row lists only the keys the old preset holds; what is left out tests the fallback. A
    // missing flag must come out false and a missing seed 1.
    const Case cases[] = {
        // Neither flag in the old setting: both off, not their defaults.
        {"no flags", {{kStoneSize, QStringLiteral("40 1179870840")}}, false, false, 1},
        {"every old key",
         {{kLegacyFlatMortar, QStringLiteral("true")},
          {kLegacyTile, QStringLiteral("true")},
          {kLegacySeed, QStringLiteral("7")}},
         true,
         true,
         7},
        {"seed only", {{kLegacySeed, QStringLiteral("12")}}, false, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = ImportLegacy(c.params);
        EXPECT_EQ(ParameterValueAsBool(map, kFlatMortar), c.flat);
        EXPECT_EQ(ParameterValueAsBool(map, kSeamless), c.seamless);
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        // The generic keys stay.
        EXPECT_EQ(ParameterValueAsInt(map, kLegacySeed), c.seed);
        // Holds for the rows without flags too: the upgrade adds an old key that the preset did
        // not have.
        EXPECT_TRUE(map.contains(kLegacyTile));
        EXPECT_TRUE(map.contains(kLegacyFlatMortar));
    }
    // The size text passes through the import unchanged, number and mode code alike; only the
    // flags and the seed are translated.
    EXPECT_EQ(ParameterValueAsString(ImportLegacy(cases[0].params), kStoneSize), QStringLiteral("40 1179870840"));
}

// Without the defaults underneath, the upgrade has nothing to copy. Old and new keys then appear
// with invalid variants, which is a different state from a key that is absent.
TEST(StoneWallFilterTest, UpgradeOfABareMapAddsTheOldKeysEmpty)
{
    const boost::shared_ptr<StoneWallFilter> filter = MakeStoneWallFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("StoneWall"));
    for (int32_t code : {kLegacySeed, kLegacyTile, kLegacyFlatMortar, kRandomSeed, kSeamless, kFlatMortar}) {
        ASSERT_TRUE(map.contains(code));
        EXPECT_FALSE(map.value(code).isValid());
    }
    // Three old keys and their three translations: the upgrade fills in no other parameter.
    EXPECT_EQ(map.size(), 6);
    // The key is present but holds no value, so the seed reads as 0 and not as the declared
    // default 1.
    EXPECT_EQ(Settings::Read(map).seed, 0);
}

TEST(StoneWallFilterTest, SettingsKeepSizesToTheirRanges)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct SizeCase {
        const char* name;
        QVariant value;
        int32_t mode;
        double expected;
    };
    // Expected values are what Settings::Read yields before any pixel scale is applied. A negative
    // number and NaN become 0, 1e300 is cut to 600, and a text without its mode part is dropped as
    // a whole for adaptive 50, which is not the declared default of 65.
    const SizeCase sizes[] = {
        {"fixed 40", SizeValueText(kScalingModeFixed, 40), kScalingModeFixed, 40.0},
        // Below the panel the size is read as stored: StoneSizePixels keeps
        // it to a render pixel.
        {"adaptive zero", SizeValueText(kScalingModeAdaptive, 0), kScalingModeAdaptive, 0.0},
        {"fixed zero", SizeValueText(kScalingModeFixed, 0), kScalingModeFixed, 0.0},
        {"fixed 2 px, below the panel", SizeValueText(kScalingModeFixed, 2), kScalingModeFixed, 2.0},
        {"fixed negative", SizeValueText(kScalingModeFixed, -20), kScalingModeFixed, 0.0},
        {"huge", QStringLiteral("1e300 1179870840"), kScalingModeFixed, 600.0},
        {"not a number", QStringLiteral("nan 1179869540"), kScalingModeAdaptive, 0.0},
        {"one part", QStringLiteral("40"), kScalingModeAdaptive, 50.0},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultStoneWallParameters();
        map[kStoneSize] = c.value;
        const MultiModeValue v = Settings::Read(map).stoneSize;
        EXPECT_EQ(v.mode, c.mode);
        // Compared exactly: the expected numbers are whole and small enough for a double to hold
        // without rounding.
        EXPECT_EQ(v.value, c.expected);
    }
    struct IntCase {
        int32_t code;
        // A pointer to member lets one loop check different fields; it is applied to the settings
        // just read as s.*c.field.
        int32_t Settings::*field;
        QVariant value;
        int32_t expected;
    };
    const auto mortar = &Settings::mortarWidth;
    const auto roughness = &Settings::edgeRoughness;
    // Only the mortar thickness is limited on reading, to 0..100. Edge roughness, surface height
    // and colour variation come through as stored, so -1, 101, 250 and -30 reach the code that
    // uses them.
    const IntCase ints[] = {
        {kMortarWidth, mortar, 0, 0},
        {kMortarWidth, mortar, kMin, 0},
        {kMortarWidth, mortar, kMax, 100},
        {kEdgeRoughness, roughness, -1, -1},
        {kEdgeRoughness, roughness, 101, 101},
        {kEdgeRoughness, roughness, 40, 40},
        {kSurfaceHeight, &Settings::surfaceHeight, 250, 250},
        {kColorVariation, &Settings::colorVariation, -30, -30},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.code);
        // One value is replaced on top of the defaults, so a row cannot be influenced by the row
        // before it.
        const Settings s = Settings::Read(effecttest::WithValues(DefaultStoneWallParameters(), {{c.code, c.value}}));
        EXPECT_EQ(s.*c.field, c.expected);
    }
}

TEST(StoneWallFilterTest, StoneSizeIsAtLeastOneRenderPixel)
{
    // A stone size of 0 made the cellular field's cell edge 0 (a division
    // by zero and an endless search of neighbouring cells): it is kept to
    // one render pixel, pixelScale full-resolution pixels.
    struct Case {
        const char* name;
        QString size;
        Rect reference;
        double pixelScale;
        float expected;
    };
    // The result is in full-resolution pixels, so a fixed 40 stays 40 at pixelScale 2. Only the
    // lower bound follows the scale: 0 becomes 1 at scale 1 and 2 at scale 2. The tiny reference
    // has a diagonal of 5, which gives 0.03 x 0.1 x 5 = 0.015 and is raised to 1; -30 percent is
    // already read as 0 and is raised the same way.
    const Case cases[] = {
        {"40 pixels", QStringLiteral("40 1179870840"), Rect(0, 0, 300, 400), 1.0, 40.0f},
        {"40 pixels in a half-scale preview", QStringLiteral("40 1179870840"), Rect(0, 0, 300, 400), 2.0, 40.0f},
        // 65 % x 0.1 of a 500-pixel diagonal.
        {"default of a 300 x 400 reference", QStringLiteral("65 1179869540"), Rect(0, 0, 300, 400), 1.0, 32.5f},
        {"empty reference", QStringLiteral("65 1179869540"), Rect(), 1.0, 1.0f},
        {"empty reference, preview", QStringLiteral("65 1179869540"), Rect(), 4.0, 4.0f},
        {"tiny reference", QStringLiteral("3 1179869540"), Rect(0, 0, 3, 4), 1.0, 1.0f},
        {"2 pixels, below the panel", QStringLiteral("2 1179870840"), Rect(0, 0, 300, 400), 1.0, 2.0f},
        {"0 pixels", QStringLiteral("0 1179870840"), Rect(0, 0, 300, 400), 1.0, 1.0f},
        {"0 pixels in a half-scale preview", QStringLiteral("0 1179870840"), Rect(0, 0, 300, 400), 2.0, 2.0f},
        {"-30 percent", QStringLiteral("-30 1179869540"), Rect(0, 0, 300, 400), 1.0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultStoneWallParameters();
        map[kStoneSize] = c.size;
        // The text goes through Settings::Read first, so the limits applied on reading and the
        // render-pixel minimum are tested together, in the order a render needs them.
        EXPECT_FLOAT_EQ(StoneSizePixels(Settings::Read(map), c.reference, c.pixelScale), c.expected);
    }
}

} // namespace
} // namespace didora::stonewall
