// The Extrude filter: parameter declaration and identity, the render area
// with the worked values, the settings kept to their ranges, and the
// translation of the previous version's settings.

#include "effects/Extrude/ExtrudeFilter.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

namespace didora::extrude {
namespace {

using effecttest::SizeValueText;

// Function pointers that fix the filter type, so the tests can call the shared helpers without
// template arguments.
const auto MakeExtrudeFilter = &effecttest::MakeDeclaredEffect<ExtrudeFilter>;
const auto DefaultExtrudeParameters = &effecttest::EffectDefaults<ExtrudeFilter>;

// Pins the codes, types and default texts that saved settings rely on. The number after a size
// value is its scaling mode: 1179869540 is adaptive, and 1179870840, used further down, is fixed.
TEST(ExtrudeFilterTest, DeclaresEightSavedParametersWithTheirDefaults)
{
    const boost::shared_ptr<ExtrudeFilter> filter = MakeExtrudeFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("EXip"), kTypeString, QStringLiteral("45|3 1179869540"), "Extrude In-Preview"},
        {FourCC("EXta"), kTypeInt, 10, "Taper"},
        {FourCC("EXsm"), kTypeString, QStringLiteral("50 1179869540"), "Smoothness"},
        {FourCC("EXlf"), kTypeString, QStringLiteral("1718174258|RGB: 0 200 200 |RGB: 192 192 192 "),
         "Color of Side Faces"},
        {FourCC("EXld"), kTypeInt, 45, "Light Direction"},
        {FourCC("EXhb"), kTypeInt, 50, "Highlight Brightness"},
        {FourCC("EXhc"), kTypeString, QStringLiteral("RGB: 255 255 255 "), "Highlight Color"},
        {FourCC("EXsh"), kTypeInt, 50, "Shadowing"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmeX"), cases);
    EXPECT_TRUE(filter->RequiresShape());
    EXPECT_EQ(filter->NewLayerMode(0, DefaultExtrudeParameters()), 4);
    // An empty map must give the same mode as the defaults, so the answer may not depend on a
    // parameter being present.
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 4);
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Extrude"));
}

// Runs each case through the filter, from stored text to final rectangle, so parsing, limits and
// geometry are checked together.
TEST(ExtrudeFilterTest, RenderAreaFollowsTaperSmoothnessAndDistance)
{
    // The reference rectangle's diagonal is 1000 pixels.
    const Rect reference(0, 0, 600, 800);
    const Rect s(100, 200, 300, 400);
    struct Case {
        const char* name;
        QString inPreview;
        int32_t taper;
        QString smoothness;
        double scale;
        Rect expected;
    };
    const QString off = SizeValueText(kScalingModeAdaptive, 0);
    // The result is a union with the selection, so an edge moves only where the front passes it.
    // In the taper case the front's left edge is 100 - 10 - 6 + 20 = 104, inside the selection,
    // and 100 stays; its right edge is 300 + 10 + 6 + 20 = 336.
    const Case cases[] = {
        {"nothing moves", QStringLiteral("45|0 1179869540"), 0, off, 1.0, s},
        // 10 % of 1000 straight up: the area reaches 100 pixels above.
        {"up by 10 %", QStringLiteral("90|10 1179869540"), 0, off, 1.0, Rect(100, 100, 300, 400)},
        // 20 pixels at pixel scale 0.5 are 40 render pixels.
        {"fixed at a preview scale", QStringLiteral("0|20 1179870840"), 0, off, 0.5, Rect(100, 200, 340, 400)},
        // Margins ceil(200 x 0.5 x 0.1) = 10, smoothing 2 px: ceil(6) more.
        {"taper and smoothness", QStringLiteral("0|20 1179870840"), 10, SizeValueText(kScalingModeFixed, 2), 1.0,
         Rect(100, 200 - 16, 300 + 20 + 16, 400 + 16)},
        // Adaptive smoothness: 50 % x 0.003 x 1000 = 1.5 px, ceil(4.5) = 5.
        {"adaptive smoothness", QStringLiteral("180|3 1179870840"), 0, SizeValueText(kScalingModeAdaptive, 50), 1.0,
         Rect(100 - 3 - 5, 200 - 5, 300 - 3 + 5, 400 + 5)},
    };
    const boost::shared_ptr<ExtrudeFilter> filter = MakeExtrudeFilter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each case keeps one case's values out of the next.
        ParameterMap map = DefaultExtrudeParameters();
        map[kInPreview] = c.inPreview;
        map[kTaper] = c.taper;
        map[kSmoothness] = c.smoothness;
        EXPECT_EQ(filter->ExpandRenderRect(s, reference, c.scale, map), c.expected);
    }
}

TEST(ExtrudeFilterTest, SettingsKeepDivisorsAndSizesToThePanelRanges)
{
    ParameterMap map = DefaultExtrudeParameters();
    map[kTaper] = 150;
    map[kSmoothness] = SizeValueText(kScalingModeFixed, 9);
    map[kInPreview] = QStringLiteral("30|7000 1179870840");
    map[kHighlightBrightness] = 300;
    Settings s = Settings::Read(map);
    EXPECT_EQ(s.taper, 100);
    EXPECT_EQ(s.smoothness, MultiModeValue(kScalingModeFixed, 5));
    // 7000 is cut to the pixel limit; the percent range would have given 100, so this also shows
    // that the range follows the mode.
    EXPECT_EQ(s.extrusion.distance.value, 5000.0);
    EXPECT_EQ(s.extrusion.angle, 30.0);
    // The shading keeps the highlight to 0..100 itself: read as stored.
    EXPECT_EQ(s.highlightBrightness, 300);

    map[kTaper] = -40;
    map[kSmoothness] = SizeValueText(kScalingModeAdaptive, -3);
    // Text without the bar falls back to direction 0 and an adaptive distance of 1, which lies
    // inside 0..100 and so passes the limit unchanged.
    map[kInPreview] = QStringLiteral("no bar here");
    s = Settings::Read(map);
    EXPECT_EQ(s.taper, 0);
    EXPECT_EQ(s.smoothness.value, 0.0); // still "off", not the panel's 5 %
    EXPECT_EQ(s.extrusion.angle, 0.0);
    EXPECT_EQ(s.extrusion.distance, MultiModeValue(kScalingModeAdaptive, 1.0));

    // A side colour with another mode reads as a solid colour.
    map[kSideColor] = QStringLiteral("1718174257|RGB: 9 8 7 |RGB: 1 1 1 ");
    EXPECT_EQ(Settings::Read(map).sideFill.mode, kLayerFillMode1);
    EXPECT_EQ(Settings::Read(map).sideFill.color0.ToString(), QStringLiteral("RGB: 9 8 7 "));
}

// The old XML is first read into the map, which then goes through UpgradeParameters; only after
// both steps are the current keys compared with the old values.
TEST(ExtrudeFilterTest, OldSettingsTranslate)
{
    const boost::shared_ptr<ExtrudeFilter> filter = MakeExtrudeFilter();
    ParameterMap map = DefaultExtrudeParameters();
    QString log;
    // Direction 400 is out of range here, so the 360 expected below shows the limit at work.
    const QString xml = effecttest::LegacySettingXml({
        {kLegacyLightDirection, QStringLiteral("30")},
        {kLegacyBrightness, QStringLiteral("70")},
        {kLegacyHighlightColor, QStringLiteral("RGB: 250 240 230 ")},
        {kLegacyFillMode, QString::number(FourCC("fiB0"))},
        {kLegacyFillColor, QStringLiteral("RGB: 1 2 3 ")},
        {kLegacyDirection, QStringLiteral("400")},
        {kLegacyDistance, QStringLiteral("20 1179870840")},
    });
    // Ends the test on failure and prints the log, since the checks below depend on the map this
    // call fills.
    ASSERT_TRUE(filter->ReadSettingsXml(xml, QStringLiteral("Extrude"), map, log)) << log.toStdString();
    filter->UpgradeParameters(map, QStringLiteral("Extrude"));
    EXPECT_EQ(ParameterValueAsInt(map, kLightDirection), 30);
    EXPECT_EQ(ParameterValueAsInt(map, kHighlightBrightness), 70);
    EXPECT_EQ(map.value(kHighlightColor).toString(), QStringLiteral("RGB: 250 240 230 "));
    // The old fill mode and colour become one text: the mode, the given colour, then the default
    // grey as second colour.
    EXPECT_EQ(map.value(kSideColor).toString(), QStringLiteral("1718174256|RGB: 1 2 3 |RGB: 192 192 192 "));
    // The direction is kept to 0..360.
    EXPECT_EQ(map.value(kInPreview).toString(), QStringLiteral("360|20 1179870840"));

    // Without the old keys: the copies are empty, the fill the default grey,
    // the distance the size reader's fallback; nothing is removed.
    ParameterMap bare;
    filter->UpgradeParameters(bare, QStringLiteral("Extrude"));
    // The map started empty, so the upgrade itself put this old key there; its presence does not
    // mean a value was stored.
    EXPECT_TRUE(bare.contains(kLegacyLightDirection));
    EXPECT_FALSE(bare.value(kLightDirection).isValid());
    EXPECT_EQ(bare.value(kSideColor).toString(), QStringLiteral("1718174256|RGB: 192 192 192 |RGB: 192 192 192 "));
    // This adaptive 50 is neither the declared default of 3 nor the 1 that Settings::Read falls
    // back to for text without a bar.
    EXPECT_EQ(bare.value(kInPreview).toString(), QStringLiteral("0|50 1179869540"));
}

} // namespace
} // namespace didora::extrude
