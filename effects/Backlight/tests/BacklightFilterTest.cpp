// The Backlight filter: parameter declaration, translation of the previous
// version's presets, the input margin and the bounded readers.

#include "effects/Backlight/BacklightFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::backlight {
namespace {

// Each alias is a pointer to one instantiation of a shared helper, so the tests call it like a
// local function. Default arguments are not available through such a pointer.
const auto DefaultBacklightParameters = &effecttest::EffectDefaults<BacklightFilter>;
const auto SizeText = &effecttest::SizeValueText;

const char* const kDefaultGradient =
    "ColorStops: 3 0 32768 0 255 0 0 0 0 21845 32768 0 255 170 0 0 0 43691 32768 0 255 234 0 0 0 "
    "|OpacityStops: 2 0 40960 65536 65536 32768 0 |0";

// The seed values must be in the map before the XML is read. The first case stores no old key, so
// the seeds themselves must remain: 0.0 for direction and smoothness, empty text for the other
// three. The second stores a distance, which must survive; seeding after the read would turn it
// back into empty text.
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
             .arg(static_cast<uint32_t>(kLegacyDistance)),
         QStringLiteral("7 1179870840")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each case, so that a value left by the case before cannot hide a missing
        // seed.
        ParameterMap map = DefaultBacklightParameters();
        map.insert(kLegacySmoothness, QStringLiteral("stale")); // replaced by the seed value
        QString log;
        // A failed read stops the test here with the reader's log as its message, since the values
        // checked below would then mean nothing.
        ASSERT_TRUE(filter.ReadSettingsXml(c.xml, QStringLiteral("Backlight"), map, log)) << log.toStdString();
        EXPECT_EQ(map.value(kLegacyDirection), QVariant(0.0));
        EXPECT_EQ(map.value(kLegacyDistance), QVariant(c.distance));
        EXPECT_EQ(map.value(kLegacyColorStops), QVariant(QString()));
        EXPECT_EQ(map.value(kLegacyOpacityStops), QVariant(QString()));
        EXPECT_EQ(map.value(kLegacySmoothness), QVariant(0.0));
    }
}

// The upgrade joins direction and distance as "angle|size" in kInPreview, joins the two stop lists
// and the smoothness with bars in kGradient, and copies the old seed to kRandomSeed. The map
// starts from the defaults, so the results have to replace the current values even when no old key
// is present.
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
    // In the first case the colour stop "10 20 30 0 " comes out as "10 20 30 0 0 ", one field
    // longer. In the second, 400 is limited to 360 and 9000 to 5000. Without old keys the distance
    // becomes 50 and both stop lists hold zero stops.
    const Case cases[] = {
        {"full legacy setting",
         {{kLegacyDirection, 45.0},
          {kLegacyDistance, QStringLiteral("12.5 1179870840")},
          {kLegacyColorStops, QStringLiteral("ColorStops: 1 0 32768 0 10 20 30 0 ")},
          {kLegacyOpacityStops, QStringLiteral("OpacityStops: 1 65536 32768 32768 ")},
          {kLegacySmoothness, 0.5},
          {kLegacySeed, 9}},
         QStringLiteral("45|12.5 1179870840"),
         QStringLiteral("ColorStops: 1 0 32768 0 10 20 30 0 0 |OpacityStops: 1 65536 32768 32768 |0.5"),
         9},
        {"direction and distance out of range",
         {{kLegacyDirection, 400.0}, {kLegacyDistance, QStringLiteral("9000 1179870840")}},
         QStringLiteral("360|5000 1179870840"),
         QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0"),
         QVariant()},
        {"nothing of the previous version",
         {},
         QStringLiteral("0|50 1179869540"),
         QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0"),
         QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultBacklightParameters();
        for (const auto& v : c.legacy)
            map.insert(v.first, v.second);
        filter.UpgradeParameters(map, QStringLiteral("Backlight"));
        EXPECT_EQ(map.value(kInPreview).toString(), c.drift);
        EXPECT_EQ(map.value(kGradient).toString(), c.gradient);
        EXPECT_EQ(map.value(kRandomSeed), c.seed);
        // When no old seed is stored, the upgrade adds its key with an invalid QVariant and copies
        // that over the default seed. value() returns the same invalid QVariant for an absent key,
        // so only contains() can tell that the key was added.
        ASSERT_TRUE(map.contains(kLegacySeed));
        EXPECT_EQ(map.value(kLegacySeed), c.seed);
        for (const auto& v : c.legacy)
            EXPECT_TRUE(map.contains(v.first)); // nothing is removed
    }
}

// The area has to hold both ends of the projection. With the fixed drift of 40 to the right, the
// output's x range 50..150 moves to 90..190; the two together with a margin of 3 span 47..193,
// while y gains just the margin, 57..163.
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
    // With the defaults, 50 pixels more on each side give (0, 10, 200, 210), 5 down gives (0, 15,
    // 200, 215), and the margin of 29 gives (-29, -14, 229, 244). An expansion of 1000 counts as
    // 200 percent: 200 pixels for a side of 100, so 100 on either side.
    const Case cases[] = {
        {"no expansion, no drift, slices, no blur: 3 pixels",
         Rect(0, 0, 300, 400),
         {{kExpand, 0}, {kInPreview, QStringLiteral("0|0 1179869540")}, {kSlices, 50}},
         output.Inflated(3)},
        {"continuous: never less than 29 pixels",
         Rect(0, 0, 100, 100),
         {{kExpand, 0}, {kInPreview, QStringLiteral("0|0 1179869540")}},
         output.Inflated(29)},
        {"defaults: grown by half, drifted 5 pixels down, blur margin 29",
         Rect(0, 0, 300, 400),
         {},
         Rect(0 - 29, 10 + 5 - 29, 200 + 29, 210 + 5 + 29)},
        {"fixed blur above the panel's 10 pixels",
         Rect(0, 0, 300, 400),
         {{kExpand, 0},
          {kInPreview, QStringLiteral("0|0 1179869540")},
          {kSlices, 50},
          {kBlur, SizeText(kScalingModeFixed, 20)}},
         output.Inflated(83)},
        {"expansion above the panel's 200 percent",
         Rect(0, 0, 300, 400),
         {{kExpand, 1000}, {kInPreview, QStringLiteral("0|0 1179869540")}, {kSlices, 50}},
         output.Inflated(100 + 3)},
        {"fixed drift to the right",
         Rect(0, 0, 300, 400),
         {{kExpand, 0}, {kInPreview, QStringLiteral("0|40 1179870840")}, {kSlices, 50}},
         Rect(47, 57, 193, 163)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultBacklightParameters();
        for (const auto& v : c.values)
            map.insert(v.first, v.second);
        // At scale 1.0 a fixed size counts directly in pixels, so the 40 of the last case moves
        // the area by 40.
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
    // Values outside the range go to the nearer limit. A NaN has no defined conversion to int, so
    // the reader has to settle it first; it ends at the lower limit, 2.
    const IntCase ints[] = {
        {kSlices, 0, 2},   {kSlices, 1, 2},  {kSlices, -7, 2},    {kSlices, 1000, 100}, {kSlices, nan, 2},
        {kSlices, 37, 37}, {kExpand, -1, 0}, {kExpand, 500, 200}, {kExpand, 150, 150},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.value.toString().toStdString());
        ParameterMap map = DefaultBacklightParameters();
        map.insert(c.code, c.value);
        // Any code other than kSlices is checked against expand, so a row for a third parameter
        // needs its own branch here.
        EXPECT_EQ(c.code == kSlices ? Settings::Read(map).slices : Settings::Read(map).expand, c.expected);
    }

    struct SizeCase {
        int32_t code;
        const char* text;
        int32_t mode;
        double value;
    };
    // The number after the value selects the mode, which must come through unchanged even when the
    // value is limited: a fixed blur of 50 stays fixed and becomes 10, an adaptive streak size of
    // 1e300 stays adaptive and becomes 100.
    const SizeCase sizes[] = {
        {kBlur, "50 1179870840", kScalingModeFixed, 10},
        {kBlur, "-1 1179869540", kScalingModeAdaptive, 0},
        {kBlur, "4.5 1179870840", kScalingModeFixed, 4.5},
        // A noise cell size: the field keeps it above 0, so below the panel
        // it is read as stored.
        {kStreakSize, "0 1179870840", kScalingModeFixed, 0},
        {kStreakSize, "1 1179870840", kScalingModeFixed, 1},
        {kStreakSize, "0 1179869540", kScalingModeAdaptive, 0},
        {kStreakSize, "-2 1179869540", kScalingModeAdaptive, 0},
        {kStreakSize, "1e300 1179869540", kScalingModeAdaptive, 100},
        {kStreakSize, "nan 1179870840", kScalingModeFixed, 0},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.text);
        ParameterMap map = DefaultBacklightParameters();
        map.insert(c.code, QString::fromLatin1(c.text));
        const MultiModeValue v = c.code == kBlur ? Settings::Read(map).blur : Settings::Read(map).streakSize;
        EXPECT_EQ(v.mode, c.mode);
        // NaN compares unequal to everything, so the "nan" row passes only if the reader has
        // replaced it with 0.
        EXPECT_DOUBLE_EQ(v.value, c.value);
    }

    struct DriftCase {
        const char* text;
        double angle;
        int32_t mode;
        double distance;
    };
    // Angle and distance are settled separately: a NaN angle becomes 0 while its distance of 5 is
    // kept. The distance limit follows the mode, 5000 when fixed and 100 when adaptive. Text that
    // cannot be read gives angle 0 and an adaptive distance of 1.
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
        map.insert(kInPreview, QString::fromLatin1(c.text));
        const DirectionDistanceValue v = Settings::Read(map).drift;
        EXPECT_DOUBLE_EQ(v.angle, c.angle);
        EXPECT_EQ(v.distance.mode, c.mode);
        EXPECT_DOUBLE_EQ(v.distance.value, c.distance);
    }
}

} // namespace
} // namespace didora::backlight
