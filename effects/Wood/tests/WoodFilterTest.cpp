// The Wood filter: parameter declaration, what it answers for every setting,
// the translation of the previous version's settings, and the reading of a
// setting with its ranges.

#include "effects/Wood/WoodFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::wood {
namespace {

using effecttest::SizeValueText;

// Pointers to the helper templates instantiated for WoodFilter, so that the tests can call them by
// short names.
const auto MakeWoodFilter = &effecttest::MakeDeclaredEffect<WoodFilter>;
const auto DefaultWoodParameters = &effecttest::EffectDefaults<WoodFilter>;

// Pins code, type, default and label of each declared parameter. The codes are the keys of the
// parameter maps, so a changed code would no longer find the values stored under the old one.
TEST(WoodFilterTest, DeclaresTwentyOneSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<WoodFilter> filter = MakeWoodFilter();
    // Sizes are declared as strings that hold two numbers, the others as plain values. Keep the
    // pairing of the two board sizes when editing: 'WObw' carries the label Board Length and
    // 'WObl' the label Board Width.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("WOrt"), kTypeString, QStringLiteral("31 1179869540"), "Ring Thickness"},
        {FourCC("WOco"), kTypeInt, 100, "Cut Offset"},
        {FourCC("WOcl"), kTypeString, QStringLiteral("RGB: 247 214 156 "), "Pulp Color"},
        {FourCC("WObc"), kTypeString, QStringLiteral("RGB: 233 147 77 "), "Bark Color"},
        {FourCC("WOvs"), kTypeInt, 30, "Variation Amount"},
        {FourCC("WOvr"), kTypeInt, 10, "Variation Roughness"},
        {FourCC("WOls"), kTypeInt, 25, "Contrast"},
        {FourCC("WOdi"), kTypeInt, 90, "Wood Orientation"},
        {FourCC("WOst"), kTypeBool, false, "Check this box to create a smoothly repeating pattern"},
        {FourCC("WOrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("WOkn"), kTypeInt, 0, "Number of Knots"},
        {FourCC("WOks"), kTypeString, QStringLiteral("14 1179869540"), "Knot Size"},
        {FourCC("WOgs"), kTypeInt, 40, "Grain Size"},
        {FourCC("WOga"), kTypeDouble, 5.0, "Grain Aspect Ratio"},
        {FourCC("WOgd"), kTypeInt, 32, "Grain Density"},
        {FourCC("WOgo"), kTypeInt, 55, "Grain Opacity"},
        {FourCC("WObo"), kTypeBool, false, "Divide Into Panels"},
        {FourCC("WObw"), kTypeString, QStringLiteral("50 1179869540"), "Board Length"},
        {FourCC("WObl"), kTypeString, QStringLiteral("50 1179869540"), "Board Width"},
        {FourCC("WObd"), kTypeInt, 25, "Darken Seams"},
        {FourCC("WObv"), kTypeInt, 55, "Board Color Variation"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmwO"), cases);
    // The adaptive scale factors are not columns of the table above, so they are checked one by
    // one. The factor for the board width is twice the one for the length.
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kRingThickness), 0.05f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kKnotSize), 0.1f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBoardWidth), 0.4f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBoardLength), 0.2f);
}

// Checks the filter's fixed answers, then asks for the layer mode and the render rectangle with
// three different maps to show that neither depends on the parameters.
TEST(WoodFilterTest, AnswersNewLayerModeOneForEveryMap)
{
    const boost::shared_ptr<WoodFilter> filter = MakeWoodFilter();
    EXPECT_EQ(WoodFilter::kEffectCode, FourCC("lmwO"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Wood"));
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_TRUE(filter->SupportsCMYK());
    EXPECT_EQ(filter->EffectCount(), 1);
    EXPECT_TRUE(filter->LegacySettingsList(QStringLiteral("Wood")).isEmpty());
    // A map that holds a value, but under a key that is not in the wood's declaration table.
    ParameterMap other;
    other[FourCC("SWsi")] = QStringLiteral("10 1179870840");
    for (const ParameterMap& map : {DefaultWoodParameters(), ParameterMap(), other}) {
        EXPECT_EQ(filter->NewLayerMode(0, map), 1);
        const Rect r(3, 4, 50, 60);
        // The rectangle comes back unchanged even with a scale argument of 2.0 and room to grow
        // inside the bounds.
        EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, map), r);
    }
}

// Follows an old setting through its two steps: ReadSettingsXml puts the old keys into the map,
// then UpgradeParameters carries the tile and seed values over to the current keys. The upgrade
// has to come second, as it works on what was read.
TEST(WoodFilterTest, OlderSettingsTranslate)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> params;
        bool seamless;
        int32_t seed;
    };
    // Each case lists the keys written to the old XML and the seamless flag and seed expected
    // after the upgrade.
    const Case cases[] = {
        // No 'TIle' in the old setting: not seamless.
        {"no tile key", {{kKnotCount, QStringLiteral("4")}}, false, 1},
        {"tile and seed", {{kLegacyTile, QStringLiteral("true")}, {kLegacySeed, QStringLiteral("33")}}, true, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::shared_ptr<WoodFilter> filter = MakeWoodFilter();
        ParameterMap map = DefaultWoodParameters();
        // Gives the old seed a known value before reading. The first case has no seed in its XML,
        // so this 1 is what must arrive in both seed keys; the second case overwrites it with 33.
        map[kLegacySeed] = 1;
        QString log;
        // Fatal on failure, because the checks below would say nothing about a map that was not
        // read; the filter's log is printed as the reason.
        ASSERT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(c.params), QStringLiteral("Wood"), map, log))
            << log.toStdString();
        filter->UpgradeParameters(map, QStringLiteral("Wood"));
        EXPECT_EQ(ParameterValueAsBool(map, kSeamless), c.seamless);
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        // The upgrade copies and does not move: the old seed stays in the map, and the old tile
        // key is there even in the case whose XML has none.
        EXPECT_EQ(ParameterValueAsInt(map, kLegacySeed), c.seed);
        EXPECT_TRUE(map.contains(kLegacyTile));
    }
}

// With nothing to translate, the upgrade still creates the two old and the two current keys, all
// with invalid values.
TEST(WoodFilterTest, UpgradeOfABareMapAddsTheOldKeysEmpty)
{
    const boost::shared_ptr<WoodFilter> filter = MakeWoodFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("Wood"));
    for (int32_t code : {kLegacySeed, kLegacyTile, kRandomSeed, kSeamless}) {
        // Presence is asserted first, since value() gives an invalid variant for an absent key too
        // and the next check alone would pass without the key.
        ASSERT_TRUE(map.contains(code));
        EXPECT_FALSE(map.value(code).isValid());
    }
    // Exactly the four keys of the loop: the upgrade must not fill in other parameters.
    EXPECT_EQ(map.size(), 4);
    // An invalid value reads as 0 or false and not as the declared default, which is 1 for the
    // seed.
    EXPECT_EQ(Settings::Read(map).seed, 0);
    EXPECT_FALSE(Settings::Read(map).seamless);
}

// Each case changes one key of the default map and checks the field that Settings::Read makes of
// it. The first table covers plain numbers, the second sizes with their mode.
TEST(WoodFilterTest, SettingsKeepCountsSizesAndDivisorsToTheirRanges)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        double expected;
    };
    // Knots are kept to 0..15 and seams to 0..100. Variation has only a lower limit of -99, where
    // 1 + variation / 100 is still 0.01; at -100 it would be 0. The aspect ratio turns negative
    // values and NaN into 0 but keeps 1e300. The remaining cases pass through unchanged, negative
    // values included.
    const Case cases[] = {
        // The knot table holds 15 knots; the panel offers 0..10.
        {"knots huge", kKnotCount, kMax, 15},
        {"knots 12", kKnotCount, 12, 12},
        {"knots negative", kKnotCount, -4, 0},
        // 1 + variation / 100 divides the variation's roughness.
        {"variation below -100", kVariationAmount, kMin, -99},
        {"variation -100", kVariationAmount, -100, -99},
        {"variation -99", kVariationAmount, -99, -99},
        {"variation huge", kVariationAmount, 1000, 1000},
        {"roughness huge", kVariationRoughness, 1000, 1000},
        {"grain size 0", kGrainSize, 0, 0},
        {"grain size negative", kGrainSize, -30, -30},
        {"grain density negative", kGrainDensity, -22, -22},
        {"seams -100", kDarkenSeams, -100, 0},
        {"seams huge", kDarkenSeams, kMax, 100},
        {"aspect 0", kGrainAspect, 0.0, 0.0},
        {"aspect 0.2", kGrainAspect, 0.2, 0.2},
        {"aspect negative", kGrainAspect, -3.0, 0.0},
        {"aspect NaN", kGrainAspect, std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"aspect huge", kGrainAspect, 1e300, 1e300},
        {"contrast kept", kContrast, 400, 400},
        {"orientation kept", kOrientation, -450, -450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultWoodParameters();
        map[c.code] = c.value;
        const Settings s = Settings::Read(map);
        double read = 0.0;
        // Picks the field that belongs to the code. The default branch stands for the orientation,
        // so a case with a new code needs its own branch here or it is compared with the wrong
        // field.
        switch (c.code) {
        case kKnotCount:
            read = s.knotCount;
            break;
        case kVariationAmount:
            read = s.variationAmount;
            break;
        case kVariationRoughness:
            read = s.variationRoughness;
            break;
        case kGrainSize:
            read = s.grainSize;
            break;
        case kGrainDensity:
            read = s.grainDensity;
            break;
        case kDarkenSeams:
            read = s.darkenSeams;
            break;
        case kGrainAspect:
            read = s.grainAspect;
            break;
        case kContrast:
            read = s.contrast;
            break;
        default:
            read = s.orientation;
            break;
        }
        // An exact comparison is fine: a double holds each int32_t exactly, and the aspect cases
        // expect the very value that was put in.
        EXPECT_EQ(read, c.expected);
    }
    struct SizeCase {
        int32_t code;
        QString value;
        int32_t mode;
        double expected;
    };
    // A ring thickness or knot size may be 0, but a board length of 0 becomes 1. Too large values
    // are cut, here 1000 to 300 for the rings and 1e9 to 1000 for the board width. The zero ring
    // thickness does no harm later, as WoodPattern keeps the spacing to at least one
    // full-resolution pixel.
    const SizeCase sizes[] = {
        {kRingThickness, SizeValueText(kScalingModeAdaptive, 0), kScalingModeAdaptive, 0.0},
        {kRingThickness, SizeValueText(kScalingModeAdaptive, 2), kScalingModeAdaptive, 2.0},
        {kRingThickness, SizeValueText(kScalingModeFixed, 1000), kScalingModeFixed, 300.0},
        {kKnotSize, SizeValueText(kScalingModeFixed, 0), kScalingModeFixed, 0.0},
        {kKnotSize, SizeValueText(kScalingModeFixed, 4), kScalingModeFixed, 4.0},
        {kKnotSize, SizeValueText(kScalingModeFixed, -4), kScalingModeFixed, 0.0},
        {kBoardLength, SizeValueText(kScalingModeFixed, 0), kScalingModeFixed, 1.0},
        {kBoardWidth, SizeValueText(kScalingModeAdaptive, 1e9), kScalingModeAdaptive, 1000.0},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.value.toStdString());
        ParameterMap map = DefaultWoodParameters();
        map[c.code] = c.value;
        const Settings s = Settings::Read(map);
        // Codes other than the three named here fall through to the board width.
        const MultiModeValue v = c.code == kRingThickness ? s.ringThickness
                                 : c.code == kKnotSize    ? s.knotSize
                                 : c.code == kBoardLength ? s.boardLength
                                                          : s.boardWidth;
        // Limiting the number must leave the mode as it was, so both are checked.
        EXPECT_EQ(v.mode, c.mode);
        EXPECT_EQ(v.value, c.expected);
    }
}

} // namespace
} // namespace didora::wood
