/*
 * Pins down how fill, direction and trail values are read from their two stored forms. The first
 * tests build values from '|'-separated text and compare each field, covering the fallbacks for
 * missing, unknown and out-of-range parts. The legacy tests put old keys into a ParameterMap, run
 * a reader over it and check the object it filled. The two routes differ on limits: the direction
 * text is taken as it stands, while the legacy readers clamp angles and sizes.
 */
#include "effects/framework/parameters/DirectionDistanceValue.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"
#include "effects/framework/tests/FrameworkTestSupport.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora {
namespace {

KWColor Rgb(int r, int g, int b)
{
    // The casts narrow without a range check, so arguments have to fit int16_t.
    return KWColor::FromComponents(ColorModelRGB, static_cast<int16_t>(r), static_cast<int16_t>(g),
                                   static_cast<int16_t>(b));
}

// Component 3 is compared too. Its default of 0 means a three-component colour must leave the
// fourth slot at zero, and only the CMYK check passes a value for it.
void ExpectColor(const KWColor& c, int model, int c0, int c1, int c2, int c3 = 0)
{
    EXPECT_EQ(c.model, model);
    EXPECT_EQ(c.components[0], c0);
    EXPECT_EQ(c.components[1], c1);
    EXPECT_EQ(c.components[2], c2);
    EXPECT_EQ(c.components[3], c3);
}

// This grey is what the readers are expected to leave wherever a colour is absent or cannot be
// parsed.
void ExpectDefaultColor(const KWColor& c)
{
    ExpectColor(c, ColorModelRGB, 192, 192, 192, 0);
}

TEST(LayerFillValue, FreshValueHasModeZeroAndDefaultColours)
{
    LayerFillValue v;
    EXPECT_EQ(v.mode, 0);
    EXPECT_FALSE(v.twoColors);
    ExpectDefaultColor(v.color0);
    ExpectDefaultColor(v.color1);
}

TEST(LayerFillValue, WritesOneOrTwoColours)
{
    LayerFillValue v;
    v.mode = kLayerFillMode2;
    v.color0 = Rgb(255, 0, 0);
    v.color1 = Rgb(255, 255, 255);
    v.twoColors = true;
    // The mode is written in decimal, and each colour component is followed by a space, so the
    // text ends in one. An exact comparison has to include it.
    EXPECT_EQ(v.ToString(), QStringLiteral("1718174258|RGB: 255 0 0 |RGB: 255 255 255 "));
    // color1 still holds white here; the flag alone decides whether it is written.
    v.twoColors = false;
    EXPECT_EQ(v.ToString(), QStringLiteral("1718174258|RGB: 255 0 0 "));
}

TEST(LayerFillValue, ReadsTexts)
{
    // twoColors is passed to the constructor and is not worked out from the text. The remaining
    // fields are the expected result.
    struct Case {
        const char* text;
        bool twoColors;
        int32_t mode;
        int r0, g0, b0;   // colour 0 (RGB)
        bool color1Set;   // colour 1 read as 40 50 60, else the default
    };
    // Each part falls back on its own: with "x" as the mode, mode becomes kLayerFillMode0 but the
    // colour 1 2 3 is still read. A text without any '|' is rejected whole, so "1718174257" does
    // not even set its mode. A second colour in the text is ignored when the flag is false.
    const Case cases[] = {
        {"1718174257|RGB: 10 20 30 ", false, kLayerFillMode1, 10, 20, 30, false},
        {"1718174257|RGB: 10 20 30 ", true, kLayerFillMode1, 10, 20, 30, false}, // only two parts
        {"5|RGB: 10 20 30 ", false, kLayerFillMode0, 10, 20, 30, false},         // unknown mode
        {"1718174256|RGB: 10 20 30 |RGB: 40 50 60 ", true, kLayerFillMode0, 10, 20, 30, true},
        {"1718174258|RGB: 10 20 30 |RGB: 40 50 60 ", false, kLayerFillMode2, 10, 20, 30, false},
        {"1718174257", true, kLayerFillMode0, 192, 192, 192, false},             // one part reads nothing
        {"", true, kLayerFillMode0, 192, 192, 192, false},
        {"x|RGB: 1 2 3 ", false, kLayerFillMode0, 1, 2, 3, false},               // mode not a number
        {"1718174257|bogus", true, kLayerFillMode1, 192, 192, 192, false},       // colour text unknown
        {"1718174257||", true, kLayerFillMode1, 192, 192, 192, false},           // empty colour texts
        {"99999999999999|RGB: 1 2 3 ", false, kLayerFillMode0, 1, 2, 3, false},  // mode out of int range
        {"1718174257|RGB: 300 -5 20 |RGB: 40 50 60 ", true, kLayerFillMode1, 255, 0, 20, true}, // clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LayerFillValue v(QString::fromLatin1(c.text), c.twoColors);
        // The flag must survive even when the text held only one colour.
        EXPECT_EQ(v.twoColors, c.twoColors);
        EXPECT_EQ(v.mode, c.mode);
        ExpectColor(v.color0, ColorModelRGB, c.r0, c.g0, c.b0);
        if (c.color1Set)
            ExpectColor(v.color1, ColorModelRGB, 40, 50, 60);
        else
            ExpectDefaultColor(v.color1);
    }
}

TEST(LayerFillValue, SetFromStringKeepsTheColourCountAndResets)
{
    LayerFillValue v(QStringLiteral("1718174258|RGB: 1 2 3 |RGB: 4 5 6 "), true);
    ExpectColor(v.color1, ColorModelRGB, 4, 5, 6);
    // The new text has a single colour in another model, while the object still expects two.
    // Everything the text does not supply has to return to its default.
    v.SetFromString(QStringLiteral("1718174257|Gray: 77 "));
    EXPECT_TRUE(v.twoColors);
    EXPECT_EQ(v.mode, kLayerFillMode1);
    ExpectColor(v.color0, ColorModelGray, 77, 0, 0);
    ExpectDefaultColor(v.color1); // not carried over from the previous text
}

TEST(LayerFillValue, RoundTripsAndOtherModels)
{
    LayerFillValue v;
    v.twoColors = true;
    v.mode = kLayerFillMode1;
    // These two models reach what RGB cannot: CMYK fills the fourth component, and the 359 in HSB
    // must come back without being cut to 255.
    v.color0 = KWColor::FromComponents(ColorModelCMYK, 1, 2, 3, 4);
    v.color1 = KWColor::FromComponents(ColorModelHSB, 359, 10, 255);
    const LayerFillValue back = LayerFillValue::FromString(v.ToString(), true);
    EXPECT_EQ(back.mode, v.mode);
    ExpectColor(back.color0, ColorModelCMYK, 1, 2, 3, 4);
    ExpectColor(back.color1, ColorModelHSB, 359, 10, 255);
}

TEST(LayerFillValue, ColorIndexFallsBackToColourZero)
{
    LayerFillValue one(QStringLiteral("1718174257|RGB: 1 2 3 "), false);
    // Addresses are compared, so Color must return a reference to the member itself. With one
    // colour, index 1 yields color0 and not the unused color1.
    EXPECT_EQ(&one.Color(1), &one.color0);
    EXPECT_EQ(&one.Color(0), &one.color0);
    LayerFillValue two(QStringLiteral("1718174257|RGB: 1 2 3 |RGB: 4 5 6 "), true);
    EXPECT_EQ(&two.Color(1), &two.color1);
    const LayerFillValue& constTwo = two;
    EXPECT_EQ(constTwo.Color(1).components[0], 4);
}

TEST(DirectionDistanceValue, ReadsTexts)
{
    // text is the input, and the other fields are what FromString must produce from it.
    struct Case {
        const char* text;
        double angle;
        int32_t mode;
        double value;
    };
    // The two size fallbacks differ: with no second part the size is 1.0, but a second part that
    // cannot be parsed gives 50. A lone "45" does not set the angle either, which becomes 0. A
    // third part is ignored.
    const Case cases[] = {
        {"45|12.5 1179870840", 45.0, kScalingModeFixed, 12.5},
        {"45", 0.0, kScalingModeAdaptive, 1.0},             // one part: defaults
        {"", 0.0, kScalingModeAdaptive, 1.0},
        {"x|y", 0.0, kScalingModeAdaptive, 50.0},           // unreadable size: 'FSad' 50
        {"-30|150 1179869540", -30.0, kScalingModeAdaptive, 150.0}, // nothing clamped
        {"nan|7 1179870840", 0.0, kScalingModeFixed, 7.0},  // NaN angle reads as 0
        {"10|5 1179870840|extra", 10.0, kScalingModeFixed, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DirectionDistanceValue v;
        // Starts from a value no row expects, so an angle of 0 proves that FromString wrote it.
        v.angle = 99.0;
        v.FromString(QString::fromLatin1(c.text));
        // NaN never equals anything, so this would also fail if the "nan" text got through.
        EXPECT_EQ(v.angle, c.angle);
        EXPECT_EQ(v.distance.mode, c.mode);
        EXPECT_EQ(v.distance.value, c.value);
    }
}

TEST(LegacyReaders, LayerFill)
{
    // An invalid QVariant stands for a key that is left out of the map.
    struct Case {
        QVariant mode;
        QVariant color;
        int32_t expectedMode;
        bool colorRead;
    };
    // The mode may be stored as a number or as decimal text. The unknown 12 becomes
    // kLayerFillMode0, while the colour beside it is still read.
    const Case cases[] = {
        {QVariant(kLayerFillMode2), QVariant(QStringLiteral("RGB: 9 8 7 ")), kLayerFillMode2, true},
        {QVariant(12), QVariant(QStringLiteral("RGB: 9 8 7 ")), kLayerFillMode0, true},
        {QVariant(), QVariant(), kLayerFillMode0, false},
        {QVariant(QString::number(kLayerFillMode1)), QVariant(QStringLiteral("nonsense")), kLayerFillMode1, false},
    };
    for (const Case& c : cases) {
        ParameterMap map;
        if (c.mode.isValid())
            map.insert(FourCC("Fl  "), c.mode);
        if (c.color.isValid())
            map.insert(FourCC("FlCl"), c.color);
        // The target starts with another mode, a false flag and colour 1 1 1, so stale contents
        // would show up in the checks below.
        LayerFillValue out(QStringLiteral("1718174257|RGB: 1 1 1 |RGB: 2 2 2 "), false);
        ReadLegacyLayerFill(map, out);
        // The reader turns the flag on although the map carries one colour; the second colour is
        // then the default grey.
        EXPECT_TRUE(out.twoColors);
        EXPECT_EQ(out.mode, c.expectedMode);
        if (c.colorRead)
            ExpectColor(out.color0, ColorModelRGB, 9, 8, 7);
        else
            ExpectDefaultColor(out.color0);
        ExpectDefaultColor(out.color1);
    }
}

TEST(LegacyReaders, ExtrudeDirectionDistance)
{
    struct Case {
        QVariant angle;
        QVariant distance;
        double expectedAngle;
        int32_t mode;
        double value;
    };
    // Limits apply here, unlike in FromString. Angles are cut to 0..360 and not wrapped, so 400
    // gives 360 and not 40. The upper size limit depends on the mode: 6000 becomes 5000 when
    // fixed, 150 becomes 100 when adaptive. NaN reads as 0, infinity as the upper limit.
    const Case cases[] = {
        {QVariant(400.0), QVariant(QStringLiteral("6000 1179870840")), 360.0, kScalingModeFixed, 5000.0},
        {QVariant(-10.0), QVariant(QStringLiteral("150 1179869540")), 0.0, kScalingModeAdaptive, 100.0},
        {QVariant(), QVariant(), 0.0, kScalingModeAdaptive, 50.0},
        {QVariant(QStringLiteral("120.5")), QVariant(QStringLiteral("-3 1179870840")), 120.5, kScalingModeFixed, 0.0},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), QVariant(QStringLiteral("20 1179869540")), 0.0,
         kScalingModeAdaptive, 20.0},
        {QVariant(std::numeric_limits<double>::infinity()), QVariant(QStringLiteral("1e300 1179869540")), 360.0,
         kScalingModeAdaptive, 100.0},
    };
    for (const Case& c : cases) {
        ParameterMap map;
        if (c.angle.isValid())
            map.insert(FourCC("EXdr"), c.angle);
        if (c.distance.isValid())
            map.insert(FourCC("EXdk"), c.distance);
        DirectionDistanceValue out;
        ReadExtrudeDirectionDistance(map, out);
        EXPECT_EQ(out.angle, c.expectedAngle);
        EXPECT_EQ(out.distance.mode, c.mode);
        EXPECT_EQ(out.distance.value, c.value);
    }
}

TEST(LegacyReaders, MotionTrail)
{
    {
        // Without the curvature keys the handle is (0, 0), not the fresh (0.5, 0).
        ParameterMap map;
        // The direction is cut, not wrapped: 725.5 gives 360, where wrapping would give 5.5. The
        // missing length key yields the adaptive 50.
        map.insert(FourCC("MTdr"), 725.5);
        MotionTrailGeometry g;
        ReadMotionTrailParameters(map, g);
        EXPECT_EQ(g.direction, 360.0);
        EXPECT_EQ(g.length.mode, kScalingModeAdaptive);
        EXPECT_EQ(g.length.value, 50.0);
        EXPECT_EQ(g.middleAlong, 0.0);
        EXPECT_EQ(g.middleAcross, 0.0);
    }
    {
        ParameterMap map;
        // Every value lies outside its limits: the direction rises to 0, the length drops to 5000,
        // and the handle's 3 and -5 become 2 and -2.
        map.insert(FourCC("MTdr"), -4.0);
        map.insert(FourCC("MTds"), QStringLiteral("7000 1179870840"));
        map.insert(FourCC("MTmo"), 3.0);
        map.insert(FourCC("MTmc"), -5.0);
        MotionTrailGeometry g;
        ReadMotionTrailParameters(map, g);
        EXPECT_EQ(g.direction, 0.0);
        EXPECT_EQ(g.length.mode, kScalingModeFixed);
        EXPECT_EQ(g.length.value, 5000.0);
        EXPECT_EQ(g.middleAlong, 2.0);
        EXPECT_EQ(g.middleAcross, -2.0);
    }
    {
        // Values within the limits pass unchanged, and a number stored as text is converted.
        ParameterMap map;
        map.insert(FourCC("MTds"), QStringLiteral("30 1179869540"));
        map.insert(FourCC("MTmo"), QStringLiteral("0.25"));
        map.insert(FourCC("MTmc"), -1.5);
        MotionTrailGeometry g;
        ReadMotionTrailParameters(map, g);
        EXPECT_EQ(g.length.value, 30.0);
        EXPECT_EQ(g.middleAlong, 0.25);
        EXPECT_EQ(g.middleAcross, -1.5);
    }
    // The starting values of an object no reader has touched, for comparison with the (0, 0)
    // handle of the first block.
    const MotionTrailGeometry fresh;
    EXPECT_EQ(fresh.direction, 0.0);
    EXPECT_EQ(fresh.length.value, 50.0);
    EXPECT_EQ(fresh.middleAlong, 0.5);
    EXPECT_EQ(fresh.middleAcross, 0.0);
}

} // namespace
} // namespace didora
