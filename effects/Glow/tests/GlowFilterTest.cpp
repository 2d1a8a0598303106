// The Glow filter: its default gradient, new-layer answers, the render area
// the glow needs, translation of the previous version's presets, the values
// the distance transform writes into the glow field, and the geometry of a
// render.

#include "effects/Glow/GlowFilter.h"
#include "effects/Glow/GlowRender.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/ColorGradientData.h"
#include "engines/MultirateGaussianBlur.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

namespace didora::glow {
namespace {

using effecttest::SizeValueText;

// Pointers to shared test helpers already bound to GlowFilter, so the tests below call them like
// ordinary functions.
const auto MakeGlowFilter = &effecttest::MakeDeclaredEffect<GlowFilter>;
const auto DefaultGlowParameters = &effecttest::EffectDefaults<GlowFilter>;

TEST(GlowFilterTest, DefaultsAndTheDefaultGradientText)
{
    const ParameterMap map = DefaultGlowParameters();
    EXPECT_EQ(map.value(kGlowType).toInt(), FourCC("GLoo"));
    EXPECT_EQ(map.value(kGlowRadius).toString(), QStringLiteral("10 1179869540"));
    EXPECT_EQ(map.value(kSoftenCorners).toInt(), 40);
    EXPECT_EQ(map.value(kOpacity).toInt(), 90);
    EXPECT_EQ(map.value(kDistortion).toInt(), 0);
    EXPECT_EQ(map.value(kLumpSize).toInt(), 0);
    EXPECT_EQ(map.value(kRandomSeed).toInt(), 1);
    // Smoothness 48497 / 65536 written with six significant digits.
    EXPECT_EQ(map.value(kGradient).toString(),
              QStringLiteral("ColorStops: 3 0 34614 0 255 255 255 0 0 32888 32768 0 255 230 0 0 0 64095 32768 0 255 "
                             "190 50 0 0 |OpacityStops: 1 0 35528 65536 |0.740005"));
    // Reading the text back must round to the nearest whole value: 0.740005 x 65536 is 48496.97,
    // which gives 48497, where cutting off the fraction would lose one.
    ColorGradientData read;
    read.FromString(map.value(kGradient).toString());
    EXPECT_EQ(read.smoothness, 48497);
}

// The answer is 2 for an outside glow, given as a number or as decimal text, and 1 for the other
// listed types, a missing key and text that is no number.
TEST(GlowFilterTest, NewLayerModeFollowsTheGlowType)
{
    const boost::shared_ptr<GlowFilter> filter = MakeGlowFilter();
    struct Case {
        const char* name;
        QVariant type; ///< invalid: absent
        int32_t expected;
    };
    const Case cases[] = {
        {"absent", QVariant(), 1},
        {"inside", FourCC("GLio"), 1},
        {"both", FourCC("GLbo"), 1},
        {"outside", FourCC("GLoo"), 2},
        {"outside as text", QString::number(FourCC("GLoo")), 2},
        {"unreadable", QStringLiteral("outside"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map starts empty, not from the defaults, so that the absent case really lacks the
        // key; the default type is outside and would answer 2.
        ParameterMap map;
        if (c.type.isValid())
            map.insert(kGlowType, c.type);
        // Comparing with this copy shows that the query adds no key and changes no value, even
        // when the type is absent.
        const ParameterMap before = map;
        EXPECT_EQ(filter->NewLayerMode(FourCC("lmgL"), map), c.expected);
        EXPECT_EQ(map, before);
    }
}

// Growth is the glow radius plus what the corner blur and the distortion add. Setting
// kSoftenCorners to 0 removes the blur, so those cases check radius and distortion in whole
// pixels.
TEST(GlowFilterTest, RenderAreaGrowsByTheGlowReach)
{
    // Reference 600 x 800: diagonal 1000.
    const Rect reference(0, 0, 600, 800);
    const Rect r(100, 200, 300, 400);
    const QString fixed100 = SizeValueText(kScalingModeFixed, 100);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        double scale;
        int32_t growth;
    };
    const Case cases[] = {
        // R = 10 % x 0.4 x 1000 = 40, sigma = 0.003 x 40 x 40 = 4.8.
        {"defaults", {}, 1.0, 40 + MultirateGaussianRadius(4.8f)},
        {"soften corners 0", {{kSoftenCorners, 0}}, 1.0, 40},
        // Lump size 40 x 0.1 = 4; 0.0025 x 4 x 100 = 1.
        {"distortion 100", {{kSoftenCorners, 0}, {kDistortion, 100}}, 1.0, 41},
        // Lump size 40 x 1 = 40; 0.0025 x 40 x 50 = 5.
        {"lumps 100, distortion 50", {{kSoftenCorners, 0}, {kDistortion, 50}, {kLumpSize, 100}}, 1.0, 45},
        {"fixed 100 px, sigma 3",
         {{kGlowRadius, fixed100}, {kSoftenCorners, 10}},
         1.0,
         100 + MultirateGaussianRadius(3.0f)},
        // Half the pixels per render pixel: R = 50, sigma 1.5.
        {"fixed 100 px at scale 2",
         {{kGlowRadius, fixed100}, {kSoftenCorners, 10}},
         2.0,
         50 + MultirateGaussianRadius(1.5f)},
    };
    const boost::shared_ptr<GlowFilter> filter = MakeGlowFilter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(DefaultGlowParameters(), c.values);
        // The expected rectangle grows by the same amount on all four sides: for growth 40, (100,
        // 200, 300, 400) becomes (60, 160, 340, 440).
        EXPECT_EQ(filter->ExpandRenderRect(r, reference, c.scale, map), r.Inflated(c.growth));
    }
}

TEST(GlowFilterTest, PreviousVersionSettingsAreTranslated)
{
    const boost::shared_ptr<GlowFilter> filter = MakeGlowFilter();
    const QString colorStops = QStringLiteral("ColorStops: 1 0 32768 0 10 20 30 0 0");
    const QString opacityStops = QStringLiteral("OpacityStops: 1 0 32768 65536");

    ParameterMap map = DefaultGlowParameters();
    // A seed already present must give way to the 77 read from the XML, and the upgrade then has
    // to carry that 77 to kRandomSeed, whose default is 1.
    map.insert(kLegacySeed, 0);
    QString log;
    EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml({{FourCC("GRcs"), colorStops},
                                                                      {FourCC("GRos"), opacityStops},
                                                                      {FourCC("GRsm"), QStringLiteral("0.5")},
                                                                      {kLegacySeed, QStringLiteral("77")}}),
                                        QStringLiteral("Glow"), map, log));
    filter->UpgradeParameters(map, QStringLiteral("Glow"));
    EXPECT_EQ(map.value(kRandomSeed).toInt(), 77);
    // The old gradient values are joined in the order colour stops, opacity stops, smoothness,
    // with " |" between them.
    EXPECT_EQ(map.value(kGradient).toString(),
              colorStops + QStringLiteral(" |") + opacityStops + QStringLiteral(" |0.5"));
    EXPECT_TRUE(map.contains(FourCC("GRcs"))); // the old keys stay

    // Without the old gradient keys the pre-set empty texts give no stops;
    // without 'RndS' both seeds are present and empty.
    ParameterMap bare = DefaultGlowParameters();
    // Reading settings without any entry still succeeds and leaves the three old gradient keys in
    // the map with empty or zero values.
    EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml({}), QStringLiteral("Glow"), bare, log));
    EXPECT_EQ(bare.value(FourCC("GRcs")), QVariant(QString()));
    EXPECT_EQ(bare.value(FourCC("GRos")), QVariant(QString()));
    EXPECT_EQ(bare.value(FourCC("GRsm")), QVariant(0.0));
    filter->UpgradeParameters(bare, QStringLiteral("Glow"));
    EXPECT_EQ(bare.value(kGradient).toString(), QStringLiteral("ColorStops: 0 |OpacityStops: 0 |0"));
    // value() also returns an invalid QVariant for a key that is not there, so presence is checked
    // first. The default random seed of 1 has been overwritten by the empty old seed.
    ASSERT_TRUE(bare.contains(kLegacySeed));
    ASSERT_TRUE(bare.contains(kRandomSeed));
    EXPECT_FALSE(bare.value(kLegacySeed).isValid());
    EXPECT_FALSE(bare.value(kRandomSeed).isValid());
}

// Reached is the distance as a share of the radius, counted only on the sides where the glow runs
// and capped at 1: 10 / 40 = 0.25, and 50 / 40 gives 1.
TEST(GlowFilterTest, FieldValuesByGlowSide)
{
    // R = 40. d is negative inside the selection.
    struct Case {
        const char* name;
        // insideOnly takes precedence: with it set, the row with outsideType gives the same three
        // values as the row without it. With both false the glow runs to both sides.
        bool insideOnly;
        bool outsideType;
        double d;
        float reached, inside, outside;
    };
    const Case cases[] = {
        {"inward, inside", true, false, -10.0, 0.25f, 1.0f, 0.0f},
        {"inward, outside", true, false, 10.0, 0.0f, 1.0f, 0.0f},
        {"inward of an outside type", true, true, -10.0, 0.25f, 1.0f, 0.0f},
        {"outward, outside", false, true, 10.0, 0.25f, 0.0f, 1.0f},
        {"outward, inside", false, true, -10.0, 0.0f, 0.0f, 1.0f},
        {"both, inside", false, false, -30.0, 0.75f, 1.0f, 1.0f},
        {"both, outside, at the radius", false, false, 40.0, 1.0f, 1.0f, 1.0f},
        {"both, beyond the radius", false, false, 50.0, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GlowFieldValues v{c.insideOnly, c.outsideType, 40.0};
        // Exact float comparison works because 0.25, 0.75 and 1 have exact binary forms.
        EXPECT_EQ(v.Reached(c.d), c.reached);
        EXPECT_EQ(v.Inside(), c.inside);
        EXPECT_EQ(v.Outside(), c.outside);
    }
}

TEST(GlowFilterTest, GeometryOfARender)
{
    Settings s = Settings::Read(DefaultGlowParameters());
    s.radius.mode = kScalingModeFixed;
    s.radius.value = 20.0;
    s.softenCorners = 50; // sigma 0.003 x 20 x 50 = 3
    const Rect reference(0, 0, 400, 300);
    const Rect selection(100, 100, 200, 150);
    // The measured rectangle becomes (80, 80, 220, 170). The area leaves room around it, so
    // nothing is cut as long as b is at most 80.
    const Rect area(0, 0, 400, 300);
    const GlowGeometry g = MeasureGlow(s, reference, 1.0, selection, area);
    const int32_t b = MultirateGaussianRadius(3.0f);
    EXPECT_EQ(g.radius, 20.0);
    EXPECT_EQ(g.blurMargin, b);
    EXPECT_EQ(g.measured, selection.Inflated(20));
    EXPECT_EQ(g.field, selection.Inflated(20 + b));
    EXPECT_EQ(g.distorted, selection.Inflated(20 + b - 5));

    // A radius below one render pixel measures nothing: 5 px at scale 8.
    s.radius.value = 5.0;
    // 5 / 8 = 0.625 falls below one render pixel, while 5 / 4 = 1.25 in the check after it does
    // not.
    EXPECT_TRUE(MeasureGlow(s, reference, 8.0, selection, area).field.IsEmpty());
    EXPECT_FALSE(MeasureGlow(s, reference, 4.0, selection, area).field.IsEmpty());
}

} // namespace
} // namespace didora::glow
