// The smear along a flow field: walk lengths, walk ends, the mask's
// threshold, wrapping, clamped and wrapped bilinear samples, the alpha
// convention of outputs with alpha, cancellation.

#include "engines/SmearAlongFlow.h"

#include "engines/RecursiveGaussianLine.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace didora {
namespace {

const PixelFormat kGray(ColorModelGray, 1, false);

/// A one-row grey image whose pixel x holds values[x].
template <typename T>
Image<T> Row(const std::vector<int>& values, int32_t top = 0)
{
    Image<T> image(kGray, Rect(0, top, static_cast<int32_t>(values.size()), top + 1));
    for (size_t x = 0; x < values.size(); ++x)
        *image.PixelAddress(static_cast<int32_t>(x), top) = static_cast<T>(values[x]);
    return image;
}

template <typename T>
SingleChannelImage<T> FullMask(const Rect& r)
{
    SingleChannelImage<T> mask(r);
    mask.Fill(SampleTraits<T>::kMax);
    return mask;
}

/// The output of smearing a one-row grey image along (1, 0), pixel `x` only.
template <typename T>
int SmearedAt(const std::vector<int>& values, int32_t x, int32_t length, const SingleChannelImage<T>* mask = nullptr,
              bool wrap = false, Vector2<float> direction = Vector2<float>(1.0f, 0.0f))
{
    const Image<T> color = Row<T>(values);
    Image<T> out = Row<T>(std::vector<int>(values.size(), 0));
    const SingleChannelImage<T> full = FullMask<T>(color.Bounds());
    const Rect pixel(x, 0, x + 1, 1);
    const KWResult r = SmearAlongConstant<T>(direction, color, mask ? mask : &full, color.Bounds(), out, pixel, length,
                                             wrap, color.Bounds(), nullptr, nullptr, 0.0, 1.0);
    EXPECT_EQ(r.Code(), 0);
    return *out.PixelAddress(x, 0);
}

TEST(SmearAlongFlowTest, StepsPerDirectionFollowTheLength)
{
    // Distinct powers keep every point's share visible in the mean.
    const std::vector<int> values = {0, 1, 2, 4, 8, 16, 32, 64, 128, 100, 50};
    for (const int32_t length : {0, 1, 2, 7, -5}) {
        // Lengths below 2 (and negative ones, kept to 0) give one step.
        const int steps = std::max(1, std::max(length, 0) / 2);
        double sum = values[5];
        for (int k = 1; k <= steps; ++k)
            sum += values[static_cast<size_t>(5 + k)] + values[static_cast<size_t>(5 - k)];
        const int mean = static_cast<int>(sum / (2 * steps + 1) + 0.5);
        EXPECT_EQ(SmearedAt<unsigned char>(values, 5, length), mean) << "length " << length;
    }
    // Length 7: exactly three points each way.
    EXPECT_EQ(SmearedAt<unsigned char>(values, 5, 7), 36);
}

TEST(SmearAlongFlowTest, WalksEndAtTheWalkBoundsUnlessTheyWrap)
{
    const std::vector<int> values = {10, 20, 30, 40, 200};
    // The last pixel: its forward step leaves the bounds at once, so it is the
    // mean of itself and two backward points.
    EXPECT_EQ(SmearedAt<unsigned char>(values, 4, 4), 90);
    // The first pixel: two forward points, no backward walk.
    EXPECT_EQ(SmearedAt<unsigned char>(values, 0, 4), 20);
    // Wrapped, the walks run their two points each way: 200 + 10 + 20 + 40 + 30.
    EXPECT_EQ(SmearedAt<unsigned char>(values, 4, 4, nullptr, true), 60);
    EXPECT_EQ(SmearedAt<unsigned char>(values, 0, 4, nullptr, true), 60);
}

TEST(SmearAlongFlowTest, PointsBelowTheMaskThresholdAreSkippedButTheWalkGoesOn)
{
    const std::vector<int> values = {0, 60, 90, 120, 150, 180, 210};
    for (int depth = 0; depth < 2; ++depth) {
        const Rect r(0, 0, 7, 1);
        auto check = [&](auto zero) {
            using T = decltype(zero);
            SingleChannelImage<T> mask = FullMask<T>(r);
            // Below the threshold at x = 4 and 2: 127 (8 bits) and 16384 (16 bits).
            const T below = sizeof(T) == 1 ? 127 : 16384;
            *mask.PixelAddress(4, 0) = below;
            *mask.PixelAddress(2, 0) = below;
            // Pixel 3 with three steps each way: 4 and 2 skip, 5, 6, 1, 0 count.
            EXPECT_EQ(SmearedAt<T>(values, 3, 6, &mask), 114); // 570 / 5
            // At the threshold itself they count.
            const T at = sizeof(T) == 1 ? 128 : 16385;
            *mask.PixelAddress(4, 0) = at;
            *mask.PixelAddress(2, 0) = at;
            EXPECT_EQ(SmearedAt<T>(values, 3, 6, &mask), 116); // 810 / 7 = 115.7
            // A pixel whose mask is 0 is not written.
            *mask.PixelAddress(3, 0) = 0;
            EXPECT_EQ(SmearedAt<T>(values, 3, 6, &mask), 0);
        };
        if (depth == 0)
            check(static_cast<unsigned char>(0));
        else
            check(static_cast<unsigned short>(0));
    }
}

TEST(SmearAlongFlowTest, HalfPixelStepsSampleBilinearlyAndClampAtTheEdge)
{
    // (0.5, 0): points half a pixel apart, each the mean of two neighbours.
    const std::vector<int> values = {0, 100, 200, 40};
    // Pixel 1, two points each way: 150, 200 forward; 50, 0 backward.
    EXPECT_EQ(SmearedAt<unsigned char>(values, 1, 4, nullptr, false, Vector2<float>(0.5f, 0.0f)),
              100); // (100 + 150 + 200 + 50 + 0) / 5
    // Pixel 3: the forward points leave the bounds (x = 3.5 truncates to 3,
    // inside; 4.0 to 4, outside); the clamped sample at 3.5 reads the last
    // column: 40. Backward: 120, 200.
    EXPECT_EQ(SmearedAt<unsigned char>(values, 3, 4, nullptr, false, Vector2<float>(0.5f, 0.0f)),
              100); // (40 + 40 + 120 + 200) / 4
}

TEST(SmearAlongFlowTest, BilinearSamplesClampedAndWrapped)
{
    Image<unsigned short> image(kGray, Rect(10, 20, 13, 22));
    const int v[2][3] = {{1000, 2000, 3000}, {5000, 7000, 32768}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            *image.PixelAddress(10 + x, 20 + y) = static_cast<unsigned short>(v[y][x]);
    int32_t out = 0;
    SampleBilinearClamped(image, 10.0f, 20.0f, &out);
    EXPECT_EQ(out, 1000);
    SampleBilinearClamped(image, 10.5f, 20.0f, &out);
    EXPECT_EQ(out, 1500);
    SampleBilinearClamped(image, 11.25f, 20.5f, &out); // 0.75 (2000 + 7000) / 2 + 0.25 (3000 + 32768) / 2
    EXPECT_EQ(out, 7846);
    SampleBilinearClamped(image, -3.0f, 20.0f, &out); // clamped to the first column
    EXPECT_EQ(out, 1000);
    SampleBilinearClamped(image, 10.0f, 100.0f, &out); // clamped to y = 21.99: the last row repeats
    EXPECT_EQ(out, 5000);
    SampleBilinearClamped(image, 12.5f, 20.0f, &out); // the last column repeats
    EXPECT_EQ(out, 3000);
    // Wrapped: the far corners come from the other side.
    SampleBilinearWrapped(image.Bounds(), image, 12.5f, 21.0f, &out);
    EXPECT_EQ(out, 18884); // (32768 + 5000) / 2
    EXPECT_EQ(WrapIntoRange(13.0f, 10, 3), 10.0f);
    EXPECT_EQ(WrapIntoRange(9.5f, 10, 3), 12.5f);
    // Just below the low end: never the high end itself.
    EXPECT_LT(WrapIntoRange(-1e-6f, 0, 6000), 6000.0f);
}

/// Positions inside the wrap range and at and beyond its ends wrap as their
/// definition says: WrapIntoRange is low + WrapCoordinate(x - low, period)
/// kept below the end, and the wrapped sample's far corners are the next
/// column and row or, after the last, the first.
TEST(SmearAlongFlowTest, WrappingInsideTheRangeAndAtItsEndsFollowsTheRemainder)
{
    struct WrapCase {
        float x;
        int32_t low;
        int32_t period;
    };
    const WrapCase wraps[] = {{10.0f, 10, 3},    {12.5f, 10, 3},       {std::nextafter(13.0f, 0.0f), 10, 3},
                              {13.0f, 10, 3},    {9.999999f, 10, 3},   {-0.0f, 0, 5},
                              {-1e-7f, 0, 5},    {4.9999995f, 0, 5},   {5999.9995f, 0, 6000},
                              {1e30f, -7, 6000}, {-3.5f, -4, 2},       {-2.0f, -4, 2},
                              {7.0f, 3, 1},      {std::nanf(""), 0, 5}};
    for (const WrapCase& c : wraps) {
        const double wrapped = static_cast<double>(c.low) + WrapCoordinate(static_cast<double>(c.x) - c.low, c.period);
        const float high = static_cast<float>(static_cast<double>(c.low) + c.period);
        float expected = static_cast<float>(wrapped);
        if (expected >= high)
            expected = std::nextafter(high, -std::numeric_limits<float>::infinity());
        EXPECT_EQ(WrapIntoRange(c.x, c.low, c.period), expected) << c.x << " into " << c.low << " + " << c.period;
    }

    Image<unsigned short> image(kGray, Rect(10, 20, 15, 23));
    uint32_t state = 99;
    for (int32_t y = 20; y < 23; ++y)
        for (int32_t x = 10; x < 15; ++x)
            *image.PixelAddress(x, y) = static_cast<unsigned short>((x * 7919 + y * 104729 + state++ * 31) % 32769);
    // The whole picture and a wrap rectangle inside it.
    for (const Rect& wrapRect : {image.Bounds(), Rect(11, 20, 14, 22)}) {
        std::vector<float> xs, ys;
        for (float x = static_cast<float>(wrapRect.left); x < static_cast<float>(wrapRect.right); x += 0.25f)
            xs.push_back(x);
        xs.push_back(std::nextafter(static_cast<float>(wrapRect.right), 0.0f));
        for (float y = static_cast<float>(wrapRect.top); y < static_cast<float>(wrapRect.bottom); y += 0.5f)
            ys.push_back(y);
        ys.push_back(std::nextafter(static_cast<float>(wrapRect.bottom), 0.0f));
        for (const float y : ys)
            for (const float x : xs) {
                const int32_t x0 = static_cast<int32_t>(std::floor(x));
                const int32_t y0 = static_cast<int32_t>(std::floor(y));
                const int32_t x1 = x0 + 1 < wrapRect.right ? x0 + 1 : wrapRect.left;
                const int32_t y1 = y0 + 1 < wrapRect.bottom ? y0 + 1 : wrapRect.top;
                const float fx = x - std::floor(x);
                const float fy = y - std::floor(y);
                const float p00 = *image.PixelAddress(x0, y0);
                const float p01 = *image.PixelAddress(x0, y1);
                const float top = p00 + (static_cast<float>(*image.PixelAddress(x1, y0)) - p00) * fx;
                const float bottom = p01 + (static_cast<float>(*image.PixelAddress(x1, y1)) - p01) * fx;
                int32_t out = -1;
                SampleBilinearWrapped(wrapRect, image, x, y, &out);
                EXPECT_EQ(out, static_cast<int32_t>(top + (bottom - top) * fy)) << "at " << x << ", " << y;
            }
    }
}

TEST(SmearAlongFlowTest, FollowsTheFlowFieldAtTheWalkersPosition)
{
    // A 3 x 5 grey image; flow down in column 1, right elsewhere.
    Image<unsigned char> color(kGray, Rect(0, 0, 3, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            *color.PixelAddress(x, y) = static_cast<unsigned char>(10 * y + 100 * x);
    SingleChannelImage<Vector2<float>> flow(color.Bounds());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            *flow.PixelAddress(x, y) = x == 1 ? Vector2<float>(0.0f, 1.0f) : Vector2<float>(1.0f, 0.0f);
    const SingleChannelImage<unsigned char> mask = FullMask<unsigned char>(color.Bounds());
    Image<unsigned char> out(kGray, color.Bounds());
    out.Fill(0);
    FlowVectorSource source;
    const KWResult r = SmearAlongFlow<unsigned char>(source, color, &mask, flow, out, Rect(1, 2, 2, 3), 4, false,
                                                     Rect(), nullptr, nullptr, 0.0, 1.0);
    EXPECT_EQ(r.Code(), 0);
    // (1, 2): forward (1, 3), (1, 4); backward (1, 1), (1, 0).
    EXPECT_EQ(*out.PixelAddress(1, 2), 120);
    EXPECT_EQ(*out.PixelAddress(0, 2), 0); // outside the rectangle: untouched
    // A constant source ignores the field's vectors.
    source.useConstant = true;
    source.constant = Vector2<float>(1.0f, 0.0f);
    SmearAlongFlow<unsigned char>(source, color, &mask, flow, out, Rect(1, 2, 2, 3), 2, false, Rect(), nullptr, nullptr,
                                  0.0, 1.0);
    EXPECT_EQ(*out.PixelAddress(1, 2), 120); // (20 + 120 + 220) / 3
    // Without a mask every pixel is selected and every point counts.
    out.Fill(0);
    SmearAlongFlow<unsigned char>(FlowVectorSource(), color, nullptr, flow, out, color.Bounds(), 4, false, Rect(),
                                  nullptr, nullptr, 0.0, 1.0);
    EXPECT_EQ(*out.PixelAddress(1, 2), 120);
    EXPECT_EQ(*out.PixelAddress(0, 0), 70); // (0 + 100 + 110) / 3: right, then down column 1
}

TEST(SmearAlongFlowTest, OutputsWithAlphaGetTheCentreAlphaAndTheAlphaWeightedStraightMean)
{
    for (int alphaLast = 0; alphaLast < 2; ++alphaLast) {
        const PixelFormat format(ColorModelGray, 1, true, 0, alphaLast);
        const int a = format.AlphaIndex();
        const int c = 1 - a;
        Image<unsigned char> color(format, Rect(0, 0, 3, 1));
        // Premultiplied: straight colours 200, 100, 50 at alphas 255, 51, 0.
        const int alpha[3] = {255, 51, 0};
        const int colour[3] = {200, 20, 0};
        for (int x = 0; x < 3; ++x) {
            color.PixelAddress(x, 0)[a] = static_cast<unsigned char>(alpha[x]);
            color.PixelAddress(x, 0)[c] = static_cast<unsigned char>(colour[x]);
        }
        Image<unsigned char> out(format, color.Bounds());
        out.Fill(7);
        const SingleChannelImage<unsigned char> mask = FullMask<unsigned char>(color.Bounds());
        SmearAlongConstant<unsigned char>(Vector2<float>(1.0f, 0.0f), color, &mask, color.Bounds(), out, color.Bounds(),
                                          2, false, Rect(), nullptr, nullptr, 0.0, 1.0);
        // Pixel 1: its own alpha; colour (200 + 20 + 0) x 255 / (255 + 51 + 0).
        EXPECT_EQ(out.PixelAddress(1, 0)[a], 51);
        EXPECT_EQ(out.PixelAddress(1, 0)[c], static_cast<int>(220.0 * 255 / 306 + 0.5));
        // Pixel 0: (200 + 20) x 255 / 306 as well.
        EXPECT_EQ(out.PixelAddress(0, 0)[c], static_cast<int>(220.0 * 255 / 306 + 0.5));
        // Pixel 2 has alpha 0 but opaque neighbours: its alpha stays 0.
        EXPECT_EQ(out.PixelAddress(2, 0)[a], 0);
        // An all-transparent neighbourhood writes the alpha only.
        color.Fill(0);
        out.Fill(7);
        SmearAlongConstant<unsigned char>(Vector2<float>(1.0f, 0.0f), color, &mask, color.Bounds(), out, color.Bounds(),
                                          2, false, Rect(), nullptr, nullptr, 0.0, 1.0);
        EXPECT_EQ(out.PixelAddress(1, 0)[a], 0);
        EXPECT_EQ(out.PixelAddress(1, 0)[c], 7);
    }
}

class CancelAtRow : public AbortTester {
public:
    explicit CancelAtRow(int row) : m_row(row) {}
    bool IsAborted() override { return m_calls++ >= m_row; }

private:
    int m_row;
    int m_calls = 0;
};

TEST(SmearAlongFlowTest, CancellationReturnsOneAndLeavesTheRemainingRows)
{
    Image<unsigned short> color(kGray, Rect(0, 0, 4, 4));
    color.Fill(1000);
    Image<unsigned short> out(kGray, color.Bounds());
    out.Fill(5);
    const SingleChannelImage<unsigned short> mask = FullMask<unsigned short>(color.Bounds());
    CancelAtRow abort(2);
    const KWResult r = SmearAlongConstant<unsigned short>(Vector2<float>(0.0f, 1.0f), color, &mask, color.Bounds(), out,
                                                          color.Bounds(), 3, false, Rect(), &abort, nullptr, 0.0, 1.0);
    EXPECT_EQ(r.Code(), 1);
    EXPECT_EQ(*out.PixelAddress(3, 1), 1000);
    EXPECT_EQ(*out.PixelAddress(0, 2), 5);
    EXPECT_EQ(*out.PixelAddress(3, 3), 5);
}

TEST(SmearAlongFlowTest, MismatchedFormatsWriteNothing)
{
    Image<unsigned char> color(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, 2, 2));
    color.Fill(9);
    Image<unsigned char> out(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 2, 2));
    out.Fill(1);
    const SingleChannelImage<unsigned char> mask = FullMask<unsigned char>(color.Bounds());
    const KWResult r = SmearAlongConstant<unsigned char>(Vector2<float>(1.0f, 0.0f), color, &mask, color.Bounds(), out,
                                                         color.Bounds(), 2, false, Rect(), nullptr, nullptr, 0.0, 1.0);
    EXPECT_EQ(r.Code(), -1);
    EXPECT_EQ(*out.PixelAddress(1, 1), 1);
}

/// A deterministic pseudo-random number in [0, n).
uint32_t Hash(uint32_t& state, uint32_t n)
{
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
}

/// One comparison of the vector loop with the plain walk.
struct VectorCase {
    bool mask;
    bool constant;
    int32_t length;
    bool wild; ///< long steps, NaN, infinite and far vectors among the flow's
    Rect colorRect = Rect(0, 0, 150, 38);
    /// Added to every vector of the flow and, when not zero, the constant
    /// vector: drives the walks towards an edge.
    Vector2<float> drift = Vector2<float>(0.0f, 0.0f);
};

/// The smear of a random picture through the plain walk and through the
/// vector loop of `width` (as far as the processor offers it): every sample
/// must agree. The colour image reaches beyond the flow field (walk bounds)
/// on the left and top, where walks end at the walk bounds, and ends inside
/// it on the right and bottom, where samples clamp at the colour image's
/// edge. The rectangle is 153 pixels wide and 37 high: the vector loop's
/// blocks of 64 columns and 16 rows, whole groups and part groups.
template <typename T>
void ExpectVectorLoopMatches(const PixelFormat& format, const VectorCase& c, recursive_gaussian::VectorWidth width)
{
    const Rect colorRect = c.colorRect;
    const Rect r(3, 5, 3 + 153, 5 + 37);
    uint32_t state = 12345;
    const uint32_t max = SampleTraits<T>::kMax;
    Image<T> color(format, colorRect);
    for (int32_t y = colorRect.top; y < colorRect.bottom; ++y)
        for (int32_t x = colorRect.left; x < colorRect.right; ++x)
            for (int32_t k = 0; k < format.samplesPerPixel; ++k)
                color.PixelAddress(x, y)[k] = static_cast<T>(Hash(state, max + 1));
    SingleChannelImage<Vector2<float>> flow(r);
    const float wild[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -3.7f,
                          2.5e9f};
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const double a = Hash(state, 6283) / 1000.0;
            const float scale = c.wild ? 1.0f + Hash(state, 300) / 100.0f : 1.0f;
            Vector2<float> v(static_cast<float>(std::cos(a)) * scale, static_cast<float>(std::sin(a)) * scale);
            if (c.wild && Hash(state, 40) == 0)
                v.x = wild[Hash(state, 5)];
            *flow.PixelAddress(x, y) = Vector2<float>(v.x + c.drift.x, v.y + c.drift.y);
        }
    // A mask over part of the rectangle: random values and values at the
    // threshold (8 bits: from 128 on; 16 bits: above 16384) and beside it.
    const uint32_t threshold = sizeof(T) == 1 ? 128 : 16385;
    const uint32_t near[] = {0, threshold - 1, threshold, threshold + 1};
    SingleChannelImage<T> mask(Rect(0, 8, 120, 40));
    mask.outsideValue = static_cast<T>(max);
    for (int32_t y = 8; y < 40; ++y)
        for (int32_t x = 0; x < 120; ++x)
            *mask.PixelAddress(x, y) =
                static_cast<T>(Hash(state, 2) == 0 ? near[Hash(state, 4)] : Hash(state, max + 1));
    FlowVectorSource source;
    source.useConstant = c.constant;
    source.constant = c.wild ? Vector2<float>(-2.3f, 1.15f) : Vector2<float>(0.7f, -0.45f);
    if (c.drift.x != 0.0f || c.drift.y != 0.0f)
        source.constant = c.drift;
    Image<T> plain(format, r);
    Image<T> vector(format, r);
    plain.Fill(0);
    vector.Fill(0);
    recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Baseline);
    EXPECT_EQ(SmearAlongFlow<T>(source, color, c.mask ? &mask : nullptr, flow, plain, r, c.length, false, Rect(),
                                nullptr, nullptr, 0.0, 1.0)
                  .Code(),
              0);
    recursive_gaussian::LimitVectorWidth(width);
    EXPECT_EQ(SmearAlongFlow<T>(source, color, c.mask ? &mask : nullptr, flow, vector, r, c.length, false, Rect(),
                                nullptr, nullptr, 0.0, 1.0)
                  .Code(),
              0);
    recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Avx512);
    int64_t differing = 0;
    int64_t changed = 0;
    const Rect area = Rect::Intersection(r, colorRect);
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            for (int32_t k = 0; k < format.samplesPerPixel; ++k) {
                differing += plain.PixelAddress(x, y)[k] != vector.PixelAddress(x, y)[k] ? 1 : 0;
                changed += plain.PixelAddress(x, y)[k] != color.PixelAddress(x, y)[k] ? 1 : 0;
            }
    EXPECT_EQ(differing, 0) << sizeof(T) * 8 << " bits, " << format.samplesPerPixel << " samples, width "
                            << static_cast<int>(width) << ", mask " << c.mask << ", constant " << c.constant
                            << ", length " << c.length << ", wild " << c.wild << ", colour " << colorRect.left << ","
                            << colorRect.top << "," << colorRect.right << "," << colorRect.bottom << ", drift "
                            << c.drift.x << "," << c.drift.y;
    // The smear did draw: most samples moved away from the picture's own.
    EXPECT_GT(changed, int64_t{area.Width()} * area.Height() * format.samplesPerPixel / 2);
}

TEST(SmearAlongFlowTest, VectorAndPlainLoopsGiveTheSameBits)
{
    const PixelFormat formats[] = {PixelFormat(ColorModelRGB, 3, false), PixelFormat(ColorModelRGB, 3, true),
                                   PixelFormat(ColorModelRGB, 3, true, 1, 0)};
    const VectorCase cases[] = {
        {false, false, 13, false}, {true, false, 13, false}, {false, true, 13, false}, {true, true, 13, false},
        {false, false, 1, false},  {true, false, 90, true},  {false, true, 90, true},  {true, true, 200, true},
    };
    for (const auto width : {recursive_gaussian::VectorWidth::Avx2, recursive_gaussian::VectorWidth::Avx512})
        for (const PixelFormat& f : formats)
            for (const VectorCase& c : cases) {
                ExpectVectorLoopMatches<unsigned char>(f, c, width);
                ExpectVectorLoopMatches<unsigned short>(f, c, width);
            }
}

/// Walks driven to the colour image's edges and corners, where a lane's
/// corners repeat the last column or row and its reads come close to the
/// image's last byte, and pictures of one row, one column or fewer columns
/// than two groups; walks leave the walk bounds at different steps.
TEST(SmearAlongFlowTest, VectorAndPlainLoopsGiveTheSameBitsAtThePicturesEdges)
{
    const PixelFormat formats[] = {PixelFormat(ColorModelRGB, 3, false), PixelFormat(ColorModelRGB, 3, true)};
    struct EdgeCase {
        Rect color;
        Vector2<float> drift;
    };
    const EdgeCase edges[] = {
        {Rect(0, 0, 150, 38), Vector2<float>(1.6f, 1.1f)},   // into the lower right corner
        {Rect(0, 0, 150, 38), Vector2<float>(-1.6f, -1.1f)}, // out of the walk bounds on the left and top
        {Rect(0, 0, 150, 38), Vector2<float>(1.9f, -0.2f)},  // along the last column
        {Rect(0, 0, 150, 38), Vector2<float>(0.1f, 1.7f)},   // along the last row
        {Rect(0, 20, 150, 21), Vector2<float>(0.8f, 0.9f)},  // one row
        {Rect(140, 0, 141, 38), Vector2<float>(0.1f, 1.3f)}, // one column
        {Rect(0, 0, 11, 38), Vector2<float>(1.2f, 0.5f)},    // one group and a part group a row
    };
    for (const auto width : {recursive_gaussian::VectorWidth::Avx2, recursive_gaussian::VectorWidth::Avx512})
        for (const PixelFormat& f : formats)
            for (const EdgeCase& e : edges)
                for (int variant = 0; variant < 4; ++variant) {
                    const VectorCase c{(variant & 1) != 0, (variant & 2) != 0, 40, false, e.color, e.drift};
                    ExpectVectorLoopMatches<unsigned char>(f, c, width);
                    ExpectVectorLoopMatches<unsigned short>(f, c, width);
                }
}

} // namespace
} // namespace didora
