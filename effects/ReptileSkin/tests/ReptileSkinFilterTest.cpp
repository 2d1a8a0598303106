// The Reptile Skin filter and its lattice: parameter texts and defaults, what
// it answers, the render area, the translation of the previous version's
// settings, the ranges a setting is kept to, and the scale grid with its
// worked values.

#include "effects/ReptileSkin/ReptileSkinFilter.h"
#include "effects/ReptileSkin/ReptileScaleDrawing.h"
#include "effects/ReptileSkin/ReptileScaleGrid.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::reptileskin {
namespace {

using effecttest::SizeValueText;

const auto MakeReptileFilter = &effecttest::MakeDeclaredEffect<ReptileSkinFilter>;
const auto DefaultReptileParameters = &effecttest::EffectDefaults<ReptileSkinFilter>;

/// A reference rectangle whose diagonal is 1000 pixels: 80 % of the
/// adaptive factor 0.05 is a spacing of 40 pixels.
const Rect kReference(0, 0, 800, 600);

Settings SettingsWith(const std::vector<std::pair<int32_t, QVariant>>& values)
{
    return Settings::Read(effecttest::WithValues(DefaultReptileParameters(), values));
}

TEST(ReptileSkinFilterTest, DeclaresEighteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<ReptileSkinFilter> filter = MakeReptileFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("RSol"), kTypeInt, 1381200750, "Reptile Type"},
        {FourCC("RSco"), kTypeString, QStringLiteral("1718174256|RGB: 141 227 71 |RGB: 192 192 192 "), "Skin Color"},
        {FourCC("RScs"), kTypeString, QStringLiteral("80 1179869540"), "Feature Size"},
        {FourCC("RSht"), kTypeInt, 15, "Surface Height"},
        {FourCC("RSas"), kTypeDouble, 1.0, "Aspect Ratio"},
        {FourCC("RSro"), kTypeInt, 0, "Orientation"},
        {FourCC("RSds"), kTypeInt, 0, "Shrink Bumps"},
        {FourCC("RSpo"), kTypeInt, 100, "Flatten Bumps"},
        {FourCC("RSsh"), kTypeInt, 30, "Make Pointed"},
        {FourCC("RSde"), kTypeDouble, 7.0, "Lighten/Darken Edges"},
        {FourCC("RSdu"), kTypeBool, false, "Draw outside selection"},
        {FourCC("RSst"), kTypeBool, false, "Seamless tile"},
        {FourCC("RSrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("RSda"), kTypeInt, 70, "Distortion"},
        {FourCC("RSls"), kTypeInt, 80, "Surface Roughness"},
        {FourCC("RSba"), kTypeInt, 0, "Edge Bumps"},
        {FourCC("RSlt"), kTypeString, QStringLiteral("86.000000 67.000000 50.000000 10.000000 RGB: 255 255 255 "),
         "Lighting"},
        {FourCC("RSlb"), kTypeInt, 22, "Light Boost"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmrS"), cases);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kFeatureSize), 0.05f);
}

TEST(ReptileSkinFilterTest, AnswersTheSameForEverySetting)
{
    const boost::shared_ptr<ReptileSkinFilter> filter = MakeReptileFilter();
    EXPECT_EQ(ReptileSkinFilter::kEffectCode, FourCC("lmrS"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("ReptileSkin"));
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_TRUE(filter->SupportsCMYK());
    EXPECT_EQ(filter->EffectCount(), 1);
    for (const ParameterMap& map : {DefaultReptileParameters(), ParameterMap()})
        EXPECT_EQ(filter->NewLayerMode(0, map), 4);
    // Any value but the lizard's code, and no value at all, is a snake.
    EXPECT_TRUE(SettingsWith({}).IsSnake());
    EXPECT_TRUE(SettingsWith({{kReptileType, 12345}}).IsSnake());
    EXPECT_TRUE(Settings::Read(ParameterMap()).IsSnake());
    EXPECT_FALSE(SettingsWith({{kReptileType, kTypeLizard}}).IsSnake());
}

TEST(ReptileSkinFilterTest, GrowsTheRenderAreaOnlyForWholeScalesOutsideTheSelection)
{
    const boost::shared_ptr<ReptileSkinFilter> filter = MakeReptileFilter();
    const Rect selection(100, 100, 300, 200);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        int32_t growX, growY;
    };
    const Case cases[] = {
        {"defaults", {}, 0, 0},
        // s = 40: ceil(2 s a) + 1 and ceil(2 s) + 1.
        {"whole scales", {{kDrawOutside, true}}, 81, 81},
        {"whole scales, aspect 1.5", {{kDrawOutside, true}, {kAspectRatio, 1.5}}, 121, 81},
        // An absent aspect ratio read as 0 grew by 1 pixel only; it is kept
        // to the panel's 0.5 like every other use of it.
        {"whole scales, no aspect ratio", {{kDrawOutside, true}, {kAspectRatio, QVariant()}}, 41, 81},
        {"whole scales in fixed pixels",
         {{kDrawOutside, true}, {kFeatureSize, SizeValueText(kScalingModeFixed, 30)}},
         61,
         61},
        {"seamless wins", {{kDrawOutside, true}, {kSeamless, true}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(DefaultReptileParameters(), c.values);
        // The scale argument is not used.
        for (double scale : {1.0, 2.0})
            EXPECT_EQ(filter->ExpandRenderRect(selection, kReference, scale, map),
                      selection.InflatedXY(c.growX, c.growY));
    }
}

/// The import of an old preset: every default, the effect's reader, then its
/// translation.
ParameterMap ImportLegacy(const std::vector<std::pair<int32_t, QString>>& params)
{
    const boost::shared_ptr<ReptileSkinFilter> filter = MakeReptileFilter();
    ParameterMap map = DefaultReptileParameters();
    map[kLegacySeed] = 1; // the importer's map carries the generic seed
    QString log;
    EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(params), QStringLiteral("ReptileSkin"), map, log))
        << log.toStdString();
    filter->UpgradeParameters(map, QStringLiteral("ReptileSkin"));
    return map;
}

TEST(ReptileSkinFilterTest, OlderSettingsTranslate)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> params;
        int32_t seed;
        bool seamless;
        QString skin;
        QString lighting;
    };
    const QString grey = QStringLiteral("RGB: 192 192 192 ");
    const Case cases[] = {
        {"every old key",
         {{kLegacySeed, QStringLiteral("7")},
          {kLegacyTile, QStringLiteral("true")},
          {kLegacyFill, QString::number(kLayerFillMode2)},
          {kLegacyFillColor, QStringLiteral("RGB: 10 20 30 ")},
          {FourCC("Drct"), QStringLiteral("120")},
          {FourCC("INcl"), QStringLiteral("30")},
          {FourCC("Brgh"), QStringLiteral("40")},
          {FourCC("Shrp"), QStringLiteral("60")},
          {FourCC("Clr "), QStringLiteral("RGB: 255 0 0 ")}},
         7,
         true,
         QString::number(kLayerFillMode2) + "|RGB: 10 20 30 |" + grey,
         QStringLiteral("120.000000 30.000000 40.000000 60.000000 RGB: 255 0 0 ")},
        // A fill mode other than the three choices becomes 'fiB0'; no
        // lighting keys give zeros and the grey highlight.
        {"bad fill mode",
         {{kLegacyFill, QStringLiteral("99")}, {kLegacyFillColor, QStringLiteral("RGB: 1 2 3 ")}},
         1,
         false,
         QString::number(kLayerFillMode0) + "|RGB: 1 2 3 |" + grey,
         QStringLiteral("0.000000 0.000000 0.000000 0.000000 ") + grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = ImportLegacy(c.params);
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        EXPECT_EQ(ParameterValueAsBool(map, kSeamless), c.seamless);
        EXPECT_EQ(ParameterValueAsString(map, kSkinColor), c.skin);
        EXPECT_EQ(ParameterValueAsString(map, kLighting), c.lighting);
        // Nothing is removed.
        for (int32_t code : {kLegacySeed, kLegacyTile, kLegacyFill, kLegacyFillColor})
            EXPECT_TRUE(map.contains(code));
    }
    ParameterMap bare;
    MakeReptileFilter()->UpgradeParameters(bare, QStringLiteral("ReptileSkin"));
    ASSERT_TRUE(bare.contains(kRandomSeed));
    EXPECT_FALSE(bare.value(kRandomSeed).isValid());
    EXPECT_FALSE(bare.value(kSeamless).isValid());
    EXPECT_EQ(Settings::Read(bare).seed, 0);
}

TEST(ReptileSkinFilterTest, SettingsKeepSizesExponentsAndDivisorsToTheirRanges)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        double spacing; ///< against kReference, full resolution
        double aspect;
        int32_t shrink, flatten, pointed, distortion;
    };
    const Case cases[] = {
        {"defaults", {}, 40.0, 1.0, 0, 100, 30, 70},
        // 'RScs' 0 made the lattice period 0 and its walk endless.
        {"feature size 0 %", {{kFeatureSize, SizeValueText(kScalingModeAdaptive, 0)}}, 1.5, 1.0, 0, 100, 30, 70},
        {"feature size 0 px", {{kFeatureSize, SizeValueText(kScalingModeFixed, 0)}}, 5.0, 1.0, 0, 100, 30, 70},
        {"feature size huge", {{kFeatureSize, QStringLiteral("1e300 1179870840")}}, 250.0, 1.0, 0, 100, 30, 70},
        // An absent or zero aspect ratio divided by 0.
        {"aspect 0", {{kAspectRatio, 0.0}}, 40.0, 0.5, 0, 100, 30, 70},
        {"aspect huge", {{kAspectRatio, 1e300}}, 40.0, 2.0, 0, 100, 30, 70},
        {"exponents beyond",
         {{kShrinkBumps, 5000}, {kFlattenBumps, -3}, {kMakePointed, 1000000}, {kDistortion, 900}},
         40.0,
         1.0,
         100,
         0,
         100,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = SettingsWith(c.values);
        EXPECT_FLOAT_EQ(ScaleSpacingPixels(s, kReference, 1.0), c.spacing);
        EXPECT_EQ(s.aspectRatio, c.aspect);
        EXPECT_EQ(s.shrinkBumps, c.shrink);
        EXPECT_EQ(s.flattenBumps, c.flatten);
        EXPECT_EQ(s.makePointed, c.pointed);
        EXPECT_EQ(s.distortion, c.distortion);
        ReptileScaleGrid grid = GridFor(s, kReference, Rect(0, 0, 800, 600), 1.0);
        EXPECT_TRUE(grid.IsUsable());
        EXPECT_GT(grid.periodX, 0.5);
        EXPECT_GT(grid.periodY, 0.5);
    }
    ParameterMap map = DefaultReptileParameters();
    map.remove(kAspectRatio);
    EXPECT_EQ(Settings::Read(map).aspectRatio, 0.5);
    // Noise amplitudes are read as stored.
    const Settings amplitudes = SettingsWith({{kRoughness, 250}, {kEdgeBumps, -40}});
    EXPECT_EQ(amplitudes.roughness, 250);
    EXPECT_EQ(amplitudes.edgeBumps, -40);
}

TEST(ReptileScaleGridTest, ProfileAndLatticeFromTheSetting)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        bool snake;
        double shrink, flatten, pointedness, lizardPointedness;
    };
    const Case cases[] = {
        {"snake", {}, true, 0.9, 4.0, 0.9, 0.0},
        {"lizard", {{kReptileType, kTypeLizard}}, false, std::pow(10.0, -0.07), 4.0, 0.9, 0.9},
        {"lizard shrunk",
         {{kReptileType, kTypeLizard}, {kShrinkBumps, 100}, {kFlattenBumps, 0}, {kMakePointed, 0}},
         false,
         10.0,
         1.0,
         0.0,
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReptileScaleGrid g = ReptileScaleGrid::FromSettings(SettingsWith(c.values), kReference, 2.0);
        EXPECT_EQ(g.isSnake, c.snake);
        EXPECT_DOUBLE_EQ(g.shrink, c.shrink);
        EXPECT_DOUBLE_EQ(g.flatten, c.flatten);
        EXPECT_DOUBLE_EQ(g.pointedness, c.pointedness);
        EXPECT_DOUBLE_EQ(g.lizardPointedness, c.lizardPointedness);
        EXPECT_DOUBLE_EQ(g.normalizer, std::pow((c.pointedness + 1.0) * (1.0 + c.lizardPointedness), c.flatten));
        EXPECT_FLOAT_EQ(g.fullCellSize, 40.0);
        EXPECT_FLOAT_EQ(g.cellSize, 20.0); // render pixels at pixel scale 2
    }
    EXPECT_NEAR(ReptileScaleGrid::FromSettings(SettingsWith({{kReptileType, kTypeLizard}}), kReference, 1.0).shrink,
                0.851, 0.001);

    // The hexagon of spacing 40 and aspect 1.5, with the stored constants.
    ReptileScaleGrid g = ReptileScaleGrid::FromSettings(SettingsWith({{kAspectRatio, 1.5}}), kReference, 1.0);
    g.FitToRect(SettingsWith({{kAspectRatio, 1.5}}), 1.0, false, Rect());
    const double side = 40.0 / 1.7320508075005094;
    EXPECT_DOUBLE_EQ(g.side, side);
    EXPECT_DOUBLE_EQ(g.periodX, 2.0 * (0.8660254037502547 * side) * 1.5);
    EXPECT_DOUBLE_EQ(g.periodY, 0.5000000000592083 * side + side);
    EXPECT_DOUBLE_EQ(g.hexHalfWidth, 1.5 * (0.8660254037502547 * side));
    EXPECT_DOUBLE_EQ(g.hexHalfHeight, 0.5 * side + 0.5000000000592083 * side);
    EXPECT_DOUBLE_EQ(g.hexSlope, 0.5000000000592083 * side / (1.5 * (0.8660254037502547 * side)));

    // Profile: 1 at the centre; the snake's 0.9 shrink and flatten 4 at one
    // side's distance: 1 - (0.9 (1 + 0.9 x 0))^4 / 1.9^4 straight across,
    // and with the corner stretch straight up.
    EXPECT_DOUBLE_EQ(g.Profile(0.0, 0.0), 1.0);
    const double across = 1.0 - std::pow(0.9, 4.0) / std::pow(1.9, 4.0);
    EXPECT_NEAR(g.Profile(side * 1.5, 0.0), across, 1e-12);
    EXPECT_NEAR(g.Profile(0.0, side), 1.0 - std::pow(0.9 * 1.9, 4.0) / std::pow(1.9, 4.0), 1e-12);
    EXPECT_LT(g.Profile(3.0 * side * 1.5, 0.0), 0.0);
    // Where the profile can be positive at all.
    const DoublePoint reach = g.ProfileReach();
    EXPECT_LE(g.Profile(reach.x, 0.0), 1e-12);
    EXPECT_LE(g.Profile(0.0, reach.y), 1e-12);
    EXPECT_GT(g.Profile(reach.x - 1.0, 0.0), 0.0);

    // The hexagon with its one-pixel soft edge.
    EXPECT_DOUBLE_EQ(g.HexCellCoverage(0.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(g.HexCellCoverage(g.hexHalfWidth + 0.25, 0.0), 0.75);
    EXPECT_DOUBLE_EQ(g.HexCellCoverage(-g.hexHalfWidth - 0.5, 0.0), 0.5);
    // Above the top vertex both upper slanted edges are half crossed.
    EXPECT_DOUBLE_EQ(g.HexCellCoverage(0.0, g.hexHalfHeight + 0.5), 0.25);
    EXPECT_DOUBLE_EQ(g.HexCellCoverage(g.hexHalfWidth + 1.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(g.HexCellCoverage(0.0, -g.hexHalfHeight - 2.0), 0.0);
}

TEST(ReptileScaleGridTest, SeamlessTilesFitEvenColumnAndRowCounts)
{
    const Rect selection(0, 0, 100, 80);
    struct Case {
        const char* name;
        QVariant size;
        int32_t orientation;
        int32_t columns, rows; ///< across the fitted rectangle
    };
    const Case cases[] = {
        // Spacing 12 px: period 12 x 10.39: 100 / 24 and 80 / 20.8 round to 4
        // pairs each.
        {"12 px", SizeValueText(kScalingModeFixed, 12), 0, 8, 8},
        {"20 px", SizeValueText(kScalingModeFixed, 20), 0, 6, 4},
        {"7 px", SizeValueText(kScalingModeFixed, 7), 0, 14, 14},
        // Narrower than three periods: two of each.
        {"60 px", SizeValueText(kScalingModeFixed, 60), 0, 2, 2},
        {"250 px", SizeValueText(kScalingModeFixed, 250), 0, 2, 2},
        // At a quarter turn the lattice is fitted to the transposed
        // rectangle (80 wide, 100 high); 100 degrees round to 90; -90 is a
        // quarter turn too (the truncating remainder -90 missed it).
        {"20 px at 90", SizeValueText(kScalingModeFixed, 20), 90, 4, 6},
        {"20 px at 100", SizeValueText(kScalingModeFixed, 20), 100, 4, 6},
        {"20 px at -90", SizeValueText(kScalingModeFixed, 20), -90, 4, 6},
        {"20 px at 180", SizeValueText(kScalingModeFixed, 20), 180, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = SettingsWith({{kFeatureSize, c.size}, {kSeamless, true}, {kOrientation, c.orientation}});
        const ReptileScaleGrid g = GridFor(s, Rect(0, 0, 640, 480), selection, 1.0);
        const Rect fitted = FittedRect(s, selection);
        const double columns = fitted.Width() / g.periodX;
        const double rows = fitted.Height() / g.periodY;
        EXPECT_NEAR(columns, c.columns, 1e-9);
        EXPECT_NEAR(rows, c.rows, 1e-9);
        // The hexagon follows the fitted periods.
        EXPECT_DOUBLE_EQ(g.hexHalfWidth, 0.5 * g.periodX);
        EXPECT_DOUBLE_EQ(g.side, g.periodY / 1.5000000000592082);
        EXPECT_DOUBLE_EQ(g.cellSize, 1.7320508075005094 * g.side);
        EXPECT_DOUBLE_EQ(g.aspect, 0.5 * g.periodX / g.side / 0.8660254037502547);
    }
    // The lattice angle of a seamless tile is the nearest quarter turn.
    EXPECT_DOUBLE_EQ(LatticeAngle(SettingsWith({{kSeamless, true}, {kOrientation, 100}})), 90 * 0.017453292);
    EXPECT_DOUBLE_EQ(LatticeAngle(SettingsWith({{kOrientation, 100}})), 100 * 0.017453292);
}

TEST(ReptileScaleGridTest, FootprintReachFactor)
{
    struct Case {
        int32_t distortion;
        double aspect;
        double k;
    };
    const Case cases[] = {{0, 1.0, 1.4},   {0, 0.5, 1.4},  {70, 1.0, 3.22},
                          {100, 1.0, 4.0}, {50, 2.0, 4.0}, {20, 1.5, 2.57}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distortion);
        EXPECT_NEAR(FootprintReachFactor(SettingsWith({{kDistortion, c.distortion}, {kAspectRatio, c.aspect}})), c.k,
                    1e-12);
    }
}

} // namespace
} // namespace didora::reptileskin
