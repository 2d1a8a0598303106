// The Electrify filter: parameter declaration, identity, render area, arc
// thickness, the translation of the previous version's seed and the reading
// of a setting.

#include "effects/Electrify/ElectrifyFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora::electrify {
namespace {

using effecttest::SizeValueText;

const auto MakeElectrifyFilter = &effecttest::MakeDeclaredEffect<ElectrifyFilter>;
const auto DefaultElectrifyParameters = &effecttest::EffectDefaults<ElectrifyFilter>;

TEST(ElectrifyFilterTest, DeclaresTwelveSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<ElectrifyFilter> filter = MakeElectrifyFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("ELas"), kTypeString, QStringLiteral("25 1179869540"), "Arc Spacing"},
        {FourCC("ELal"), kTypeString, QStringLiteral("35 1179869540"), "Arc Length"},
        {FourCC("ELth"), kTypeInt, 40, "Arc Thickness"},
        {FourCC("ELja"), kTypeInt, 60, "Jaggedness"},
        {FourCC("ELbr"), kTypeInt, 60, "Branching"},
        {FourCC("ELbs"), kTypeInt, 60, "Branch Spread"},
        {FourCC("ELrf"), kTypeBool, true, "Radiate from center"},
        {FourCC("ELrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("ELgw"), kTypeInt, 25, "Glow Width"},
        {FourCC("ELop"), kTypeInt, 50, "Glow Opacity"},
        {FourCC("ELic"), kTypeString, QStringLiteral("RGB: 255 255 255 "), "Inner Color"},
        {FourCC("ELoc"), kTypeString, QStringLiteral("RGB: 0 0 255 "), "Outer Color"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmeL"), cases);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kArcSpacing), 0.3f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kArcLength), 0.8f);
}

TEST(ElectrifyFilterTest, IdentityAndCapabilities)
{
    const boost::shared_ptr<ElectrifyFilter> filter = MakeElectrifyFilter();
    EXPECT_EQ(ElectrifyFilter::kEffectCode, FourCC("lmeL"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Electrify"));
    EXPECT_EQ(filter->NewLayerMode(0, DefaultElectrifyParameters()), 4);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 4);
    EXPECT_TRUE(filter->RequiresShape());
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->PrefersInPreviewTool());
}

// A reference rectangle whose diagonal is exactly 1000 pixels.
const Rect kDiagonal1000(0, 0, 600, 800);

TEST(ElectrifyFilterTest, RenderAreaGrowsByArcLengthAndGlow)
{
    struct Case {
        const char* name;
        QVariant length; ///< 'ELal'; invalid: the default
        QVariant glow;   ///< 'ELgw'
        double scale;
        int32_t growth;
    };
    const Case cases[] = {
        // L = 35 x 0.01 x 0.8 x 1000 = 280, T = 280 x 0.04 = 11.2.
        {"defaults, glow 20", QVariant(), 20, 1.0, 303},
        // L halves at half resolution, T does not: ceil(140 + 22.4).
        {"half resolution", QVariant(), 20, 2.0, 163},
        {"no glow", QVariant(), 0, 1.0, 280},
        {"exactly 40 pixels", SizeValueText(kScalingModeFixed, 40), 0, 1.0, 40},
        {"just above 40 pixels", SizeValueText(kScalingModeFixed, 40.01), 0, 1.0, 41},
        // An unreadable size is 50 percent: L = 400, T = 16, 0.1 x 16 x 25 = 40.
        {"unreadable length", QStringLiteral("35"), 25, 1.0, 440},
        // Beyond the panel: 2000 pixels at most, 1 percent at least.
        {"huge length", QStringLiteral("1e300 1179870840"), 0, 1.0, 2000},
        {"zero length", SizeValueText(kScalingModeAdaptive, 0), 0, 1.0, 8},
        {"huge glow", QVariant(), std::numeric_limits<int32_t>::max(), 1.0, 392},
    };
    const boost::shared_ptr<ElectrifyFilter> filter = MakeElectrifyFilter();
    const Rect r(100, 120, 300, 260);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultElectrifyParameters();
        if (c.length.isValid())
            map[kArcLength] = c.length;
        map[kGlowWidth] = c.glow;
        EXPECT_EQ(filter->ExpandRenderRect(r, kDiagonal1000, c.scale, map), r.Inflated(c.growth));
    }
}

TEST(ElectrifyFilterTest, ArcThicknessIsAPerMilleOfTheFullResolutionLength)
{
    struct Case {
        const char* name;
        QVariant thickness; ///< 'ELth'; invalid: absent
        double expected;
    };
    const Case cases[] = {
        {"default", 40, 11.2},
        {"largest", 100, 28.0},
        {"zero: the minimum", 0, 2.0},
        {"absent", QVariant(), 2.0},
        {"not a number", QStringLiteral("thick"), 2.0},
        {"huge", std::numeric_limits<int32_t>::max(), 28.0},
        {"negative", -50, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultElectrifyParameters();
        map.remove(kArcThickness);
        if (c.thickness.isValid())
            map[kArcThickness] = c.thickness;
        EXPECT_NEAR(ElectrifyArcThickness(map, kDiagonal1000), c.expected, 1e-4);
    }
}

QString LegacyParam(int32_t code, const QString& text)
{
    return QStringLiteral("<param keyid=\"%1\">%2</param>").arg(code).arg(text);
}

TEST(ElectrifyFilterTest, UpgradeCopiesTheGenericSeed)
{
    const boost::shared_ptr<ElectrifyFilter> filter = MakeElectrifyFilter();
    {
        ParameterMap map;
        map[kLegacySeed] = 7;
        filter->UpgradeParameters(map, QStringLiteral("Electrify"));
        EXPECT_EQ(map.value(kRandomSeed).toInt(), 7);
        EXPECT_EQ(map.value(kLegacySeed).toInt(), 7);
        EXPECT_EQ(map.size(), 2);
    }
    {
        // Without 'RndS' both keys end up present and empty; the seed reads 0.
        ParameterMap map;
        map[kGlowWidth] = 12;
        filter->UpgradeParameters(map, QStringLiteral("Electrify"));
        ASSERT_TRUE(map.contains(kLegacySeed));
        ASSERT_TRUE(map.contains(kRandomSeed));
        EXPECT_FALSE(map.value(kLegacySeed).isValid());
        EXPECT_FALSE(map.value(kRandomSeed).isValid());
        EXPECT_EQ(map.value(kGlowWidth).toInt(), 12);
        EXPECT_EQ(Settings::Read(map).seed, 0);
    }
    {
        // An old preset through the base reader (no keys preset) and the upgrade.
        ParameterMap map = DefaultElectrifyParameters();
        map[kLegacySeed] = 1;
        QString log;
        const QString xml =
            QStringLiteral("<setting name=\"Old\" category=\"Arcs\">%1%2</setting>")
                .arg(LegacyParam(kLegacySeed, QStringLiteral("42")), LegacyParam(kArcThickness, QStringLiteral("77")));
        EXPECT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("Electrify"), map, log)) << log.toStdString();
        filter->UpgradeParameters(map, QStringLiteral("Electrify"));
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), 42);
        EXPECT_EQ(ParameterValueAsInt(map, kArcThickness), 77);
    }
}

TEST(ElectrifyFilterTest, SettingsKeepSizesAndWidthsToTheirHazardBounds)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        double expected;
        int32_t mode; ///< of a size value; 0 otherwise
    };
    const Case cases[] = {
        // Spacings below the panel render as stored: the seeding cells are
        // at least a pixel wide.
        {"spacing zero percent", kArcSpacing, SizeValueText(kScalingModeAdaptive, 0), 0.0, kScalingModeAdaptive},
        {"spacing zero pixels", kArcSpacing, SizeValueText(kScalingModeFixed, 0), 0.0, kScalingModeFixed},
        {"spacing below the panel", kArcSpacing, SizeValueText(kScalingModeFixed, 4), 4.0, kScalingModeFixed},
        {"spacing negative", kArcSpacing, SizeValueText(kScalingModeFixed, -4), 0.0, kScalingModeFixed},
        {"spacing huge pixels", kArcSpacing, QStringLiteral("1e300 1179870840"), 600.0, kScalingModeFixed},
        {"spacing not a number", kArcSpacing, QStringLiteral("nan 1179869540"), 0.0, kScalingModeAdaptive},
        {"spacing in range", kArcSpacing, SizeValueText(kScalingModeFixed, 33.5), 33.5, kScalingModeFixed},
        {"length huge percent", kArcLength, QStringLiteral("1e300 1179869540"), 100.0, kScalingModeAdaptive},
        {"length negative pixels", kArcLength, SizeValueText(kScalingModeFixed, -5), 10.0, kScalingModeFixed},
        {"length huge pixels", kArcLength, SizeValueText(kScalingModeFixed, 4999), 2000.0, kScalingModeFixed},
        {"thickness huge", kArcThickness, kMax, 100.0, 0},
        {"jaggedness negative", kJaggedness, kMin, 0.0, 0},
        {"branching huge", kBranching, kMax, 100.0, 0},
        // The branches' angle: as stored.
        {"spread beyond the panel", kBranchSpread, 1000, 1000.0, 0},
        {"spread negative", kBranchSpread, -40, -40.0, 0},
        {"glow width huge", kGlowWidth, kMax, 100.0, 0},
        {"glow width negative", kGlowWidth, -3, 0.0, 0},
        // The opacity renders as stored: the levels keep to the sample range.
        {"opacity huge", kGlowOpacity, 500, 500.0, 0},
        {"opacity negative", kGlowOpacity, -20, -20.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultElectrifyParameters();
        map[c.code] = c.value;
        const Settings s = Settings::Read(map);
        if (c.mode != 0) {
            const MultiModeValue& v = c.code == kArcSpacing ? s.spacing : s.length;
            EXPECT_EQ(v.mode, c.mode);
            EXPECT_EQ(v.value, c.expected);
            continue;
        }
        const int32_t got = c.code == kArcThickness   ? s.thickness
                            : c.code == kJaggedness   ? s.jaggedness
                            : c.code == kBranching    ? s.branching
                            : c.code == kBranchSpread ? s.branchSpread
                            : c.code == kGlowWidth    ? s.glowWidth
                                                      : s.glowOpacity;
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ElectrifyFilterTest, SettingsOfAnEmptyMap)
{
    const Settings s = Settings::Read(ParameterMap());
    EXPECT_EQ(s.inner.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(s.outer.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_FALSE(s.radiate);
    EXPECT_EQ(s.seed, 0);
    EXPECT_EQ(s.spacing, MultiModeValue(kScalingModeAdaptive, 50.0));
    EXPECT_EQ(s.length, MultiModeValue(kScalingModeAdaptive, 50.0));
    EXPECT_EQ(s.glowWidth, 0);
}

} // namespace
} // namespace didora::electrify
