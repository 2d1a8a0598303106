/*
 * Checks bilinear sampling and gradients against results computed independently in double. Source
 * defines the test picture as a formula; MakeSource stores it in an image and Reference
 * interpolates the same formula, so both sides share their input but not their arithmetic. Colour
 * images follow one of two edge rules: with alpha, outside neighbours count as transparent, and
 * without it the position is clamped to the picture. Single-channel images instead read a settable
 * outside value beyond their bounds.
 */
#include "image/core/Image.h"
#include "image/core/SingleChannelImage.h"

#include "image/tests/core/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;
using V = std::vector<int>;

// The origin is away from zero and differs per axis, so mixing up x and y or forgetting to
// subtract the origin changes the result.
const Rect kBounds(10, 20, 14, 23); // 4 x 3

/// Pixel (x, y) of the test images: colour from the position, alpha varying.
V Source(int x, int y, int scale, bool alpha)
{
    // Pixel (11, 21) has gx = 1 and gy = 1, which gives 35, 170, 60 and alpha 150 at scale 1. The
    // largest sample is 200, which fits a byte, and at scale 128 it is 25600, still below 32768.
    const int gx = x - kBounds.left, gy = y - kBounds.top;
    V v = {(10 + gx * 20 + gy * 5) * scale, (200 - gx * 30) * scale, (gy * 60) * scale};
    if (alpha)
        v.push_back((gx == 0 ? 200 : 100 + gy * 50) * scale);
    return v;
}

template <typename T>
Image<T> MakeSource(bool alpha, int scale)
{
    // The format must have as many samples as Source returns, four with alpha and three without,
    // since the inner loop writes every value of the vector.
    Image<T> image(alpha ? Rgba() : Rgb(), kBounds);
    for (int y = kBounds.top; y < kBounds.bottom; ++y)
        for (int x = kBounds.left; x < kBounds.right; ++x) {
            const V v = Source(x, y, scale, alpha);
            for (size_t i = 0; i < v.size(); ++i)
                image.PixelAddress(x, y)[i] = static_cast<T>(v[i]);
        }
    return image;
}

/// The reference rule in double: alpha-weighted for images with alpha (with
/// outside neighbours transparent), edge-clamped otherwise. Returns the
/// samples before truncation; alpha last.
std::vector<double> Reference(double x, double y, int scale, bool alpha)
{
    const int cc = 3;
    if (!alpha) {
        // Stopping 0.01 short of the right edge keeps floor(x) on the last column, 13, with a
        // fraction of 0.99. The argument order of std::min matters for NaN: the comparison is
        // false, so the first argument, the edge, is returned.
        x = x < kBounds.left ? kBounds.left : std::min(kBounds.right - 0.01, x);
        y = y < kBounds.top ? kBounds.top : std::min(kBounds.bottom - 0.01, y);
    }
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    // The weights run down the left column first and then down the right one, and px and py list
    // the neighbours in the same order.
    const double w[4] = {(1 - fx) * (1 - fy), (1 - fx) * fy, fx * (1 - fy), fx * fy};
    const int px[4] = {ix, ix, ix + 1, ix + 1}, py[4] = {iy, iy + 1, iy, iy + 1};
    std::vector<double> out(alpha ? 4 : 3, 0.0);
    if (!alpha) {
        // A missing neighbour is replaced by one that exists, but not symmetrically. In the last
        // row the lower right neighbour becomes the upper left pixel, not the right one, which
        // gives the left pixel three of the four shares at a half-way position.
        const bool below = iy + 1 < kBounds.bottom, right = ix + 1 < kBounds.right;
        V n[4];
        n[0] = Source(ix, iy, scale, false);
        n[1] = below ? Source(ix, iy + 1, scale, false) : n[0];
        n[2] = right ? Source(ix + 1, iy, scale, false) : n[0];
        n[3] = right ? (below ? Source(ix + 1, iy + 1, scale, false) : n[0]) : n[1];
        for (int c = 0; c < cc; ++c)
            for (int k = 0; k < 4; ++k)
                out[c] += w[k] * n[k][c];
        return out;
    }
    double a = 0;
    double ca[4] = {0, 0, 0, 0};
    V n[4];
    // An outside neighbour keeps an alpha share of 0 but its weight is not handed to the others,
    // so alpha fades out past the edge. At (9.5, 21) only pixel (10, 21) counts, with 0.5 * 200 =
    // 100.
    for (int k = 0; k < 4; ++k) {
        if (kBounds.ContainsPoint(IntPoint(px[k], py[k]))) {
            n[k] = Source(px[k], py[k], scale, true);
            ca[k] = w[k] * n[k][3];
        }
        a += ca[k];
    }
    out[3] = a;
    for (int c = 0; c < cc; ++c) {
        // Dividing by the summed alpha undoes the fading for the colours, so an edge colour stays
        // unchanged. Neighbours without a share are skipped because their vector may be empty. A
        // total alpha of 0 leaves no colour to compute, and -1 marks that case.
        double v = 0;
        for (int k = 0; k < 4; ++k)
            if (ca[k] != 0)
                v += ca[k] * n[k][c];
        out[c] = a == 0 ? -1 : v / a;
    }
    return out;
}

struct Point {
    double x, y;
};

// The points cover pixel centres, quarter and half positions, and places half a pixel to several
// pixels outside. Points such as (14, 23) have no inside neighbour at all, so they are transparent
// with alpha and clamped to the corner without it.
const Point kPoints[] = {
    {11.25, 21.5}, {10.0, 20.0}, {13.0, 22.0}, {12.5, 22.5},  {9.5, 21.0},  {9.5, 19.5},
    {13.5, 21.0},  {11.0, 23.5}, {100.0, 21.0}, {-50.0, -7.0}, {14.0, 23.0}, {12.999, 20.001},
};

TEST(ImageSampling, IntegerAndRealResultsFollowTheRule)
{
    for (bool alpha : {true, false})
        for (const Point& p : kPoints) {
            SCOPED_TRACE(testing::Message() << (alpha ? "alpha" : "no alpha") << " at " << p.x << "," << p.y);
            const std::vector<double> ref8 = Reference(p.x, p.y, 1, alpha);
            const std::vector<double> ref16 = Reference(p.x, p.y, 128, alpha);
            const Image<uint8_t> image8 = MakeSource<uint8_t>(alpha, 1);
            const Image<uint16_t> image16 = MakeSource<uint16_t>(alpha, 128);
            const int n = alpha ? 4 : 3;

            // The result starts with 1 to 4 so that a colour sample left alone can be recognised
            // below.
            Pixel<uint8_t> p8 = MakePixel<uint8_t>(image8.format, {1, 2, 3, 4});
            image8.SampleBilinear(DoublePoint(p.x, p.y), p8);
            Pixel<uint16_t> p16 = MakePixel<uint16_t>(image16.format, {1, 2, 3, 4});
            image16.SampleBilinear(DoublePoint(p.x, p.y), p16);
            Pixel<double> d8(image8.format), d16(image16.format);
            image8.SampleBilinearDouble(DoublePoint(p.x, p.y), d8);
            image16.SampleBilinearToDouble(DoublePoint(p.x, p.y), d16);
            Pixel<float> f8(image8.format), f16(image16.format);
            image8.SampleBilinearToFloat(static_cast<float>(p.x), static_cast<float>(p.y), f8);
            image16.SampleBilinearToFloat(static_cast<float>(p.x), static_cast<float>(p.y), f16);

            const bool transparent = alpha && ref8[3] == 0;
            for (int c = 0; c < n; ++c) {
                SCOPED_TRACE(c);
                // Without any alpha the samplers must not touch the colours, and the reference
                // holds only its marker there. Alpha itself is still compared, and has to be 0.
                if (transparent && c < 3) {
                    // Colour samples keep what the result held.
                    EXPECT_EQ(p8.data[c], c + 1);
                    EXPECT_EQ(p16.data[c], c + 1);
                    continue;
                }
                // Integer results are truncated, not rounded, hence the plain casts of the
                // reference.
                EXPECT_EQ(p8.data[c], static_cast<int>(ref8[c]));
                EXPECT_EQ(p16.data[c], static_cast<int>(ref16[c]));
                EXPECT_NEAR(d8.data[c], ref8[c], 1e-9);
                EXPECT_NEAR(d16.data[c], ref16[c], 1e-7);
                // Here the coordinates were narrowed to float as well, and 12.999 has no exact
                // float value. The 16-bit samples are 128 times larger, so their tolerance is
                // wider too.
                EXPECT_NEAR(f8.data[c], ref8[c], 1e-3);
                EXPECT_NEAR(f16.data[c], ref16[c], 0.5);
            }
        }
}

TEST(ImageSampling, EdgeRules)
{
    // With alpha, half a pixel left of the edge on a pixel row: half the edge
    // alpha, the edge colour.
    const Image<uint8_t> alpha8 = MakeSource<uint8_t>(true, 1);
    Pixel<uint8_t> p(alpha8.format);
    alpha8.SampleBilinear(DoublePoint(kBounds.left - 0.5, 21.0), p);
    const V edge = Source(kBounds.left, 21, 1, true);
    EXPECT_EQ(Samples(p), (V{edge[0], edge[1], edge[2], edge[3] / 2}));

    // All four neighbours outside, far away and NaN: alpha 0, colour kept.
    for (const Point& q : {Point{-3.0, 21.0}, Point{12.0, 40.0}, Point{1e300, 1e300},
                           Point{std::numeric_limits<double>::quiet_NaN(), 21.0},
                           Point{std::numeric_limits<double>::infinity(), 21.0}}) {
        // The values 1e300, infinity and NaN have no integer pixel position, yet they must behave
        // like any point outside. The old alpha of 8 has to become 0 while 5, 6 and 7 stay.
        Pixel<uint16_t> r = MakePixel<uint16_t>(Rgba(), {5, 6, 7, 8});
        MakeSource<uint16_t>(true, 128).SampleBilinear(DoublePoint(q.x, q.y), r);
        EXPECT_EQ(Samples(r), (V{5, 6, 7, 0})) << q.x << "," << q.y;
    }

    // Inside the rect but every neighbour transparent: the same.
    Image<uint8_t> clear(Rgba(), kBounds);
    clear.Fill(0);
    Pixel<uint8_t> kept = MakePixel<uint8_t>(Rgba(), {5, 6, 7, 8});
    clear.SampleBilinear(DoublePoint(11.5, 21.5), kept);
    EXPECT_EQ(Samples(kept), (V{5, 6, 7, 0}));

    // Without alpha: far outside gives the nearest corner; right + 5 reads the
    // last column (fx = 0.99 against itself); NaN is clamped onto the edge.
    const Image<uint8_t> rgb8 = MakeSource<uint8_t>(false, 1);
    Pixel<uint8_t> c(rgb8.format);
    rgb8.SampleBilinear(DoublePoint(-1000.0, -1000.0), c);
    EXPECT_EQ(Samples(c), Source(10, 20, 1, false));
    rgb8.SampleBilinear(DoublePoint(1e9, 1e9), c);
    EXPECT_EQ(Samples(c), Source(13, 22, 1, false));
    rgb8.SampleBilinear(DoublePoint(kBounds.right + 5.0, 21.0), c);
    EXPECT_EQ(Samples(c), Source(13, 21, 1, false));
    rgb8.SampleBilinear(DoublePoint(std::numeric_limits<double>::quiet_NaN(), 20.0), c);
    EXPECT_EQ(Samples(c), Source(13, 20, 1, false));

    // Last row between two columns: 0.75 P00 + 0.25 P10, not their average.
    rgb8.SampleBilinear(DoublePoint(11.5, kBounds.bottom - 0.5), c);
    const V p00 = Source(11, 22, 1, false), p10 = Source(12, 22, 1, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.data[i], static_cast<int>(0.75 * p00[i] + 0.25 * p10[i])) << i;
}

TEST(SingleChannelSampling, BilinearValueAndOutside)
{
    SingleChannelImage<uint8_t> mask(Rect(0, 0, 3, 3));
    mask.Fill(7);
    *mask.PixelAddress(0, 0) = 201;
    // The outside value is still 0 at this point, so the result is 0.5 * 201 = 100.5 before
    // truncation.
    EXPECT_EQ(mask.SampleBilinear(DoublePoint(-0.5, 0.0)), 100); // half of 201, truncated
    EXPECT_EQ(mask.SampleBilinear(DoublePoint(1.5, 1.25)), 7);    // all four 7: exactly 7
    EXPECT_EQ(mask.SampleBilinear(DoublePoint(-9.0, 1.0)), 0);
    // The outside value is read at sampling time, so changing it affects the following calls
    // without touching any pixel.
    mask.outsideValue = 50;
    EXPECT_EQ(mask.SampleBilinear(DoublePoint(-9.0, 1.0)), 50);
    EXPECT_EQ(mask.SampleBilinear(DoublePoint(std::numeric_limits<double>::quiet_NaN(), 1.0)), 50);
    // 201 and 7 at fx = 0.5 on row 0: (201 + 7) / 2 = 104.
    EXPECT_EQ(mask.SampleBilinear(DoublePoint(0.5, 0.0)), 104);

    SingleChannelImage<uint16_t> m16(Rect(0, 0, 2, 1));
    *m16.PixelAddress(0, 0) = 32768;
    *m16.PixelAddress(1, 0) = 1;
    // Row 1 lies outside (0): (32768 * 0.75 + 0 * 0.25) * 0.5 + (1 * 0.75) * 0.5
    EXPECT_EQ(m16.SampleBilinear(DoublePoint(0.5, 0.25)), static_cast<uint16_t>(32768 * 0.75 * 0.5 + 0.75 * 0.5));

    SingleChannelImage<float> field(Rect(0, 0, 2, 2));
    field.Fill(0.25f);
    // The comparison is exact although 0.3 and 0.7 have no exact binary form: four equal
    // neighbours must return their value without rounding error.
    EXPECT_EQ(field.SampleBilinear(DoublePoint(0.3, 0.7)), 0.25f);
    *field.PixelAddress(1, 1) = 1.25f;
    // Three neighbours of 0.25 and one of 1.25 average to 0.5.
    EXPECT_FLOAT_EQ(field.SampleBilinear(DoublePoint(0.5, 0.5)), 0.5f);
}

/// Every quarter-pixel position over and around a view into a larger image
/// (its rows longer than its width, its corner off the origin): the four
/// neighbours read straight from the rows inside, the outside value beyond,
/// against the formula over bounds-checked reads.
TEST(SingleChannelSampling, BilinearReadsTheRightNeighbours)
{
    SingleChannelImage<uint8_t> whole(Rect(-7, 3, 9, 12));
    // One step right changes the value by 37 and one step down by 91, modulo 256, so reading the
    // wrong neighbour or using the wrong row length gives a different number.
    for (int32_t y = 3; y < 12; ++y)
        for (int32_t x = -7; x < 9; ++x)
            *whole.PixelAddress(x, y) = static_cast<uint8_t>((x * 37 + y * 91) & 255);
    SingleChannelImage<uint8_t> view(whole, Rect(-5, 4, 4, 10));
    // The picture has real pixels all around the view. The value 13 has to be used there instead
    // of them.
    view.outsideValue = 13;
    const Rect r = view.Bounds();
    int compared = 0;
    // Quarter steps are exact in binary, so the loops do not drift and reach their last position.
    // The start lies far enough out to include positions where no neighbour is inside.
    for (double y = r.top - 1.75; y <= r.bottom + 0.75; y += 0.25) {
        for (double x = r.left - 1.75; x <= r.right + 0.75; x += 0.25) {
            uint8_t expected = view.outsideValue;
            // From one pixel before the first column or row up to the far edge, at least one
            // neighbour can lie inside the view. Everywhere else the outside value is expected
            // unchanged.
            if (x >= r.left - 1.0 && x < r.right && y >= r.top - 1.0 && y < r.bottom) {
                const int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
                const double fx = x - ix, fy = y - iy;
                const uint8_t v00 = view.GetValue(IntPoint(ix, iy)), v01 = view.GetValue(IntPoint(ix, iy + 1));
                const uint8_t v10 = view.GetValue(IntPoint(ix + 1, iy)), v11 = view.GetValue(IntPoint(ix + 1, iy + 1));
                expected = (v00 == v01 && v00 == v10 && v00 == v11)
                               ? v00
                               : static_cast<uint8_t>((v00 * (1.0 - fy) + v01 * fy) * (1.0 - fx) +
                                                      (v10 * (1.0 - fy) + v11 * fy) * fx);
            }
            ASSERT_EQ(view.SampleBilinear(DoublePoint(x, y)), expected) << x << "," << y;
            ++compared;
        }
    }
    // Guards against loops that run too few times to prove anything. The ranges give 35 rows of 47
    // positions, 1645 in all.
    EXPECT_GT(compared, 500);
}

TEST(SingleChannelSampling, Gradients)
{
    SingleChannelImage<float> field(Rect(0, 0, 3, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            *field.PixelAddress(x, y) = static_cast<float>(x * 2 + y * 10);
    field.outsideValue = 100.0f;
    // The gradient is half the difference of the two neighbours on each axis: (14 - 10) / 2 = 2
    // across and (22 - 2) / 2 = 10 down, the slopes of the filled plane.
    const Vector2<float> inner = field.GradientAt(IntPoint(1, 1));
    EXPECT_EQ(inner, Vector2<float>(2.0f, 10.0f));
    // The corner reads the outside value for its two missing neighbours.
    const Vector2<float> corner = field.GradientAt(IntPoint(0, 0));
    EXPECT_EQ(corner, Vector2<float>((2.0f - 100.0f) * 0.5f, (10.0f - 100.0f) * 0.5f));
    // Gradient returns doubles even for a float image. At the lower right corner the outside value
    // stands in for the right and lower neighbours, giving 39 and 43.
    const Vector2<double> wide = field.Gradient(IntPoint(2, 2));
    EXPECT_EQ(wide.x, (100.0 - 22.0) * 0.5);
    EXPECT_EQ(wide.y, (100.0 - 14.0) * 0.5);

    SingleChannelImage<double> d(Rect(5, 5, 6, 6));
    *d.PixelAddress(5, 5) = 3.0;
    d.outsideValue = 1.0;
    // Both neighbours on each axis are outside and equal, so they cancel; the pixel's own value 3
    // plays no part.
    EXPECT_EQ(d.GradientAt(IntPoint(5, 5)), Vector2<double>(0.0, 0.0));
    // The point itself may lie outside. Its left neighbour is the single pixel 3 and the right one
    // reads 1, which gives -1.
    EXPECT_EQ(d.GradientAt(IntPoint(6, 5)), Vector2<double>((1.0 - 3.0) * 0.5, 0.0));
}

} // namespace
} // namespace didora
