// The Backlight filter: parameter declaration, translation of the previous
// version's presets, the input margin and the bounded readers.

#include "effects/Backlight/BacklightFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include "effects/framework/ParameterRegistry.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora {
namespace {

const auto DefaultBacklightParameters = &effecttest::EffectDefaults<BacklightFilter>;
const auto SizeText = &effecttest::SizeValueText;

const char* const kDefaultGradient =
    "ColorStops: 3 0 32768 0 255 0 0 0 0 21845 32768 0 255 170 0 0 0 43691 32768 0 255 234 0 0 0 "
    "|OpacityStops: 2 0 40960 65536 65536 32768 0 |0";

TEST(BacklightFilterTest, DeclaresTenSavedParametersWithTheirTexts)
{
    BacklightFilter filter;
    filter.DeclareParameters();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("BLip"), kTypeString, QStringLiteral("270|1 1179869540"), "Backlight In-Preview"},
        {FourCC("BLdc"), kTypeInt, 100, "Expand"},
        {FourCC("BLmo"), kTypeInt, FourCC("BLol"), "Drawing Mode"},
        {FourCC("BLri"), kTypeInt, 100, "Slices"},
        {FourCC("BLbl"), kTypeString, QStringLiteral("0 1179869540"), "Blur"},
        {FourCC("BLda"), kTypeInt, 50, "Streaks"},
        {FourCC("BLds"), kTypeString, QStringLiteral("10 1179869540"), "Streak Size"},
        {FourCC("BLrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("BLge"), kTypeString, QString::fromLatin1(kDefaultGradient), "Gradient Editor"},
        {FourCC("BLop"), kTypeInt, 25, "Overall Opacity"},
    };
    effecttest::ExpectDeclarationTable(BacklightParameterTable(), FourCC("lmbL"), cases);
}

TEST(BacklightFilterTest, AnswersAsAShapeRequiringEffectOnItsOwnLayer)
{
    BacklightFilter filter;
    EXPECT_EQ(filter.InternalName(), QStringLiteral("Backlight"));
    EXPECT_TRUE(filter.RequiresShape());
    EXPECT_FALSE(filter.PrefersShape());
    EXPECT_EQ(filter.NewLayerMode(0, DefaultBacklightParameters()), 1);
    EXPECT_EQ(filter.EffectCount(), 1);
    EXPECT_TRUE(filter.LegacySettingsList(QStringLiteral("Backlight")).isEmpty());
}

TEST(BacklightFilterTest, ReadSettingsXmlSeedsTheFiveLegacyKeysBeforeReading)
{
    BacklightFilter filter;
    const struct {
        const char* name;
        QString xml;
        QString distance;
    } cases[] = {
        {"without legacy keys", QStringLiteral("<setting kwxml_version=\"1\"><parameters/></setting>"), QString()},
        {"with a distance",
         QStringLiteral("<setting kwxml_version=\"1\"><parameters><param keyid=\"%1\">7 1179870840</param>"
                        "</parameters></setting>")
             .arg(static_cast<uint32_t>(FourCC("EXdk"))),
         QStringLiteral("7 1179870840")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultBacklightParameters();
        map.insert(FourCC("GRsm"), QStringLiteral("stale")); // replaced by the seed value
        QString log;
        ASSERT_TRUE(filter.ReadSettingsXml(c.xml, QStringLiteral("Backlight"), map, log)) << log.toStdString();
        EXPECT_EQ(map.value(FourCC("EXdr")), QVariant(0.0));
        EXPECT_EQ(map.value(FourCC("EXdk")), QVariant(c.distance));
        EXPECT_EQ(map.value(FourCC("GRcs")), QVariant(QString()));
        EXPECT_EQ(map.value(FourCC("GRos")), QVariant(QString()));
        EXPECT_EQ(map.value(FourCC("GRsm")), QVariant(0.0));
    }
}

TEST(BacklightFilterTest, UpgradeTranslatesDriftGradientAndSeed)
{
    BacklightFilter filter;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> legacy;
        QString drift;
        QString gradient;
        QVariant seed;
    };
    const Case cases[] = {
        {"full legacy setting",
         {{FourCC("EXdr"), 45.0},
          {FourCC("EXdk"), QStringLiteral("12.5 1179870840")},
          {FourCC("GRcs"), QStringLiteral("ColorStops: 1 0 32768 0 10 20 30 0 ")},
          {FourCC("GRos"), QStringLiteral("OpacityStops: 1 65536 32768 32768 ")},
          {FourCC("GRsm"), 0.5},
          {FourCC("RndS"), 9}},
         QStringLiteral("45|12.5 1179870840"),
         QStringLiteral("ColorStops: 1 0 32768 0 10 20 30 0 0 |OpacityStops: 1 65536 32768 32768 |0.5"),
         9},
        {"direction and distance out of range",
         {{FourCC("EXdr"), 400.0}, {FourCC("EXdk"), QStringLiteral("9000 1179870840")}},
         QStringLiteral("360|5000 1179870840"),
         QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0"),
         QVariant()},
        {"nothing of the previous version", {}, QStringLiteral("0|50 1179869540"),
         QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0"), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultBacklightParameters();
        for (const auto& v : c.legacy)
            map.insert(v.first, v.second);
        filter.UpgradeParameters(map, QStringLiteral("Backlight"));
        EXPECT_EQ(map.value(FourCC("BLip")).toString(), c.drift);
        EXPECT_EQ(map.value(FourCC("BLge")).toString(), c.gradient);
        EXPECT_EQ(map.value(FourCC("BLrs")), c.seed);
        ASSERT_TRUE(map.contains(FourCC("RndS")));
        EXPECT_EQ(map.value(FourCC("RndS")), c.seed);
        for (const auto& v : c.legacy)
            EXPECT_TRUE(map.contains(v.first)); // nothing is removed
    }
}

TEST(BacklightFilterTest, ExpandRenderRectCoversTheLightAndTheLastSlice)
{
    BacklightFilter filter;
    const Rect output(50, 60, 150, 160);
    struct Case {
        const char* name;
        Rect reference;
        std::vector<std::pair<int32_t, QVariant>> values;
        Rect expected;
    };
    const Case cases[] = {
        {"no expansion, no drift, slices, no blur: 3 pixels",
         Rect(0, 0, 300, 400),
         {{FourCC("BLdc"), 0}, {FourCC("BLip"), QStringLiteral("0|0 1179869540")}, {FourCC("BLri"), 50}},
         output.Inflated(3)},
        {"continuous: never less than 29 pixels",
         Rect(0, 0, 100, 100),
         {{FourCC("BLdc"), 0}, {FourCC("BLip"), QStringLiteral("0|0 1179869540")}},
         output.Inflated(29)},
        {"defaults: grown by half, drifted 5 pixels down, blur margin 29",
         Rect(0, 0, 300, 400),
         {},
         Rect(0 - 29, 10 + 5 - 29, 200 + 29, 210 + 5 + 29)},
        {"fixed blur above the panel's 10 pixels",
         Rect(0, 0, 300, 400),
         {{FourCC("BLdc"), 0}, {FourCC("BLip"), QStringLiteral("0|0 1179869540")}, {FourCC("BLri"), 50},
          {FourCC("BLbl"), SizeText(kScalingModeFixed, 20)}},
         output.Inflated(83)},
        {"expansion above the panel's 200 percent",
         Rect(0, 0, 300, 400),
         {{FourCC("BLdc"), 1000}, {FourCC("BLip"), QStringLiteral("0|0 1179869540")}, {FourCC("BLri"), 50}},
         output.Inflated(100 + 3)},
        {"fixed drift to the right",
         Rect(0, 0, 300, 400),
         {{FourCC("BLdc"), 0}, {FourCC("BLip"), QStringLiteral("0|40 1179870840")}, {FourCC("BLri"), 50}},
         Rect(47, 57, 193, 163)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultBacklightParameters();
        for (const auto& v : c.values)
            map.insert(v.first, v.second);
        EXPECT_EQ(filter.ExpandRenderRect(output, c.reference, 1.0, map), c.expected);
    }
}

TEST(BacklightFilterTest, ReadersKeepSizesCountsAndDivisorsToThePanelRanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct IntCase {
        int32_t code;
        QVariant value;
        int32_t expected;
    };
    const IntCase ints[] = {
        {FourCC("BLri"), 0, 2},      {FourCC("BLri"), 1, 2},     {FourCC("BLri"), -7, 2},
        {FourCC("BLri"), 1000, 100}, {FourCC("BLri"), nan, 2},   {FourCC("BLri"), 37, 37},
        {FourCC("BLdc"), -1, 0},     {FourCC("BLdc"), 500, 200}, {FourCC("BLdc"), 150, 150},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.value.toString().toStdString());
        ParameterMap map = DefaultBacklightParameters();
        map.insert(c.code, c.value);
        EXPECT_EQ(c.code == FourCC("BLri") ? BacklightSliceCount(map) : BacklightExpandPercent(map), c.expected);
    }

    struct SizeCase {
        int32_t code;
        const char* text;
        int32_t mode;
        double value;
    };
    const SizeCase sizes[] = {
        {FourCC("BLbl"), "50 1179870840", kScalingModeFixed, 10},
        {FourCC("BLbl"), "-1 1179869540", kScalingModeAdaptive, 0},
        {FourCC("BLbl"), "4.5 1179870840", kScalingModeFixed, 4.5},
        {FourCC("BLds"), "0 1179870840", kScalingModeFixed, 2},
        {FourCC("BLds"), "0 1179869540", kScalingModeAdaptive, 3},
        {FourCC("BLds"), "1e300 1179869540", kScalingModeAdaptive, 100},
        {FourCC("BLds"), "nan 1179870840", kScalingModeFixed, 2},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.text);
        ParameterMap map = DefaultBacklightParameters();
        map.insert(c.code, QString::fromLatin1(c.text));
        const MultiModeValue v =
            c.code == FourCC("BLbl") ? BacklightBlurValue(map) : BacklightStreakSizeValue(map);
        EXPECT_EQ(v.mode, c.mode);
        EXPECT_DOUBLE_EQ(v.value, c.value);
    }

    struct DriftCase {
        const char* text;
        double angle;
        int32_t mode;
        double distance;
    };
    const DriftCase drifts[] = {
        {"45|1e9 1179870840", 45, kScalingModeFixed, 5000},
        {"45|-3 1179869540", 45, kScalingModeAdaptive, 0},
        {"nan|5 1179870840", 0, kScalingModeFixed, 5},
        {"300|250 1179869540", 300, kScalingModeAdaptive, 100},
        {"garbage", 0, kScalingModeAdaptive, 1},
    };
    for (const DriftCase& c : drifts) {
        SCOPED_TRACE(c.text);
        ParameterMap map = DefaultBacklightParameters();
        map.insert(FourCC("BLip"), QString::fromLatin1(c.text));
        const DirectionDistanceValue v = BacklightDrift(map);
        EXPECT_DOUBLE_EQ(v.angle, c.angle);
        EXPECT_EQ(v.distance.mode, c.mode);
        EXPECT_DOUBLE_EQ(v.distance.value, c.distance);
    }
}

} // namespace
} // namespace didora
