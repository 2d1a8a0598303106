// The Brushed Metal filter: parameter declaration, translation of the
// previous version's presets and the reading of a setting.

#include "effects/BrushedMetal/BrushedMetalFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::brushedmetal {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

const auto MakeMetalFilter = &effecttest::MakeDeclaredEffect<BrushedMetalFilter>;
const auto DefaultMetalParameters = &effecttest::EffectDefaults<BrushedMetalFilter>;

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
    map[kLegacySeed] = 1;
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
        {"colour and seed",
         LegacyParam(kLegacyColor, QStringLiteral("RGB: 10 20 30 ")) + LegacyParam(kLegacySeed, QStringLiteral("7")),
         QStringLiteral("RGB: 10 20 30 "), 7, kStyleLinear},
        // No old colour: the metal keeps its colour instead of turning grey.
        {"no colour",
         LegacyParam(kLegacySeed, QStringLiteral("9")) + LegacyParam(kStyle, QString::number(kStyleHandBrushed)),
         QStringLiteral("RGB: 226 226 226 "), 9, kStyleHandBrushed},
        {"only the new keys", LegacyParam(kColor, QStringLiteral("RGB: 1 2 3 ")), QStringLiteral("RGB: 1 2 3 "), 1,
         kStyleLinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = ImportLegacy(LegacySetting(c.body));
        EXPECT_EQ(map.value(kColor).toString(), c.color);
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        EXPECT_EQ(ParameterValueAsInt(map, kStyle), c.style);
        EXPECT_TRUE(map.contains(kLegacyColor));
    }
}

TEST(BrushedMetalFilterTest, UpgradeOfAMapWithoutOldKeys)
{
    const boost::shared_ptr<BrushedMetalFilter> filter = MakeMetalFilter();
    ParameterMap map;
    map[kColor] = QStringLiteral("RGB: 5 6 7 ");
    filter->UpgradeParameters(map, QStringLiteral("BrushedMetal"));
    // 'FlCl' is only read when present; 'RndS' is read with map-index
    // semantics, so it and its copy are empty now.
    EXPECT_FALSE(map.contains(kLegacyColor));
    EXPECT_EQ(map.value(kColor).toString(), QStringLiteral("RGB: 5 6 7 "));
    ASSERT_TRUE(map.contains(kLegacySeed));
    EXPECT_FALSE(map.value(kLegacySeed).isValid());
    ASSERT_TRUE(map.contains(kRandomSeed));
    EXPECT_FALSE(map.value(kRandomSeed).isValid());

    // A blank old colour counts as none as well.
    ParameterMap blank;
    blank[kColor] = QStringLiteral("RGB: 5 6 7 ");
    blank[kLegacyColor] = QStringLiteral("  ");
    filter->UpgradeParameters(blank, QStringLiteral("BrushedMetal"));
    EXPECT_EQ(blank.value(kColor).toString(), QStringLiteral("RGB: 5 6 7 "));
}

TEST(BrushedMetalFilterTest, SettingsKeepSizesAndCountsToTheirHardRanges)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        int32_t mode;  ///< expected mode of the size read (0: not a size)
        double number; ///< expected number or integer
    };
    const Case cases[] = {
        // Noise cells, kept above 0 by the noise field: below the panel the
        // length is read as stored.
        {"grain length zero", kGrainLength, SizeValueText(kScalingModeAdaptive, 0), kScalingModeAdaptive, 0.0},
        {"grain length zero pixels", kGrainLength, SizeValueText(kScalingModeFixed, 0), kScalingModeFixed, 0.0},
        {"grain length 1 px", kGrainLength, SizeValueText(kScalingModeFixed, 1), kScalingModeFixed, 1.0},
        {"grain length huge", kGrainLength, QStringLiteral("1e300 1179870840"), kScalingModeFixed, 1000.0},
        {"grain length negative", kGrainLength, QStringLiteral("-7 1179869540"), kScalingModeAdaptive, 0.0},
        {"grain length not a number", kGrainLength, QStringLiteral("nan 1179869540"), kScalingModeAdaptive, 0.0},
        {"grain length in range", kGrainLength, SizeValueText(kScalingModeFixed, 12.5), kScalingModeFixed, 12.5},
        {"grain length unreadable", kGrainLength, QStringLiteral("x"), kScalingModeAdaptive, 50.0},
        // The stamp is at least 5 pixels wide where it is made: below the
        // panel the size is read as stored.
        {"brush size zero", kBrushSize, SizeValueText(kScalingModeAdaptive, 0), kScalingModeAdaptive, 0.0},
        {"brush size 2 px", kBrushSize, SizeValueText(kScalingModeFixed, 2), kScalingModeFixed, 2.0},
        {"brush size negative", kBrushSize, SizeValueText(kScalingModeFixed, -2), kScalingModeFixed, 0.0},
        {"brush size huge", kBrushSize, QStringLiteral("99999 1179870840"), kScalingModeFixed, 1000.0},
        {"density huge", kBrushDensity, kMax, 0, 100.0},
        {"density negative", kBrushDensity, -3, 0, 0.0},
        // The variation only jitters the strokes: read as stored.
        {"variation huge", kBrushVariation, kMax, 0, static_cast<double>(kMax)},
        {"variation beyond the panel", kBrushVariation, 140, 0, 140.0},
        {"variation smallest", kBrushVariation, kMin, 0, static_cast<double>(kMin)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultMetalParameters();
        map[c.code] = c.value;
        const Settings s = Settings::Read(map);
        if (c.code == kGrainLength || c.code == kBrushSize) {
            const MultiModeValue v = c.code == kGrainLength ? s.grainLength : s.brushSize;
            EXPECT_EQ(v.mode, c.mode);
            EXPECT_EQ(v.value, c.number);
        } else if (c.code == kBrushDensity) {
            EXPECT_EQ(s.brushDensity, c.number);
        } else {
            EXPECT_EQ(s.brushVariation, c.number);
        }
    }
}

TEST(BrushedMetalFilterTest, SettingsOfAnEmptyMap)
{
    const Settings s = Settings::Read(ParameterMap());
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
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kGrainLength), 0.1f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBrushSize), 0.3f);
}

} // namespace
} // namespace didora::brushedmetal
