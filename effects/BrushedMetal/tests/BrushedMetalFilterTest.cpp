// The Brushed Metal filter: parameter declaration, translation of the
// previous version's presets and the reading of a setting.

#include "effects/BrushedMetal/BrushedMetalFilter.h"
#include "effects/framework/AdaptiveScaleFactor.h"
#include "effects/framework/MultiModeValue.h"
#include "effects/framework/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

const auto MakeMetalFilter = &effecttest::MakeDeclaredEffect<BrushedMetalFilter>;
const auto DefaultMetalParameters = &effecttest::EffectDefaults<BrushedMetalFilter>;

TEST(BrushedMetalFilterTest, DeclaresTenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<BrushedMetalFilter> filter = MakeMetalFilter();
    // In declaration order, as presets and the panel know them.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("BMmo"), kTypeInt, FourCC("BMml"), "Brush Style"},
        {FourCC("BMdi"), kTypeInt, 30, "Direction"},
        {FourCC("BMco"), kTypeString, QStringLiteral("RGB: 226 226 226 "), "Metal Color"},
        {FourCC("BMgw"), kTypeInt, 70, "Highlight Sharpness"},
        {FourCC("BMde"), kTypeInt, 60, "Grain Contrast"},
        {FourCC("BMsm"), kTypeString, QStringLiteral("80 1179869540"), "Grain Length"},
        {FourCC("BMbs"), kTypeString, QStringLiteral("56 1179869540"), "Brush Size"},
        {FourCC("BMgd"), kTypeInt, 80, "Brush Density"},
        {FourCC("BMbv"), kTypeInt, 55, "Brush Variation"},
        {FourCC("BMrs"), kTypeInt, 1, "Random Seed"},
    };
    effecttest::ExpectDeclarationTable(BrushedMetalParameterTable(), FourCC("lmbM"), cases);
    EXPECT_EQ(FourCC("BMmc"), kBMStyleCircular);
    EXPECT_EQ(FourCC("BMmh"), kBMStyleHandBrushed);
}

TEST(BrushedMetalFilterTest, IdentityLayerModeAndRenderArea)
{
    const boost::shared_ptr<BrushedMetalFilter> filter = MakeMetalFilter();
    EXPECT_EQ(BrushedMetalFilter::kEffectCode, FourCC("lmbM"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("BrushedMetal"));
    EXPECT_EQ(filter->NewLayerMode(0, DefaultMetalParameters()), 1);
    const Rect r(3, 4, 50, 60);
    EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, DefaultMetalParameters()), r);
    EXPECT_EQ(filter->EffectCount(), 1);
}

QString LegacySetting(const QString& body)
{
    return QStringLiteral("<setting name=\"Old\" category=\"Metal\">%1</setting>").arg(body);
}

QString LegacyParam(int32_t code, const QString& text)
{
    return QStringLiteral("<param keyid=\"%1\">%2</param>").arg(code).arg(text);
}

/// The import of an old preset: every default, the effect's reader, then its
/// translation.
ParameterMap ImportLegacy(const QString& xml)
{
    const boost::shared_ptr<BrushedMetalFilter> filter = MakeMetalFilter();
    ParameterMap map = DefaultMetalParameters();
    map[FourCC("RndS")] = 1;
    QString log;
    EXPECT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("BrushedMetal"), map, log)) << log.toStdString();
    filter->UpgradeParameters(map, QStringLiteral("BrushedMetal"));
    return map;
}

TEST(BrushedMetalFilterTest, LegacyPresetsTranslate)
{
    struct Case {
        const char* name;
        QString body;
        QString color; ///< 'BMco' afterwards
        int32_t seed;  ///< 'BMrs' afterwards
        int32_t style;
    };
    const Case cases[] = {
        {"colour and seed", LegacyParam(FourCC("FlCl"), QStringLiteral("RGB: 10 20 30 ")) + LegacyParam(FourCC("RndS"), QStringLiteral("7")),
         QStringLiteral("RGB: 10 20 30 "), 7, FourCC("BMml")},
        // No old colour: the metal keeps its colour instead of turning grey.
        {"no colour", LegacyParam(FourCC("RndS"), QStringLiteral("9")) + LegacyParam(FourCC("BMmo"), QString::number(FourCC("BMmh"))),
         QStringLiteral("RGB: 226 226 226 "), 9, FourCC("BMmh")},
        {"only the new keys", LegacyParam(FourCC("BMco"), QStringLiteral("RGB: 1 2 3 ")), QStringLiteral("RGB: 1 2 3 "), 1, FourCC("BMml")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = ImportLegacy(LegacySetting(c.body));
        EXPECT_EQ(map.value(kBMColor).toString(), c.color);
        EXPECT_EQ(ParameterValueAsInt(map, kBMRandomSeed), c.seed);
        EXPECT_EQ(ParameterValueAsInt(map, kBMStyle), c.style);
        EXPECT_TRUE(map.contains(FourCC("FlCl")));
    }
}

TEST(BrushedMetalFilterTest, UpgradeOfAMapWithoutOldKeys)
{
    const boost::shared_ptr<BrushedMetalFilter> filter = MakeMetalFilter();
    ParameterMap map;
    map[kBMColor] = QStringLiteral("RGB: 5 6 7 ");
    filter->UpgradeParameters(map, QStringLiteral("BrushedMetal"));
    // 'FlCl' is only read when present; 'RndS' is read with map-index
    // semantics, so it and its copy are empty now.
    EXPECT_FALSE(map.contains(FourCC("FlCl")));
    EXPECT_EQ(map.value(kBMColor).toString(), QStringLiteral("RGB: 5 6 7 "));
    ASSERT_TRUE(map.contains(FourCC("RndS")));
    EXPECT_FALSE(map.value(FourCC("RndS")).isValid());
    ASSERT_TRUE(map.contains(kBMRandomSeed));
    EXPECT_FALSE(map.value(kBMRandomSeed).isValid());

    // A blank old colour counts as none as well.
    ParameterMap blank;
    blank[kBMColor] = QStringLiteral("RGB: 5 6 7 ");
    blank[FourCC("FlCl")] = QStringLiteral("  ");
    filter->UpgradeParameters(blank, QStringLiteral("BrushedMetal"));
    EXPECT_EQ(blank.value(kBMColor).toString(), QStringLiteral("RGB: 5 6 7 "));
}

TEST(BrushedMetalFilterTest, SettingsKeepSizesAndCountsToThePanelRanges)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        int32_t mode;   ///< expected mode of the size read (0: not a size)
        double number;  ///< expected number or integer
    };
    const Case cases[] = {
        {"grain length zero", kBMGrainLength, SizeValueText(kScalingModeAdaptive, 0), kScalingModeAdaptive, 1.0},
        {"grain length zero pixels", kBMGrainLength, SizeValueText(kScalingModeFixed, 0), kScalingModeFixed, 2.0},
        {"grain length huge", kBMGrainLength, QStringLiteral("1e300 1179870840"), kScalingModeFixed, 1000.0},
        {"grain length negative", kBMGrainLength, QStringLiteral("-7 1179869540"), kScalingModeAdaptive, 1.0},
        {"grain length not a number", kBMGrainLength, QStringLiteral("nan 1179869540"), kScalingModeAdaptive, 1.0},
        {"grain length in range", kBMGrainLength, SizeValueText(kScalingModeFixed, 12.5), kScalingModeFixed, 12.5},
        {"grain length unreadable", kBMGrainLength, QStringLiteral("x"), kScalingModeAdaptive, 50.0},
        {"brush size zero", kBMBrushSize, SizeValueText(kScalingModeAdaptive, 0), kScalingModeAdaptive, 5.0},
        {"brush size huge", kBMBrushSize, QStringLiteral("99999 1179870840"), kScalingModeFixed, 1000.0},
        {"density huge", kBMBrushDensity, kMax, 0, 100.0},
        {"density negative", kBMBrushDensity, -3, 0, 0.0},
        {"variation huge", kBMBrushVariation, kMax, 0, 100.0},
        {"variation smallest", kBMBrushVariation, kMin, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultMetalParameters();
        map[c.code] = c.value;
        const BrushedMetalSettings s = ReadBrushedMetalSettings(map);
        if (c.code == kBMGrainLength || c.code == kBMBrushSize) {
            const MultiModeValue v = c.code == kBMGrainLength ? s.grainLength : s.brushSize;
            EXPECT_EQ(v.mode, c.mode);
            EXPECT_EQ(v.value, c.number);
        } else if (c.code == kBMBrushDensity) {
            EXPECT_EQ(s.brushDensity, c.number);
        } else {
            EXPECT_EQ(s.brushVariation, c.number);
        }
    }
}

TEST(BrushedMetalFilterTest, SettingsOfAnEmptyMap)
{
    const BrushedMetalSettings s = ReadBrushedMetalSettings(ParameterMap());
    EXPECT_EQ(s.style, 0);
    EXPECT_EQ(s.direction, 0);
    EXPECT_EQ(s.color.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(s.grainContrast, 0);
    EXPECT_EQ(s.seed, 0);
    // An empty size text reads as 50 percent, within the range.
    EXPECT_EQ(s.grainLength.value, 50.0);
    EXPECT_EQ(s.brushSize.value, 50.0);
}

TEST(BrushedMetalFilterTest, AdaptiveFactorsOfTheSizes)
{
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBMGrainLength), 0.1f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBMBrushSize), 0.3f);
}

} // namespace
} // namespace didora
