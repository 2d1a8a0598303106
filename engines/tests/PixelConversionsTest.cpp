// Pixel conversions and compositing, the double image, overlap copies, pixel
// interpolation, vector helpers, the bias curve and the per-task selection mask.

#include "engines/BiasCurveFloat.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/CompositeOverTable.h"
#include "image/core/Image.h"
#include "image/core/Pixel.h"
#include "image/core/SingleChannelImage.h"
#include "image/core/Vector2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace didora {
namespace {

// Three colour samples with alpha in kRgba, where the tests read alpha at data[3]; kRgb has no
// fourth sample to read or write.
const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

// Takes doubles so that one list serves byte, 16-bit and double pixels; the cast truncates towards
// zero. The list length is not checked against the format, so it must not hold more samples than
// the pixel has.
template <typename T>
Pixel<T> MakePixel(const PixelFormat& format, std::initializer_list<double> samples)
{
    Pixel<T> p(format);
    int i = 0;
    for (double s : samples)
        p.data[i++] = static_cast<T>(s);
    return p;
}

// ---------------------------------------------------------------------------
// Sample conversions.

TEST(PixelConversions, DoubleToIntegerSamples)
{
    struct Case {
        double value;
        int byte;
        int word;
    };
    // 1.0 maps to 255 or to 32768 (not 65535), and fractions are cut off: 0.5 * 255 = 127.5 gives
    // 127, 0.8 * 32768 = 26214.4 gives 26214. Values out of range are clamped, infinities
    // included, and NaN becomes 0.
    const Case cases[] = {
        {0.5, 127, 16384}, {1.2, 255, 32768}, {-0.1, 0, 0},     {1.0, 255, 32768},
        {0.0, 0, 0},       {0.8, 204, 26214}, {1e-300, 0, 0},   {std::numeric_limits<double>::infinity(), 255, 32768},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},       {-std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const Case& c : cases) {
        Pixel<double> d(kRgba);
        d.Fill(c.value);
        Pixel<unsigned char> b(kRgba);
        Pixel<unsigned short> w(kRgba);
        d.ToPixel8(b);
        d.ToPixel16(w);
        for (int i = 0; i < 4; ++i) { // alpha included
            EXPECT_EQ(b.data[i], c.byte) << c.value;
            EXPECT_EQ(w.data[i], c.word) << c.value;
        }
    }
}

TEST(PixelConversions, IntegerToDoubleSamplesAndBack)
{
    Pixel<unsigned char> b = MakePixel<unsigned char>(kRgba, {200, 0, 255, 17});
    Pixel<double> d(kRgba);
    b.ToDoublePixel(d);
    // Compared without tolerance, so multiplying by a rounded 1/255 instead of dividing could fail
    // here.
    EXPECT_EQ(d.data[0], 200 / 255.0);
    EXPECT_EQ(d.data[2], 1.0);
    EXPECT_EQ(d.data[3], 17 / 255.0);

    // 32768 is a power of two, so 16-bit samples convert to double exactly: 1 gives 2^-15 and
    // 16384 gives 0.5.
    Pixel<unsigned short> w = MakePixel<unsigned short>(kRgba, {32768, 1, 16384, 0});
    w.ToDoublePixel(d);
    EXPECT_EQ(d.data[0], 1.0);
    EXPECT_EQ(d.data[1], std::ldexp(1.0, -15));
    EXPECT_EQ(d.data[2], 0.5);

    // Every value of both ranges survives the round trip.
    Pixel<unsigned char> b1(kRgb), b2(kRgb);
    Pixel<double> d1(kRgb);
    // The way back truncates, so a quotient that returned slightly below v would lose a whole
    // step. That depends on how each single value rounds, hence the sweep over the full range.
    for (int v = 0; v <= 255; ++v) {
        b1.Fill(static_cast<unsigned char>(v));
        b1.ToDoublePixel(d1);
        d1.ToPixel8(b2);
        ASSERT_EQ(b2.data[0], v);
    }
    Pixel<unsigned short> w1(kRgb), w2(kRgb);
    // The bound is inclusive because 32768 itself is a valid sample.
    for (int v = 0; v <= 32768; ++v) {
        w1.Fill(static_cast<unsigned short>(v));
        w1.ToDoublePixel(d1);
        d1.ToPixel16(w2);
        ASSERT_EQ(w2.data[0], v);
    }
}

TEST(PixelConversions, SetColorSamplesLeavesAlpha)
{
    Pixel<double> last = MakePixel<double>(kRgba, {0.1, 0.2, 0.3, 0.4});
    last.SetColorSamples(0.9);
    EXPECT_EQ(last.data[0], 0.9);
    EXPECT_EQ(last.data[2], 0.9);
    EXPECT_EQ(last.data[3], 0.4);
    // Here alpha sits in sample 0 and the colours in 1 to 3, so a loop over the first three
    // samples would overwrite alpha and miss data[3].
    Pixel<double> first = MakePixel<double>(PixelFormat(ColorModelRGB, 3, true, 1, 0), {0.4, 0.1, 0.2, 0.3});
    first.SetColorSamples(0.7);
    EXPECT_EQ(first.data[0], 0.4);
    EXPECT_EQ(first.data[1], 0.7);
    EXPECT_EQ(first.data[3], 0.7);
}

TEST(PixelConversions, DoubleImageLayout)
{
    PixelFormat format(ColorModelCMYK, 4, true);
    format.samplesPerPixel = 99; // recomputed
    Image<double> image(format, Rect(-2, 3, 5, 8));
    EXPECT_EQ(image.format.samplesPerPixel, 5);
    EXPECT_EQ(image.format.colorModel, ColorModelCMYK);
    EXPECT_EQ(image.buffer.bytesPerSample, 8);
    // Width 5 - (-2) = 7 pixels, times 5 samples, times 8 bytes, is 280 bytes.
    EXPECT_EQ(image.buffer.rowBytes, 7 * 5 * 8); // rows not padded
    EXPECT_EQ(image.pixelStep, 5);
    // Steps count samples, not bytes: 35 to the next row, and 35 + 5 = 40 to the pixel one down
    // and one right.
    EXPECT_EQ(image.rowStep, 35);
    EXPECT_EQ(image.diagonalStep, 40);
    EXPECT_EQ(image.Bounds(), Rect(-2, 3, 5, 8));
}

TEST(PixelConversions, CopyOverlapFromSingleChannelImages)
{
    SingleChannelImage<unsigned short> destination(Rect(0, 0, 5, 4));
    destination.Fill(7);
    SingleChannelImage<unsigned short> apart(Rect(10, 10, 12, 12));
    apart.Fill(1000);
    // The rectangles do not meet, so all 20 pixels have to stay at 7.
    destination.CopyOverlapFrom(apart);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(*destination.PixelAddress(x, y), 7);

    // Shares x 3 to 4 and y 0 to 1 with the destination and sticks out above and to the right.
    // Each sample encodes its position, so a shifted copy shows: (4, 1) holds 304. The 200 keeps
    // the row y = -1 positive, 103 at its left end, as an unsigned sample needs.
    SingleChannelImage<unsigned short> source(Rect(3, -1, 9, 2));
    for (int y = -1; y < 2; ++y)
        for (int x = 3; x < 9; ++x)
            *source.PixelAddress(x, y) = static_cast<unsigned short>(100 * y + x + 200);
    destination.CopyOverlapFrom(source);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool shared = x >= 3 && y < 2;
            EXPECT_EQ(*destination.PixelAddress(x, y), shared ? 100 * y + x + 200 : 7) << x << "," << y;
        }
}

// ---------------------------------------------------------------------------
// Interpolation between pixels.

template <typename T>
void CheckLerp()
{
    constexpr int kMax = SampleTraits<T>::kMax;
    // Both transparent: colour untouched, alpha 0.
    Pixel<T> a = MakePixel<T>(kRgba, {10, 20, 30, 0});
    Pixel<T> b = MakePixel<T>(kRgba, {40, 50, 60, 0});
    // Starts with values found in neither input, so a colour written by mistake is visible, while
    // the 99 shows that alpha is stored all the same.
    Pixel<T> out = MakePixel<T>(kRgba, {1, 2, 3, 99});
    LerpPixels(0.5, a, b, out);
    EXPECT_EQ(out.data[0], 1);
    EXPECT_EQ(out.data[2], 3);
    EXPECT_EQ(out.data[3], 0);
    // Transparent towards opaque: the opaque colour at once, alpha linear.
    Pixel<T> clear = MakePixel<T>(kRgba, {kMax, 0, 0, 0});
    // The clear pixel is full red, yet no red may leak into the result, since its alpha of 0 gives
    // it no weight. Alpha is truncated: for bytes 0.25 * 255 = 63.75 gives 63.
    Pixel<T> solid = MakePixel<T>(kRgba, {0, kMax / 2, kMax, kMax});
    LerpPixels(0.25, clear, solid, out);
    EXPECT_EQ(out.data[3], static_cast<int>(0.25 * kMax));
    EXPECT_EQ(out.data[0], 0);
    EXPECT_EQ(out.data[1], kMax / 2);
    EXPECT_EQ(out.data[2], kMax);
    // Without alpha: a + trunc((b - a) t), also for a falling channel.
    Pixel<T> p = MakePixel<T>(kRgb, {100, 200, 0});
    Pixel<T> q = MakePixel<T>(kRgb, {0, 201, 7});
    Pixel<T> r(kRgb);
    LerpPixels(0.3, p, q, r);
    EXPECT_EQ(r.data[0], 70);  // 100 + trunc(-30)
    EXPECT_EQ(r.data[1], 200); // 200 + trunc(0.3)
    EXPECT_EQ(r.data[2], 2);   // trunc(2.1)
}

TEST(PixelConversions, LerpPixels8) { CheckLerp<unsigned char>(); }
TEST(PixelConversions, LerpPixels16) { CheckLerp<unsigned short>(); }

// ---------------------------------------------------------------------------
// Vectors and the bias curve.

TEST(PixelConversions, PolarVectorAndRotation)
{
    const double pi = std::acos(-1.0);
    // An angle of pi / 2 points to negative y here, whereas Rotate below turns (1, 0) by the same
    // angle to positive y. The two angle senses are opposite, so passing an angle from one to the
    // other needs a sign change.
    const Vector2<double> v = Vector2<double>::FromPolar(2.0, pi / 2);
    EXPECT_NEAR(v.x, 0.0, 1e-15);
    EXPECT_NEAR(v.y, -2.0, 1e-15);
    Vector2<double> u(1.0, 0.0);
    u.Rotate(pi / 2);
    EXPECT_NEAR(u.x, 0.0, 1e-15);
    EXPECT_NEAR(u.y, 1.0, 1e-15);
    Vector2<double> w(3.0, 4.0);
    w.Rotate(0.3);
    EXPECT_NEAR(std::hypot(w.x, w.y), 5.0, 1e-12);
}

TEST(PixelConversions, BiasCurveFloat)
{
    BiasCurveFloat identity;
    // A point on the diagonal asks for no bend: the curve is flagged as identity and Apply hands
    // its input back unclamped, even 1.7.
    identity.SetFromPoint(0.3f, 0.3f);
    EXPECT_TRUE(identity.identity);
    EXPECT_EQ(identity.k, 1.0f);
    EXPECT_EQ(identity.m, 1.0f);
    EXPECT_EQ(identity.Apply(1.7f), 1.7f);

    struct Case {
        float a;
        float b;
    };
    // Two points above the diagonal and one below it; each curve has to pass through (0, 0), the
    // given point and (1, 1).
    for (const Case& c : {Case{0.15f, 0.5f}, Case{0.1f, 0.5f}, Case{0.7f, 0.2f}}) {
        BiasCurveFloat curve;
        curve.SetFromPoint(c.a, c.b);
        EXPECT_FALSE(curve.identity);
        EXPECT_NEAR(curve.Apply(0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(curve.Apply(c.a), c.b, 1e-6f);
        EXPECT_NEAR(curve.Apply(1.0f), 1.0f, 1e-6f);
        // Adding 0.05f accumulates rounding, so the last step may not land on 1 exactly; that end
        // is tested separately above.
        for (float x = 0.0f; x <= 1.0f; x += 0.05f) {
            const float y = curve.Apply(x);
            EXPECT_GE(y, 0.0f);
            EXPECT_LE(y, 1.0f);
        }
    }
    BiasCurveFloat glass;
    glass.SetFromPoint(0.15f, 0.5f);
    // k = b (1 - a) / (b - a), about 1.2143 here, and m = k (k - 1), about 0.2602. The divisor b -
    // a is 0 for a point on the diagonal, so that case cannot use this formula.
    EXPECT_NEAR(glass.k, 0.5f * 0.85f / 0.35f, 1e-6f);
    EXPECT_NEAR(glass.m, glass.k * (glass.k - 1.0f), 1e-6f);
}

// ---------------------------------------------------------------------------
// Selection mask of a task.

TEST(PixelConversions, SelectionMaskWithoutASelectionIsFullySelected)
{
    // An empty rectangle still yields a mask object, with empty bounds, so a null result does not
    // stand for "nothing to select".
    auto empty = SelectionMaskForRect(nullptr, Rect(4, 4, 4, 9));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Bounds().IsEmpty());

    auto mask = SelectionMaskForRect(nullptr, Rect(2, 5, 5, 7));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->Bounds(), Rect(2, 5, 5, 7));
    // With no selection given, the mask holds pixels of its own, unlike the view over an existing
    // mask tested further down.
    EXPECT_TRUE(mask->buffer.owns);
    for (int y = 5; y < 7; ++y)
        for (int x = 2; x < 5; ++x)
            EXPECT_EQ(mask->GetValue(IntPoint(x, y)), 255);
    // Reads beside the bounds give 0. Right and bottom are exclusive, so y = 7 is already outside.
    EXPECT_EQ(mask->GetValue(IntPoint(1, 5)), 0);
    EXPECT_EQ(mask->GetValue(IntPoint(2, 7)), 0);

    auto mask16 = SelectionMaskForRect16(nullptr, Rect(0, 0, 3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(mask16->GetValue(IntPoint(x, y)), 32768);
    EXPECT_EQ(mask16->GetValue(IntPoint(3, 0)), 0);
}

/// Every sample of `mask` over `rect` is `full`, and the first sample beside
/// each edge reads 0.
template <typename T>
void ExpectFullySelected(const SingleChannelImage<T>& mask, const Rect& rect, T full)
{
    // The rows below are read through raw pointers, so the bounds have to match first. A failed
    // ASSERT leaves this helper but not the calling test, which goes on with its next mask.
    ASSERT_EQ(mask.Bounds(), rect);
    // Mismatches are counted and tested once per mask; the widest one has over three million
    // samples, and an EXPECT for each could flood the log.
    int64_t wrong = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const T* row = mask.SampleAddress(rect.left, y);
        for (int32_t x = 0; x < rect.Width(); ++x)
            wrong += row[x] != full;
    }
    EXPECT_EQ(wrong, 0) << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
    EXPECT_EQ(mask.GetValue(IntPoint(rect.left - 1, rect.top)), 0);
    EXPECT_EQ(mask.GetValue(IntPoint(rect.right, rect.bottom - 1)), 0);
    EXPECT_EQ(mask.GetValue(IntPoint(rect.left, rect.top - 1)), 0);
    EXPECT_EQ(mask.GetValue(IntPoint(rect.right - 1, rect.bottom)), 0);
}

// Masks large enough to be filled in bands of rows on several threads are
// full over every row and column as the small ones are: fewer rows than
// bands, rows not a multiple of the bands, a rectangle off the origin.
TEST(PixelConversions, LargeSelectionMasksWithoutASelectionAreFullEverywhere)
{
    // The sizes are 1048576 x 3, 1031 x 1024 and 1201 x 1050, each over a million samples. 1050
    // rows do not divide evenly by 4 or 8.
    const Rect cases[] = {Rect(0, 0, 1 << 20, 3), Rect(-7, 5, 1024, 1029), Rect(100, -50, 1301, 1000)};
    for (const Rect& r : cases) {
        // The returned owner is a temporary that lives to the end of the statement, so the
        // reference stays valid during the call.
        ExpectFullySelected<unsigned char>(*SelectionMaskForRect(nullptr, r), r, 255);
        ExpectFullySelected<unsigned short>(*SelectionMaskForRect16(nullptr, r), r, 32768);
    }
}

TEST(PixelConversions, SelectionMaskViewsTheJobMask)
{
    SingleChannelImage<unsigned short> job(Rect(-3, -3, 20, 11));
    job.Fill(1234);
    // Differs from 0, so the read at (20, 10) below shows that the view does not take over the
    // job's outside value.
    job.outsideValue = 77;
    auto view = SelectionMaskForRect16(&job, Rect(0, 0, 4, 4));
    ASSERT_TRUE(view);
    // The view borrows the job's pixels, so the job mask has to outlive it.
    EXPECT_FALSE(view->buffer.owns);
    EXPECT_EQ(view->Bounds(), job.Bounds()); // the task rectangle is not applied
    EXPECT_EQ(view->Data(), job.Data());
    EXPECT_EQ(view->rowStep, job.rowStep);
    EXPECT_EQ(view->GetValue(IntPoint(19, 10)), 1234);
    EXPECT_EQ(view->GetValue(IntPoint(20, 10)), 0); // outside value 0
    view.reset();
    EXPECT_EQ(*job.PixelAddress(5, 5), 1234); // the view did not free the pixels

    SingleChannelImage<unsigned char> job8(Rect(0, 0, 5, 5));
    job8.Fill(9);
    auto view8 = SelectionMaskForRect(&job8, Rect(1, 1, 2, 2));
    EXPECT_EQ(view8->Data(), job8.Data());
    // (4, 4) lies outside the task rectangle but inside the job mask, and so still reads the job's
    // value.
    EXPECT_EQ(view8->GetValue(IntPoint(4, 4)), 9);
}

// ---------------------------------------------------------------------------
// Compositing.

TEST(PixelCompositing, TableEntries)
{
    const CompositeOverTable& table = CompositeOverTable::Get();
    for (int b : {0, 1, 128, 255}) {
        // A transparent top leaves the bottom's alpha as its weight; an opaque top reduces that
        // weight to 0 whatever b is.
        EXPECT_EQ(table.At(0, b).weight, b);
        EXPECT_EQ(table.At(0, b).alpha, b);
        EXPECT_EQ(table.At(255, b).weight, 0);
        EXPECT_EQ(table.At(255, b).alpha, 255);
    }
    EXPECT_EQ(table.At(128, 255).weight, 127);
    EXPECT_EQ(table.At(128, 255).alpha, 255);
    EXPECT_EQ(table.At(128, 0).weight, 0);
    EXPECT_EQ(table.At(128, 0).alpha, 128);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            // Multiplying before dividing matters in integers: a = b = 128 gives 16256 / 255 = 63
            // and alpha 191, while 127 / 255 alone would be 0. c is at most 255 - a, so the alpha
            // stays within 255.
            const int c = b * (255 - a) / 255;
            ASSERT_EQ(table.At(a, b).weight, c);
            ASSERT_EQ(table.At(a, b).alpha, c + a);
        }
}

TEST(PixelCompositing, TableIsBuiltOnceAcrossThreads)
{
    std::vector<const CompositeOverTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector sized beforehand, so no lock is needed. i is
    // captured by value because the loop goes on changing it, and the joins below come before any
    // element is read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &CompositeOverTable::Get(); });
    for (std::thread& t : threads)
        t.join();
    for (const CompositeOverTable* t : seen)
        EXPECT_EQ(t, seen[0]);
}

TEST(PixelCompositing, EightBitCases)
{
    struct Case {
        std::vector<double> top;
        std::vector<double> bottom;
        bool bottomAlpha;
        std::vector<double> expected; // with the result alpha when the bottom has one
    };
    // Last case: c = 200 * 178 / 255 = 139 and alpha = 139 + 77 = 216; red is 77 * 255 / 216 = 90,
    // green (139 * 90 + 77 * 10) / 216 = 61, blue 139 * 7 / 216 = 4, each truncated.
    const Case cases[] = {
        {{200, 100, 50, 128}, {0, 0, 0, 255}, true, {100, 50, 25, 255}},
        {{200, 100, 50, 128}, {0, 0, 0, 0}, true, {200, 100, 50, 128}},
        {{200, 100, 50, 0}, {9, 8, 7, 0}, true, {9, 8, 7, 0}},       // colours keep what they held
        {{0, 0, 0, 128}, {200, 200, 200}, false, {100, 100, 100}},    // 200 + trunc(-100.39)
        {{255, 10, 0, 255}, {0, 90, 7, 31}, true, {255, 10, 0, 255}}, // opaque top
        {{255, 10, 0, 0}, {0, 90, 7, 31}, true, {0, 90, 7, 31}},      // transparent top
        {{255, 10, 0, 77}, {0, 90, 7, 200}, true, {90, 61, 4, 216}},
    };
    for (const Case& c : cases) {
        const PixelFormat bottomFormat = c.bottomAlpha ? kRgba : kRgb;
        Pixel<unsigned char> top(kRgba), bottom(bottomFormat);
        for (int i = 0; i < 4; ++i)
            top.data[i] = static_cast<unsigned char>(c.top[static_cast<size_t>(i)]);
        for (size_t i = 0; i < c.bottom.size(); ++i)
            bottom.data[i] = static_cast<unsigned char>(c.bottom[i]);
        // The copy also sets the starting colours: with both alphas 0 no colour is written, so the
        // third case expects the bottom's 9, 8, 7.
        Pixel<unsigned char> result = bottom; // same layout as the bottom
        result.CompositeOver(top, bottom);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(result.data[i], c.expected[i]) << "sample " << i;
        // Compositing into the bottom pixel itself gives the same.
        bottom.CompositeOver(top, bottom);
        // Here the destination is also an input, so storing the new alpha before the old one has
        // been used for the weights would change the colours.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(bottom.data[i], result.data[i]);
    }
}

TEST(PixelCompositing, EightBitFollowsTheRuleForEveryAlphaPair)
{
    for (int ta = 0; ta < 256; ++ta) {
        for (int ba = 0; ba < 256; ++ba) {
            // One channel falls from top to bottom, one rises and one is equal; the equal one must
            // stay 128 for each pair with a nonzero alpha.
            const int topColour[3] = {250, 3, 128};
            const int bottomColour[3] = {17, 255, 128};
            Pixel<unsigned char> top(kRgba), bottom(kRgba), result(kRgba);
            for (int i = 0; i < 3; ++i) {
                top.data[i] = static_cast<unsigned char>(topColour[i]);
                bottom.data[i] = static_cast<unsigned char>(bottomColour[i]);
                result.data[i] = 42;
            }
            top.data[3] = static_cast<unsigned char>(ta);
            bottom.data[3] = static_cast<unsigned char>(ba);
            result.CompositeOver(top, bottom);
            const int c = ba * (255 - ta) / 255;
            const int alpha = c + ta;
            ASSERT_EQ(result.data[3], alpha) << ta << "," << ba;
            for (int i = 0; i < 3; ++i) {
                // Alpha is 0 just when both inputs are transparent; the sentinel 42 must then
                // survive, and the division by zero is avoided. For ta = ba = 128, c is 63, alpha
                // 191 and the first sample (63 * 17 + 128 * 250) / 191 = 173.
                const int expected = alpha == 0 ? 42 : (c * bottomColour[i] + ta * topColour[i]) / alpha;
                ASSERT_EQ(result.data[i], expected) << ta << "," << ba << " sample " << i;
            }
        }
    }
}

TEST(PixelCompositing, SixteenBitCases)
{
    struct Case {
        std::vector<double> top;
        std::vector<double> bottom;
        bool bottomAlpha;
        std::vector<double> expected;
    };
    // The 8-bit rule with 32768 as full value. Last case: c = 30000 * 12768 / 32768 = 11689, alpha
    // = 31689, first sample (11689 * 1000 + 20000 * 30000) / 31689 = 19302. The weights add up to
    // at most 32768, so such a sum stays within 2^30 and fits a 32-bit int.
    const Case cases[] = {
        {{32768, 32768, 0, 16384}, {0, 0, 0, 32768}, true, {16384, 16384, 0, 32768}},
        {{1, 2, 3, 32768}, {500, 600, 700, 9000}, true, {1, 2, 3, 32768}},
        {{1, 2, 3, 0}, {500, 600, 700, 9000}, true, {500, 600, 700, 9000}},
        {{1, 2, 3, 0}, {500, 600, 700, 0}, true, {500, 600, 700, 0}},
        {{32768, 0, 100, 16384}, {0, 32768, 100}, false, {16384, 16384, 100}},
        {{30000, 20000, 10000, 20000}, {1000, 2000, 3000, 30000}, true, {19302, 13360, 7417, 31689}},
    };
    for (const Case& c : cases) {
        const PixelFormat bottomFormat = c.bottomAlpha ? kRgba : kRgb;
        Pixel<unsigned short> top(kRgba), bottom(bottomFormat);
        for (int i = 0; i < 4; ++i)
            top.data[i] = static_cast<unsigned short>(c.top[static_cast<size_t>(i)]);
        for (size_t i = 0; i < c.bottom.size(); ++i)
            bottom.data[i] = static_cast<unsigned short>(c.bottom[i]);
        Pixel<unsigned short> result = bottom;
        result.CompositeOver(top, bottom);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(result.data[i], c.expected[i]) << "sample " << i;
        bottom.CompositeOver(top, bottom);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(bottom.data[i], result.data[i]);
    }
}

} // namespace
} // namespace didora
