/*
 * Checks the CMYK, HSV and Lab conversions against tables of worked values and, for HSV and Lab,
 * by converting there and back. The edges get cases of their own: hues outside the circle, greys
 * without a hue, the joint of the sRGB curve and colours outside the gamut. The functions return
 * their results through reference parameters, so several tests preset these to impossible values
 * to notice an output that was never written.
 */
#include "image/core/ColorFormulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora {
namespace {

struct Rgb3 {
    double r, g, b;
};

TEST(ColorFormulas, CmykToRgb)
{
    struct Case {
        double c, m, y, k;
        Rgb3 out;
    };
    // In the fourth row red is (1 - 0.5) * (1 - 0.5) = 0.25, green 0.75 * 0.5 = 0.375 and blue 1 *
    // 0.5 = 0.5.
    const Case cases[] = {
        {0, 0, 0, 0, {1, 1, 1}},
        {1, 0, 0, 0, {0, 1, 1}},
        {0, 0, 0, 1, {0, 0, 0}},
        {0.5, 0.25, 0, 0.5, {0.25, 0.375, 0.5}},
        {2.0, -1.0, 0, 0, {0, 1, 1}}, // ink sums clamped to [0, 1]
    };
    for (const Case& c : cases) {
        double r, g, b;
        CmykToRgb(c.c, c.m, c.y, c.k, r, g, b);
        EXPECT_DOUBLE_EQ(r, c.out.r);
        EXPECT_DOUBLE_EQ(g, c.out.g);
        EXPECT_DOUBLE_EQ(b, c.out.b);
    }
}

TEST(ColorFormulas, HsvToRgb)
{
    struct Case {
        double h, s, v;
        Rgb3 out;
    };
    // A hue of 5.5 / 6 lies halfway through the last sextant, where red is full, green is 0 and
    // blue has fallen to 0.5.
    const Case cases[] = {
        {0, 1, 1, {1, 0, 0}},       {1.0 / 3, 1, 1, {0, 1, 0}}, {2.0 / 3, 1, 1, {0, 0, 1}},
        {0.5, 1, 0.5, {0, 0.5, 0.5}}, {1.0 / 6, 1, 1, {1, 1, 0}}, {5.5 / 6, 1, 1, {1, 0, 0.5}},
        {0.3, 0, 0.7, {0.7, 0.7, 0.7}}, // no saturation: grey of value v
    };
    for (const Case& c : cases) {
        double r = -1, g = -1, b = -1;
        HsvToRgb(c.h, c.s, c.v, r, g, b);
        EXPECT_NEAR(r, c.out.r, 1e-12) << c.h;
        EXPECT_NEAR(g, c.out.g, 1e-12) << c.h;
        EXPECT_NEAR(b, c.out.b, 1e-12) << c.h;
    }
    // h = 1 is h = 0.
    double r0, g0, b0, r1, g1, b1;
    HsvToRgb(0.0, 0.6, 0.8, r0, g0, b0);
    HsvToRgb(1.0, 0.6, 0.8, r1, g1, b1);
    EXPECT_EQ(r0, r1);
    EXPECT_EQ(g0, g1);
    EXPECT_EQ(b0, b1);
    // Outside every sextant the outputs stay.
    for (double h : {1.5, -0.5, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        // NaN and 1e300 fit no int, so casting them to a sextant number before a range check would
        // be undefined behaviour.
        double r = 9, g = 8, b = 7;
        HsvToRgb(h, 1, 1, r, g, b);
        EXPECT_EQ(r, 9) << h;
        EXPECT_EQ(g, 8) << h;
        EXPECT_EQ(b, 7) << h;
    }
}

TEST(ColorFormulas, RgbToHsv)
{
    struct Case {
        Rgb3 in;
        double h, s, v;
    };
    // For {1, 0, 0.5} the raw hue is (0 - 0.5) / 6 = -1/12, which must wrap to 11/12. Black and
    // grey have no spread between channels, so hue and saturation are 0 instead of a division by
    // zero.
    const Case cases[] = {
        {{0, 0, 0}, 0, 0, 0},           {{1, 0, 0}, 0, 1, 1},       {{0, 0, 1}, 2.0 / 3, 1, 1},
        {{0, 1, 0}, 1.0 / 3, 1, 1},     {{1, 0, 0.5}, 11.0 / 12, 1, 1}, {{0.5, 0.5, 0.5}, 0, 0, 0.5},
        {{0.2, 0.4, 0.4}, 0.5, 0.5, 0.4},
    };
    for (const Case& c : cases) {
        double h = -1, s = -1, v = -1;
        RgbToHsv(c.in.r, c.in.g, c.in.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-12);
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
        EXPECT_GE(h, 0.0);
        // The upper bound is open because a hue of 1 is the same colour as 0.
        EXPECT_LT(h, 1.0);
        // And back.
        double r, g, b;
        HsvToRgb(h, s, v, r, g, b);
        EXPECT_NEAR(r, c.in.r, 1e-12);
        EXPECT_NEAR(g, c.in.g, 1e-12);
        EXPECT_NEAR(b, c.in.b, 1e-12);
    }
}

TEST(ColorFormulas, SrgbAndLab)
{
    double l, a, b;
    SrgbToLab(1, 1, 1, l, a, b);
    EXPECT_NEAR(l, 100.0, 1e-4);
    // Scaling by the white point would make a and b 0 for white.
    EXPECT_NEAR(a, -6.04, 0.005); // no white normalisation
    EXPECT_NEAR(b, 12.41, 0.005);
    SrgbToLab(0, 0, 0, l, a, b);
    EXPECT_NEAR(l, 0.0, 1e-9);
    EXPECT_NEAR(a, 0.0, 1e-9);
    EXPECT_NEAR(b, 0.0, 1e-9);

    // The transfer curve is continuous at 0.04045 to within 1e-8; grey there
    // has Y below 0.008856, where L = 903.3 Y, so L may step by 903.3e-8.
    double l1, a1, b1, l2, a2, b2;
    const double above = std::nextafter(0.04045, 1.0);
    SrgbToLab(0.04045, 0.04045, 0.04045, l1, a1, b1);
    SrgbToLab(above, above, above, l2, a2, b2);
    EXPECT_NEAR(l1, l2, 903.3e-8);
    EXPECT_NEAR(0.04045 / 12.92, std::pow((0.04045 + 0.055) / 1.055, 2.4), 1e-8);

    // Round trip.
    const Rgb3 colours[] = {{1, 1, 1}, {0, 0, 0}, {0.5, 0.2, 0.8}, {0.9, 0.7, 0.1}, {0.01, 0.02, 0.03},
                            {0.3, 0.3, 0.3}, {0.1, 0.6, 0.4}};
    for (const Rgb3& c : colours) {
        SrgbToLab(c.r, c.g, c.b, l, a, b);
        double r, g, bl;
        LabToSrgb(l, a, b, r, g, bl);
        EXPECT_NEAR(r, c.r, 2e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(g, c.g, 2e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(bl, c.b, 2e-6) << c.r << "," << c.g << "," << c.b;
    }
    // Results stay inside [0, 1] for out-of-gamut input.
    double r, g, bl;
    // Here fy = (50 + 16) / 116 = 0.569 and fz = 0.569 + 120 / 200 = 1.169, above the 1 - 12.41 /
    // 200 = 0.938 of white, so the result needs clamping.
    LabToSrgb(50, 120, -120, r, g, bl);
    for (double v : {r, g, bl}) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

} // namespace
} // namespace didora
