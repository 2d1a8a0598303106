// The pieces of a Snow Drift render, each against its description: the
// piles laid along the edge regions, the horizontal box filter, the edge
// ramp of the snow field, the luminance the dust reads and the light test.

#include "effects/SnowDrift/SnowDriftField.h"
#include "effects/SnowDrift/SnowDriftPlan.h"
#include "effects/framework/core/AbortTester.h"
#include "engines/LightingModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace didora::snowdrift {
namespace {

/// A plan with the given regions (bounds only), heights and setting.
SnowDriftPlan PlanWith(const std::vector<Rect>& regions, double H, int32_t clumping, int32_t droop)
{
    SnowDriftPlan p;
    p.settings.clumping = clumping;
    p.settings.droop = droop;
    for (const Rect& r : regions) {
        MaskRegion region;
        region.bounds = r;
        p.regions.regions.push_back(region);
        p.W = std::max(p.W, static_cast<double>(r.Width()));
    }
    p.regions.count = static_cast<int>(regions.size());
    p.H = H;
    p.hd = H;
    p.headroom = 0.13 * H;
    return p;
}

TEST(SnowDriftKernelTest, OnePileOfFullHeightWithoutClumping)
{
    SnowDriftPlan p = PlanWith({Rect(10, 40, 90, 50)}, 20.0, 0, 30);
    RandomGenerator random(1);
    LayPiles(p, random);
    ASSERT_EQ(p.piles.size(), 1u);
    const SnowPile& pile = p.piles[0];
    EXPECT_FALSE(pile.several);
    EXPECT_EQ(pile.height, 20.0);
    EXPECT_DOUBLE_EQ(pile.droop, 30.0 / 200.0 * 20.0);
    // The region's width; from T - ceil(2.6 + 20) to B + ceil(3).
    EXPECT_EQ(pile.box, Rect(10, 40 - 23, 90, 53));
}

TEST(SnowDriftKernelTest, NarrowRegionsDrawNothing)
{
    // A region narrower than 5 pixels draws no random number: the piles of
    // the regions after it stay the same.
    SnowDriftPlan with = PlanWith({Rect(0, 10, 4, 20), Rect(20, 30, 120, 40)}, 15.0, 70, 30);
    SnowDriftPlan without = PlanWith({Rect(20, 30, 120, 40)}, 15.0, 70, 30);
    RandomGenerator a(9), b(9);
    LayPiles(with, a);
    LayPiles(without, b);
    ASSERT_EQ(with.piles.size(), without.piles.size());
    ASSERT_GT(with.piles.size(), 1u);
    for (size_t i = 0; i < with.piles.size(); ++i) {
        EXPECT_EQ(with.piles[i].box, without.piles[i].box);
        EXPECT_EQ(with.piles[i].height, without.piles[i].height);
        EXPECT_EQ(with.piles[i].region, 1);
    }
    EXPECT_EQ(a.Next(), b.Next());
}

TEST(SnowDriftKernelTest, PileSizesFollowClumpingAndWidth)
{
    // n = round(0.015 x 80 x 100 / 15 + 1) = 9 piles, one at the full height,
    // the others between 0.6 and 1 of it, widths 4 x 100 / 9 x d x (0.6..1.4).
    SnowDriftPlan p = PlanWith({Rect(0, 30, 100, 40), Rect(200, 60, 215, 70)}, 15.0, 80, 0);
    RandomGenerator random(4);
    LayPiles(p, random);
    int first = 0, full = 0;
    for (const SnowPile& pile : p.piles) {
        if (pile.region != 0)
            continue;
        ++first;
        EXPECT_TRUE(pile.several);
        EXPECT_GE(pile.height, 0.6 * 15.0);
        EXPECT_LE(pile.height, 15.0);
        full += pile.height == 15.0;
        EXPECT_EQ(pile.droop, 0.0);
        EXPECT_EQ(pile.box.top, 30 - static_cast<int32_t>(std::ceil(0.13 * 15.0 + 15.0)));
        EXPECT_EQ(pile.box.bottom, 40);
        EXPECT_LE(pile.box.Width(), std::floor(4.0 * 100 / 9 * 1.4) + 1);
    }
    EXPECT_EQ(first, 9);
    EXPECT_GE(full, 1);
    // The second region is narrower than a fifth of the widest: a fifth of
    // the height. Hh = min(15, 0.75 x 15) = 11.25.
    for (const SnowPile& pile : p.piles)
        if (pile.region == 1) {
            EXPECT_LE(pile.height, 0.2 * 11.25 + 1e-12);
            EXPECT_GE(pile.height, 0.2 * 0.6 * 11.25 - 1e-12);
        }

    // A pile height below 5 widens the piles by (5 - Hh) x 2 / Hh + 1.
    SnowDriftPlan low = PlanWith({Rect(0, 30, 100, 40)}, 2.0, 50, 0);
    RandomGenerator r2(4);
    LayPiles(low, r2);
    const int n = static_cast<int>(std::floor(0.015 * 50 * 100 / 2.0 + 1 + 0.5)); // 39
    ASSERT_EQ(low.piles.size(), static_cast<size_t>(n));
    double widest = 0.0;
    for (const SnowPile& pile : low.piles)
        widest = std::max(widest, static_cast<double>(pile.box.Width()));
    EXPECT_GT(widest, 4.0 * 100 / n * 1.2);
}

TEST(SnowDriftKernelTest, ClumpingUpTo200KeepsThePilesBetweenNothingAndTheFullHeight)
{
    // The heights are drawn from [1 - 0.005 clumping, 1] of the height: at
    // 150 down to a quarter of it, at 200 down to 0, never below.
    for (const int32_t clumping : {150, 200}) {
        SCOPED_TRACE(clumping);
        SnowDriftPlan p = PlanWith({Rect(0, 30, 200, 40)}, 15.0, clumping, 0);
        RandomGenerator random(9);
        LayPiles(p, random);
        ASSERT_GT(p.piles.size(), 10u);
        double lowest = 15.0;
        for (const SnowPile& pile : p.piles) {
            EXPECT_GE(pile.height, (1.0 - 0.005 * clumping) * 15.0);
            EXPECT_LE(pile.height, 15.0);
            lowest = std::min(lowest, pile.height);
        }
        EXPECT_LT(lowest, 0.5 * 15.0); // clumping 100 keeps every pile above half the height
    }
}

TEST(SnowDriftKernelTest, HorizontalBoxFilterCountsOutsideAsZero)
{
    SingleChannelImage<float> image(Rect(0, 0, 7, 2));
    image.Fill(0.0f);
    *image.SampleAddress(3, 0) = 15.0f;
    *image.SampleAddress(0, 1) = 10.0f;
    DummyAbortTester abort;
    HorizontalBoxFilter(image, 3, image.Bounds(), abort);
    const float row0[7] = {0, 0, 5, 5, 5, 0, 0};
    const float row1[7] = {10.0f / 3, 10.0f / 3, 0, 0, 0, 0, 0};
    for (int x = 0; x < 7; ++x) {
        EXPECT_FLOAT_EQ(*image.SampleAddress(x, 0), row0[x]) << x;
        EXPECT_FLOAT_EQ(*image.SampleAddress(x, 1), row1[x]) << x;
    }
    HorizontalBoxFilter(image, 5, Rect(0, 1, 7, 2), abort); // row 1 only
    EXPECT_FLOAT_EQ(*image.SampleAddress(0, 1), (10.0f / 3 * 2) / 5);
    EXPECT_FLOAT_EQ(*image.SampleAddress(2, 1), (10.0f / 3 * 2) / 5);
    EXPECT_FLOAT_EQ(*image.SampleAddress(3, 1), (10.0f / 3) / 5);
    EXPECT_FLOAT_EQ(*image.SampleAddress(3, 0), 5.0f); // other rows untouched
}

TEST(SnowDriftKernelTest, EdgeRampReplacesTheOutsideNearTheLevel)
{
    // Thick snow left of x = 20, a loose trace at x = 26 (within the
    // transform's reach of 10 pixels) and one at x = 35 (beyond it).
    SnowDriftPlan p;
    p.level = 1.0;
    p.rampWidth = 2.0;
    p.maximumDistance = 10.0;
    SingleChannelImage<float> F(Rect(0, 0, 40, 9));
    F.Fill(0.0f);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 20; ++x)
            *F.SampleAddress(x, y) = 10.0f;
        *F.SampleAddress(26, y) = 0.3f;
        *F.SampleAddress(35, y) = 0.5f;
    }
    DummyAbortTester abort;
    ApplyEdgeRamp(p, F, F.Bounds(), 2, abort);
    // The level contour crosses each row at 19 + 9 / 10 = 19.9.
    EXPECT_FLOAT_EQ(*F.SampleAddress(10, 4), 10.0f);
    EXPECT_FLOAT_EQ(*F.SampleAddress(19, 4), 10.0f);
    EXPECT_NEAR(*F.SampleAddress(20, 4), 1.0 - 0.1 / 2.0, 1e-6);
    EXPECT_NEAR(*F.SampleAddress(21, 4), 1.0 - 1.1 / 2.0, 1e-6);
    EXPECT_EQ(*F.SampleAddress(22, 4), 0.0f);
    EXPECT_EQ(*F.SampleAddress(26, 4), 0.0f);
    EXPECT_EQ(*F.SampleAddress(35, 4), 0.5f);
}

// The ramp copies the field in and out in bands of rows: at 2, 3 and 8
// threads every sample is the one-thread sample, for fields taller and
// shorter than the bands, the transform over the whole field or only an
// inner rectangle of it.
TEST(SnowDriftKernelTest, EdgeRampOnThreadsMatchesOneThread)
{
    struct Case {
        const char* name;
        Rect field;
        Rect transform;
    } cases[] = {
        {"tall field, whole rectangle", Rect(0, 0, 61, 203), Rect(0, 0, 61, 203)},
        {"offset field, inner rectangle", Rect(-17, 9, 90, 140), Rect(0, 30, 70, 120)},
        {"three rows, whole rectangle", Rect(5, 5, 150, 8), Rect(5, 5, 150, 8)},
    };
    SnowDriftPlan p;
    p.level = 1.0;
    p.rampWidth = 3.0;
    p.maximumDistance = 9.0;
    DummyAbortTester abort;
    for (const Case& c : cases) {
        const auto ramped = [&](int threads) {
            auto F = std::make_unique<SingleChannelImage<float>>(c.field);
            for (int32_t y = c.field.top; y < c.field.bottom; ++y)
                for (int32_t x = c.field.left; x < c.field.right; ++x)
                    *F->SampleAddress(x, y) =
                        ((x * 5 + y * 3) % 23 < 9) ? 4.0f : static_cast<float>((x + y) % 7) * 0.1f;
            ApplyEdgeRamp(p, *F, c.transform, threads, abort);
            return F;
        };
        const auto one = ramped(1);
        for (int threads : {2, 3, 8}) {
            const auto many = ramped(threads);
            for (int32_t y = c.field.top; y < c.field.bottom; ++y)
                ASSERT_TRUE(std::equal(one->SampleAddress(c.field.left, y), one->SampleAddress(c.field.right, y),
                                       many->SampleAddress(c.field.left, y)))
                    << c.name << " at " << threads << " threads, row " << y;
        }
    }
}

TEST(SnowDriftKernelTest, LuminanceByColourModel)
{
    struct Case {
        const char* name;
        PixelFormat format;
        std::vector<unsigned short> pixel;
        int32_t expected8;
        int32_t expected16;
    };
    const Case cases[] = {
        {"RGB",
         PixelFormat(ColorModelRGB, 3, false),
         {200, 100, 50},
         (9798 * 200 + 19234 * 100 + 3736 * 50 + 16384) >> 15,
         (9798 * 200 + 19234 * 100 + 3736 * 50 + 16384) >> 15},
        {"RGB, alpha first",
         PixelFormat(ColorModelRGB, 3, true, 1, 0),
         {7, 200, 100, 50},
         (9798 * 200 + 19234 * 100 + 3736 * 50 + 16384) >> 15,
         (9798 * 200 + 19234 * 100 + 3736 * 50 + 16384) >> 15},
        {"HSB", PixelFormat(ColorModelHSB, 3, false), {10, 20, 30}, 30, 30},
        {"CMYK",
         PixelFormat(ColorModelCMYK, 4, false),
         {100, 200, 250, 128},
         (9798 * (100 * 128 / 255) + 19234 * (200 * 128 / 255) + 3736 * (250 * 128 / 255) + 16384) >> 15,
         (9798 * (100 * 128 / 32768) + 19234 * (200 * 128 / 32768) + 3736 * (250 * 128 / 32768) + 16384) >> 15},
        {"Lab", PixelFormat(ColorModelLab, 3, false), {90, 5, 6}, 90, 90},
        {"grey, alpha first", PixelFormat(ColorModelGray, 1, true, 1, 0), {44, 99}, 44, 44},
        {"unspecified", PixelFormat(ColorModelUnspecified, 1, false), {120}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> p8(c.pixel.begin(), c.pixel.end());
        EXPECT_EQ(Luminance(p8.data(), c.format), c.expected8);
        EXPECT_EQ(Luminance(c.pixel.data(), c.format), c.expected16);
    }
}

TEST(SnowDriftKernelTest, LightFacing)
{
    LightingModel model;
    model.SetDefaults();
    model.direction = 0.0;
    model.inclination = 45.0;
    const LightSource<double> light(model, PixelFormat(ColorModelRGB, 3, true));
    // Light from the right, 45 degrees up: l = (0.7071, 0, 0.7071).
    EXPECT_NEAR(LightFacing(Vector2<double>(0, 0), light), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(LightFacing(Vector2<double>(-1, 0), light), 2 * std::sqrt(0.5), 1e-6);
    EXPECT_LT(LightFacing(Vector2<double>(2, 0), light), 0.0);
}

} // namespace
} // namespace didora::snowdrift
