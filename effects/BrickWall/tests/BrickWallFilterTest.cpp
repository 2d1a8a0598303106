// The Brick Wall filter: parameter declaration, translation of the previous
// version's presets and the reading of a setting.

#include "effects/BrickWall/BrickWallFilter.h"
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

const auto MakeBrickFilter = &effecttest::MakeDeclaredEffect<BrickWallFilter>;
const auto DefaultBrickParameters = &effecttest::EffectDefaults<BrickWallFilter>;

TEST(BrickWallFilterTest, DeclaresSixteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<BrickWallFilter> filter = MakeBrickFilter();
    // In declaration order, as presets and the panel know them.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("BKys"), kTypeString, QStringLiteral("50 1179869540"), "Brick Height"},
        {FourCC("BKas"), kTypeDouble, 2.75, "Aspect Ratio"},
        {FourCC("BPmo"), kTypeInt, FourCC("BPru"), "Brick Pattern"},
        {FourCC("BKco"), kTypeString, QStringLiteral("RGB: 200 100 25 "), "Brick Color"},
        {FourCC("BKgr"), kTypeInt, 20, "Mortar Thickness"},
        {FourCC("BKde"), kTypeInt, 20, "Mortar Depth"},
        {FourCC("BKgc"), kTypeString, QStringLiteral("RGB: 200 200 200 "), "Mortar Color"},
        {FourCC("MOfl"), kTypeBool, false, "Flat mortar"},
        {FourCC("BKcv"), kTypeInt, 60, "Color Variation"},
        {FourCC("BKst"), kTypeInt, 25, "Surface Detail"},
        {FourCC("BKer"), kTypeInt, 25, "Edge Roughness"},
        {FourCC("BKhi"), kTypeInt, 0, "Highlight Brightness"},
        {FourCC("BKST"), kTypeBool, false, "Seamless tile"},
        {FourCC("BKox"), kTypeString, QStringLiteral("0 1179869540"), "Horizontal Offset"},
        {FourCC("BKoy"), kTypeString, QStringLiteral("0 1179869540"), "Vertical Offset"},
        {FourCC("BKrs"), kTypeInt, 1, "Random Seed"},
    };
    effecttest::ExpectDeclarationTable(BrickWallParameterTable(), FourCC("lmbW"), cases);
}

TEST(BrickWallFilterTest, IdentityLayerModeAndRenderArea)
{
    const boost::shared_ptr<BrickWallFilter> filter = MakeBrickFilter();
    EXPECT_EQ(BrickWallFilter::kEffectCode, FourCC("lmbW"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("BrickWall"));
    EXPECT_EQ(filter->NewLayerMode(0, DefaultBrickParameters()), 1);
    EXPECT_FALSE(filter->RequiresShape());
    const Rect r(3, 4, 50, 60);
    EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, DefaultBrickParameters()), r);
}

QString LegacyParam(int32_t code, const QString& text)
{
    return QStringLiteral("<param keyid=\"%1\">%2</param>").arg(code).arg(text);
}

/// The import of an old preset: every default, the effect's reader, then its
/// translation.
ParameterMap ImportLegacy(const QString& body)
{
    const boost::shared_ptr<BrickWallFilter> filter = MakeBrickFilter();
    ParameterMap map = DefaultBrickParameters();
    map[FourCC("RndS")] = 1;
    QString log;
    const QString xml = QStringLiteral("<setting name=\"Old\" category=\"Walls\">%1</setting>").arg(body);
    EXPECT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("BrickWall"), map, log)) << log.toStdString();
    filter->UpgradeParameters(map, QStringLiteral("BrickWall"));
    return map;
}

TEST(BrickWallFilterTest, LegacyPatternIndexBecomesItsCode)
{
    struct Case {
        int32_t index;
        int32_t code;
    };
    const Case cases[] = {
        {0, FourCC("BPru")}, {1, FourCC("BPth")}, {2, FourCC("BPst")}, {3, FourCC("BPco")},
        {4, FourCC("BPen")}, {5, FourCC("BPdu")}, {6, FourCC("BPru")}, {7, FourCC("BPru")},
        {-1, FourCC("BPru")}, {std::numeric_limits<int32_t>::max(), FourCC("BPru")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const ParameterMap map = ImportLegacy(LegacyParam(FourCC("BPmo"), QString::number(c.index)));
        EXPECT_EQ(map.value(kBKPattern).toInt(), c.code);
        EXPECT_EQ(map.value(kBKPattern).userType(), QMetaType::Int);
    }
}

TEST(BrickWallFilterTest, LegacyKeysTranslate)
{
    struct Case {
        const char* name;
        QString body;
        QString color;   ///< 'BKco' afterwards
        int32_t detail;  ///< 'BKst' afterwards
        bool seamless;   ///< 'BKST' afterwards
        int32_t seed;    ///< 'BKrs' afterwards
    };
    const Case cases[] = {
        {"every old key",
         LegacyParam(FourCC("FlCl"), QStringLiteral("RGB: 10 20 30 ")) + LegacyParam(FourCC("TIle"), QStringLiteral("1")) +
             LegacyParam(FourCC("RndS"), QStringLiteral("7")) + LegacyParam(FourCC("BKst"), QStringLiteral("25")),
         QStringLiteral("RGB: 10 20 30 "), 12, true, 7},
        // No old colour: the bricks keep their colour instead of turning grey.
        {"no colour", LegacyParam(FourCC("BKst"), QStringLiteral("-25")), QStringLiteral("RGB: 200 100 25 "), -12, false,
         1},
        {"odd detail", LegacyParam(FourCC("BKst"), QStringLiteral("3")), QStringLiteral("RGB: 200 100 25 "), 1, false, 1},
        {"defaults only", QString(), QStringLiteral("RGB: 200 100 25 "), 12, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = ImportLegacy(c.body);
        EXPECT_EQ(map.value(kBKBrickColor).toString(), c.color);
        EXPECT_EQ(ParameterValueAsInt(map, kBKSurfaceDetail), c.detail);
        EXPECT_EQ(ParameterValueAsBool(map, kBKSeamless), c.seamless);
        EXPECT_EQ(ParameterValueAsInt(map, kBKRandomSeed), c.seed);
    }
}

TEST(BrickWallFilterTest, UpgradeOfABareMapAddsTheOldKeysEmpty)
{
    const boost::shared_ptr<BrickWallFilter> filter = MakeBrickFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("BrickWall"));
    for (int32_t code : {FourCC("FlCl"), FourCC("TIle"), FourCC("RndS")}) {
        ASSERT_TRUE(map.contains(code));
        EXPECT_FALSE(map.value(code).isValid());
    }
    EXPECT_EQ(map.value(kBKPattern).toInt(), FourCC("BPru"));
    EXPECT_EQ(map.value(kBKSurfaceDetail).toInt(), 0);
    EXPECT_FALSE(map.contains(kBKBrickColor));
    EXPECT_FALSE(map.value(kBKSeamless).isValid());
    EXPECT_FALSE(map.value(kBKRandomSeed).isValid());
}

TEST(BrickWallFilterTest, SettingsKeepSizesAndDivisorsToSafeRanges)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        double expected;
        int32_t mode; ///< of a size value; 0 otherwise
    };
    const Case cases[] = {
        {"height zero", kBKBrickHeight, SizeValueText(kScalingModeAdaptive, 0), 3.0, kScalingModeAdaptive},
        {"height zero pixels", kBKBrickHeight, SizeValueText(kScalingModeFixed, 0), 4.0, kScalingModeFixed},
        {"height huge", kBKBrickHeight, QStringLiteral("1e300 1179870840"), 600.0, kScalingModeFixed},
        {"height unreadable", kBKBrickHeight, QStringLiteral("nan 1179869540"), 3.0, kScalingModeAdaptive},
        {"height in range", kBKBrickHeight, SizeValueText(kScalingModeFixed, 20.5), 20.5, kScalingModeFixed},
        {"offset huge", kBKOffsetX, QStringLiteral("1e300 1179870840"), 100.0, kScalingModeFixed},
        {"offset negative", kBKOffsetY, QStringLiteral("-1e300 1179869540"), -100.0, kScalingModeAdaptive},
        {"offset in range", kBKOffsetY, SizeValueText(kScalingModeAdaptive, -30), -30.0, kScalingModeAdaptive},
        {"aspect zero", kBKAspectRatio, 0.0, 1.0, 0},
        {"aspect huge", kBKAspectRatio, 1e300, 8.0, 0},
        {"aspect not a number", kBKAspectRatio, std::numeric_limits<double>::quiet_NaN(), 1.0, 0},
        {"aspect in range", kBKAspectRatio, 3.5, 3.5, 0},
        {"thickness zero", kBKMortarThickness, 0, 1.0, 0},
        {"thickness huge", kBKMortarThickness, kMax, 100.0, 0},
        {"depth negative", kBKMortarDepth, kMin, 0.0, 0},
        {"depth huge", kBKMortarDepth, kMax, 100.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultBrickParameters();
        map[c.code] = c.value;
        const BrickWallSettings s = ReadBrickWallSettings(map);
        if (c.code == kBKBrickHeight || c.code == kBKOffsetX || c.code == kBKOffsetY) {
            const MultiModeValue v =
                c.code == kBKBrickHeight ? s.brickHeight : (c.code == kBKOffsetX ? s.offsetX : s.offsetY);
            EXPECT_EQ(v.mode, c.mode);
            EXPECT_EQ(v.value, c.expected);
        } else if (c.code == kBKAspectRatio) {
            EXPECT_EQ(s.aspectRatio, c.expected);
        } else if (c.code == kBKMortarThickness) {
            EXPECT_EQ(s.mortarThickness, c.expected);
        } else {
            EXPECT_EQ(s.mortarDepth, c.expected);
        }
    }
}

TEST(BrickWallFilterTest, SettingsOfAnEmptyMap)
{
    const BrickWallSettings s = ReadBrickWallSettings(ParameterMap());
    EXPECT_EQ(s.brickColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(s.mortarColor.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(s.pattern, 0);
    EXPECT_EQ(s.surfaceDetail, 0);
    EXPECT_FALSE(s.seamless);
    EXPECT_EQ(s.mortarThickness, 1);
    EXPECT_EQ(s.aspectRatio, 1.0);
}

TEST(BrickWallFilterTest, AdaptiveFactorsOfTheSizes)
{
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBKBrickHeight), 0.1f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBKOffsetX), 0.2f);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kBKOffsetY), 0.2f);
}

} // namespace
} // namespace didora
