// The edge-preserving smoothing: a window one pixel wide changes nothing,
// transparent pixels keep their samples and do not count as neighbours, a
// step much larger than the range sigma stays sharp, the mirrored neighbours
// at the source's edges, and windows too wide to hold.

#include "engines/BilateralFilter.h"
#include "engines/tests/BlurTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>

namespace didora {
namespace {

using ResolutionIndependence::DummyProgressUpdateSink;

TEST(BilateralFilterTest, SetUpFollowsTheSpatialSigma)
{
    struct Case {
        double sigma;
        int size;
    } cases[] = {{0.2, 1}, {0.5, 1}, {0.6, 1}, {1.0, 3}, {1.2, 3}, {1.4, 5}, {10.8, 33}, {0.0, 1}, {-3.0, 1}};
    for (const Case& c : cases) {
        const BilateralFilter f(c.sigma, 25.0);
        EXPECT_EQ(f.size, c.size) << c.sigma;
        EXPECT_EQ(f.radius, c.size / 2) << c.sigma;
        EXPECT_EQ(f.count, c.size * c.size) << c.sigma;
    }
    BilateralFilter f(2.0, 25.0);
    f.BuildRangeTable8();
    ASSERT_EQ(f.rangeTable->size(), 256u);
    EXPECT_EQ((*f.rangeTable)[0], 1.0);
    EXPECT_DOUBLE_EQ((*f.rangeTable)[100], std::exp(-8.0));
    f.BuildRangeTable16();
    EXPECT_EQ(f.rangeTable->size(), 32769u);
}

template <typename T>
void ExpectNarrowWindowIsIdentity(double sigma)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    Image<T> source(format, Rect(3, -2, 23, 14));
    blurtest::FillRandom(source, 9);
    for (int x = 3; x < 23; x += 3)
        source.PixelAddress(x, 4)[3] = 0; // some transparent pixels
    Image<T> destination = blurtest::CopyOf(source);
    BilateralFilter f(sigma, sizeof(T) == 1 ? 25.0 : 3276.0);
    if (sizeof(T) == 1)
        f.BuildRangeTable8();
    else
        f.BuildRangeTable16();
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    f.Apply(destination, source, source.Bounds(), never, sink, 0.0, 1.0);
    EXPECT_EQ(blurtest::FirstDifference(source, destination), "") << "sigma " << sigma;
}

TEST(BilateralFilterTest, AWindowOnePixelWideIsTheIdentity)
{
    for (double sigma : {0.2, 0.5, 0.66}) { // W = 1, 2, 2
        ExpectNarrowWindowIsIdentity<unsigned char>(sigma);
        ExpectNarrowWindowIsIdentity<unsigned short>(sigma);
    }
}

/// The filtered value of a 3 x 3 window (t = 1, kS = 0.5) from its samples,
/// brightness differences and opacity, from the definition.
long double Expected3x3(const double samples[3][3], const int difference[3][3], const bool opaque[3][3], double kR)
{
    long double sum = 0.0L;
    long double value = 0.0L;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (!opaque[j][i])
                continue;
            const long double w = std::exp(-kR * difference[j][i] * difference[j][i]) *
                                  std::exp(-0.5 * ((1 - i) * (1 - i) + (1 - j) * (1 - j)));
            sum += w;
            value += w * samples[j][i];
        }
    }
    return value / sum;
}

TEST(BilateralFilterTest, AStepFarAboveTheRangeSigmaStaysSharp)
{
    // Grey 50 left of column 6, 150 from it: across the step a neighbour weighs
    // exp(-8) of one on the same side.
    const PixelFormat grey(ColorModelGray, 1, false);
    Image<unsigned char> source(grey, Rect(0, 0, 12, 12));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            source.PixelAddress(x, y)[0] = x < 6 ? 50 : 150;
    Image<unsigned char> destination(grey, source.Bounds());
    destination.Fill(0);
    BilateralFilter f(1.0, 25.0);
    f.BuildRangeTable8();
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    f.Apply(destination, source, source.Bounds(), never, sink, 0.0, 1.0);

    const bool all[3][3] = {{true, true, true}, {true, true, true}, {true, true, true}};
    const double left[3][3] = {{50, 50, 150}, {50, 50, 150}, {50, 50, 150}};
    const int leftDifference[3][3] = {{0, 0, 100}, {0, 0, 100}, {0, 0, 100}};
    const double right[3][3] = {{50, 150, 150}, {50, 150, 150}, {50, 150, 150}};
    const int rightDifference[3][3] = {{100, 0, 0}, {100, 0, 0}, {100, 0, 0}};
    const double kR = 1.0 / (2.0 * 25.0 * 25.0);
    const long double l = Expected3x3(left, leftDifference, all, kR);
    const long double r = Expected3x3(right, rightDifference, all, kR);
    EXPECT_LT(l - 50.0L, 0.1L);
    EXPECT_EQ(destination.PixelAddress(5, 6)[0], static_cast<int>(l));
    EXPECT_EQ(destination.PixelAddress(6, 6)[0], static_cast<int>(r));
    EXPECT_EQ(destination.PixelAddress(2, 6)[0], 50); // the whole window on one side
}

TEST(BilateralFilterTest, TransparentPixelsKeepTheirSamplesAndAreNotNeighbours)
{
    const PixelFormat rgba(ColorModelRGB, 3, true);
    Image<unsigned short> source(rgba, Rect(0, 0, 5, 5));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            unsigned short* p = source.PixelAddress(x, y);
            const bool clear = x == 2 && y != 2; // a transparent column, but for the centre
            p[0] = static_cast<unsigned short>(clear ? 30000 : 1000 + 10 * x + y);
            p[1] = 2000;
            p[2] = 3000;
            p[3] = clear ? 0 : (x == 3 ? 16384 : 32768);
        }
    }
    Image<unsigned short> destination(rgba, source.Bounds());
    destination.Fill(7);
    BilateralFilter f(1.0, 3276.0);
    f.BuildRangeTable16();
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    f.Apply(destination, source, source.Bounds(), never, sink, 0.0, 1.0);

    // The transparent pixel above the centre keeps the destination's samples.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(destination.PixelAddress(2, 1)[c], 7);
    // The centre averages itself and the opaque and half-opaque neighbours
    // only; brightness = trunc(mean / 32768 x 32768) of the colour samples.
    double samples[3][3];
    int difference[3][3];
    bool opaque[3][3];
    auto brightness = [](const unsigned short* p) {
        const double m = (static_cast<double>(p[0]) + p[1] + p[2]) / 3.0;
        return static_cast<int>(std::min(1.0, m / 32768.0) * 32768.0);
    };
    const int b0 = brightness(source.PixelAddress(2, 2));
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const unsigned short* p = source.PixelAddress(1 + i, 1 + j);
            samples[j][i] = p[0];
            difference[j][i] = std::abs(brightness(p) - b0);
            opaque[j][i] = p[3] != 0;
        }
    }
    const long double v = Expected3x3(samples, difference, opaque, 1.0 / (2.0 * 3276.0 * 3276.0));
    EXPECT_EQ(destination.PixelAddress(2, 2)[0], static_cast<int>(v));
    EXPECT_LT(destination.PixelAddress(2, 2)[0], 1100); // nothing of the 30000 beside it
    EXPECT_EQ(destination.PixelAddress(2, 2)[3], 32768);
    EXPECT_EQ(destination.PixelAddress(3, 2)[3], 16384); // alpha kept
}

TEST(BilateralFilterTest, NeighboursBeyondTheEdgesAreMirrored)
{
    // One row of four grey values: beyond the right edge the row mirrors
    // without repeating the edge pixel (..., v2, v3, v2), beyond the left edge
    // it repeats it (v0, v0, v1, ...); rows above and below repeat the row.
    const PixelFormat grey(ColorModelGray, 1, false);
    Image<unsigned char> source(grey, Rect(0, 0, 4, 1));
    const unsigned char v[4] = {10, 60, 20, 200};
    for (int x = 0; x < 4; ++x)
        source.PixelAddress(x, 0)[0] = v[x];
    Image<unsigned char> destination(grey, source.Bounds());
    BilateralFilter f(1.0, 1e6); // range weights all but 1
    f.BuildRangeTable8();
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    f.Apply(destination, source, source.Bounds(), never, sink, 0.0, 1.0);

    const double e = std::exp(-0.5);
    // Each window column weighs (e + 1 + e) x its column weight (1 or e).
    auto mean = [&](double a, double b, double c) { return (e * a + b + e * c) / (e + 1.0 + e); };
    EXPECT_EQ(destination.PixelAddress(3, 0)[0], static_cast<int>(mean(v[2], v[3], v[2])));
    EXPECT_EQ(destination.PixelAddress(0, 0)[0], static_cast<int>(mean(v[0], v[0], v[1])));
    EXPECT_NE(static_cast<int>(mean(v[2], v[3], v[2])), static_cast<int>(mean(v[2], v[3], v[3])));
}

TEST(BilateralFilterTest, APartOfATransparentPictureFiltersLikeTheWhole)
{
    // A 40 x 30 picture transparent but for (10, 8) .. (30, 22): filtering
    // (12, 10) .. (28, 20) from the whole picture, or from the part the
    // windows reach folded at the whole picture's bounds, gives the same.
    const PixelFormat rgba(ColorModelRGB, 3, true);
    Image<unsigned char> whole(rgba, Rect(0, 0, 40, 30));
    whole.Fill(0);
    Image<unsigned char> part(rgba, Rect(10, 8, 30, 22));
    blurtest::FillRandom(part, 4);
    whole.CopyOverlapFrom(part);
    BilateralFilter f(1.5, 25.0); // a 5 x 5 window
    f.BuildRangeTable8();
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    const Rect inner(12, 10, 28, 20);
    Image<unsigned char> fromWhole(rgba, whole.Bounds());
    fromWhole.Fill(0);
    Image<unsigned char> fromPart(rgba, whole.Bounds());
    fromPart.Fill(0);
    f.Apply(fromWhole, whole, inner, never, sink, 0.0, 1.0);
    const Rect bounds = whole.Bounds();
    f.Apply(fromPart, part, inner, never, sink, 0.0, 1.0, &bounds);
    EXPECT_EQ(blurtest::FirstDifference(fromWhole, fromPart), "");
    // At an edge of the whole picture the fold mirrors the part's pixels.
    Image<unsigned char> edge(rgba, Rect(0, 0, 12, 12));
    blurtest::FillRandom(edge, 5);
    Image<unsigned char> edgeWhole(rgba, Rect(0, 0, 12, 30));
    edgeWhole.Fill(0);
    edgeWhole.CopyOverlapFrom(edge);
    Image<unsigned char> a(rgba, edgeWhole.Bounds());
    a.Fill(0);
    Image<unsigned char> b(rgba, edgeWhole.Bounds());
    b.Fill(0);
    const Rect corner(0, 0, 6, 6);
    f.Apply(a, edgeWhole, corner, never, sink, 0.0, 1.0);
    const Rect edgeBounds = edgeWhole.Bounds();
    f.Apply(b, edge, corner, never, sink, 0.0, 1.0, &edgeBounds);
    EXPECT_EQ(blurtest::FirstDifference(a, b), "");
}

/// Filters `source` over `rect` in vector lanes of `bits` and one pixel at a
/// time (the same filter otherwise), and in lanes with the source as its own
/// destination; returns the first difference from the one-pixel result.
template <typename T>
std::string LanesAgainstOnePixelAtATime(BilateralFilter& f, const Image<T>& source, const Rect& rect,
                                        const Rect* foldBounds, const SingleChannelImage<unsigned char>* only, int bits)
{
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    Image<T> lanes = blurtest::CopyOf(source);
    Image<T> single = blurtest::CopyOf(source);
    Image<T> inPlace = blurtest::CopyOf(source);
    f.laneBits = bits;
    f.Apply(lanes, source, rect, never, sink, 0.0, 1.0, foldBounds, only);
    f.Apply(inPlace, inPlace, rect, never, sink, 0.0, 1.0, foldBounds, only);
    f.laneBits = 0;
    f.Apply(single, source, rect, never, sink, 0.0, 1.0, foldBounds, only);
    const std::string inLanes = blurtest::FirstDifference(lanes, single);
    if (!inLanes.empty())
        return inLanes;
    const std::string own = blurtest::FirstDifference(inPlace, single);
    return own.empty() ? own : "in place: " + own;
}

/// Where a source with alpha is transparent: nowhere; scattered pixels and a
/// block at the bottom right; or bands of whole rows and of columns wider than
/// a group of lanes (window rows and lanes' taps that weigh nothing at all).
enum class Holes { None, Scattered, Bands };

template <typename T>
void ExpectLanesGiveTheSameBits(const PixelFormat& format, double sigma, int32_t width, int32_t height, Holes holes,
                                bool partial, bool withOnly, unsigned seed)
{
    Image<T> source(format, Rect(-3, 5, -3 + width, 5 + height));
    blurtest::FillRandom(source, seed);
    if (format.hasAlpha) {
        // Transparent pixels, as centres and as neighbours, and steps.
        for (int32_t y = source.Bounds().top; y < source.Bounds().bottom; ++y)
            for (int32_t x = source.Bounds().left; x < source.Bounds().right; ++x) {
                T* p = source.PixelAddress(x, y);
                const int32_t u = x - source.Bounds().left;
                const int32_t v = y - source.Bounds().top;
                const bool band = u < 3 || (v / 4) % 3 == 1 || (u >= width / 2 && u < width / 2 + 11);
                if ((holes == Holes::Scattered && ((x * 7 + y * 3) % 5 == 0 || (x > 4 && y > 9))) ||
                    (holes == Holes::Bands && band))
                    p[format.AlphaIndex()] = 0;
            }
    }
    BilateralFilter f(sigma, sizeof(T) == 1 ? 25.0 : 3276.0);
    if (sizeof(T) == 1)
        f.BuildRangeTable8();
    else
        f.BuildRangeTable16();
    const Rect whole = source.Bounds();
    // A rectangle reaching beyond the source on the left and cut on the right.
    const Rect rect(whole.left - 2, whole.top + 1, whole.right - 1, whole.bottom);
    SingleChannelImage<unsigned char> only(Rect(whole.left, whole.top, whole.left + width / 2, whole.bottom));
    for (int32_t y = only.Bounds().top; y < only.Bounds().bottom; ++y)
        for (int32_t x = only.Bounds().left; x < only.Bounds().right; ++x)
            *only.SampleAddress(x, y) = static_cast<unsigned char>((x + 2 * y) % 3 != 0);
    // Held in part: the fold at a larger rectangle, transparent beyond the
    // source.
    const Rect fold(whole.left - 4, whole.top - 6, whole.right + 5, whole.bottom + 3);
    for (const int bits : {256, 512})
        EXPECT_EQ(
            LanesAgainstOnePixelAtATime(f, source, rect, partial ? &fold : nullptr, withOnly ? &only : nullptr, bits),
            "")
            << bits << "-bit lanes, depth " << sizeof(T) * 8 << ", channels " << format.colorChannels
            << (format.hasAlpha ? "+alpha" : "") << ", sigma " << sigma << ", " << width << " x " << height
            << (holes == Holes::Scattered ? ", holes" : (holes == Holes::Bands ? ", bands" : ""))
            << (partial ? ", held in part" : "") << (withOnly ? ", only" : "");
}

// Neighbouring pixels of a row are filtered together in vector lanes where
// the processor allows; each must keep the bits of the one-pixel kernel for
// every depth, channel count, width (whole groups and pixels left over),
// window, transparency, fold and `only` mask.
TEST(BilateralFilterTest, VectorLanesGiveTheBitsOfOnePixelAtATime)
{
    struct Case {
        PixelFormat format;
        double sigma;
        int32_t width, height;
        Holes holes;
        bool partial, only;
    } cases[] = {
        {PixelFormat(ColorModelRGB, 3, true), 1.5, 37, 21, Holes::Scattered, false, false},
        {PixelFormat(ColorModelRGB, 3, true), 3.0, 8, 12, Holes::None, false, false},
        {PixelFormat(ColorModelRGB, 3, true), 1.0, 7, 9, Holes::Scattered, true, true},
        {PixelFormat(ColorModelRGB, 3, true), 4.2, 41, 30, Holes::Scattered, true, true},
        {PixelFormat(ColorModelRGB, 3, false), 2.0, 25, 17, Holes::None, false, true},
        {PixelFormat(ColorModelGray, 1, true), 2.0, 33, 13, Holes::Scattered, false, false},
        {PixelFormat(ColorModelGray, 1, false), 1.2, 19, 11, Holes::None, true, false},
        {PixelFormat(ColorModelCMYK, 4, true), 1.5, 26, 14, Holes::Scattered, false, true},
        {PixelFormat(ColorModelRGB, 2, false), 1.5, 17, 10, Holes::None, false, false},
        {PixelFormat(ColorModelRGB, 5, true), 1.5, 17, 10, Holes::Scattered, true, false},
        {PixelFormat(ColorModelRGB, 3, true), 3.0, 37, 29, Holes::Bands, false, false},
        {PixelFormat(ColorModelRGB, 3, true), 1.5, 30, 26, Holes::Bands, true, true},
        {PixelFormat(ColorModelGray, 1, true), 2.2, 29, 25, Holes::Bands, true, false},
        // Wider than one band of columns walked row by row, with pixels left
        // over at the right of the last band.
        {PixelFormat(ColorModelRGB, 3, true), 1.5, 150, 11, Holes::Bands, true, true},
        {PixelFormat(ColorModelGray, 1, true), 1.0, 263, 6, Holes::Scattered, false, false},
        // Windows of one, three and five taps a row, which holes cut to 0 - 5
        // taps: a row's taps go four at a time, with 0 - 3 left over.
        {PixelFormat(ColorModelRGB, 3, true), 0.3, 20, 9, Holes::Scattered, false, false},
        {PixelFormat(ColorModelRGB, 3, true), 0.9, 23, 15, Holes::Bands, false, false},
        {PixelFormat(ColorModelGray, 1, true), 1.6, 21, 14, Holes::Bands, true, false},
    };
    unsigned seed = 11;
    for (const Case& c : cases) {
        ExpectLanesGiveTheSameBits<unsigned char>(c.format, c.sigma, c.width, c.height, c.holes, c.partial, c.only,
                                                  seed++);
        ExpectLanesGiveTheSameBits<unsigned short>(c.format, c.sigma, c.width, c.height, c.holes, c.partial, c.only,
                                                   seed++);
    }
}

TEST(BilateralFilterTest, AWindowTooWideIsRefused)
{
    BilateralFilter f(400.0, 25.0);
    f.BuildRangeTable8();
    Image<unsigned char> source(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, 4, 4));
    source.Fill(1);
    Image<unsigned char> destination(source.format, source.Bounds());
    DummyAbortTester never;
    DummyProgressUpdateSink sink;
    EXPECT_THROW(f.Apply(destination, source, source.Bounds(), never, sink, 0.0, 1.0), std::bad_alloc);
}

} // namespace
} // namespace didora
