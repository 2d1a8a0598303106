// The tread pattern of Diamond Plate: its profiles, the lozenges' heights,
// sizes and repeats, the seamless fit of the pattern to the selection, and
// the lighting of one pixel.

#include "effects/DiamondPlate/DiamondPlateGeometry.h"
#include "effects/DiamondPlate/DiamondPlateShading.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::diamondplate {
namespace {

constexpr double kDegree = 0.017453292;

TEST(DiamondPlateGeometryTest, TrapezoidRisesHoldsFallsAndRepeats)
{
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {{0.0, 0.0}, {1.0, 0.0}, {2.0, 0.5}, {3.0, 1.0},  {4.0, 1.0},
                          {7.0, 0.5}, {9.0, 0.0}, {9.5, 0.0}, {12.0, 0.5}, {-8.0, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(PeriodicTrapezoidProfile(1.0, 3.0, 5.0, 9.0, 10.0, c.x), c.expected);
    }
    // Steps of no width jump without dividing by zero; crossed ends go below 0.
    EXPECT_EQ(PeriodicTrapezoidProfile(2.0, 2.0, 5.0, 5.0, 10.0, 2.0), 1.0);
    EXPECT_EQ(PeriodicTrapezoidProfile(2.0, 2.0, 5.0, 5.0, 10.0, 5.0), 0.0);
    EXPECT_EQ(PeriodicTrapezoidProfile(4.0, 4.0, 1.0, 1.0, 10.0, 2.0), -1.0);
}

TEST(DiamondPlateGeometryTest, LozengeSizesFillThePeriod)
{
    double l = 0.0, w = 0.0;
    // The default aspect ratio 3: half the period long, a sixth wide.
    LozengeSize(120.0, 3.0, l, w);
    EXPECT_DOUBLE_EQ(l, 60.0);
    EXPECT_DOUBLE_EQ(w, 20.0);
    LozengeSize(90.0, 6.0, l, w);
    EXPECT_DOUBLE_EQ(l, 60.0);
    EXPECT_DOUBLE_EQ(w, 10.0);
    EXPECT_DOUBLE_EQ(l + 3 * w, 90.0);
    // An aspect below 1 (the panel's least) counts as 1: no 0 / 0.
    LozengeSize(80.0, -3.0, l, w);
    EXPECT_DOUBLE_EQ(l, 20.0);
    EXPECT_DOUBLE_EQ(w, 20.0);

    const DiamondPlateGeometry g(60.0, 20.0, 0.3 * 0.75, 0.09, 2.0);
    EXPECT_DOUBLE_EQ(g.L, 30.0);
    EXPECT_DOUBLE_EQ(g.W, 10.0);
    EXPECT_DOUBLE_EQ(g.P, 60.0);
    EXPECT_DOUBLE_EQ(g.Hb, 1.125);
    EXPECT_DOUBLE_EQ(g.Bw, 2.25);
    EXPECT_DOUBLE_EQ(g.C, 10.0);
    EXPECT_DOUBLE_EQ(g.D, 20.0);
    // Narrow bevels keep their least slopes.
    const DiamondPlateGeometry narrow(60.0, 20.0, 0.0, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(narrow.Hb, 0.75);
    EXPECT_DOUBLE_EQ(narrow.Bw, 1.5);
}

TEST(DiamondPlateGeometryTest, LozengesRiseInACheckerboardThatRepeats)
{
    // L 60, W 20, period 120; Hb 2.25, Bw 4.5.
    const DiamondPlateGeometry g(60.0, 20.0, 0.3 * 0.75, 0.09, 1.0);
    // The middle of the first lozenge along x (its band peaks half a pixel
    // before the middle), its sloped side halfway up, the gap beside it.
    EXPECT_FLOAT_EQ(g.HeightAt(29.5, 10.0), 1.0f);
    EXPECT_FLOAT_EQ(g.HeightAt(29.5, 1.125), 0.5f);
    EXPECT_FLOAT_EQ(g.HeightAt(29.5, 30.0), 0.0f);
    // Its ends slope over Bw; the taper narrows it near them.
    EXPECT_FLOAT_EQ(g.HeightAt(2.25, 10.0), 0.5f);
    EXPECT_LT(g.HeightAt(8.0, 2.6), g.HeightAt(29.5, 2.6));
    // The first lozenge along y: across x from C = 20 to 40, along y from D = 40.
    EXPECT_FLOAT_EQ(g.HeightAt(30.0, 69.5), 1.0f);
    // Whole periods, and half periods diagonally, repeat the pattern.
    for (double x = 0.25; x < 120.0; x += 7.75)
        for (double y = 0.5; y < 120.0; y += 5.25) {
            const float h = g.HeightAt(x, y);
            ASSERT_NEAR(g.HeightAt(x + 120.0, y), h, 1e-5) << x << ", " << y;
            ASSERT_NEAR(g.HeightAt(x, y - 240.0), h, 1e-5) << x << ", " << y;
            ASSERT_NEAR(g.HeightAt(x + 60.0, y + 60.0), h, 1e-5) << x << ", " << y;
            ASSERT_NEAR(g.HeightAt(x - 60.0, y + 60.0), h, 1e-5) << x << ", " << y;
            ASSERT_GE(h, 0.0f);
            ASSERT_LE(h, 1.0f);
        }
}

TEST(DiamondPlateGeometryTest, SeamlessFitSnapsTheAngleAndFitsWholePeriods)
{
    const double c45 = std::fabs(std::cos(45 * kDegree));
    const double s45 = std::fabs(std::sin(45 * kDegree));
    struct Case {
        const char* name;
        int32_t orientation;
        bool seamless;
        double width;
        double height;
        int64_t angle;
        double period;
        double stretch;
    };
    const Case cases[] = {
        {"plain: the angle as given", 30, false, 300, 200, 30, 80.0, 1.0},
        {"30 snaps to 45", 30, true, 300, 200, 45, 300.0 / 5 / c45, (300.0 / 5 / c45) / (200.0 / 4 / s45)},
        {"22 snaps to 0", 22, true, 300, 200, 0, 75.0, 75.0 / (200.0 / 3)},
        {"68 snaps to 90", 68, true, 300, 200, 90, 75.0, 75.0 / (200.0 / 3)},
        {"-100 snaps to -90", -100, true, 300, 200, -90, 75.0, 75.0 / (200.0 / 3)},
        {"narrower than a period keeps one", 0, true, 50, 30, 0, 50.0, 50.0 / 30.0},
        {"no selection: no fit", 45, true, 0, 200, 45, 80.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlateFrame f = FitPlateFrame(80.0, c.orientation, c.seamless, c.width, c.height);
        EXPECT_EQ(f.angle, c.angle);
        EXPECT_NEAR(f.period, c.period, 1e-9);
        EXPECT_NEAR(f.stretch, c.stretch, 1e-9);
        EXPECT_DOUBLE_EQ(f.sine, std::sin(static_cast<double>(c.angle) * kDegree));
        EXPECT_DOUBLE_EQ(f.cosine, std::cos(static_cast<double>(c.angle) * kDegree));
    }
    // A snapped angle beyond the 32-bit range stays defined.
    EXPECT_EQ(FitPlateFrame(80.0, 2147483647, true, 300, 200).angle, int64_t(47721859) * 45);
}

TEST(DiamondPlateGeometryTest, FittedPatternRepeatsAcrossTheSelection)
{
    // A pixel one selection width to the right or one height down lies on
    // the same point of the pattern: the tile's edges meet.
    struct Case {
        int32_t orientation;
        double width;
        double height;
        double featureSize;
    };
    const Case cases[] = {{0, 300, 200, 80},      {45, 300, 200, 80},  {90, 161, 117, 19.83},
                          {135, 161, 117, 19.83}, {-45, 640, 480, 96}, {30, 50, 40, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const PlateFrame f = FitPlateFrame(c.featureSize, c.orientation, true, c.width, c.height);
        double l = 0.0, w = 0.0;
        LozengeSize(f.period, 3.0, l, w);
        const DiamondPlateGeometry g(l, w, 0.3 * 0.75, 0.09, 1.0);
        const double cx = (c.width - 1) * 0.5;
        const double cy = (c.height - 1) * 0.5;
        for (double x = 0.0; x < c.width; x += 3.0)
            for (double y = 0.0; y < c.height; y += 3.0) {
                double px, py, qx, qy, rx, ry;
                PatternPoint(f, cx, cy, x, y, px, py);
                PatternPoint(f, cx, cy, x + c.width, y, qx, qy);
                PatternPoint(f, cx, cy, x, y + c.height, rx, ry);
                const float h = g.HeightAt(px, py);
                ASSERT_NEAR(g.HeightAt(qx, qy), h, 1e-4) << x << ", " << y;
                ASSERT_NEAR(g.HeightAt(rx, ry), h, 1e-4) << x << ", " << y;
            }
    }
    // Without the fit the edges do not meet.
    const PlateFrame plain = FitPlateFrame(80.0, 30, false, 300, 200);
    const DiamondPlateGeometry g(40.0, 40.0 / 3.0, 0.225, 0.09, 1.0);
    int differing = 0;
    for (double y = 0.0; y < 200.0; y += 1.0) {
        double px, py, qx, qy;
        PatternPoint(plain, 149.5, 99.5, 0.0, y, px, py);
        PatternPoint(plain, 149.5, 99.5, 300.0, y, qx, qy);
        differing += std::fabs(g.HeightAt(px, py) - g.HeightAt(qx, qy)) > 1e-3 ? 1 : 0;
    }
    EXPECT_GT(differing, 50);
}

TEST(DiamondPlateShadingTest, ModulateByLightingWorkedValues)
{
    const PixelFormat rgb(ColorModelRGB, 3, false);
    const PixelFormat rgba(ColorModelRGB, 3, true);
    Pixel<double> shadow(rgba);
    shadow.Fill(0.0);
    auto work = [](const PixelFormat& f, double v) {
        Pixel<double> p(f);
        p.Fill(v);
        p.SetOpaque();
        return p;
    };
    const LightVector<double> overhead{0.0, 0.0, 1.0};
    const LightVector<double> slanted{0.6, 0.0, 0.8};

    // Flat under an overhead light: d = 1, r = 1, factor 1 + 0.8.
    Pixel<double> p = work(rgb, 0.5);
    ModulateByLighting(p, shadow, 1.0, 0.0, 0.0, overhead, 0.8, 8.0, 1.0);
    EXPECT_DOUBLE_EQ(p.data[0], 0.9);
    // A slope half turned away: d = 0.2, r = 0.2 - 0.8 < 0: only d / sqrt(2).
    p = work(rgb, 0.5);
    ModulateByLighting(p, shadow, 1.0, 1.0, 0.0, slanted, 0.8, 8.0, 1.0);
    EXPECT_NEAR(p.data[2], 0.5 * 0.2 / std::sqrt(2.0), 1e-15);
    // Turned away: black, with alpha 1.
    p = work(rgba, 0.5);
    ModulateByLighting(p, shadow, 1.0, 2.0, 0.0, slanted, 0.8, 8.0, 1.0);
    EXPECT_EQ(p.data[0], 0.0);
    EXPECT_EQ(p.data[3], 1.0);
    // An ambient of 0.5 first darkens a lit pixel halfway (alpha kept at 1).
    p = work(rgba, 0.5);
    ModulateByLighting(p, shadow, 0.5, 0.0, 0.0, overhead, 0.8, 8.0, 1.0);
    EXPECT_DOUBLE_EQ(p.data[1], 0.25 * 1.8);
    EXPECT_DOUBLE_EQ(p.data[3], 1.0);
}

} // namespace
} // namespace didora::diamondplate
