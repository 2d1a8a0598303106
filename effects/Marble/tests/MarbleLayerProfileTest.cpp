// The band profile of the Layered style: its draws, its lookup and the mean
// over a window, plain and tiled, and the cap on its size.

#include "effects/Marble/MarbleLayerProfile.h"
#include "image/core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace didora::marble {
namespace {

/// A profile of hand-made layers over 0..10: [0, 2) 0.25, [2, 5) 1, [5, 10) 0.5.
LayerProfile HandMade(bool tiled, double scale = 1.0)
{
    // The fields are filled by hand instead of through Build, so every mean can be worked out on
    // paper. The last layer has no successor and ends at `end`, and periodSum must equal the sum
    // of width x value, here 0.5 + 3 + 2.5 = 6.
    LayerProfile p;
    p.start = 0;
    p.end = 10;
    p.tiled = tiled;
    p.scale = scale;
    p.starts = {0.0, 2.0, 5.0};
    p.values = {0.25, 1.0, 0.5};
    p.periodSum = 2 * 0.25 + 3 * 1.0 + 5 * 0.5;
    return p;
}

TEST(MarbleLayerProfileTest, LayersAlternateValueAndWidthDrawsFromTheSeed)
{
    LayerProfile p;
    p.Build(7.5, Rect(-20, 3, 60, 9), 42, 2.0, false, IntPoint(5, 6));
    EXPECT_EQ(p.start, -20);
    EXPECT_EQ(p.end, 60);
    EXPECT_EQ(p.feature, 7.5);
    EXPECT_EQ(p.scale, 2.0);
    // A second generator with the same seed replays the draws: first the value, then the width of
    // each layer. Swapping them or adding a draw would change the bands of every existing seed.
    RandomGenerator random(42);
    double pos = -20.0;
    size_t i = 0;
    while (pos < 60.0) {
        ASSERT_LT(i, p.LayerCount());
        EXPECT_EQ(p.starts[i], pos);
        EXPECT_EQ(p.values[i], random.NextDouble());
        // Summed in the same order as in Build, so the starts can be compared exactly.
        pos += std::max(0.01, random.NextDoubleTo(7.5));
        ++i;
    }
    EXPECT_EQ(p.LayerCount(), i);
    // Holds for any seed: ten bands of at most 7.5 pixels reach 75 of the 80 pixels.
    EXPECT_GT(i, 10u);

    // Tiled, the widest band is at most the selection's width.
    LayerProfile tiled;
    tiled.Build(500.0, Rect(0, 0, 30, 10), 42, 1.0, true, IntPoint(30, 10));
    EXPECT_EQ(tiled.feature, 30.0);
    EXPECT_EQ(tiled.starts.front(), 0.0);
    EXPECT_LT(tiled.starts.back(), 30.0);
}

TEST(MarbleLayerProfileTest, TinyFeaturesStillAdvanceByAHundredthOfAPixel)
{
    LayerProfile p;
    p.Build(0.001, Rect(0, 0, 10, 1), 3, 1.0, false, IntPoint(10, 1));
    ASSERT_GE(p.LayerCount(), 1000u);
    // The accumulated sum of 0.01 steps may fall just short of 10, which adds one more layer.
    ASSERT_LE(p.LayerCount(), 1001u);
    for (size_t i = 1; i < p.LayerCount(); ++i)
        ASSERT_NEAR(p.starts[i] - p.starts[i - 1], 0.01, 1e-9);

    LayerProfile empty;
    empty.Build(10.0, Rect(5, 0, 5, 1), 3, 1.0, false, IntPoint(0, 1));
    // With start equal to end no layer is drawn, and Average has to return 0 without looking one
    // up.
    EXPECT_EQ(empty.LayerCount(), 0u);
    EXPECT_EQ(empty.Average(5.0, 6.0), 0.0);
}

TEST(MarbleLayerProfileTest, AProfileBeyondTheCapIsRefused)
{
    // Bands of 0.01 pixels over 1,000 pixels: 100,000 layers.
    LayerProfile p;
    // The last argument replaces the default cap, so the refusal can be tested without building
    // millions of layers.
    EXPECT_THROW(p.Build(0.0, Rect(0, 0, 1000, 1), 1, 1.0, false, IntPoint(), 99999), std::bad_alloc);
    p.Build(0.0, Rect(0, 0, 1000, 1), 1, 1.0, false, IntPoint(), 100002);
    EXPECT_GE(p.LayerCount(), 99999u);
    // At the minimum width of 0.01 this still covers about 83,886 pixels.
    EXPECT_EQ(LayerProfile::kMaxLayers, size_t(1) << 23);
}

TEST(MarbleLayerProfileTest, FindLayerGivesTheLastStartNotAbove)
{
    LayerProfile p;
    p.Build(3.0, Rect(0, 0, 200, 1), 9, 1.0, false, IntPoint());
    const size_t n = p.LayerCount();
    ASSERT_GT(n, 50u);
    for (double x = 0.0; x < 200.0; x += 0.37) {
        const size_t expected =
            static_cast<size_t>(std::upper_bound(p.starts.begin(), p.starts.end(), x) - p.starts.begin()) - 1;
        ASSERT_EQ(p.FindLayer(x, 0, n), expected) << x;
    }
    // A position exactly on a boundary belongs to the layer that starts there, not to the one that
    // ends there.
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(p.FindLayer(p.starts[i], 0, n), i);
    LayerProfile one = HandMade(false);
    one.starts.resize(1);
    EXPECT_EQ(one.FindLayer(7.0, 0, 1), 0u);
}

TEST(MarbleLayerProfileTest, MeanOverAWindow)
{
    const LayerProfile plain = HandMade(false);
    struct Case {
        const char* name;
        double a, b, mean;
    };
    // The mean is the covered area divided by the width: 1 to 6 gives (0.25 + 3 + 0.5) / 5 = 0.75.
    // A window that leaves the profile even partly gives 0, not the mean of the part inside, yet
    // ending exactly at 10 is still allowed.
    const Case cases[] = {
        {"inside one layer", 2.5, 4.5, 1.0},
        {"either order", 4.5, 2.5, 1.0},
        {"across two layers", 1.0, 3.0, (1 * 0.25 + 1 * 1.0) / 2},
        {"across three layers", 1.0, 6.0, (1 * 0.25 + 3 * 1.0 + 1 * 0.5) / 5},
        {"the whole profile", 0.0, 10.0, 6.0 / 10},
        {"zero width: the layer holding it", 5.0, 5.0, 0.5},
        {"reaching below the start", -0.5, 1.0, 0.0},
        {"reaching beyond the end", 9.5, 10.5, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(plain.Average(c.a, c.b), c.mean) << c.name;

    // Render pixels are multiplied by the scale first.
    EXPECT_DOUBLE_EQ(HandMade(false, 2.0).Average(0.5, 1.5), (1 * 0.25 + 1 * 1.0) / 2);
}

TEST(MarbleLayerProfileTest, TiledMeanRepeatsWithThePeriod)
{
    const LayerProfile tiled = HandMade(true);
    struct Case {
        const char* name;
        double a, b, mean;
    };
    // Windows are shifted by whole periods of 10: -99 to -97 becomes 1 to 3, and 32 becomes 2, the
    // start of the second layer. The window 1 to 13 takes one full periodSum of 6 plus the 1.25 of
    // 1 to 3, divided by 12.
    const Case cases[] = {
        {"inside", 1.0, 3.0, (1 * 0.25 + 1 * 1.0) / 2},
        {"one period on", 11.0, 13.0, (1 * 0.25 + 1 * 1.0) / 2},
        {"far below", -99.0, -97.0, (1 * 0.25 + 1 * 1.0) / 2},
        {"across the period's end", 9.0, 12.0, (1 * 0.5 + 2 * 0.25) / 3},
        {"more than a period", 1.0, 13.0, (6.0 + 1 * 0.25 + 1 * 1.0) / 12},
        {"zero width", 32.0, 32.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(tiled.Average(c.a, c.b), c.mean, 1e-12) << c.name;
}

} // namespace
} // namespace didora::marble
