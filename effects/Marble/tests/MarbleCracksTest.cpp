// The crack compositing of the Fractured style: the opacity of the halo
// (plain and wrapped around a seamless tile) and the integer arithmetic of
// the composite at both depths.

#include "effects/Marble/MarbleCracks.h"
#include "effects/testing/RenderTestSupport.h"
#include "engines/GaussianBlurIIR.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace didora::marble {
namespace {

/// A crack map over `period` grown by the margin: a few strokes inside the
/// period, several along its edges, nothing in the margin (wrapped cracks
/// land inside the period).
SingleChannelImage<float> EdgeCracks(const Rect& period)
{
    SingleChannelImage<float> map(period.Inflated(kCrackMargin));
    map.Fill(0.0f);
    for (int32_t y = period.top + 3; y < period.top + 20; ++y)
        *map.SampleAddress(period.left, y) = 1.0f; // the left edge
    for (int32_t x = period.left + 5; x < period.right - 4; ++x)
        *map.SampleAddress(x, period.bottom - 1) = 0.6f; // the bottom edge
    for (int32_t i = 0; i < 12; ++i)
        *map.SampleAddress(period.left + 10 + i, period.top + 8 + i / 2) = 0.9f;
    *map.SampleAddress(period.right - 1, period.top) = 1.0f; // a corner
    return map;
}

TEST(MarbleCracksTest, TiledHaloWrapsAroundTheTile)
{
    const Rect period(5, 7, 45, 37); // 40 x 30
    const SingleChannelImage<float> map = EdgeCracks(period);
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    const double halfWidth = 1.0; // k = (max(1, 3 / 0.5) - 1) x 0.5 + 1 = 3.5
    SingleChannelImage<unsigned short> tiled(map.Bounds());
    CrackOpacity<unsigned short>(map, halfWidth, 1.0, period, tiled, never, sink, 0.0, 1.0, CrackParallelFor());
    SingleChannelImage<unsigned short> plain(map.Bounds());
    CrackOpacity<unsigned short>(map, halfWidth, 1.0, Rect(), plain, never, sink, 0.0, 1.0, CrackParallelFor());

    // What a tile sees among its neighbours: the map repeated three by three
    // times, blurred, its middle period.
    const int32_t W = period.Width();
    const int32_t H = period.Height();
    SingleChannelImage<float> neighbours(Rect(period.left - W, period.top - H, period.right + W, period.bottom + H));
    for (int32_t y = neighbours.Bounds().top; y < neighbours.Bounds().bottom; ++y)
        for (int32_t x = neighbours.Bounds().left; x < neighbours.Bounds().right; ++x)
            *neighbours.SampleAddress(x, y) =
                3.5f * *map.SampleAddress(period.left + PositiveModulo(x - period.left, W),
                                          period.top + PositiveModulo(y - period.top, H));
    KWResult result;
    GaussianBlurIIR(result, neighbours, 3.0, nullptr, false, nullptr, 0.0, 1.0);
    ASSERT_EQ(result.Code(), 0);

    int64_t worstTiled = 0;
    int64_t worstPlain = 0;
    for (int32_t y = period.top; y < period.bottom; ++y) {
        for (int32_t x = period.left; x < period.right; ++x) {
            const float c = *map.SampleAddress(x, y);
            float v = c + (1.0f - c) * *neighbours.SampleAddress(x, y);
            v = std::min(1.0f, std::max(0.0f, v));
            const int64_t expected = static_cast<int64_t>(v * 32768.0f);
            worstTiled = std::max<int64_t>(worstTiled, std::llabs(*tiled.SampleAddress(x, y) - expected));
            worstPlain = std::max<int64_t>(worstPlain, std::llabs(*plain.SampleAddress(x, y) - expected));
        }
    }
    EXPECT_LE(worstTiled, 1);
    // Without the period the halo stops at the tile's edges.
    EXPECT_GT(worstPlain, 1000);
}

template <typename T>
void ExpectComposite(bool alpha)
{
    constexpr int32_t M = SampleTraits<T>::kMax;
    const PixelFormat format(ColorModelRGB, 3, alpha);
    const Rect r(0, 0, 4, 1);
    Image<T> cell(format, r);
    // Every pixel: colour (40, 80, 120) in 8-bit units, alpha 100 (or opaque).
    const auto scaled = [](int32_t v) { return static_cast<T>(v * M / 255); };
    for (int32_t x = 0; x < 4; ++x) {
        T* p = cell.PixelAddress(x, 0);
        p[0] = scaled(40);
        p[1] = scaled(80);
        p[2] = scaled(120);
        if (alpha)
            p[3] = scaled(100);
    }
    SingleChannelImage<T> opacity(Rect(-2, -1, 3, 2)); // covers pixels 0..2
    opacity.Fill(0);
    const T levels[3] = {0, static_cast<T>(M / 2), static_cast<T>(M)};
    for (int32_t x = 0; x < 3; ++x)
        *opacity.SampleAddress(x, 0) = levels[x];
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    CompositeCracks<T>(cell, opacity, KWColor(250, 200, 0), never, sink, 0.0, 1.0);

    // The vein colour in the cell's samples: ToPixel8 copies, ToPixel16
    // rounds v x 32768 / 255.
    const int64_t vein8[3] = {250, 200, 0};
    for (int32_t x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const T* p = cell.PixelAddress(x, 0);
        const int64_t a = x < 3 ? levels[x] : 0;
        const int64_t d = scaled(100);
        const int64_t before[3] = {scaled(40), scaled(80), scaled(120)};
        for (int32_t c = 0; c < 3; ++c) {
            const int64_t v = sizeof(T) == 1 ? vein8[c] : (vein8[c] * 32768 + 128) / 255;
            int64_t expected = before[c];
            if (a > 0) {
                if (alpha) {
                    const int64_t w = d * (M - a) / M;
                    expected = (w * before[c] + v * a) / (a + w);
                } else {
                    expected = before[c] + (v - before[c]) * a / M;
                }
            }
            EXPECT_EQ(p[c], expected) << "sample " << c;
        }
        if (alpha) {
            const int64_t w = d * (M - a) / M;
            EXPECT_EQ(p[3], a > 0 ? a + w : d);
        }
    }
}

TEST(MarbleCracksTest, CompositeOfTheVeinColourAtBothDepths)
{
    InstallCopyingColorConversion();
    for (bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "alpha" : "opaque");
        ExpectComposite<unsigned char>(alpha);
        ExpectComposite<unsigned short>(alpha);
    }
}

} // namespace
} // namespace didora::marble
