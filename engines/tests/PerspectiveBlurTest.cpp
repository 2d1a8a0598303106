// The perspective blur: with equal ends it is a plain separable Gaussian with
// zero edges; its kernels narrow from the top row to the bottom row; what
// spreads into the margins; the same bits on any number of threads; and the
// reaches that leave no margin.

#include "engines/PerspectiveBlur.h"
#include "engines/tests/BlurTestSupport.h"
#include "image/core/SampleTraits.h"
#include "image/core/SingleChannelImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace didora {
namespace {

using ResolutionIndependence::DummyProgressUpdateSink;

/// A picture of `rows` area rows and `width` columns inside a margin of
/// `margin` zero rows above and below (the area's columns include the side
/// margins, as the shadow's working image has them), random samples inside.
template <typename T>
Image<T> Picture(const PixelFormat& format, int width, int rows, int margin, uint32_t seed)
{
    Image<T> image(format, Rect(-margin, -margin, width - margin, rows + margin));
    image.Fill(0);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(0, SampleTraits<T>::kMax);
    for (int y = 0; y < rows; ++y)
        for (int x = -margin; x < width - margin; ++x)
            for (int c = 0; c < image.pixelStep; ++c)
                image.PixelAddress(x, y)[c] = static_cast<T>(sample(random));
    return image;
}

/// The normalised Gaussian weights of one width, written from the kernel's
/// definition: exp(-(j k)^2) with k = 2 / (1 + width), cut where it falls
/// below 0.0001 or at `limit` entries.
std::vector<long double> GaussianWeights(double width, int limit)
{
    const long double k = 2.0L / (1.0L + width);
    std::vector<long double> raw = {1.0L};
    for (int j = 1; j < limit; ++j) {
        const long double v = std::exp(-(j * k) * (j * k));
        if (v < 0.0001L)
            break;
        raw.push_back(v);
    }
    long double norm = raw[0];
    for (size_t j = 1; j < raw.size(); ++j)
        norm += 2.0L * raw[j];
    for (long double& v : raw)
        v /= norm;
    return raw;
}

template <typename T>
T Store(long double v)
{
    const long double r = v + 0.5L;
    if (r <= 0.0L)
        return 0;
    return static_cast<T>(r >= SampleTraits<T>::kMax ? SampleTraits<T>::kMax : r);
}

/// Separable convolution with `w` over every area row, then over every
/// column (area rows only as sources), zeros beyond the image.
template <typename T>
void ReferenceBlur(Image<T>& image, int margin, const std::vector<long double>& w)
{
    const Rect b = image.Bounds();
    const int taps = static_cast<int>(w.size());
    for (int c = 0; c < image.pixelStep; ++c) {
        for (int y = b.top + margin; y < b.bottom - margin; ++y) {
            std::vector<T> row(static_cast<size_t>(b.Width()));
            for (int x = b.left; x < b.right; ++x)
                row[static_cast<size_t>(x - b.left)] = image.PixelAddress(x, y)[c];
            for (int x = b.left; x < b.right; ++x) {
                long double v = 0.0L;
                for (int m = -(taps - 1); m < taps; ++m) {
                    const int u = x + m;
                    if (u >= b.left && u < b.right)
                        v += w[static_cast<size_t>(std::abs(m))] * row[static_cast<size_t>(u - b.left)];
                }
                image.PixelAddress(x, y)[c] = Store<T>(v);
            }
        }
        for (int x = b.left; x < b.right; ++x) {
            std::vector<T> column(static_cast<size_t>(b.Height()));
            for (int y = b.top; y < b.bottom; ++y)
                column[static_cast<size_t>(y - b.top)] = image.PixelAddress(x, y)[c];
            for (int y = b.top; y < b.bottom; ++y) {
                long double v = 0.0L;
                for (int m = -(taps - 1); m < taps; ++m) {
                    const int u = y + m;
                    if (u >= b.top + margin && u < b.bottom - margin)
                        v += w[static_cast<size_t>(std::abs(m))] * column[static_cast<size_t>(u - b.top)];
                }
                image.PixelAddress(x, y)[c] = Store<T>(v);
            }
        }
    }
}

template <typename T>
void ExpectEqualEndsIsAGaussian(const PixelFormat& format)
{
    const double reach = 6.4;
    const int margin = 7;
    const int rows = 23;
    Image<T> image = Picture<T>(format, 41, rows, margin, 5);
    Image<T> expected = Picture<T>(format, 41, rows, margin, 5);
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    PerspectiveBlur(image, reach, reach, rows, never, sink);
    ReferenceBlur(expected, margin, GaussianWeights(reach, margin));

    int64_t differing = 0;
    int64_t samples = 0;
    blurtest::ForEachSample(image, [&](int x, int y, int c) {
        const int64_t d = std::llabs(static_cast<int64_t>(image.PixelAddress(x, y)[c]) -
                                     static_cast<int64_t>(expected.PixelAddress(x, y)[c]));
        ASSERT_LE(d, 1) << "at " << x << ", " << y << " sample " << c;
        differing += d != 0;
        ++samples;
    });
    // Only a value within rounding of .5 may round the other way.
    EXPECT_LE(differing * 200, samples);
}

TEST(PerspectiveBlurTest, EqualEndsGiveASeparableGaussianWithZeroEdges)
{
    ExpectEqualEndsIsAGaussian<unsigned char>(PixelFormat::SingleChannel());
    ExpectEqualEndsIsAGaussian<unsigned short>(PixelFormat::SingleChannel());
    ExpectEqualEndsIsAGaussian<unsigned char>(PixelFormat(ColorModelRGB, 3, true, 0));
    ExpectEqualEndsIsAGaussian<unsigned short>(PixelFormat(ColorModelRGB, 3, true, 0));
}

TEST(PerspectiveBlurTest, KernelsNarrowFromTheTopRowToTheBottomRow)
{
    const PerspectiveBlurKernels k = PerspectiveBlurKernels::Make(10.0, 1.0, 20);
    EXPECT_EQ(k.margin, 10);
    EXPECT_EQ(k.limit, 10);
    ASSERT_EQ(k.length.size(), 20u);
    // Top row: width 10, k = 2/11; exp(-(9 k)^2) is still above 0.0001, so the
    // kernel reaches its limit. Bottom row: width 1.45, cut after 3 taps.
    EXPECT_EQ(k.length.front(), 10);
    EXPECT_EQ(k.length.back(), 4);
    for (size_t g = 0; g < k.length.size(); ++g) {
        const double* w = k.weights.data() + k.offset[g];
        double sum = w[0];
        for (int j = 1; j < k.length[g]; ++j) {
            sum += 2.0 * w[j];
            EXPECT_LT(w[j], w[j - 1]);
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << "row " << g;
        if (g > 0) {
            EXPECT_LE(k.length[g], k.length[g - 1]);
        }
    }
    const double step = 2.0 / 11.0;
    EXPECT_DOUBLE_EQ(k.weights[1] / k.weights[0], std::exp(-step * step));

    // A reach between 0 and 1 leaves a margin of one row and two taps.
    const PerspectiveBlurKernels small = PerspectiveBlurKernels::Make(0.3, 0.1, 5);
    EXPECT_EQ(small.margin, 1);
    EXPECT_EQ(small.limit, 2);
    for (int length : small.length)
        EXPECT_LE(length, 2);
}

TEST(PerspectiveBlurTest, AreaRowsSpreadIntoTheMarginsAndNoRowsLeaveZeros)
{
    // One bright sample on the top area row: the vertical pass carries it into
    // the margin above, whose own earlier contents are dropped.
    SingleChannelImage<unsigned char> image(Rect(0, 0, 9, 12));
    image.Fill(0);
    *image.SampleAddress(0, 0) = 200; // margin row: not an area row
    *image.SampleAddress(4, 3) = 250; // first area row (margin 3)
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    PerspectiveBlur(image, 3.0, 3.0, 6, never, sink);
    EXPECT_EQ(*image.SampleAddress(0, 0), 0);
    EXPECT_GT(*image.SampleAddress(4, 2), 0);
    EXPECT_GT(*image.SampleAddress(4, 3), *image.SampleAddress(4, 2));

    Image<unsigned short> none = Picture<unsigned short>(PixelFormat::SingleChannel(), 10, 0, 2, 3);
    none.FillRect(1234, none.Bounds());
    PerspectiveBlur(none, 2.0, 1.0, 0, never, sink);
    blurtest::ForEachSample(none, [&](int x, int y, int c) { ASSERT_EQ(none.PixelAddress(x, y)[c], 0); });
}

TEST(PerspectiveBlurTest, AReachWithoutMarginLeavesTheImageAlone)
{
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    for (double reach : {0.0, -4.0, std::nan("")}) {
        Image<unsigned char> image = Picture<unsigned char>(PixelFormat::SingleChannel(), 12, 10, 0, 8);
        const Image<unsigned char> before = Picture<unsigned char>(PixelFormat::SingleChannel(), 12, 10, 0, 8);
        PerspectiveBlur(image, reach, 2.0, 10, never, sink);
        blurtest::ForEachSample(image, [&](int x, int y, int c) {
            ASSERT_EQ(image.PixelAddress(x, y)[c], before.PixelAddress(x, y)[c]) << "reach " << reach;
        });
    }
}

TEST(PerspectiveBlurTest, ThreadsGiveTheSameBitsAndCancellationStops)
{
    const int margin = 12;
    const int rows = 150;
    for (int threads : {2, 5}) {
        Image<unsigned short> one =
            Picture<unsigned short>(PixelFormat(ColorModelRGB, 3, true, 0), 170, rows, margin, 2);
        Image<unsigned short> many =
            Picture<unsigned short>(PixelFormat(ColorModelRGB, 3, true, 0), 170, rows, margin, 2);
        DummyAbortTester never;
        DummyProgressUpdateSink sink;
        PerspectiveBlur(one, 11.5, 2.0, rows, never, sink, 1);
        PerspectiveBlur(many, 11.5, 2.0, rows, never, sink, threads);
        blurtest::ForEachSample(one, [&](int x, int y, int c) {
            ASSERT_EQ(one.PixelAddress(x, y)[c], many.PixelAddress(x, y)[c]) << x << ", " << y << ", " << c;
        });
    }
    Image<unsigned char> image = Picture<unsigned char>(PixelFormat::SingleChannel(), 50, 40, 4, 1);
    blurtest::CountingAbortTester later(10);
    DummyProgressUpdateSink sink;
    EXPECT_THROW(PerspectiveBlur(image, 4.0, 1.0, 40, later, sink, 1), RenderAbortException);
}

} // namespace
} // namespace didora
