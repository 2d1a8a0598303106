/*
 * Checks image operations on rectangles pixel by pixel: fills, copies between pixel formats,
 * compositing, masked merging, alpha plane work and premultiplication. Most tests prepare images
 * with known samples, run one operation, then compare the touched pixels with values from integer
 * arithmetic and the pixels around them with the state before the call. Rectangles are half open
 * and images meet by coordinate, so an operation reaches just the overlap of its rectangle and the
 * images involved. The typed suite runs for 8-bit and 16-bit samples, while tables with
 * depth-specific values pick the sample type for each row.
 */
#include "image/core/RegionOperations.h"

#include "image/tests/core/ImageTestSupport.h"
#include "image/tests/core/RectPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;
using V = std::vector<int>;

/// Every pixel of `image` outside `changed` still holds `reference`'s value.
template <typename T>
void ExpectUnchangedOutside(const Image<T>& image, const Image<T>& reference, const Rect& changed)
{
    // The scan runs over the bounds of image, so reference must cover at least the same area.
    // ASSERT_EQ returns from this helper alone: the first mismatch ends the scan, but the calling
    // test goes on to its next check.
    const Rect& b = image.Bounds();
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = b.left; x < b.right; ++x) {
            if (!changed.ContainsPoint(IntPoint(x, y))) {
                ASSERT_EQ(GetPixel(image, x, y), GetPixel(reference, x, y)) << "(" << x << "," << y << ")";
            }
        }
    }
}

// Copies the shared area only, which is the whole image here because each caller passes two images
// with the same bounds. Images with other bounds would keep their old samples outside the overlap.
template <typename T>
void CopyAll(Image<T>& to, const Image<T>& from)
{
    to.CopyOverlapFrom(from);
}

// ---- Fills ---------------------------------------------------------------

template <typename T>
class RegionByDepth : public ::testing::Test {};
using SampleTypes = ::testing::Types<uint8_t, uint16_t>;
// Each TYPED_TEST below is built once per sample type, with TypeParam as uint8_t and then
// uint16_t. Literals in those tests therefore have to fit in 8 bits, or be derived from
// SampleTraits<T>::kMax.
TYPED_TEST_SUITE(RegionByDepth, SampleTypes);

// Each rectangle gets a fresh image and an untouched copy of it, so a stray write in one case
// can't hide in the next. The pattern differs from a flat fill, which lets the comparison notice
// pixels that were moved as well as overwritten.
TYPED_TEST(RegionByDepth, FillRectTouchesOnlyTheRectangle)
{
    using T = TypeParam;
    // The left edge is negative on purpose: addressing has to subtract the origin of the bounds,
    // and an image starting at 0 would not show a missing subtraction.
    const Rect bounds(-2, 0, 5, 4);
    // In order: a single row inside, the full bounds, a rectangle of zero width, one of zero
    // height, and the last column. For the two empty ones the loop over the inside runs zero
    // times, so the test reduces to the whole image staying as it was.
    const Rect cases[] = {Rect(-1, 1, 3, 2), Rect(-2, 0, 5, 4), Rect(0, 3, 0, 4), Rect(1, 1, 2, 1), Rect(4, 0, 5, 4)};
    for (const Rect& r : cases) {
        SCOPED_TRACE(::testing::PrintToString(r));
        Image<T> image(Rgb(), bounds);
        FillPattern(image, 3, 200);
        Image<T> reference(Rgb(), bounds);
        CopyAll(reference, image);
        image.FillRect(static_cast<T>(77), r);
        ExpectUnchangedOutside(image, reference, r);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                EXPECT_EQ(GetPixel(image, x, y), (V{77, 77, 77}));
    }
    // The same fill on a one-channel image. The rectangle covers x 1 to 3 in row 1, and the four
    // reads sit on both sides of its left and right edges: x = 3 is the last filled pixel and x =
    // 4 already keeps its 1.
    SingleChannelImage<T> mask(Rect(0, 0, 5, 3));
    mask.Fill(1);
    mask.FillRect(9, Rect(1, 1, 4, 2));
    EXPECT_EQ(*mask.PixelAddress(0, 1), 1);
    EXPECT_EQ(*mask.PixelAddress(1, 1), 9);
    EXPECT_EQ(*mask.PixelAddress(3, 1), 9);
    EXPECT_EQ(*mask.PixelAddress(4, 1), 1);
}

// Runs two fills on identical images: FillRectWithPixel writes alpha when both formats have it,
// FillRectColor leaves the image's alpha alone. The two expected columns of the table differ
// exactly where that matters.
TYPED_TEST(RegionByDepth, FillWithPixelAndColor)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        PixelFormat image, pixel;
        V pixelSamples, before, withPixel, colorOnly;
    };
    // Samples are listed in storage order, so in the alpha first row the leading value is alpha:
    // the pixel {4, 1, 2, 3} gives {4, 1, 2, 3} with alpha and {9, 1, 2, 3} without. A pixel that
    // has no alpha leaves the 9 in place for both fills.
    const Case cases[] = {
        {"alpha both", Rgba(), Rgba(), {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 2, 3, 4}, {1, 2, 3, 9}},
        {"pixel without alpha", Rgba(), Rgb(), {1, 2, 3}, {9, 9, 9, 9}, {1, 2, 3, 9}, {1, 2, 3, 9}},
        {"image without alpha", Rgb(), Rgba(), {1, 2, 3, 4}, {9, 9, 9}, {1, 2, 3}, {1, 2, 3}},
        {"alpha first image", ArgbFirst(), ArgbFirst(), {4, 1, 2, 3}, {9, 9, 9, 9}, {4, 1, 2, 3}, {9, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixel<T> pixel(c.pixel);
        for (size_t i = 0; i < c.pixelSamples.size(); ++i)
            pixel.data[i] = static_cast<T>(c.pixelSamples[i]);
        // The rectangle covers x 1 to 2 and y 0 to 1. Of the pixels read below, (2, 1) is its last
        // one, (0, 0) lies just left of it and (1, 2) just under it, so an edge that is off by one
        // shows up.
        const Rect bounds(0, 0, 3, 3), r(1, 0, 3, 2);
        Image<T> a(c.image, bounds), b(c.image, bounds);
        for (Image<T>* image : {&a, &b})
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    for (size_t i = 0; i < c.before.size(); ++i)
                        image->PixelAddress(x, y)[i] = static_cast<T>(c.before[i]);
        a.FillRectWithPixel(pixel, r);
        b.FillRectColor(pixel, r);
        EXPECT_EQ(GetPixel(a, 2, 1), c.withPixel);
        EXPECT_EQ(GetPixel(b, 2, 1), c.colorOnly);
        EXPECT_EQ(GetPixel(a, 0, 0), c.before);
        EXPECT_EQ(GetPixel(a, 1, 2), c.before);
        // The fill of a whole image is checked just for the rows whose two formats agree about
        // having alpha, which are the first and the last.
        if (c.image.hasAlpha == c.pixel.hasAlpha) {
            Image<T> whole(c.image, bounds);
            whole.FillWithPixel(pixel);
            EXPECT_EQ(GetPixel(whole, 0, 2), c.withPixel);
        }
    }
}

// ---- Copies --------------------------------------------------------------

TYPED_TEST(RegionByDepth, CopyRectFromHandlesFormats)
{
    using T = TypeParam;
    // One row per pair of formats. Colour samples move to the place the destination format gives
    // them, and the 9 in before shows which destination samples a copy leaves alone.
    struct Case {
        const char* name;
        PixelFormat from, to;
        V source, before, after;
    };
    // Alpha is carried over when both formats have it and treat it alike. In the premultiplied row
    // the two disagree, so the colours 1, 2, 3 arrive unscaled and the destination keeps its alpha
    // of 9.
    const Case cases[] = {
        {"equal formats", Rgba(), Rgba(), {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 2, 3, 4}},
        {"alpha last to alpha first", Rgba(), ArgbFirst(), {1, 2, 3, 4}, {9, 9, 9, 9}, {4, 1, 2, 3}},
        {"alpha first to alpha last", ArgbFirst(), Rgba(), {4, 1, 2, 3}, {9, 9, 9, 9}, {1, 2, 3, 4}},
        {"RGB into RGBA keeps alpha", Rgb(), Rgba(), {1, 2, 3}, {9, 9, 9, 9}, {1, 2, 3, 9}},
        {"RGBA into RGB drops alpha", Rgba(), Rgb(), {1, 2, 3, 4}, {9, 9, 9}, {1, 2, 3}},
        {"premultiplied into straight", PixelFormat(ColorModelRGB, 3, true, 0, 1), Rgba(), {1, 2, 3, 4},
         {9, 9, 9, 9}, {1, 2, 3, 9}},
        {"unspecified model equals RGB", PixelFormat(ColorModelUnspecified, 3, true), Rgba(), {1, 2, 3, 4},
         {9, 9, 9, 9}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image<T> src(c.from, Rect(0, 0, 6, 6));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                for (size_t i = 0; i < c.source.size(); ++i)
                    src.PixelAddress(x, y)[i] = static_cast<T>(c.source[i]);
        // Different bounds: pixels line up by coordinates.
        Image<T> dst(c.to, Rect(3, 2, 9, 8));
        for (int y = 2; y < 8; ++y)
            for (int x = 3; x < 9; ++x)
                for (size_t i = 0; i < c.before.size(); ++i)
                    dst.PixelAddress(x, y)[i] = static_cast<T>(c.before[i]);
        // The clip takes x from the left edge of dst (3) to the right edge of src (6), and y from
        // the rectangle itself. The reads that follow check both ends of that run and the pixels
        // directly right of, above and below it.
        dst.CopyRectFrom(src, Rect(-5, 4, 100, 5)); // clipped to (3, 4, 6, 5)
        EXPECT_EQ(GetPixel(dst, 3, 4), c.after);
        EXPECT_EQ(GetPixel(dst, 5, 4), c.after);
        EXPECT_EQ(GetPixel(dst, 6, 4), c.before);
        EXPECT_EQ(GetPixel(dst, 4, 3), c.before);
        EXPECT_EQ(GetPixel(dst, 4, 5), c.before);
        dst.CopyRectFrom(src, Rect(20, 20, 30, 30)); // outside both: nothing
        // The overlap of the two bounds is (3, 2, 6, 6), so (5, 5) is its last pixel, while (6, 5)
        // lies past the right edge of src and must still hold its first value.
        dst.CopyOverlapFrom(src);
        EXPECT_EQ(GetPixel(dst, 5, 5), c.after);
        EXPECT_EQ(GetPixel(dst, 6, 5), c.before);
    }
}

// Unlike CopyRectFrom, CopySamples does not reorder: sample i goes to sample i, even from an alpha
// first to an alpha last image. Comparing the raw samples of both images would fail if any channel
// mapping took place.
TYPED_TEST(RegionByDepth, CopySamplesIgnoresFormats)
{
    using T = TypeParam;
    Image<T> src(ArgbFirst(), Rect(0, 0, 4, 4));
    FillPattern(src, 2, 250);
    Image<T> dst(Rgba(), Rect(2, 2, 6, 6));
    dst.Fill(7);
    // Rectangle and bounds overlap in (2, 2, 4, 3). The pixel (3, 3) is below the rectangle and
    // (4, 2) is beyond the right edge of src, so both keep the 7.
    CopySamples(src, dst, Rect(0, 0, 10, 3));
    EXPECT_EQ(GetPixel(dst, 3, 2), GetPixel(src, 3, 2));
    EXPECT_EQ(GetPixel(dst, 3, 3), (V{7, 7, 7, 7}));
    EXPECT_EQ(GetPixel(dst, 4, 2), (V{7, 7, 7, 7}));
}

TEST(RegionConvert, SixteenToEightBit)
{
    struct Case {
        int in, out;
    };
    // Full scale is 32768 for 16-bit samples, not 65535. The pairs sit on either side of a
    // rounding step: 64 gives (16320 + 16384) / 32768 = 0 and 65 gives 32959 / 32768 = 1. Likewise
    // 192 stays at 1 and 193 reaches 2.
    const Case cases[] = {{32768, 255}, {16384, 128}, {0, 0}, {64, 0}, {65, 1}, {128, 1}, {32767, 255},
                          {32640, 254}, {32639, 254}, {192, 1}, {193, 2}};
    for (const Case& c : cases) {
        // (v * 255 + 16384) / 32768
        EXPECT_EQ((c.in * 255 + 16384) / 32768, c.out) << c.in;
        // The images overlap in (1, 1, 3, 2), which is just the pixels (1, 1) and (2, 1). The 3
        // that dst starts with marks what the conversion must not touch.
        Image<uint16_t> src(Rgba(), Rect(0, 0, 3, 2));
        src.Fill(static_cast<uint16_t>(c.in));
        Image<uint8_t> dst(Rgba(), Rect(1, 1, 5, 3));
        dst.Fill(3);
        src.ConvertTo8Bit(dst);
        EXPECT_EQ(GetPixel(dst, 1, 1), (V{c.out, c.out, c.out, c.out})) << c.in;
        EXPECT_EQ(GetPixel(dst, 2, 1), (V{c.out, c.out, c.out, c.out})) << c.in;
        EXPECT_EQ(GetPixel(dst, 3, 1), (V{3, 3, 3, 3})) << "outside the overlap";
        EXPECT_EQ(GetPixel(dst, 1, 2), (V{3, 3, 3, 3})) << "outside the overlap";
    }
    // An odd width (padded rows) and a rectangle.
    Image<uint16_t> src(Rgb(), Rect(0, 0, 5, 3));
    FillPattern(src, 1, 32769);
    Image<uint8_t> dst(Rgb(), Rect(0, 0, 5, 3));
    dst.Fill(0);
    src.ConvertRectTo8Bit(dst, Rect(1, 1, 4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c) {
                // No test for the lower edge is needed: the rectangle ends at y = 3, where the
                // loop over the rows ends too.
                const bool inside = x >= 1 && x < 4 && y >= 1;
                const int expected = inside ? (src.PixelAddress(x, y)[c] * 255 + 16384) / 32768 : 0;
                ASSERT_EQ(dst.PixelAddress(x, y)[c], expected) << x << "," << y << "," << c;
            }
}

// ---- Compositing -----------------------------------------------------------

TEST(RegionCompositeOver, EightAndSixteenBit)
{
    struct Case {
        const char* name;
        bool sixteen;
        PixelFormat bottomFormat, destFormat;
        V top, bottom, destBefore, dest;
    };
    // Expected values follow the truncating integer rule of the notes in the table. Quarter over
    // half: the bottom weight is 128 * 191 / 255 = 95, alpha is 64 + 95 = 159, red is 16320 / 159
    // = 102 and blue 24225 / 159 = 152. When the resulting alpha is 0 there is nothing to divide
    // by, so the destination keeps its colours and gets alpha 0. A bottom without alpha counts as
    // opaque and the destination's alpha stays; its red is 100, where (127 * 200) / 255 would
    // truncate to 99.
    const Case cases[] = {
        // weight 255 * 127 / 255 = 127, alpha 255, colour (127 bottom + 128 top) / 255
        {"8 half over opaque", false, Rgba(), Rgba(), {200, 0, 255, 128}, {100, 255, 0, 255}, {0, 0, 0, 0},
         {(127 * 100 + 128 * 200) / 255, (127 * 255) / 255, (128 * 255) / 255, 255}},
        {"8 transparent over transparent", false, Rgba(), Rgba(), {200, 0, 255, 0}, {100, 255, 0, 0},
         {1, 2, 3, 4}, {1, 2, 3, 0}},
        {"8 opaque top", false, Rgba(), Rgba(), {200, 0, 255, 255}, {100, 255, 0, 3}, {1, 2, 3, 4},
         {200, 0, 255, 255}},
        {"8 invisible top", false, Rgba(), Rgba(), {200, 0, 255, 0}, {100, 255, 0, 3}, {1, 2, 3, 4},
         {100, 255, 0, 3}},
        {"8 quarter over half", false, Rgba(), Rgba(), {255, 0, 0, 64}, {0, 0, 255, 128}, {0, 0, 0, 0},
         {(64 * 255) / (64 + 128 * 191 / 255), 0, (128 * 191 / 255) * 255 / (64 + 128 * 191 / 255),
          64 + 128 * 191 / 255}},
        {"8 bottom without alpha", false, Rgb(), Rgba(), {0, 255, 100, 128}, {200, 0, 100}, {0, 0, 0, 42},
         {100, 128, 100, 42}},
        {"8 destination without alpha", false, Rgba(), Rgb(), {200, 0, 255, 128}, {100, 255, 0, 255}, {0, 0, 0},
         {(127 * 100 + 128 * 200) / 255, (127 * 255) / 255, (128 * 255) / 255}},
        // i = 32768 * 16384 / 32768 = 16384, alpha 32768, colour (16384 bottom + 16384 top) / 32768
        {"16 half over opaque", true, Rgba(), Rgba(), {30000, 0, 32768, 16384}, {10000, 32768, 0, 32768},
         {0, 0, 0, 0}, {20000, 16384, 16384, 32768}},
        {"16 transparent over transparent", true, Rgba(), Rgba(), {1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 10},
         {7, 8, 9, 0}},
        {"16 invisible top", true, Rgba(), Rgba(), {1, 2, 3, 0}, {4, 5, 6, 77}, {7, 8, 9, 10}, {4, 5, 6, 77}},
        {"16 bottom without alpha", true, Rgb(), Rgba(), {0, 32768, 3, 8192}, {32768, 0, 3}, {0, 0, 0, 5},
         {24576, 8192, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument serves only to carry the sample type; its value is never used. Both
        // versions are compiled for each row, but the sixteen flag picks the one to run, since
        // samples such as 32768 don't fit in 8 bits.
        auto run = [&](auto tag) {
            using T = decltype(tag);
            const Rect bounds(0, 0, 4, 3), r(1, 1, 3, 3);
            Image<T> top(Rgba(), bounds), bottom(c.bottomFormat, bounds), dest(c.destFormat, bounds);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    for (size_t i = 0; i < 4; ++i)
                        top.PixelAddress(x, y)[i] = static_cast<T>(c.top[i]);
                    for (size_t i = 0; i < c.bottom.size(); ++i)
                        bottom.PixelAddress(x, y)[i] = static_cast<T>(c.bottom[i]);
                    for (size_t i = 0; i < c.destBefore.size(); ++i)
                        dest.PixelAddress(x, y)[i] = static_cast<T>(c.destBefore[i]);
                }
            CompositeOver(r, top, bottom, dest);
            EXPECT_EQ(GetPixel(dest, 1, 1), c.dest);
            EXPECT_EQ(GetPixel(dest, 2, 2), c.dest);
            EXPECT_EQ(GetPixel(dest, 0, 1), c.destBefore) << "outside the rectangle";
            EXPECT_EQ(GetPixel(dest, 3, 2), c.destBefore) << "outside the rectangle";
            // The order of the conditions matters: c.dest has just three entries when the
            // destination has no alpha, so hasAlpha must be tested before c.dest[3] is read. Rows
            // with a resulting alpha of 0 are left out because the colours kept would then be
            // those of bottom, not those of destBefore.
            if (c.bottomFormat.hasAlpha && c.destFormat.hasAlpha && c.dest[3] != 0) {
                // The destination may be the bottom image itself.
                CompositeOver(r, top, bottom, bottom);
                EXPECT_EQ(GetPixel(bottom, 2, 1), c.dest) << "in place";
            }
        };
        if (c.sixteen)
            run(uint16_t());
        else
            run(uint8_t());
    }
}

// Covers all 65536 pairs with a single call by using the coordinates as inputs: y is the top alpha
// and x the bottom alpha. A failure message therefore names the exact pair.
TEST(RegionCompositeOver, EightBitMatchesTheRuleForEveryAlphaPair)
{
    // One row per top alpha, one column per bottom alpha: the table-driven
    // composite equals the integer rule everywhere.
    const Rect bounds(0, 0, 256, 256);
    Image<uint8_t> top(Rgba(), bounds), bottom(Rgba(), bounds), dest(Rgba(), bounds);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            SetPixel(top, b, a, {200, 13, 255, a});
            SetPixel(bottom, b, a, {7, 250, 0, b});
            SetPixel(dest, b, a, {1, 2, 3, 4});
        }
    CompositeOver(bounds, top, bottom, dest);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            // Both divisions truncate. For a = 128 and b = 128, w is 16256 / 255 = 63 and alpha is
            // 191, so the first sample is (441 + 25600) / 191 = 136. Alpha is 0 only when a and b
            // both are, and then the colours 1, 2, 3 must survive.
            const int w = b * (255 - a) / 255, alpha = a + w;
            const V expected = alpha == 0 ? V{1, 2, 3, 0}
                                          : V{(w * 7 + 200 * a) / alpha, (w * 250 + 13 * a) / alpha,
                                              (w * 0 + 255 * a) / alpha, alpha};
            ASSERT_EQ(GetPixel(dest, b, a), expected) << "top " << a << " bottom " << b;
        }
}

// ---- Masks and alpha -----------------------------------------------------------

TYPED_TEST(RegionByDepth, MaskedMergeAppliesTheSelection)
{
    using T = TypeParam;
    const int kMax = SampleTraits<T>::kMax;
    const Rect bounds(0, 0, 6, 4);
    Image<T> source(Rgba(), bounds), dest(Rgba(), bounds), before(Rgba(), bounds);
    source.Fill(static_cast<T>(kMax / 5));
    dest.Fill(static_cast<T>(kMax));
    CopyAll(before, dest);
    // The mask spans x 2 to 4, one column each for zero, full and one third. It is narrower than
    // the merge rectangle, so columns 0, 1 and 5 have no mask value and must stay as they are.
    SingleChannelImage<T> mask(Rect(2, 0, 5, 4));
    mask.FillRect(0, Rect(2, 0, 3, 4));
    mask.FillRect(static_cast<T>(kMax), Rect(3, 0, 4, 4));
    mask.FillRect(static_cast<T>(kMax / 3), Rect(4, 0, 5, 4));
    MaskedMerge(Rect(0, 1, 6, 3), source, mask, dest);
    const int s = kMax / 5, m = kMax / 3;
    // The mask value says how much of dest remains. With a kMax of 255, s is 51 and m is 85, which
    // gives 51 + 204 * 85 / 255 = 119.
    const int partial = s + (kMax - s) * m / kMax;
    EXPECT_EQ(GetPixel(dest, 2, 1), (V{s, s, s, s}));                         // mask 0: the source
    EXPECT_EQ(GetPixel(dest, 3, 2), (V{kMax, kMax, kMax, kMax}));             // mask max: kept
    EXPECT_EQ(GetPixel(dest, 4, 1), (V{partial, partial, partial, partial})); // between
    ExpectUnchangedOutside(dest, before, Rect(2, 1, 5, 3)); // outside the mask and the rectangle
}

// Two ways to scale alpha: MultiplyAlphaByAlpha multiplies the destination's own alpha by that of
// the source, while MultiplyAlphaByMask replaces it with source alpha times mask. Both divide by
// kMax and truncate.
TYPED_TEST(RegionByDepth, AlphaProducts)
{
    using T = TypeParam;
    const int kMax = SampleTraits<T>::kMax;
    const Rect bounds(0, 0, 4, 2);
    Image<T> source(Rgba(), bounds), dest(Rgba(), bounds);
    FillPattern(source, 1, kMax + 1);
    FillPattern(dest, 2, kMax + 1);
    Image<T> original(Rgba(), bounds);
    CopyAll(original, dest);
    const Rect r(1, 0, 3, 2);
    MultiplyAlphaByAlpha(r, source, dest);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const int d = original.PixelAddress(x, y)[3], s = source.PixelAddress(x, y)[3];
            const int expected = r.ContainsPoint(IntPoint(x, y)) ? static_cast<int>(int64_t(d) * s / kMax) : d;
            EXPECT_EQ(dest.PixelAddress(x, y)[3], expected) << x << "," << y;
            EXPECT_EQ(dest.PixelAddress(x, y)[0], original.PixelAddress(x, y)[0]);
        }

    // The mask covers just x 0 and 1 of a 4 pixel wide image, so half of each row has to take
    // outsideValue instead of a mask sample.
    SingleChannelImage<T> mask(Rect(0, 0, 2, 2));
    mask.Fill(static_cast<T>(kMax / 2));
    mask.outsideValue = 0; // pixels beyond the mask become transparent
    CopyAll(dest, original);
    MultiplyAlphaByMask(bounds, source, mask, dest);
    for (int x = 0; x < 4; ++x) {
        const int s = source.PixelAddress(x, 1)[3];
        EXPECT_EQ(dest.PixelAddress(x, 1)[3], x < 2 ? static_cast<int>(int64_t(s) * (kMax / 2) / kMax) : 0) << x;
    }
    // With full scale outside the mask, the product s * kMax / kMax is s again, so the pixel (3,
    // 0) takes over the source alpha unchanged.
    mask.outsideValue = static_cast<T>(kMax);
    MultiplyAlphaByMask(Rect(3, 0, 4, 1), source, mask, dest);
    EXPECT_EQ(dest.PixelAddress(3, 0)[3], source.PixelAddress(3, 0)[3]);
}

TYPED_TEST(RegionByDepth, AlphaPlaneCopies)
{
    using T = TypeParam;
    // The bounds overlap in (1, 1, 3, 3): (2, 2) receives the source alpha and nothing else, while
    // (3, 2) is outside source and keeps its 9.
    Image<T> source(Rgba(), Rect(0, 0, 3, 3));
    FillPattern(source, 4, 200);
    Image<T> dest(Rgba(), Rect(1, 1, 5, 5));
    dest.Fill(9);
    source.CopyAlphaTo(dest);
    EXPECT_EQ(GetPixel(dest, 2, 2), (V{9, 9, 9, source.PixelAddress(2, 2)[3]}));
    EXPECT_EQ(GetPixel(dest, 3, 2), (V{9, 9, 9, 9}));

    SingleChannelImage<T> plane(Rect(2, 2, 4, 4));
    plane.Fill(123);
    plane.CopyToAlpha(dest);
    EXPECT_EQ(GetPixel(dest, 3, 3), (V{9, 9, 9, 123}));
    EXPECT_EQ(GetPixel(dest, 4, 4), (V{9, 9, 9, 9}));
    Image<T> noAlpha(Rgb(), Rect(0, 0, 3, 3));
    noAlpha.Fill(5);
    plane.CopyToAlpha(noAlpha); // nothing to write into
    EXPECT_EQ(GetPixel(noAlpha, 2, 2), (V{5, 5, 5}));
}

TEST(RegionPremultiply, UnpremultiplyCases)
{
    struct Case {
        bool sixteen;
        int v, a, expected;
    };
    // The rule is min(max, (v * max + a / 2) / a), with max 255 or 32768. Alpha 0 is a case of its
    // own because of the division. A 16-bit opaque pixel still goes through the cap, which is why
    // 40000 becomes 32768.
    const Case cases[] = {
        {false, 100, 128, 199},      // (100 * 255 + 64) / 128
        {false, 200, 100, 255},      // min(255, 510)
        {false, 77, 0, 77},          // alpha 0 keeps its samples
        {false, 255, 255, 255},      // opaque: kept
        {false, 77, 255, 77},        // opaque: kept
        {false, 1, 2, 128},          // (255 + 1) / 2: the a / 2 rounds
        {true, 100, 16384, 200},     // (100 * 32768 + 8192) / 16384
        {true, 30000, 10000, 32768}, // capped
        {true, 1234, 0, 1234},       // alpha 0 keeps its samples
        {true, 16384, 32768, 16384}, // opaque: kept
        {true, 40000, 32768, 32768}, // opaque beyond the range: capped
        {true, 1, 5, 6554},          // (32768 + 2) / 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.sixteen ? 16 : 8) << " v " << c.v << " a " << c.a);
        auto run = [&](auto tag) {
            using T = decltype(tag);
            Image<T> image(Rgba(), Rect(0, 0, 1, 1));
            SetPixel(image, 0, 0, {c.v, c.v, 0, c.a});
            // Set by hand so that the later check sees the flag change to 1. That must happen even
            // in rows where no sample changes, such as alpha 0.
            image.format.alphaStraight = 0;
            image.Unpremultiply();
            EXPECT_EQ(GetPixel(image, 0, 0), (V{c.expected, c.expected, 0, c.a}));
            EXPECT_EQ(image.format.alphaStraight, 1);
        };
        if (c.sixteen)
            run(uint16_t());
        else
            run(uint8_t());
    }
}

TEST(RegionPremultiply, PremultiplyRoundsAndRoundTrips)
{
    Image<uint16_t> image(Rgba(), Rect(0, 0, 3, 1));
    // Halves round up: 1 gives (16384 + 16384) / 32768 = 1 and 3 gives 65536 / 32768 = 2. Alpha
    // itself is not scaled.
    SetPixel(image, 0, 0, {32768, 1, 3, 16384}); // (v * a + 16384) / 32768
    SetPixel(image, 1, 0, {20000, 32768, 0, 32768});
    SetPixel(image, 2, 0, {5, 6, 7, 0});
    image.Premultiply();
    EXPECT_EQ(image.format.alphaStraight, 0);
    EXPECT_EQ(GetPixel(image, 0, 0), (V{16384, 1, 2, 16384}));
    EXPECT_EQ(GetPixel(image, 1, 0), (V{20000, 32768, 0, 32768}));
    EXPECT_EQ(GetPixel(image, 2, 0), (V{0, 0, 0, 0}));

    Image<uint8_t> image8(Rgba(), Rect(0, 0, 1, 1));
    // The 8-bit rounding term is 127: 255 gives 32767 / 255 = 128, 100 gives 12927 / 255 = 50 and
    // 1 gives 255 / 255 = 1.
    SetPixel(image8, 0, 0, {255, 100, 1, 128}); // (v * a + 127) / 255
    image8.Premultiply();
    EXPECT_EQ(GetPixel(image8, 0, 0), (V{128, 50, 1, 128}));

    // Round trip on a 16-bit image: within rounding, straight again.
    Image<uint16_t> trip(Rgba(), Rect(0, 0, 40, 30));
    FillPattern(trip, 5, 32769);
    Image<uint16_t> original(Rgba(), trip.Bounds());
    original.CopyOverlapFrom(trip);
    trip.Premultiply();
    trip.Unpremultiply();
    EXPECT_EQ(trip.format.alphaStraight, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int a = original.PixelAddress(x, y)[3];
            for (int c = 0; c < 3; ++c) {
                const int v0 = original.PixelAddress(x, y)[c], v1 = trip.PixelAddress(x, y)[c];
                // Premultiplying is off by at most half a step, and dividing by alpha stretches
                // that error by 32768 / a. The tolerance grows accordingly: 3 for an alpha of
                // 16384, but 32769 for an alpha of 1, where hardly any colour information is left.
                if (a == 0)
                    EXPECT_EQ(v1, 0); // premultiplied to 0 and left there
                else
                    EXPECT_LE(std::abs(v1 - v0), 32768 / a + 1) << x << "," << y << " alpha " << a;
            }
        }

    // Without alpha nothing happens, the format included.
    Image<uint16_t> rgb(Rgb(), Rect(0, 0, 1, 1));
    SetPixel(rgb, 0, 0, {100, 200, 300});
    rgb.Premultiply();
    EXPECT_EQ(rgb.format.alphaStraight, 1);
    EXPECT_EQ(GetPixel(rgb, 0, 0), (V{100, 200, 300}));
}

TYPED_TEST(RegionByDepth, CopyFromAndFill)
{
    using T = TypeParam;
    SingleChannelImage<T> source(Rect(2, 1, 5, 3));
    source.Fill(50);
    struct Case {
        const char* name;
        Rect target;
    };
    // Relative to the source (2, 1, 5, 3): the target surrounds it, lies within it, shares the
    // single pixel (4, 2), or misses it. In the last case the whole target becomes 9.
    const Case cases[] = {
        {"overlap inside", Rect(0, 0, 7, 5)},
        {"covered completely", Rect(3, 1, 5, 2)},
        {"partly", Rect(4, 2, 8, 6)},
        {"disjoint", Rect(10, 10, 12, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleChannelImage<T> target(c.target);
        // The 1 is neither the copied nor the filling value, so a pixel the call forgets to write
        // fails the comparison.
        target.Fill(1);
        target.CopyFromAndFill(source, 9);
        for (int y = c.target.top; y < c.target.bottom; ++y)
            for (int x = c.target.left; x < c.target.right; ++x)
                ASSERT_EQ(*target.PixelAddress(x, y), source.Bounds().ContainsPoint(IntPoint(x, y)) ? 50 : 9)
                    << x << "," << y;
    }
}

} // namespace
} // namespace didora
