/*
 * Checks an in-place box filter against a slow reference that sums each window directly, columns
 * first and rows second. An image is filled, the expected samples are worked out from it, and only
 * then is it filtered, because filtering overwrites the input. Fixed cases add hand-computed
 * values, sizes below one, an even size, progress reports and cancellation.
 */
#include "engines/BoxFilter.h"

#include "engines/tests/MaskFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace didora {
namespace {

using namespace testing_masks;

// The filter written out sample by sample.
template <typename T>
std::vector<T> NaiveBoxFilter(const SingleChannelImage<T>& image, int size)
{
    const Rect b = image.Bounds();
    const int r = size / 2;
    auto read = [&](int x, int y) -> double { return static_cast<double>(image.GetValue(IntPoint(x, y))); };
    std::vector<double> temp(static_cast<size_t>(b.Width()) * b.Height());
    // Columns outside the image count as zero in the second pass, so outsideValue can only enter
    // through the vertical pass. An image of 9s with outside value 9 and size 5 keeps 45 / 5 = 9
    // after the columns, but its leftmost samples end at 27 / 5, stored as 5.
    auto tempAt = [&](int x, int y) -> double {
        if (x < b.left || x >= b.right)
            return 0.0;
        return temp[static_cast<size_t>(y - b.top) * b.Width() + (x - b.left)];
    };
    for (int x = b.left; x < b.right; ++x)
        for (int y = b.top; y < b.bottom; ++y) {
            double sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += read(x, y + k);
            // The column mean is cut to the sample type before the rows read it; carrying the
            // fraction over could change the final sample. For 8-bit samples 255 / 5 = 51, then 51
            // / 5 = 10.2 is stored as 10.
            temp[static_cast<size_t>(y - b.top) * b.Width() + (x - b.left)] = static_cast<double>(static_cast<T>(sum / size));
        }
    std::vector<T> out;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            double sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += tempAt(x + k, y);
            out.push_back(static_cast<T>(sum / size));
        }
    return out;
}

// Reads row by row from the top left, the order in which NaiveBoxFilter pushes its results, so the
// two vectors compare directly.
template <typename T>
std::vector<T> Samples(const SingleChannelImage<T>& image)
{
    std::vector<T> v;
    const Rect b = image.Bounds();
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            v.push_back(Get<T>(image, x, y));
    return v;
}

TEST(BoxFilterTest, SingleSampleSpreadsOverTheFiveByFiveSquare)
{
    auto image = MakeMask<unsigned char>(Rect(0, 0, 11, 11));
    Set<unsigned char>(*image, 5, 5, 255);
    DummyAbortTester abort;
    BoxFilter<unsigned char>(*image, 5, abort, nullptr);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            // Size 5 reaches 5 / 2 = 2 samples to each side of the lit sample at 5, hence 3 to 7.
            const bool inSquare = x >= 3 && x <= 7 && y >= 3 && y <= 7;
            EXPECT_EQ(Get<unsigned char>(*image, x, y), inSquare ? 10 : 0) << x << "," << y;
        }

    auto image16 = MakeMask<unsigned short>(Rect(-5, -5, 6, 6));
    Set<unsigned short>(*image16, 0, 0, 32768);
    BoxFilter<unsigned short>(*image16, 5, abort, nullptr);
    EXPECT_EQ(Get<unsigned short>(*image16, 0, 0), 1310);  // 32768 / 5 = 6553, / 5 = 1310
    EXPECT_EQ(Get<unsigned short>(*image16, 2, -2), 1310);
    EXPECT_EQ(Get<unsigned short>(*image16, 3, 0), 0);
}

TEST(BoxFilterTest, MatchesTheSampleBySampleSumsForAnySize)
{
    struct Case {
        int size;
        unsigned char outside;
        Rect bounds;
    };
    const Case cases[] = {
        {5, 0, Rect(0, 0, 17, 13)},
        {5, 9, Rect(-3, 2, 14, 11)},
        {3, 200, Rect(0, 0, 9, 9)},
        {7, 0, Rect(0, 0, 4, 20)},
        {1, 0, Rect(0, 0, 6, 5)},
        {41, 3, Rect(0, 0, 12, 10)}, // window wider than the image
        // Several bands of rows, windows across their edges.
        {5, 7, Rect(-4, 3, 29, 203)},
        {9, 250, Rect(0, 0, 3, 130)},
        {5, 0, Rect(0, 0, 40, 65)},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 3, 8}) {
            auto image = MakeMask<unsigned char>(c.bounds);
            image->outsideValue = c.outside;
            // Seeded from the size alone, so the runs with 1, 3 and 8 threads filter the same
            // pixels.
            uint32_t state = 3u + static_cast<uint32_t>(c.size);
            FillWith<unsigned char>(*image, [&state](int, int) {
                state = state * 1664525u + 1013904223u;
                return static_cast<unsigned char>(state >> 24);
            });
            const auto expected = NaiveBoxFilter(*image, c.size);
            DummyAbortTester abort;
            BoxFilter<unsigned char>(*image, c.size, abort, nullptr, threads);
            EXPECT_EQ(Samples(*image), expected) << "size " << c.size << ", " << threads << " threads";
        }
    }
}

TEST(BoxFilterTest, SizeBelowOneLeavesTheImage)
{
    auto image = MakeMask<unsigned short>(Rect(0, 0, 5, 5), 77);
    DummyAbortTester abort;
    for (int size : {0, -5}) {
        BoxFilter<unsigned short>(*image, size, abort, nullptr);
        EXPECT_EQ(Samples(*image), std::vector<unsigned short>(25, 77));
    }
}

TEST(BoxFilterTest, EvenSizeStaysInsideTheSampleType)
{
    auto image = MakeMask<unsigned char>(Rect(0, 0, 6, 6), 255);
    image->outsideValue = 255;
    DummyAbortTester abort;
    // Size 4 gives a radius of 2 and so a sum of 5 * 255 = 1275; over four that is 318, which an
    // unsigned char cannot hold, and the result has to stop at 255. NaiveBoxFilter has no such
    // limit, so it cannot supply the expected value here.
    BoxFilter<unsigned char>(*image, 4, abort, nullptr);  // five samples over four
    EXPECT_EQ(Get<unsigned char>(*image, 3, 3), 255);
}

TEST(BoxFilterTest, ProgressPerBandAndCancellation)
{
    auto tall = MakeMask<unsigned char>(Rect(0, 0, 4, 200));
    RecordingSink sink;
    DummyAbortTester never;
    // Two passes of four bands make eight reports, each giving the share done before its band: 0/8
    // up to 7/8. The value 1.0 is not reported by the filter.
    BoxFilter<unsigned char>(*tall, 5, never, &sink);
    // Four bands of rows per pass.
    EXPECT_EQ(sink.values, (std::vector<double>{0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875}));

    auto image = MakeMask<unsigned char>(Rect(0, 0, 4, 3));

    CountingAbortTester abort(5);
    EXPECT_THROW(BoxFilter<unsigned char>(*image, 5, abort, nullptr), RenderAbortException);
}

} // namespace
} // namespace didora
