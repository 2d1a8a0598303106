// The Fire filter: parameter declaration and the built-in flame gradient,
// translation of the previous version's presets, the reading of a setting and
// the render area the flames need.

#include "effects/Fire/FireFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/ColorGradientData.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::fire {
namespace {

using effecttest::SizeValueText;

const auto MakeFireFilter = &effecttest::MakeDeclaredEffect<FireFilter>;
const auto DefaultFireParameters = &effecttest::EffectDefaults<FireFilter>;

const char* const kFlameGradientText =
    "ColorStops: 4 0 32768 0 253 252 252 0 0 18688 32768 0 254 240 38 0 0 42111 48600 0 239 116 8 0 0 "
    "65280 32768 0 1 1 1 0 0 |OpacityStops: 3 0 40329 65536 43427 39321 65536 55535 32768 31457 |0.300003";

TEST(FireFilterTest, DeclaresThirteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<FireFilter> filter = MakeFireFilter();
    // In declaration order, as presets and the panel know them.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("FIsd"), kTypeInt, 94, "Fire Direction"},
        {FourCC("FIsl"), kTypeString, QStringLiteral("30 1179869540"), "Column Length"},
        {FourCC("SMps"), kTypeInt, 34, "Flame Width"},
        {FourCC("FIsw"), kTypeInt, 30, "Expansion"},
        {FourCC("FIss"), kTypeInt, 32, "Waver"},
        {FourCC("FItu"), kTypeInt, 53, "Turbulence"},
        {FourCC("FIsc"), kTypeInt, 100, "Flame Intensity"},
        {FourCC("FIse"), kTypeInt, 25, "Soften Edges"},
        {FourCC("STbo"), kTypeBool, false, "Start from bottom"},
        {FourCC("FIdb"), kTypeBool, true, "Mask selection"},
        {FourCC("FIrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("FInf"), kTypeBool, true, "Natural flame colors"},
        {FourCC("FIge"), kTypeString, QString::fromLatin1(kFlameGradientText), "Gradient Editor"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmfI"), cases);
}

TEST(FireFilterTest, BuiltInFlameGradientHoldsItsStops)
{
    const ColorGradientData g = BuiltInFlameGradient();
    struct ColorCase {
        int32_t location, midpoint, r, gr, b;
    };
    const ColorCase colors[] = {
        {0, 32768, 253, 252, 252}, {18688, 32768, 254, 240, 38}, {42111, 48600, 239, 116, 8}, {65280, 32768, 1, 1, 1}};
    ASSERT_EQ(g.colorStopCount, 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.colorStops[i].location, colors[i].location);
        EXPECT_EQ(g.colorStops[i].midpoint, colors[i].midpoint);
        EXPECT_EQ(g.colorStops[i].color.ToString(), KWColor(colors[i].r, colors[i].gr, colors[i].b).ToString());
    }
    const int32_t opacities[3][3] = {{0, 40329, 65536}, {43427, 39321, 65536}, {55535, 32768, 31457}};
    ASSERT_EQ(g.opacityStopCount, 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.opacityStops[i].location, opacities[i][0]);
        EXPECT_EQ(g.opacityStops[i].midpoint, opacities[i][1]);
        EXPECT_EQ(g.opacityStops[i].opacity, opacities[i][2]);
    }
    EXPECT_EQ(g.smoothness, 19661);
}

TEST(FireFilterTest, IdentityAndLayerMode)
{
    const boost::shared_ptr<FireFilter> filter = MakeFireFilter();
    EXPECT_EQ(FireFilter::kEffectCode, FourCC("lmfI"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Fire"));
    EXPECT_EQ(filter->NewLayerMode(0, DefaultFireParameters()), 1);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 1);
    EXPECT_TRUE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_STREQ(filter->IdentifierString(), "");
    EXPECT_EQ(filter->EffectCount(), 1);
}

TEST(FireFilterTest, RenderAreaGrowsByTheFlameReach)
{
    // A column length of 100 pixels and the default shape: the flames reach
    // ceil(L) = 100 up, ceil(0.5 * 100 * (0.012 * 25 + 0.8) * 30 / 100) = 17
    // below the base, and ceil(15 + 100 * 12 * 0.069 * 0.388) = 48 sideways.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        double scale;
        Rect expected;
    };
    const Rect r(10, 20, 110, 220);
    const QString fixed100 = SizeValueText(kScalingModeFixed, 100);
    const Case cases[] = {
        {"up", {{kDirection, 90}, {kColumnLength, fixed100}}, 1.0, Rect(-38, -80, 158, 237)},
        // Half the pixels per render pixel: every reach halves (50, 9, 24).
        {"up, scale 2", {{kDirection, 90}, {kColumnLength, fixed100}}, 2.0, Rect(-14, -30, 134, 229)},
        // Pointing right: up becomes +x, below the base becomes -x, the sides
        // become y. The flame frame's angle factor is slightly below pi/180,
        // which moves the corners by a few millionths of a pixel, so each
        // turn rounds outward by one more pixel.
        {"right", {{kDirection, 0}, {kColumnLength, fixed100}}, 1.0, Rect(-9, -29, 211, 270)},
        {"down", {{kDirection, 270}, {kColumnLength, fixed100}}, 1.0, Rect(-39, 1, 159, 321)},
        // A narrowing flame without waver: 0.5 * 100 * -10 / 100 + 4.2 < 0
        // gives no sideways growth, never a shrink.
        {"narrowing",
         {{kDirection, 90}, {kColumnLength, fixed100}, {kExpansion, -10}, {kFlameWidth, 0}, {kWaver, 0}},
         1.0, Rect(10, -80, 110, 237)},
        // The default adaptive length on a 300 x 400 reference: 30 % x 0.7 of
        // the diagonal 500, 105 pixels: 105 up, 18 below, 50 sideways.
        {"adaptive", {{kDirection, 90}}, 1.0, Rect(-40, -85, 160, 238)},
    };
    const boost::shared_ptr<FireFilter> filter = MakeFireFilter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(DefaultFireParameters(), {c.name, c.values});
        EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 300, 400), c.scale, map), c.expected);
    }
}

TEST(FireFilterTest, FlameReachFormulas)
{
    Settings s = Settings::Read(DefaultFireParameters());
    // 100 * 12 * (0.034 + 0.035) * (0.288 + 0.1)
    EXPECT_DOUBLE_EQ(WaverReach(s, 100.0), 32.1264);
    EXPECT_EQ(BottomReach(s, 100.0), 17);
    s.softenEdges = 0;
    EXPECT_EQ(BottomReach(s, 100.0), 2); // ceil(0.5 * 100 * 0.8 * 0.05)
    s.softenEdges = 50;
    EXPECT_EQ(BottomReach(s, 100.0), 39); // ceil(0.5 * 100 * 1.4 * 0.55)
}

QString LegacyParam(int32_t code, const QString& text)
{
    return QStringLiteral("<param keyid=\"%1\">%2</param>").arg(code).arg(text);
}

/// The import of an old preset: every default, the effect's reader, then its
/// translation.
ParameterMap ImportLegacy(const QString& body, bool withSeedDefault = true)
{
    const boost::shared_ptr<FireFilter> filter = MakeFireFilter();
    ParameterMap map = DefaultFireParameters();
    if (withSeedDefault)
        map[kLegacySeed] = 1;
    QString log;
    const QString xml = QStringLiteral("<setting name=\"Old\" category=\"Flames\">%1</setting>").arg(body);
    EXPECT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("Fire"), map, log)) << log.toStdString();
    filter->UpgradeParameters(map, QStringLiteral("Fire"));
    return map;
}

TEST(FireFilterTest, LegacyKeysTranslate)
{
    struct Case {
        const char* name;
        QString body;
        QString gradient; ///< 'FIge' afterwards
        int32_t seed;     ///< 'FIrs' afterwards
    };
    const Case cases[] = {
        {"every old key",
         LegacyParam(kLegacyColorStops, QStringLiteral("ColorStops: 2 0 32768 0 255 0 0 0 0 65536 16384 0 0 0 255 0 0 ")) +
             LegacyParam(kLegacyOpacityStops, QStringLiteral("OpacityStops: 1 0 32768 65536 ")) +
             LegacyParam(kLegacySmoothness, QStringLiteral("0.5")) + LegacyParam(kLegacySeed, QStringLiteral("7")),
         QStringLiteral("ColorStops: 2 0 32768 0 255 0 0 0 0 65536 16384 0 0 0 255 0 0 |OpacityStops: 1 0 32768 65536 |0.5"),
         7},
        // No gradient in the old setting: a gradient without stops.
        {"no gradient", LegacyParam(kLegacySeed, QStringLiteral("3")),
         QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0"), 3},
        {"defaults only", QString(), QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = ImportLegacy(c.body);
        EXPECT_EQ(map.value(kGradient).toString(), c.gradient);
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        // The old keys stay.
        EXPECT_TRUE(map.contains(kLegacyColorStops));
        EXPECT_TRUE(map.contains(kLegacyOpacityStops));
        EXPECT_EQ(map.value(kLegacySmoothness).userType(), QMetaType::Double);
    }
}

TEST(FireFilterTest, UpgradeWithoutTheOldSeedLeavesBothSeedsEmpty)
{
    const ParameterMap map = ImportLegacy(QString(), false);
    ASSERT_TRUE(map.contains(kLegacySeed));
    EXPECT_FALSE(map.value(kLegacySeed).isValid());
    ASSERT_TRUE(map.contains(kRandomSeed));
    EXPECT_FALSE(map.value(kRandomSeed).isValid());
}

TEST(FireFilterTest, SettingsKeepReachesToThePanelAndCellSizesAsStored)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        QVariant value;   ///< given to every ranged int
        QString length;   ///< 'FIsl'
        int32_t low;      ///< what every 0..100 value reads
        int32_t expansion;
        int32_t soften;
        MultiModeValue expectedLength;
        int32_t cells; ///< what flame width and turbulence read
    };
    const Case cases[] = {
        {"in range", 40, SizeValueText(kScalingModeFixed, 300), 40, 40, 40, {kScalingModeFixed, 300}, 40},
        {"low", kMin, SizeValueText(kScalingModeFixed, 1), 0, -10, 0, {kScalingModeFixed, 20}, kMin},
        {"high", kMax, SizeValueText(kScalingModeAdaptive, 1e9), 100, 100, 50, {kScalingModeAdaptive, 100}, kMax},
        {"unreadable", QStringLiteral("nan"), QStringLiteral("nan 1179869540"), 0, 0, 0, {kScalingModeAdaptive, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultFireParameters();
        for (int32_t code : {kFlameWidth, kExpansion, kWaver, kTurbulence, kSoftenEdges})
            map[code] = c.value;
        map[kColumnLength] = c.length;
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.waver, c.low);
        // Noise cell sizes: the fields keep the cells above 0 themselves.
        EXPECT_EQ(s.flameWidth, c.cells);
        EXPECT_EQ(s.turbulence, c.cells);
        EXPECT_EQ(s.expansion, c.expansion);
        EXPECT_EQ(s.softenEdges, c.soften);
        EXPECT_EQ(s.columnLength, c.expectedLength);
    }
    // The intensity only scales what is clamped later: as stored.
    ParameterMap map = DefaultFireParameters();
    map[kIntensity] = 250;
    EXPECT_EQ(Settings::Read(map).intensity, 250);
}

} // namespace
} // namespace didora::fire
