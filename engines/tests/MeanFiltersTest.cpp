// The selective and threshold mean filters: window sizes, what counts,
// pixels with nothing to average, the picture's border, and the same bits
// on any number of threads.

#include "engines/MeanFilters.h"

#include "effects/framework/core/RenderException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace didora {
namespace {

SingleChannelImage<float> ImageOf(const Rect& r, const std::vector<float>& values)
{
    SingleChannelImage<float> image(r);
    size_t i = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            *image.SampleAddress(x, y) = values[i++];
    return image;
}

TEST(MeanFiltersTest, SelectiveMeanAveragesThePositiveValuesWithinTheTolerance)
{
    // One row of five; a window of 3 (hw = 1): each pixel averages itself and
    // its two neighbours where they are positive and close enough.
    SingleChannelImage<float> image = ImageOf(Rect(10, 0, 15, 1), {2.0f, 4.0f, 20.0f, 0.0f, 5.0f});
    DummyAbortTester never;
    SelectiveMeanFilter(image, 3, 9.0, never, nullptr);
    // (2 + 4) / 2; (2 + 4) / 2 (20 is 16 away); 20 alone; 5 alone (0 does not
    // count, but the pixel itself takes a value); 5 alone.
    const float expected[] = {3.0f, 3.0f, 20.0f, 5.0f, 5.0f};
    for (int32_t x = 10; x < 15; ++x)
        EXPECT_EQ(*image.SampleAddress(x, 0), expected[x - 10]) << x;
}

TEST(MeanFiltersTest, AnEvenWindowGrowsByOneAndAnEmptyWindowGivesZero)
{
    // Window 6: 7 x 7. A single value at the centre of a 7 x 7 picture
    // reaches every pixel; a pixel farther than 3 away from any positive
    // value gets 0.
    SingleChannelImage<float> image(Rect(0, 0, 9, 9));
    image.Fill(0.0f);
    *image.SampleAddress(4, 4) = 7.0f;
    DummyAbortTester never;
    SelectiveMeanFilter(image, 6, 100.0, never, nullptr);
    EXPECT_EQ(*image.SampleAddress(1, 1), 7.0f);
    EXPECT_EQ(*image.SampleAddress(7, 7), 7.0f);
    EXPECT_EQ(*image.SampleAddress(0, 4), 0.0f);
    EXPECT_EQ(*image.SampleAddress(8, 8), 0.0f);

    // With the tolerance measured from the pixel's own value, a pixel of 0
    // cannot take a value of 7 when the tolerance is 5.
    SingleChannelImage<float> strict(Rect(0, 0, 9, 9));
    strict.Fill(0.0f);
    *strict.SampleAddress(4, 4) = 7.0f;
    SelectiveMeanFilter(strict, 6, 5.0, never, nullptr);
    EXPECT_EQ(*strict.SampleAddress(3, 3), 0.0f);
    EXPECT_EQ(*strict.SampleAddress(4, 4), 7.0f);
}

TEST(MeanFiltersTest, ThresholdMeanCountsTheValuesAboveTheThreshold)
{
    SingleChannelImage<float> image = ImageOf(Rect(0, 0, 4, 1), {0.0f, 0.5f, -1.0f, 0.25f});
    DummyAbortTester never;
    ThresholdMeanFilter(image, 3, 0.0, never, nullptr);
    const float expected[] = {0.5f, 0.5f, 0.375f, 0.25f};
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(*image.SampleAddress(x, 0), expected[x]) << x;

    // A window of zeros gives 0; a negative threshold counts zeros too, the
    // zeros beyond the picture included (nine values in a 3 x 3 window).
    SingleChannelImage<float> zeros = ImageOf(Rect(0, 0, 3, 1), {0.0f, 0.0f, 0.9f});
    ThresholdMeanFilter(zeros, 1, 0.0, never, nullptr);
    EXPECT_EQ(*zeros.SampleAddress(0, 0), 0.0f);
    SingleChannelImage<float> counted = ImageOf(Rect(0, 0, 3, 1), {0.0f, 0.0f, 0.9f});
    ThresholdMeanFilter(counted, 3, -0.5, never, nullptr);
    EXPECT_FLOAT_EQ(*counted.SampleAddress(1, 0), 0.1f);
}

TEST(MeanFiltersTest, ThreadsGiveTheSameBits)
{
    const Rect r(-7, 3, 150, 121);
    SingleChannelImage<float> one(r);
    uint32_t state = 12345;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            state = state * 1664525u + 1013904223u;
            const float v = static_cast<float>(state >> 8) / 16777216.0f * 40.0f - 8.0f;
            *one.SampleAddress(x, y) = v < 0.0f ? 0.0f : v;
        }
    SingleChannelImage<float> many(r);
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::copy(one.SampleAddress(r.left, y), one.SampleAddress(r.left, y) + r.Width(),
                  many.SampleAddress(r.left, y));
    DummyAbortTester never;
    SelectiveMeanFilter(one, 9, 7.0, never, nullptr, 1);
    SelectiveMeanFilter(many, 9, 7.0, never, nullptr, 6);
    ThresholdMeanFilter(one, 7, 0.0, never, nullptr, 1);
    ThresholdMeanFilter(many, 7, 0.0, never, nullptr, 6);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            ASSERT_EQ(*one.SampleAddress(x, y), *many.SampleAddress(x, y)) << x << ", " << y;
}

TEST(MeanFiltersTest, CancellationLeavesThroughTheCaller)
{
    class Cancelled : public AbortTester {
    public:
        bool IsAborted() override { return true; }
    } cancelled;
    SingleChannelImage<float> image(Rect(0, 0, 40, 40));
    image.Fill(1.0f);
    EXPECT_THROW(SelectiveMeanFilter(image, 5, 1.0, cancelled, nullptr, 4), RenderAbortException);
}

} // namespace
} // namespace didora
