/*
 * Checks the scalar helpers of the imaging core against hand-worked values: clamping and unit
 * conversion, rounding, falloff and bias curves, 2D rotation, quadratic roots, periodic wrapping
 * and cell fitting. The tests share no state and can run in any order. EXPECT_EQ is used where the
 * result must be exact to the last bit, and the DOUBLE_EQ or NEAR forms where rounding noise is
 * allowed.
 */
#include "image/core/Numeric.h"
#include "image/tests/core/RectPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora {
namespace {

TEST(NumericClamp, UnitConversions)
{
    struct Case {
        double x;
        int byte;
        int word;
    };
    // Conversion clamps first, then truncates: 0.999 * 255 = 254.745 gives 254 and 0.5 * 255 =
    // 127.5 gives 127. Full scale of a word is 32768, not 65535.
    const Case cases[] = {
        {0.0, 0, 0},       {1.0, 255, 32768}, {2.0, 255, 32768}, {-0.5, 0, 0},
        {0.999, 254, 32735}, {0.8, 204, 26214}, {0.5, 127, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(UnitToByte(c.x), c.byte);
        EXPECT_EQ(UnitToWord(c.x), c.word);
    }
    EXPECT_EQ(Clamp01(-1e-300), 0.0);
    EXPECT_EQ(Clamp01(0.25), 0.25);
    EXPECT_EQ(Clamp01(7.0), 1.0);
    EXPECT_EQ(ClampDouble(5.0, 1.0, 3.0), 3.0);
    EXPECT_EQ(ClampDouble(-5.0, 1.0, 3.0), 1.0);
    EXPECT_EQ(ClampDouble(2.5, 1.0, 3.0), 2.5);
    EXPECT_EQ(MinByte(7, 3), 3);
    EXPECT_EQ(MinWord(32768, 40), 40);
}

TEST(NumericRounding, IntegersAndFixedPoint)
{
    // Halves round upwards, as floor(x + 0.5) does, so -2.5 gives -2 and not -3.
    EXPECT_EQ(RoundToInt(-0.5), 0);
    EXPECT_EQ(RoundToInt(2.5), 3);
    EXPECT_EQ(RoundToInt(-2.5), -2);
    EXPECT_EQ(FloorToInt(-0.1), -1);
    EXPECT_EQ(CeilToInt(-0.9), 0);
    EXPECT_EQ(CeilToInt(3.0000001), 4);
    int f = 0;
    // Fixed point carries 16 fraction bits: 1.5 * 65536 = 98304. The result comes back through the
    // first argument.
    ToFixed16(f, 1.5);
    EXPECT_EQ(f, 98304);
    ToFixed16(f, -0.25);
    EXPECT_EQ(f, -16384);
    // Values from outside input never make the conversion undefined.
    EXPECT_EQ(RoundToInt(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(FloorToInt(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(CeilToInt(-1e300), std::numeric_limits<int>::min());
}

TEST(NumericCurves, SmoothStepAndFalloffs)
{
    EXPECT_EQ(SmoothStep(1.0, 3.0, 1.0), 0.0);
    EXPECT_EQ(SmoothStep(1.0, 3.0, 3.0), 1.0);
    EXPECT_EQ(SmoothStep(1.0, 3.0, 2.0), 0.5);
    EXPECT_EQ(SmoothStep(1.0, 3.0, 0.0), 0.0);
    EXPECT_EQ(SmoothStep(1.0, 3.0, 9.0), 1.0);

    struct Case {
        double x, expected;
    };
    // These values fit two parabolas joined at 0.5, 1 - 2x² inside and 2(1 - |x|)² outside: 0.25
    // gives 0.875 and -0.75 gives 0.125. A cubic smooth step would give 0.84375 at 0.25.
    const Case falloff[] = {{0.0, 1.0}, {0.5, 0.5}, {-0.75, 0.125}, {1.0, 0.0}, {-3.0, 0.0}, {0.25, 0.875}};
    for (const Case& c : falloff) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(SmoothFalloff(c.x), c.expected);
        EXPECT_DOUBLE_EQ(BiasedSmoothFalloff(c.x, 0.5), c.expected);
        // A bias this close to 0.5 must count as neutral, with no visible bend.
        EXPECT_DOUBLE_EQ(BiasedSmoothFalloff(c.x, 0.5 + 5e-6), c.expected);
    }
    // A bias bends the distance before the falloff: bias 0.25 maps 0.5 to 0.75.
    EXPECT_DOUBLE_EQ(BiasedSmoothFalloff(0.5, 0.25), SmoothFalloff(0.75));
    EXPECT_DOUBLE_EQ(BiasedSmoothFalloff(0.5, 0.75), SmoothFalloff(0.25));
    EXPECT_EQ(BiasedSmoothFalloff(1.0, 0.25), 0.0);
}

TEST(NumericCurves, BiasCurve)
{
    const BiasCurve identity(0.5);
    EXPECT_TRUE(identity.identity);
    EXPECT_EQ(identity.k, 1.0);
    EXPECT_EQ(identity.kTimesKMinusOne, 1.0);
    EXPECT_EQ(identity.Apply(0.3), 0.3);

    // The numbers fit y = k - k(k - 1) / (x + k - 1) with k = (1 - bias) / (1 - 2 * bias). Here k
    // = 0.75 / 0.5 = 1.5, and 0.5 maps to 1.5 - 0.75 / 1.0 = 0.75. At bias 0.5 that k would divide
    // by zero, hence the identity flag.
    const BiasCurve low(0.25);
    EXPECT_FALSE(low.identity);
    EXPECT_DOUBLE_EQ(low.k, 1.5);
    EXPECT_DOUBLE_EQ(low.kTimesKMinusOne, 0.75);
    EXPECT_DOUBLE_EQ(low.Apply(0.5), 0.75);
    EXPECT_NEAR(low.Apply(0.0), 0.0, 1e-15);
    EXPECT_NEAR(low.Apply(1.0), 1.0, 1e-15);

    const BiasCurve high(0.75);
    EXPECT_DOUBLE_EQ(high.k, -0.5);
    EXPECT_DOUBLE_EQ(high.Apply(0.5), 0.25);
    // Outside [0, 1] the result is clamped.
    EXPECT_EQ(high.Apply(-0.5), 0.0);
}

TEST(NumericTransform, RotationAndBounds)
{
    const Transform2D id;
    EXPECT_EQ(id.InverseMapBounds(Rect(-3, 2, 7, 9)), Rect(-3, 2, 7, 9));

    Transform2D t;
    t.SetRotationDegrees(90.0);
    const double rad = 90.0 * 0.017453292; // the stored constant, not pi / 180
    EXPECT_EQ(t.m[0], std::cos(rad));
    EXPECT_EQ(t.m[1], std::sin(rad));
    EXPECT_EQ(t.m[2], -std::sin(rad));
    EXPECT_EQ(t.inverse[1], std::sin(-rad));
    const DoublePoint p = t.InverseMap(t.Map(DoublePoint(3.0, -2.0)));
    EXPECT_NEAR(p.x, 3.0, 1e-12);
    EXPECT_NEAR(p.y, -2.0, 1e-12);
    // A quarter turn backwards takes (0, 0, 10, 4) to x in [-4, 0], y in [0, 10];
    // the short constant leaves the turn a hair under 90 degrees, so the
    // outward rounding adds a pixel on the right and at the bottom.
    EXPECT_EQ(t.InverseMapBounds(Rect(0, 0, 10, 4)), Rect(-4, 0, 1, 11));
    // Forward, the corner (10, 4) lands near (4, -10), so the same outward rounding turns 4 into 5
    // and 0 into 1.
    EXPECT_EQ(t.ForwardMapBounds(Rect(0, 0, 10, 4)), Rect(0, -10, 5, 1));
}

TEST(NumericSolveQuadratic, Cases)
{
    struct Case {
        double a, b, c;
        int count;
        double r1, r2;
    };
    const Case cases[] = {
        {1, -3, 2, 2, 2, 1}, {0, 2, -4, 1, 2, 0}, {0, 0, 5, -1, 0, 0},
        {1, 0, 1, 0, 0, 0},  {1, -2, 1, 1, 1, 1}, {-1, 0, 4, 2, -2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        // The 99s show that both outputs are always written, even without roots. A count of -1
        // marks an equation with no unknown left. The first root takes the plus sign before
        // dividing by 2a, so with a = -1 it is the smaller one, -2.
        double r1 = 99, r2 = 99;
        EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, r1, r2), c.count);
        EXPECT_DOUBLE_EQ(r1, c.r1);
        EXPECT_DOUBLE_EQ(r2, c.r2);
    }
}

TEST(NumericPeriodic, ModuloAndWrap)
{
    EXPECT_EQ(PositiveModulo(-7, 5), 3);
    EXPECT_EQ(PositiveModulo(7, 5), 2);
    EXPECT_EQ(PositiveModulo(-10, 5), 0);
    // The remainder is -2, and adding the divisor gives 2147483644 without leaving the int range.
    EXPECT_EQ(PositiveModulo(std::numeric_limits<int>::min(), 2147483646), 2147483644);
    EXPECT_EQ(PositiveModulo(5, 0), 0); // no divisor: defined, not a crash

    EXPECT_DOUBLE_EQ(WrapCoordinate(-0.25, 10), 9.75);
    EXPECT_EQ(WrapCoordinate(10, 10), 0.0);
    // Adding 10 to -1e-20 rounds to exactly 10, which is outside the half-open range, so the
    // result steps back by 1e-6.
    EXPECT_EQ(WrapCoordinate(-1e-20, 10), 10 - 1e-6);
    EXPECT_DOUBLE_EQ(WrapCoordinate(23.5, 10), 3.5);
    EXPECT_LT(WrapCoordinate(-1e-20, 10), 10.0);
}

TEST(NumericMisc, FitCellSizeAndIntPow)
{
    EXPECT_DOUBLE_EQ(FitCellSize(100, 30, 1), 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(FitCellSize(100, 40, 1), 100.0 / 3.0); // 50 vs 33.3: the upper count is closer
    EXPECT_DOUBLE_EQ(FitCellSize(120, 50, 1), 40.0); // 60 and 40 lie equally far: the smaller cells win
    EXPECT_DOUBLE_EQ(FitCellSize(100, 30, 5), 20.0);
    EXPECT_DOUBLE_EQ(FitCellSize(100, 25, 1), 25.0);
    EXPECT_TRUE(std::isfinite(FitCellSize(100, 30, 0)));

    EXPECT_EQ(IntPow(2, -3), 0.125);
    EXPECT_EQ(IntPow(7.5, 0), 1.0);
    EXPECT_EQ(IntPow(3, 5), 243.0);
    EXPECT_EQ(IntPow(-2, 3), -8.0);
    // Negating the smallest int overflows, so this exponent cannot simply be flipched in sign.
    EXPECT_EQ(IntPow(1.0, std::numeric_limits<int>::min()), 1.0);
}

} // namespace
} // namespace didora
