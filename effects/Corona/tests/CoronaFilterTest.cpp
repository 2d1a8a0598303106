// The Corona filter: the built-in gradient, new-layer answers, the corona's
// reach, translation of the previous version's presets, the pixel sizes, the
// mask decision, the colour table and the centre point.

#include "effects/Corona/CoronaFilter.h"
#include "effects/Corona/CoronaRender.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/ColorGradientData.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::corona {
namespace {

using effecttest::SizeValueText;

// Pointers to the shared helpers, set up for CoronaFilter and called like functions below.
const auto MakeCoronaFilter = &effecttest::MakeDeclaredEffect<CoronaFilter>;
const auto DefaultCoronaParameters = &effecttest::EffectDefaults<CoronaFilter>;

// The gradient and the sizes are compared as whole texts, so number formatting, spacing and the
// order of the stops are checked along with the values.
TEST(CoronaFilterTest, DefaultsAndTheBuiltInGradientText)
{
    const ParameterMap map = DefaultCoronaParameters();
    EXPECT_EQ(map.value(kCoronaType).toInt(), FourCC("COsm"));
    EXPECT_EQ(map.value(kRadius).toString(), QStringLiteral("43 1179869540"));
    EXPECT_EQ(map.value(kFlareWidth).toString(), QStringLiteral("55 1179869540"));
    EXPECT_EQ(map.value(kHorizontalOffset).toString(), QStringLiteral("0 1179869540"));
    EXPECT_EQ(map.value(kVerticalOffset).toString(), QStringLiteral("0 1179869540"));
    EXPECT_EQ(
        map.value(kGradient).toString(),
        QStringLiteral("ColorStops: 3 0 32768 0 253 2 2 0 0 22784 32768 0 254 135 0 0 0 40192 32768 0 246 254 0 0 "
                       "0 |OpacityStops: 3 0 32768 65536 40192 35234 65536 65536 32768 0 |0"));
    EXPECT_TRUE(map.value(kMaskSelection).toBool());
    EXPECT_FALSE(map.value(kFromSelection).toBool());
}

// The answer is 2 when the mask setting reads as true and 1 in all other cases, including a
// missing or inconvertible value.
TEST(CoronaFilterTest, NewLayerModeFollowsMaskSelection)
{
    const boost::shared_ptr<CoronaFilter> filter = MakeCoronaFilter();
    struct Case {
        const char* name;
        QVariant mask; ///< invalid: absent
        int32_t expected;
    };
    // QVariant's own conversion takes any text but an empty one, "0" and "false" as true. The 1
    // expected for "maybe" and "yes" therefore pins a stricter reading, in which "1" and "TRUE"
    // still count as true.
    const Case cases[] = {
        {"true", true, 2},
        {"false", false, 1},
        {"absent", QVariant(), 1},
        {"the text false", QStringLiteral("false"), 1},
        {"the text 1", QStringLiteral("1"), 2},
        {"the text TRUE", QStringLiteral("TRUE"), 2},
        {"the text 0", QStringLiteral("0"), 1},
        {"a text that is no boolean", QStringLiteral("maybe"), 1},
        {"the text yes", QStringLiteral("yes"), 1},
        {"not convertible", QVariantMap(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map;
        // An invalid value leaves the key out of the map altogether, which is what the case
        // "absent" stands for.
        if (c.mask.isValid())
            map.insert(kMaskSelection, c.mask);
        EXPECT_EQ(filter->NewLayerMode(FourCC("lmcO"), map), c.expected);
    }
}

// The growth combines the radius with three times the rounded-up blur, is rounded up again and
// gets 6 more. The factor 2828.43 in the cases is the diagonal of the 2000 x 2000 reference. At
// scale 2 this makes ceil(304.05 + 3 x 2) + 6 = 317, and in the last case a blur of 7.07 counts as
// 8.
TEST(CoronaFilterTest, RenderAreaGrowsByTheCoronaReach)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        Rect reference;
        double scale;
        int32_t growth;
    };
    const Case cases[] = {
        // 43 x 0.01 x 0.5 x 2828.43 = 608.1; blur 15 x 0.00005 x 2828.43 =
        // 2.12: ceil(608.1 + 3 x 3) + 6.
        {"defaults at 2000 x 2000", {}, Rect(0, 0, 2000, 2000), 1.0, 624},
        // The smallest radius the panel offers and no blur: 5 + 6.
        {"5 px, no blur",
         {{kRadius, SizeValueText(kScalingModeFixed, 5)}, {kBlur, 0}},
         Rect(0, 0, 2000, 2000),
         1.0,
         11},
        // A radius of 0 renders as stored: ceil(0 + 0) + 6.
        {"0 px, no blur", {{kRadius, SizeValueText(kScalingModeFixed, 0)}, {kBlur, 0}}, Rect(0, 0, 2000, 2000), 1.0, 6},
        {"0 %, no blur",
         {{kRadius, SizeValueText(kScalingModeAdaptive, 0)}, {kBlur, 0}},
         Rect(0, 0, 2000, 2000),
         1.0,
         6},
        // At scale 2 the radius halves (304.05) and the blur too (1.06).
        {"defaults at scale 2", {}, Rect(0, 0, 2000, 2000), 2.0, 317},
        {"100 px, blur 100 at 1000 x 1000",
         {{kRadius, SizeValueText(kScalingModeFixed, 100)}, {kBlur, 100}},
         Rect(0, 0, 1000, 1000),
         1.0,
         100 + 3 * 8 + 6},
    };
    const boost::shared_ptr<CoronaFilter> filter = MakeCoronaFilter();
    // Its size differs from the references, so a growth wrongly measured against this rectangle
    // would show. The result is not clipped either: a growth of 624 puts the left side at 50 - 624
    // = -574.
    const Rect r(50, 60, 150, 260);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(DefaultCoronaParameters(), c.values);
        EXPECT_EQ(filter->ExpandRenderRect(r, c.reference, c.scale, map), r.Inflated(c.growth));
    }
}

// The floating-point sizes are compared within a tolerance, the whole-numbered maximum distance
// exactly.
TEST(CoronaFilterTest, PixelSizesOfTheDefaults)
{
    const Settings s = Settings::Read(DefaultCoronaParameters());
    const CoronaSizes z = MeasureCorona(s, Rect(0, 0, 2000, 2000), 1.0f);
    EXPECT_NEAR(z.radius, 608.11, 0.01);
    // The flare width ignores the pixel scale: 55 x 0.01 x 0.02 x 2828.43.
    EXPECT_NEAR(z.flareWidth, 31.11, 0.01);
    EXPECT_NEAR(MeasureCorona(s, Rect(0, 0, 2000, 2000), 4.0f).flareWidth, 31.11, 0.01);
    EXPECT_NEAR(z.blur, 2.1213, 0.001);
    EXPECT_EQ(z.maximumDistance, 611);
}

TEST(CoronaFilterTest, FlareWidthAndWaverBelowThePanelReadAsStored)
{
    // The noise fields keep their cells above 0 themselves: only a negative
    // width, which has no meaning, is raised to 0.
    ParameterMap map = DefaultCoronaParameters();
    map[kFlareWidth] = SizeValueText(kScalingModeFixed, 0);
    EXPECT_EQ(Settings::Read(map).flareWidth.value, 0.0);
    map[kFlareWidth] = SizeValueText(kScalingModeFixed, 1);
    EXPECT_EQ(Settings::Read(map).flareWidth.value, 1.0);
    // A fraction below 1 must survive, so the width may not be rounded to whole numbers on the
    // way.
    map[kFlareWidth] = SizeValueText(kScalingModeAdaptive, 0.5);
    EXPECT_EQ(Settings::Read(map).flareWidth.value, 0.5);
    map[kFlareWidth] = SizeValueText(kScalingModeFixed, -4);
    EXPECT_EQ(Settings::Read(map).flareWidth.value, 0.0);
    // A plain test for less than 0 would let NaN through, since comparisons with NaN are false; it
    // has to end up as 0 all the same.
    map[kFlareWidth] = QStringLiteral("nan 1179870840");
    EXPECT_EQ(Settings::Read(map).flareWidth.value, 0.0);
    map[kWaver] = 250;
    EXPECT_EQ(Settings::Read(map).waver, 250);
    // Unlike the width, the waver keeps even a negative value.
    map[kWaver] = -7;
    EXPECT_EQ(Settings::Read(map).waver, -7);
}

// The old XML is read into the map first and the upgrade then works on that map, so the new keys
// are checked after both calls. The seed text "9" arrives as the number 9, and the two gradient
// texts are joined into one with " |" between them and " |0" at the end.
TEST(CoronaFilterTest, PreviousVersionSettingsAreTranslated)
{
    const boost::shared_ptr<CoronaFilter> filter = MakeCoronaFilter();
    ParameterMap map = DefaultCoronaParameters();
    map.insert(kLegacySeed, 0);
    QString log;
    EXPECT_TRUE(filter->ReadSettingsXml(
        effecttest::LegacySettingXml({{FourCC("GRcs"), QStringLiteral("ColorStops: 1 0 32768 0 1 2 3 0 0")},
                                      {FourCC("GRos"), QStringLiteral("OpacityStops: 1 0 32768 65536")},
                                      {kLegacySeed, QStringLiteral("9")}}),
        QStringLiteral("Corona"), map, log));
    filter->UpgradeParameters(map, QStringLiteral("Corona"));
    EXPECT_EQ(map.value(kRandomSeed).toInt(), 9);
    EXPECT_EQ(map.value(kGradient).toString(),
              QStringLiteral("ColorStops: 1 0 32768 0 1 2 3 0 0 |OpacityStops: 1 0 32768 65536 |0"));

    // Empty gradient texts give a gradient without stops; without 'RndS'
    // both seeds are present and empty.
    ParameterMap bare = DefaultCoronaParameters();
    EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml({}), QStringLiteral("Corona"), bare, log));
    filter->UpgradeParameters(bare, QStringLiteral("Corona"));
    EXPECT_EQ(bare.value(kGradient).toString(), QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0"));
    // The key has to exist while its value is invalid. Looking at the value alone would not tell
    // this from a missing key, so presence is asserted first.
    ASSERT_TRUE(bare.contains(kLegacySeed));
    EXPECT_FALSE(bare.value(kLegacySeed).isValid());
    EXPECT_FALSE(bare.value(kRandomSeed).isValid());
    EXPECT_TRUE(bare.contains(FourCC("GRsm")));
}

// Unmasked light needs purpose 0, a preference of 2 or more and the host's flag all together.
// Three cases each take one of these away, and the cut comes back each time. No case expects both
// behind and cut.
TEST(CoronaFilterTest, MaskDecision)
{
    struct Case {
        const char* name;
        bool mask;
        int32_t purpose;
        int32_t preference;
        bool flag;
        bool transparency;
        bool behind, cut;
    };
    const Case cases[] = {
        {"masked", true, 0, 1, false, false, false, true},
        {"behind the image", true, 0, 1, false, true, true, false},
        {"not masked", false, 0, 1, false, false, false, false},
        {"final render to its own layer", true, 0, 2, true, false, false, false},
        {"own layer, host flag clear", true, 0, 2, false, false, false, true},
        {"preview tile to its own layer", true, 3, 2, true, false, false, true},
        // The preference is compared as an unsigned number: -1 is 2 or more.
        {"negative preference", true, 0, -1, true, false, false, false},
        {"preference 0", true, 0, 0, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MaskDecision d = MaskDecision::For(c.mask, c.purpose, c.preference, c.flag, c.transparency);
        EXPECT_EQ(d.behind, c.behind);
        EXPECT_EQ(d.cut, c.cut);
    }
}

TEST(CoronaFilterTest, TheColourTableKeepsAlphasInTheSampleRange)
{
    // Entry N - 1 is the gradient's start, opaque: its alpha shows the
    // opacity factor 0.007 x 'COop' + 0.3. Stored opacities beyond the panel
    // would wrap the alpha without the clamp (255 x 1.7 = 433 -> 177).
    struct Case {
        int32_t opacity;
        int64_t alpha8, alpha16;
    };
    // The products are truncated, not rounded: opacity 0 gives 255 x 0.3 = 76.5, stored as 76, and
    // 32768 x 0.3 = 9830.4, stored as 9830. At -42 the factor is 0.006, so 1.53 becomes 1 and
    // 196.6 becomes 196. At -100 the factor would be -0.4 and is held at 0.
    const Case cases[] = {
        {100, 255, 32768}, {0, 76, 9830}, {50, 165, 21299}, {200, 255, 32768}, {-100, 0, 0}, {-42, 1, 196},
    };
    // Three colour channels put the alpha at index 3 of an entry.
    const PixelFormat rgb(ColorModelRGB, 3, false);
    InstallCopyingColorConversion();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        ParameterMap map = DefaultCoronaParameters();
        map[kOpacity] = c.opacity;
        const Settings s = Settings::Read(map);
        const auto eight = CoronaColorTable<unsigned char>(s, rgb);
        const auto sixteen = CoronaColorTable<unsigned short>(s, rgb);
        // Asserted rather than expected, because the entries read below, 254 and 32767, are the
        // last ones of tables of these sizes.
        ASSERT_EQ(eight->entries, 255);
        ASSERT_EQ(sixteen->entries, 32768);
        EXPECT_EQ(eight->Entry(254)[3], c.alpha8);
        EXPECT_EQ(sixteen->Entry(32767)[3], c.alpha16);
        // The start colour, and the end's transparency.
        EXPECT_EQ(eight->Entry(254)[0], 253);
        EXPECT_EQ(eight->Entry(254)[1], 2);
        // The far end of the gradient is transparent, and scaling an alpha of 0 leaves it 0 at
        // every opacity tested.
        EXPECT_EQ(eight->Entry(0)[3], 0);
    }
}

// Three steps: the centre from sizes filled in by hand, the stored offsets turned into pixels, and
// offsets far outside the panel's range.
TEST(CoronaFilterTest, TheCentreAndItsOffsets)
{
    Settings s = Settings::Read(DefaultCoronaParameters());
    CoronaSizes z;
    // Set although the offsets are still switched off in the defaults, so the first result must
    // ignore them: 99 x 0.5 + 10 = 59.5 across and 199 x 0.5 + 20 = 119.5 down.
    z.horizontalOffset = 10.0f;
    z.verticalOffset = 10.0f;
    const Rect selection(10, 20, 110, 220);
    DoublePoint c = CoronaCenter(selection, s, z);
    EXPECT_EQ(c.x, 59.5);
    EXPECT_EQ(c.y, 119.5);
    // Offsets of 10 pixels move the centre 10 right and 10 up.
    s.offsetCenter = true;
    c = CoronaCenter(selection, s, z);
    // Halves are exact in binary, so the coordinates can be compared without a tolerance.
    EXPECT_EQ(c.x, 69.5);
    EXPECT_EQ(c.y, 109.5);

    // In a final render 10 fixed pixels are 10 render pixels.
    ParameterMap map = DefaultCoronaParameters();
    map[kHorizontalOffset] = SizeValueText(kScalingModeFixed, 10);
    // The measured size keeps the stored sign, -10 staying -10. The vertical direction is turned
    // round in CoronaCenter alone; doing it in both places would cancel out.
    map[kVerticalOffset] = SizeValueText(kScalingModeFixed, -10);
    const CoronaSizes sizes = MeasureCorona(Settings::Read(map), Rect(0, 0, 500, 500), 1.0f);
    EXPECT_EQ(sizes.horizontalOffset, 10.0f);
    EXPECT_EQ(sizes.verticalOffset, -10.0f);

    // Offsets beyond the panel's 200 px move the centre as stored; only an
    // offset that could leave the number range is capped.
    struct Case {
        QString stored;
        float pixels;
    };
    // The value 1e300 is beyond the range of float and would become infinite when narrowed, hence
    // the expected limit of 20000 in either direction. The value -3000 must pass unchanged.
    const Case cases[] = {
        {SizeValueText(kScalingModeFixed, 750), 750.0f},
        {SizeValueText(kScalingModeFixed, -3000), -3000.0f},
        {QStringLiteral("1e300 1179870840"), 20000.0f},
        {QStringLiteral("-1e300 1179870840"), -20000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // The same text goes to both keys, so each case tests both axes.
        map[kHorizontalOffset] = c.stored;
        map[kVerticalOffset] = c.stored;
        const CoronaSizes far = MeasureCorona(Settings::Read(map), Rect(0, 0, 500, 500), 1.0f);
        EXPECT_EQ(far.horizontalOffset, c.pixels);
        EXPECT_EQ(far.verticalOffset, c.pixels);
    }
}

} // namespace
} // namespace didora::corona
