// The Smoke filter: its parameter declaration, identity, reading of a
// setting (with the ranges that keep sizes and divisors usable), the reach
// of the smoke and the render area, and the translation of the previous
// version's settings.

#include "effects/Smoke/SmokeFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::smoke {
namespace {

using effecttest::SizeValueText;

const auto MakeSmokeFilter = &effecttest::MakeDeclaredEffect<SmokeFilter>;
const auto DefaultSmokeParameters = &effecttest::EffectDefaults<SmokeFilter>;

/// A size value as stored, without the constructor's bounds.
MultiModeValue Size(int32_t mode, double value)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v;
}

TEST(SmokeFilterTest, DeclaresSeventeenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<SmokeFilter> filter = MakeSmokeFilter();
    // In registration order, as presets and the panel know them.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("SMsm"), kTypeInt, FourCC("SMwm"), "Smoke Type"},
        {FourCC("SMsd"), kTypeInt, 84, "Smoke Direction"},
        {FourCC("SMsl"), kTypeString, QStringLiteral("50 1179869540"), "Column Length"},
        {FourCC("SMpu"), kTypeString, QStringLiteral("50 1179869540"), "Puff Size"},
        {FourCC("SMsw"), kTypeInt, 25, "Expansion"},
        {FourCC("SMss"), kTypeInt, 90, "Waver"},
        {FourCC("SMsr"), kTypeInt, 60, "Roughness"},
        {FourCC("SMso"), kTypeInt, 90, "Overall Opacity"},
        {FourCC("Lyrs"), kTypeBool, true, "Layered smoke"},
        {FourCC("SMbo"), kTypeBool, false, "Start from bottom"},
        {FourCC("SMdb"), kTypeBool, true, "Mask selection"},
        {FourCC("SMrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("SMco"), kTypeString, KWColor(252, 252, 252).ToString(), "Smoke Color"},
        {FourCC("SMst"), kTypeInt, 60, "Soot"},
        {FourCC("LLiP"), kTypeInt, 122, "Light Direction"},
        {FourCC("SLls"), kTypeInt, 20, "Light Strength"},
        {FourCC("SLlc"), kTypeString, KWColor(254, 228, 168).ToString(), "Light Color"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmsM"), cases);
    EXPECT_EQ(KWColor(252, 252, 252).ToString(), QStringLiteral("RGB: 252 252 252 "));
    // The smoke type's panel buttons, in order.
    const EffectParameterDeclaration* type = FindDeclaration(Declarations(), kSmokeType);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->choices, (std::vector<int32_t>{FourCC("SMwm"), FourCC("SMbm")}));
}

TEST(SmokeFilterTest, IdentityAndLayerMode)
{
    const boost::shared_ptr<SmokeFilter> filter = MakeSmokeFilter();
    EXPECT_EQ(SmokeFilter::kEffectCode, FourCC("lmsM"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Smoke"));
    EXPECT_EQ(filter->NewLayerMode(0, DefaultSmokeParameters()), 1);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 1);
    EXPECT_TRUE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_STREQ(filter->IdentifierString(), "");
    EXPECT_EQ(filter->EffectCount(), 1);
    EXPECT_TRUE(filter->LegacySettingsList(QStringLiteral("Smoke")).isEmpty());
}

TEST(SmokeFilterTest, RenderAreaOfTheWorkedExamples)
{
    // A 600 x 800 reference (diagonal 1000): Lc = 400, Lp = 25, E = 50,
    // wispy W = min(750, 1200) x 0.92 = 690, margin 5.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        double scale;
        Rect expected;
    };
    const Case cases[] = {
        {"wispy, up", {{kDirection, 90}}, 1.0, Rect(-740, -400, 840, 105)},
        // W = min(2500, 1200) x 0.92 = 1104, X = 1154.
        {"billowing", {{kDirection, 90}, {kSmokeType, kBillowing}}, 1.0, Rect(-1154, -400, 1254, 105)},
        {"billowing from the bottom",
         {{kDirection, 90}, {kSmokeType, kBillowing}, {kStartFromBottom, true}},
         1.0,
         Rect(-1154, -400, 1254, 100)},
        {"wispy from the bottom", {{kDirection, 90}, {kStartFromBottom, true}}, 1.0, Rect(-740, -400, 840, 104)},
        // A narrowing column grows by the waver alone: E is 0, never negative.
        {"narrowing", {{kDirection, 90}, {kExpansion, -10}}, 1.0, Rect(-690, -400, 790, 105)},
        // Waver 0 still meanders 0.2 x min(t, 3 Lc) = 150: X = 200.
        {"no waver", {{kDirection, 90}, {kWaver, 0}}, 1.0, Rect(-200, -400, 300, 105)},
        // Half the pixels per render pixel halves every length: Lc 200,
        // E 25, W 345, margin 5 (rows, not scaled).
        {"scale 2", {{kDirection, 90}}, 2.0, Rect(-370, -200, 470, 105)},
        // An unknown smoke type renders wispy.
        {"unknown type", {{kDirection, 90}, {kSmokeType, FourCC("SMxx")}}, 1.0, Rect(-740, -400, 840, 105)},
        {"unreadable type",
         {{kDirection, 90}, {kSmokeType, QStringLiteral("billowing")}},
         1.0,
         Rect(-740, -400, 840, 105)},
        // Pointing down: the column length below, the margin above. The
        // frame's angle factor is slightly below pi/180, which moves the
        // corners by millionths of a pixel, and each turn rounds outward.
        {"down", {{kDirection, 270}}, 1.0, Rect(-741, -7, 842, 501)},
        {"right", {{kDirection, 0}}, 1.0, Rect(-7, -741, 501, 842)},
    };
    const boost::shared_ptr<SmokeFilter> filter = MakeSmokeFilter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(DefaultSmokeParameters(), {c.name, c.values});
        EXPECT_EQ(filter->ExpandRenderRect(Rect(0, 0, 100, 100), Rect(0, 0, 600, 800), c.scale, map), c.expected);
    }
}

TEST(SmokeFilterTest, ReachFunctions)
{
    const Rect reference(0, 0, 600, 800);
    Settings s = Settings::Read(DefaultSmokeParameters());
    EXPECT_FLOAT_EQ(ColumnLengthPixels(s, reference, 1.0), 400.0f);
    EXPECT_FLOAT_EQ(PuffSizePixels(s, reference, 1.0), 25.0f);
    EXPECT_DOUBLE_EQ(SmokeExpansionReach(s, reference, 1.0), 50.0);
    EXPECT_DOUBLE_EQ(SmokeWaverReach(s, reference, 1.0), 690.0);
    s.expansion = -10;
    EXPECT_EQ(SmokeExpansionReach(s, reference, 1.0), 0.0);
    s.waver = 0;
    EXPECT_DOUBLE_EQ(SmokeWaverReach(s, reference, 1.0), 0.2 * 750.0);
    s.billowing = true;
    EXPECT_DOUBLE_EQ(SmokeWaverReach(s, reference, 1.0), 0.2 * 1200.0);

    struct MarginCase {
        bool billowing, fromBottom;
        double margin;
    };
    const MarginCase margins[] = {{false, false, 5.0}, {false, true, 4.0}, {true, false, 5.0}, {true, true, 0.0}};
    for (const MarginCase& m : margins) {
        s.billowing = m.billowing;
        s.startFromBottom = m.fromBottom;
        EXPECT_EQ(SmokeBaseMargin(s), m.margin) << m.billowing << " " << m.fromBottom;
    }
    // A Start from bottom that cannot be read counts as false: 5.
    ParameterMap map = DefaultSmokeParameters();
    map[kSmokeType] = kBillowing;
    map[kStartFromBottom] = QVariantMap();
    EXPECT_EQ(SmokeBaseMargin(Settings::Read(map)), 5.0);
}

TEST(SmokeFilterTest, SettingsKeepSizesAndDivisorsToThePanel)
{
    // Roughness, puff size and expansion outside their ranges made negative
    // or zero noise cell sizes (4 Lp (2 - r / 100), a puff size of 0 or
    // less) and fade-ins that divided by nothing; they are kept to the panel
    // (Expansion -10..100).
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        QVariant value; ///< given to every ranged int
        QString size;   ///< given to both sizes
        int32_t low;    ///< what waver and roughness read
        int32_t expansion;
        MultiModeValue length;
        MultiModeValue puff;
    };
    const Case cases[] = {
        {"in range", 40, SizeValueText(kScalingModeFixed, 300), 40, 40, Size(kScalingModeFixed, 300),
         Size(kScalingModeFixed, 300)},
        {"low", kMin, SizeValueText(kScalingModeFixed, -5), 0, -10, Size(kScalingModeFixed, 5),
         Size(kScalingModeFixed, 5)},
        {"zero", 0, SizeValueText(kScalingModeAdaptive, 0), 0, 0, Size(kScalingModeAdaptive, 3),
         Size(kScalingModeAdaptive, 5)},
        {"high", kMax, SizeValueText(kScalingModeFixed, 1e9), 100, 100, Size(kScalingModeFixed, 6000),
         Size(kScalingModeFixed, 600)},
        {"unreadable", QStringLiteral("nan"), QStringLiteral("nan 1179869540"), 0, 0, Size(kScalingModeAdaptive, 3),
         Size(kScalingModeAdaptive, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultSmokeParameters();
        for (int32_t code : {kExpansion, kWaver, kRoughness})
            map[code] = c.value;
        map[kColumnLength] = c.size;
        map[kPuffSize] = c.size;
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.waver, c.low);
        EXPECT_EQ(s.roughness, c.low);
        EXPECT_EQ(s.expansion, c.expansion);
        EXPECT_EQ(s.columnLength, c.length);
        EXPECT_EQ(s.puffSize, c.puff);
    }
    // Values that only weigh or colour the smoke are taken as stored.
    ParameterMap map = DefaultSmokeParameters();
    map[kOpacity] = 250;
    map[kSoot] = -20;
    map[kLightStrength] = 300;
    const Settings s = Settings::Read(map);
    EXPECT_EQ(s.opacity, 250);
    EXPECT_EQ(s.soot, -20);
    EXPECT_EQ(s.lightStrength, 300);
}

/// The import of an old setting: every default, the effect's reader, then
/// its translation.
ParameterMap ImportLegacy(const std::vector<std::pair<int32_t, QString>>& params)
{
    const boost::shared_ptr<SmokeFilter> filter = MakeSmokeFilter();
    ParameterMap map = DefaultSmokeParameters();
    QString log;
    EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(params), QStringLiteral("Smoke"), map, log))
        << log.toStdString();
    filter->UpgradeParameters(map, QStringLiteral("Smoke"));
    return map;
}

TEST(SmokeFilterTest, UpgradeCopiesTheFourOldKeysAndKeepsThem)
{
    const QString puff = SizeValueText(kScalingModeFixed, 10);
    ParameterMap map = DefaultSmokeParameters();
    map[kLegacySeed] = 7;
    map[kLegacyPuffSize] = puff;
    map[kLegacyStartFromBottom] = true;
    map[kLegacyMaskSelection] = false;
    MakeSmokeFilter()->UpgradeParameters(map, QStringLiteral("Smoke"));
    EXPECT_EQ(map.value(kRandomSeed), QVariant(7));
    EXPECT_EQ(map.value(kPuffSize), QVariant(puff));
    EXPECT_EQ(map.value(kStartFromBottom), QVariant(true));
    EXPECT_EQ(map.value(kMaskSelection), QVariant(false));
    for (int32_t old : {kLegacySeed, kLegacyPuffSize, kLegacyStartFromBottom, kLegacyMaskSelection})
        EXPECT_TRUE(map.contains(old)) << old;

    // Absent old keys are added empty, and their targets become empty.
    ParameterMap bare = DefaultSmokeParameters();
    MakeSmokeFilter()->UpgradeParameters(bare, QStringLiteral("Smoke"));
    EXPECT_TRUE(bare.contains(kLegacySeed));
    EXPECT_FALSE(bare.value(kRandomSeed).isValid());
    EXPECT_FALSE(bare.value(kPuffSize).isValid());
}

TEST(SmokeFilterTest, PreviousVersionSettingsReadAndTranslate)
{
    {
        SCOPED_TRACE("every old key");
        const ParameterMap map = ImportLegacy({{kLegacySeed, QStringLiteral("12")},
                                               {kLegacyPuffSize, QStringLiteral("30 1179869540")},
                                               {kLegacyStartFromBottom, QStringLiteral("true")},
                                               {kLegacyMaskSelection, QStringLiteral("true")},
                                               {kWaver, QStringLiteral("40")}});
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), 12);
        EXPECT_EQ(map.value(kPuffSize).toString(), QStringLiteral("30 1179869540"));
        EXPECT_TRUE(ParameterValueAsBool(map, kStartFromBottom));
        EXPECT_TRUE(ParameterValueAsBool(map, kMaskSelection));
        EXPECT_EQ(ParameterValueAsInt(map, kWaver), 40);
    }
    {
        // Without 'FIdb' the preset (false) wins over the parameter's default
        // (true); without 'SMps' the puff size is empty and reads as 50 %.
        SCOPED_TRACE("no old keys");
        const ParameterMap map = ImportLegacy({{kWaver, QStringLiteral("40")}});
        EXPECT_FALSE(ParameterValueAsBool(map, kMaskSelection));
        EXPECT_FALSE(ParameterValueAsBool(map, kStartFromBottom));
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), 0);
        EXPECT_TRUE(map.value(kPuffSize).toString().isEmpty());
        EXPECT_EQ(Settings::Read(map).puffSize, Size(kScalingModeAdaptive, 50));
    }
}

} // namespace
} // namespace didora::smoke
