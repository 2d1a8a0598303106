/*
 * Checks the resampling arithmetic from the bottom up: first the rounding, clamping and reflection
 * helpers, then the kernel tables, then whole calls of Resample. The separable filters 1 to 4 are
 * compared with ReferenceSeparable over a shared list of geometries, and later tests add cases
 * whose results can be worked out by hand. Destination images are often filled with a marker value
 * first, so that a pixel left alone by Resample can be told from a written one. CompareImages
 * yields an empty string on agreement, which is why results are compared with "" and the string
 * doubles as the failure message.
 */
#include "image/core/Image.h"
#include "image/core/ResizeKernels.h"
#include "image/tests/core/ResampleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace didora {
namespace {

using namespace resample_testing;

// ---- Rounding, clamping, reflection ---------------------------------------

TEST(ResampleArithmetic, RoundingAndClamping)
{
    struct Case {
        double v;
        int byte;
        int word;
    };
    // Halves round up, so 254.5 gives 255 while 254.49 gives 254. The word range ends at 32768 and
    // not 65535, so 32767.5 reaches the ceiling and 40000 is cut back to it. NaN has to come out
    // as 0, and 1e300 has to be limited before it becomes an integer, because no int can hold it.
    const Case cases[] = {
        {-0.6, 0, 0},         {0.49, 0, 0},          {0.5, 1, 1},     {254.49, 254, 254},
        {254.5, 255, 255},    {300.0, 255, 300},     {32767.5, 255, 32768},
        {40000.0, 255, 32768}, {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {-1e300, 0, 0},       {1e300, 255, 32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToByte(c.v), c.byte) << c.v;
        EXPECT_EQ(RoundToWord(c.v), c.word) << c.v;
    }
    EXPECT_EQ(ClampToByte(-5), 0);
    EXPECT_EQ(ClampToByte(256), 255);
    EXPECT_EQ(ClampToByte(17), 17);
    EXPECT_EQ(ClampToWord(-1), 0);
    EXPECT_EQ(ClampToWord(40000), 32768);
    EXPECT_EQ(ClampToWord(32768), 32768);
    EXPECT_EQ(ClampFloat(-2.0f, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(ClampFloat(2.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(ClampFloat(0.25f, -1.0f, 1.0f), 0.25f);
}

TEST(ResampleArithmetic, MirrorAndTapIndices)
{
    struct Case {
        int32_t i, lo, hi;
        int32_t mirrored;
        int32_t tap;
    };
    // Both bounds are inclusive. Below the range the mirror is 2 * lo - i, above it 2 * hi - i: -3
    // in 2..9 gives 7 and 12 gives 6, so the edge pixel itself is not repeated. For INT32_MIN the
    // true mirror 2147483648 does not fit in int32_t, and the expected result saturates at
    // INT32_MAX, which the tap index then clamps to 9.
    const Case cases[] = {
        {-1, 0, 9, 1, 1},    {10, 0, 9, 8, 8},   {5, 0, 9, 5, 5},     {0, 0, 9, 0, 0},
        {-3, 2, 9, 7, 7},    {12, 2, 9, 6, 6},
        // Narrower than the taps reach: one reflection is not enough, the
        // tap index is clamped afterwards.
        {-1, 0, 0, 1, 0},    {2, 0, 0, -2, 0},   {-5, 0, 1, 5, 1},    {4, 0, 1, -2, 0},
        {INT32_MIN, 0, 9, INT32_MAX, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MirrorIndex(c.i, c.lo, c.hi), c.mirrored) << c.i << " in " << c.lo << ".." << c.hi;
        EXPECT_EQ(ReflectTapIndex(c.i, c.lo, c.hi), c.tap) << c.i << " in " << c.lo << ".." << c.hi;
    }
}

// ---- Widening and kernel tables -------------------------------------------

TEST(ResizeKernelTables, WideningFactor)
{
    struct Case {
        Rect src, dst;
        float expected;
    };
    // The factor is 0.9 * (source size - 1) / (destination size - 1), taken from the axis with the
    // larger ratio and limited to 1..2. For 223 to 100 columns that is 0.9 * 222 / 99, about
    // 2.018, so the result is 2. For 10x300 to 10x200 the columns give only 0.9 and the rows about
    // 1.352, so the rows win. A one pixel destination makes the divisor zero, and the result must
    // still be 1.
    const Case cases[] = {
        {Rect(0, 0, 200, 10), Rect(0, 0, 100, 10), 0.9f * (199.0f / 99.0f)}, // about 1.809
        {Rect(0, 0, 111, 10), Rect(0, 0, 100, 10), 1.0f},                    // 0.9 * 110 / 99 = 1 - tiny
        {Rect(0, 0, 112, 10), Rect(0, 0, 100, 10), 0.9f * (111.0f / 99.0f)}, // first widening
        {Rect(0, 0, 223, 10), Rect(0, 0, 100, 10), 2.0f},                    // from about 2.22 on
        {Rect(0, 0, 6000, 4000), Rect(0, 0, 1500, 1000), 2.0f},
        {Rect(0, 0, 100, 10), Rect(0, 0, 400, 10), 1.0f},                    // enlarging
        {Rect(0, 0, 10, 300), Rect(0, 0, 10, 200), 0.9f * (299.0f / 199.0f)},  // rows decide
        {Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 1.0f},                          // degenerate ratios
        {Rect(5, 5, 6, 6), Rect(0, 0, 2, 2), 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ResizeWideningFactor(c.src, c.dst), c.expected)
            << c.src.Width() << "x" << c.src.Height() << " to " << c.dst.Width() << "x" << c.dst.Height();
    // With one row on both sides the row ratio is 0 / 0. That must not displace the usable column
    // ratio, 0.9 * 199 / 99.
    EXPECT_NEAR(ResizeWideningFactor(Rect(0, 0, 200, 1), Rect(0, 0, 100, 1)), 1.809f, 0.001f);
}

TEST(ResizeKernelTables, TableIsAlignedAndZeroFilled)
{
    const ResizeKernelTable table = MakeResizeKernelTable();
    // The table must start on a 32 byte boundary, which an ordinary float array does not promise.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.get()) % 32u, 0u);
    for (int32_t i = 0; i < kResizeKernelTableSize; ++i)
        ASSERT_EQ(table[i], 0.0f) << i;
}

TEST(ResizeKernelTables, Lookup)
{
    struct Case {
        float d;
        int32_t r2, r4;
    };
    // The index is the absolute distance times 9999 / 2 or 9999 / 4, truncated: 0.75 gives 3749.6
    // and 1874.8, hence 3749 and 1874. Distances past the reach of 2 or 4 stay on entry 9999. NaN
    // lands there too, and since the filled kernels end in zero, such a tap gets no weight.
    const Case cases[] = {
        {0.0f, 0, 0},          {1.0f, 4999, 2499}, {-1.0f, 4999, 2499}, {2.0f, 9999, 4999},
        {3.0f, 9999, 7499},    {4.0f, 9999, 9999}, {100.0f, 9999, 9999}, {0.75f, 3749, 1874},
        {std::numeric_limits<float>::quiet_NaN(), 9999, 9999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KernelIndexR2(c.d), c.r2) << c.d;
        EXPECT_EQ(KernelIndexR4(c.d), c.r4) << c.d;
    }
}

TEST(ResizeKernelTables, KernelShapes)
{
    // One vector is refilled for every kernel. The -7 start value and the leftovers of the
    // previous kernel make an entry visible that a fill fails to write, so a fill has to store the
    // zeros of its tail as well.
    std::vector<float> t(kResizeKernelTableSize, -7.0f);
    // Captures t by reference, so each call reads the kernel filled last. The flag must match the
    // reach the kernel is laid out for: 2 for the tent and bicubic tables, 4 for the sinc tables.
    const auto at = [&](float d, bool r4) { return t[r4 ? KernelIndexR4(d) : KernelIndexR2(d)]; };

    FillResizeKernelTable(t.data(), ResizeFilterTent, 1.0f);
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_NEAR(at(0.5f, false), 0.5f, 1e-3f);
    EXPECT_EQ(t[5000], 0.0f); // distance 1.0001
    EXPECT_EQ(t[9999], 0.0f);

    // Widening stretches the distance by w and lowers the height by 1 / w. At distance 1 the tent
    // is (1 - 1 / 2) / 2 = 0.25, and it now reaches zero only at the very end of the table.
    FillResizeKernelTable(t.data(), ResizeFilterTent, 2.0f);
    EXPECT_FLOAT_EQ(t[0], 0.5f); // scaled by 1 / w
    EXPECT_NEAR(at(1.0f, false), 0.25f, 1e-3f);
    EXPECT_EQ(t[9999], 0.0f);

    FillResizeKernelTable(t.data(), ResizeFilterBicubic, 1.0f);
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_NEAR(at(1.0f, false), 0.0f, 1e-3f);
    EXPECT_NEAR(at(0.5f, false), 0.5625f, 1e-3f);  // (0.75 - 2.5) * 0.25 + 1
    EXPECT_NEAR(at(1.5f, false), -0.0625f, 1e-3f); // the negative lobe
    EXPECT_NEAR(t[9999], 0.0f, 1e-6f);

    // The sinc table spans distances up to 4, so entry i stands for distance 4 * i / 9999. Entry
    // 2500 is distance 1.0001, just past w = 1, and with w = 2 the zero tail starts at entry 5000,
    // distance 2.0002.
    FillResizeKernelTable(t.data(), ResizeFilterSinc, 1.0f);
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_NEAR(at(0.5f, true), 0.5732f, 1e-3f); // 2 sin(pi/2) sin(pi/4) / (pi^2 / 4)
    for (int32_t i = 2500; i < kResizeKernelTableSize; ++i)
        ASSERT_NEAR(t[i], 0.0f, 1e-6f) << "beyond w at " << i;

    FillResizeKernelTable(t.data(), ResizeFilterSinc, 2.0f);
    EXPECT_FLOAT_EQ(t[0], 0.5f);
    EXPECT_NEAR(at(1.0f, true), 0.5f * 0.5732f, 1e-3f);
    for (int32_t i = 5000; i < kResizeKernelTableSize; ++i)
        ASSERT_NEAR(t[i], 0.0f, 1e-6f) << "beyond w at " << i;

    // Nearest has no kernel and 42 is no filter, so both calls must leave the caller's table as it
    // was. The first and last entries are checked.
    std::vector<float> untouched(kResizeKernelTableSize, -7.0f);
    FillResizeKernelTable(untouched.data(), ResizeFilterNearest, 1.0f);
    FillResizeKernelTable(untouched.data(), 42, 1.0f);
    EXPECT_EQ(untouched[0], -7.0f);
    EXPECT_EQ(untouched[9999], -7.0f);
}

// ---- Resample: the separable filters against their definition ----------------

struct GeometryCase {
    // The two rectangles define the scale and offset, while the two bounds define which pixels
    // exist. They are kept apart because a source rectangle may be smaller or larger than its
    // image, and a destination image may show only a part of the destination rectangle. The name
    // appears in failure messages only.
    const char* name;
    Rect srcBounds;
    Rect srcRect;
    Rect dstBounds;
    Rect dstRect;
};

// Right and bottom are exclusive, so Rect(-7, 11, 53, 51) is 60 by 40. Sources one to three pixels
// wide are included because the taps then reach past both edges at once. In the last entry a 12 by
// 9 image is cut out of a 30 by 22 mapping, and its pixels must match that mapping rather than a
// rescaled one.
const GeometryCase kGeometries[] = {
    {"reduce 2:1", Rect(0, 0, 64, 48), Rect(0, 0, 64, 48), Rect(0, 0, 32, 24), Rect(0, 0, 32, 24)},
    {"reduce 4:1", Rect(0, 0, 97, 61), Rect(0, 0, 97, 61), Rect(0, 0, 24, 15), Rect(0, 0, 24, 15)},
    {"reduce slightly", Rect(0, 0, 50, 40), Rect(0, 0, 50, 40), Rect(0, 0, 47, 37), Rect(0, 0, 47, 37)},
    {"enlarge 2x", Rect(0, 0, 20, 13), Rect(0, 0, 20, 13), Rect(0, 0, 40, 26), Rect(0, 0, 40, 26)},
    {"enlarge 7x", Rect(0, 0, 5, 4), Rect(0, 0, 5, 4), Rect(0, 0, 35, 28), Rect(0, 0, 35, 28)},
    {"mixed", Rect(0, 0, 60, 10), Rect(0, 0, 60, 10), Rect(0, 0, 17, 33), Rect(0, 0, 17, 33)},
    {"offset origins", Rect(-7, 11, 53, 51), Rect(-7, 11, 53, 51), Rect(100, -20, 131, 3), Rect(100, -20, 131, 3)},
    {"inner source rect", Rect(0, 0, 60, 50), Rect(10, 5, 40, 35), Rect(0, 0, 21, 19), Rect(0, 0, 21, 19)},
    {"source rect beyond image", Rect(0, 0, 30, 30), Rect(-10, -5, 40, 35), Rect(0, 0, 16, 20), Rect(0, 0, 16, 20)},
    {"one pixel source", Rect(3, 3, 4, 4), Rect(3, 3, 4, 4), Rect(0, 0, 9, 7), Rect(0, 0, 9, 7)},
    {"two pixel source", Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Rect(0, 0, 11, 5), Rect(0, 0, 11, 5)},
    {"three by one", Rect(0, 0, 3, 1), Rect(0, 0, 3, 1), Rect(0, 0, 12, 2), Rect(0, 0, 12, 2)},
    {"to one pixel", Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)},
    {"cell of a larger mapping", Rect(0, 0, 80, 60), Rect(0, 0, 80, 60), Rect(7, 5, 19, 14), Rect(0, 0, 30, 22)},
};

// Runs filters 1 to 4 over every geometry for one sample type and format. The parameter max is
// handed to the noise generator and has to suit the sample type: 255 for bytes, 32768 for words.
template <typename T>
void CheckSeparableAgainstReference(const PixelFormat& format, int max)
{
    for (const GeometryCase& g : kGeometries)
        for (int filter = 1; filter <= 4; ++filter) {
            Image<T> src(format, g.srcBounds);
            // The seed depends on filter and source width alone, so a failing combination meets
            // the same input again on the next run.
            FillNoise(src, static_cast<uint32_t>(filter * 7 + g.srcBounds.Width()), max);
            Image<T> actual(format, g.dstBounds);
            Image<T> expected(format, g.dstBounds);
            // A pixel that Resample does not write stays at 1 and shows up as a difference
            // wherever the reference holds another value.
            FillAll(actual, 1);
            actual.Resample(src, g.srcRect, g.dstRect, filter);
            ReferenceSeparable(expected, src, g.srcRect, g.dstRect, filter);
            EXPECT_EQ(CompareImages(expected, actual), "") << g.name << ", filter " << filter << ", "
                                                             << format.samplesPerPixel << " samples";
        }
}

TEST(ImageResample, SeparableFiltersMatchDefinition8Bit)
{
    // The four formats differ in samples per pixel, so a step or loop count that suits only one
    // layout shows up in another.
    CheckSeparableAgainstReference<unsigned char>(Rgba(), 255);
    CheckSeparableAgainstReference<unsigned char>(Gray(), 255);
    CheckSeparableAgainstReference<unsigned char>(Rgb(), 255);
    CheckSeparableAgainstReference<unsigned char>(Cmyka(), 255);
}

TEST(ImageResample, SeparableFiltersMatchDefinition16Bit)
{
    CheckSeparableAgainstReference<unsigned short>(Rgba(), 32768);
    CheckSeparableAgainstReference<unsigned short>(Rgb(), 32768);
}

TEST(ImageResample, ConstantImagesStayConstant)
{
    // Unlike the reference check this covers 0 to 5, so the filters without a kernel table are
    // included. A flat image stays flat only if the weights applied to each pixel add up to one,
    // also where taps were reflected or clamped at an edge.
    for (const GeometryCase& g : kGeometries)
        for (int filter = 0; filter <= 5; ++filter) {
            Image<unsigned short> src(Rgba(), g.srcBounds);
            FillAll(src, 32768);
            Image<unsigned short> dst(Rgba(), g.dstBounds);
            dst.Resample(src, g.srcRect, g.dstRect, filter);
            Image<unsigned short> expected(Rgba(), g.dstBounds);
            FillAll(expected, 32768);
            EXPECT_EQ(CompareImages(expected, dst), "") << g.name << ", filter " << filter;

            Image<unsigned char> src8(Gray(), g.srcBounds);
            // 77 lies in the middle of the range, so a weight sum that is too large shows as well
            // as one that is too small. At 32768 above, the clamp would hide an excess.
            FillAll(src8, 77);
            Image<unsigned char> dst8(Gray(), g.dstBounds);
            dst8.Resample(src8, g.srcRect, g.dstRect, filter);
            Image<unsigned char> expected8(Gray(), g.dstBounds);
            FillAll(expected8, 77);
            EXPECT_EQ(CompareImages(expected8, dst8), "") << g.name << ", filter " << filter;
        }
}

TEST(ImageResample, NarrowSourcesNeverReadOutsideTheirBounds)
{
    // The source is a view into a larger picture whose other pixels are 255:
    // any tap reaching past the view's bounds would brighten the result.
    struct Case {
        Rect view;
        Rect dst;
    };
    // The views are one to four pixels wide and high. In a single column the neighbour at -1
    // mirrors to +1, which is outside again, so these sizes depend on the clamp that
    // ReflectTapIndex applies after mirroring.
    const Case cases[] = {
        {Rect(10, 10, 11, 11), Rect(0, 0, 6, 5)},  {Rect(10, 10, 12, 11), Rect(0, 0, 9, 9)},
        {Rect(10, 10, 11, 14), Rect(0, 0, 3, 2)},  {Rect(10, 10, 14, 13), Rect(0, 0, 13, 11)},
        {Rect(10, 10, 12, 12), Rect(0, 0, 1, 9)},
    };
    for (const Case& c : cases)
        for (int filter = 0; filter <= 5; ++filter) {
            Image<unsigned char> picture(Rgba(), Rect(0, 0, 30, 30));
            FillAll(picture, 255);
            picture.FillRect(0, c.view);
            Image<unsigned char> view(picture, c.view);
            Image<unsigned char> dst(Rgba(), c.dst);
            // With 9 as the start value, a pixel that was never written cannot pass for the
            // expected 0.
            FillAll(dst, 9);
            dst.Resample(view, c.view, c.dst, filter);
            Image<unsigned char> zero(Rgba(), c.dst);
            FillAll(zero, 0);
            EXPECT_EQ(CompareImages(zero, dst), "") << "view " << c.view.Width() << "x" << c.view.Height()
                                                    << ", filter " << filter;
        }
}

TEST(ImageResample, EnlargingByTwoWithTheTent)
{
    // Source columns 0, 100, 200, 250 enlarged to 8 columns: the first
    // destination column maps to -0.25, i.e. 0.75 p0 + 0.25 p1 (its tap at -1
    // reads column 1), the last to 3.25, i.e. 0.75 p3 + 0.25 p2 (its tap at 4
    // reads column 2).
    Image<unsigned char> src(Gray(), Rect(0, 0, 4, 1));
    const int values[] = {0, 100, 200, 250};
    for (int x = 0; x < 4; ++x)
        *src.PixelAddress(x, 0) = static_cast<unsigned char>(values[x]);
    Image<unsigned char> dst(Gray(), Rect(0, 0, 8, 1));
    dst.Resample(src, src.Bounds(), dst.Bounds(), ResizeFilterTent);
    // Column x maps to (x + 0.5) / 2 - 0.5. Column 5 therefore sits at 2.25 and gets 0.75 * 200 +
    // 0.25 * 250 = 212.5, rounded to 213. The tolerance of 1 allows for the table lookup, which
    // truncates distances and can tip such a half either way.
    const int expected[] = {25, 25, 75, 125, 175, 213, 238, 238};
    for (int x = 0; x < 8; ++x)
        EXPECT_NEAR(*dst.PixelAddress(x, 0), expected[x], 1) << x;
    // This one is exact because it tells reflection from repetition: repeating the edge column for
    // the tap at -1 would give 0 here instead of 25.
    EXPECT_EQ(*dst.PixelAddress(0, 0), 25);
}

TEST(ImageResample, AlphaIsFilteredLikeAnyOtherSample)
{
    // The fourth sample is copied into a gray image and both are resampled the same way. The
    // results must be equal to the last bit, so alpha may neither weight the other samples nor be
    // treated differently itself. Going from 37x23 to 15x31 reduces one axis and enlarges the
    // other in the same call.
    Image<unsigned char> rgba(Rgba(), Rect(0, 0, 37, 23));
    FillNoise(rgba, 5, 255);
    Image<unsigned char> alphaOnly(Gray(), rgba.Bounds());
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            *alphaOnly.PixelAddress(x, y) = rgba.PixelAddress(x, y)[3];
    for (int filter = 0; filter <= 5; ++filter) {
        Image<unsigned char> big(Rgba(), Rect(0, 0, 15, 31));
        Image<unsigned char> small(Gray(), Rect(0, 0, 15, 31));
        big.Resample(rgba, rgba.Bounds(), big.Bounds(), filter);
        small.Resample(alphaOnly, alphaOnly.Bounds(), small.Bounds(), filter);
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 15; ++x)
                ASSERT_EQ(big.PixelAddress(x, y)[3], *small.PixelAddress(x, y))
                    << "filter " << filter << " at " << x << "," << y;
    }
}

TEST(ImageResample, OvershootIsClampedToTheSampleRange)
{
    // A hard edge enlarged with the bicubic kernel rings past both ends.
    Image<unsigned short> src16(Gray(), Rect(0, 0, 8, 1));
    Image<unsigned char> src8(Gray(), Rect(0, 0, 8, 1));
    for (int x = 0; x < 8; ++x) {
        *src16.PixelAddress(x, 0) = x < 4 ? 0 : 32768;
        *src8.PixelAddress(x, 0) = x < 4 ? 0 : 255;
    }
    Image<unsigned short> dst16(Gray(), Rect(0, 0, 40, 1));
    Image<unsigned char> dst8(Gray(), Rect(0, 0, 40, 1));
    dst16.Resample(src16, src16.Bounds(), dst16.Bounds(), ResizeFilterBicubic);
    dst8.Resample(src8, src8.Bounds(), dst8.Bounds(), ResizeFilterBicubic);
    // The counters record how many samples sit exactly on the ceiling. The maximum alone would
    // also be reached by a single sample, while a flat run of more than five shows that the
    // ringing was cut off there.
    int max16 = 0, max8 = 0, min8 = 255;
    int atMax16 = 0, atMax8 = 0;
    for (int x = 0; x < 40; ++x) {
        max16 = std::max<int>(max16, *dst16.PixelAddress(x, 0));
        atMax16 += *dst16.PixelAddress(x, 0) == 32768;
        max8 = std::max<int>(max8, *dst8.PixelAddress(x, 0));
        min8 = std::min<int>(min8, *dst8.PixelAddress(x, 0));
        atMax8 += *dst8.PixelAddress(x, 0) == 255;
    }
    EXPECT_EQ(max16, 32768);
    EXPECT_GT(atMax16, 5);
    EXPECT_EQ(max8, 255);
    EXPECT_EQ(min8, 0);
    EXPECT_GT(atMax8, 5);
    // Without clamping the ringing samples right of the edge would wrap to
    // small values.
    for (int x = 24; x < 40; ++x)
        EXPECT_GT(*dst8.PixelAddress(x, 0), 200) << x;
}

TEST(ImageResample, DispatchChoosesTheWidening)
{
    Image<unsigned char> src(Rgb(), Rect(0, 0, 90, 70));
    FillNoise(src, 3, 255);
    // The widening factor would be 0.9 * 89 / 19, about 4.2, and is limited to 2.
    const Rect dstBounds(0, 0, 20, 15); // strong reduction: filters 1 and 3 widen to 2
    // Rebuilds by hand what Resample is expected to do: fill a table with a given widening, then
    // call ResampleKernel for filters 1 and 2 or ResampleSinc for 3 and 4. A wrong widening or
    // routine in the dispatch then shows up as a pixel difference.
    const auto viaTable = [&](int filter, float w) {
        std::unique_ptr<Image<unsigned char>> out(new Image<unsigned char>(Rgb(), dstBounds));
        ResizeKernelTable table = MakeResizeKernelTable();
        FillResizeKernelTable(table.get(), filter, w);
        if (filter <= 2)
            out->ResampleKernel(src, src.Bounds(), dstBounds, table.get());
        else
            out->ResampleSinc(src, src.Bounds(), dstBounds, table.get());
        return out;
    };
    struct Case {
        int filter;
        float w;
    };
    const Case cases[] = {{1, 2.0f}, {2, 1.0f}, {3, 2.0f}, {4, 1.0f}};
    for (const Case& c : cases) {
        Image<unsigned char> dispatched(Rgb(), dstBounds);
        dispatched.Resample(src, src.Bounds(), dstBounds, c.filter);
        // The temporary pointer returned by viaTable lives until the end of this statement, so the
        // image stays valid during the comparison.
        EXPECT_EQ(CompareImages(*viaTable(c.filter, c.w), dispatched), "") << "filter " << c.filter;
    }
    // Filter 4 at a strong reduction is filter 3 at w = 1, not widened.
    Image<unsigned char> f3(Rgb(), dstBounds), f4(Rgb(), dstBounds);
    f3.Resample(src, src.Bounds(), dstBounds, 3);
    f4.Resample(src, src.Bounds(), dstBounds, 4);
    EXPECT_NE(CompareImages(f3, f4), "");
}

// ---- Resample: copies, nearest, point ----------------------------------------

TEST(ImageResample, EqualSizesCopyWhereTheImagesOverlap)
{
    Image<unsigned char> src(Rgba(), Rect(0, 0, 10, 8));
    FillNoise(src, 11, 255);
    // Equal rectangle sizes lead to a copy before the filter number matters, so even 99 copies
    // here. With differing sizes an unknown filter draws nothing, as tested further down.
    for (int filter : {0, 1, 3, 5, 99}) {
        Image<unsigned char> dst(Rgba(), Rect(5, 5, 15, 13));
        FillAll(dst, 7);
        // The rectangles sit at different places; pixels go to the same coordinates.
        dst.Resample(src, Rect(0, 0, 10, 8), Rect(5, 5, 15, 13), filter);
        for (int y = 5; y < 13; ++y)
            for (int x = 5; x < 15; ++x)
                for (int c = 0; c < 4; ++c) {
                    // The images share columns 5 to 9 and rows 5 to 7. Pixels elsewhere have no
                    // source at their coordinates and must keep the fill value 7.
                    const int expected = (x < 10 && y < 8) ? src.PixelAddress(x, y)[c] : 7;
                    ASSERT_EQ(dst.PixelAddress(x, y)[c], expected) << filter << " at " << x << "," << y;
                }
    }
}

TEST(ImageResample, NearestPicksTheClosestPixel)
{
    Image<unsigned char> src(Gray(), Rect(0, 0, 6, 1));
    for (int x = 0; x < 6; ++x)
        *src.PixelAddress(x, 0) = static_cast<unsigned char>(10 * x);
    Image<unsigned char> dst(Gray(), Rect(0, 0, 3, 1));
    // Column x maps to (x + 0.5) * 2 - 0.5, so each position falls exactly between two source
    // columns and the tie rule alone decides.
    dst.Resample(src, src.Bounds(), dst.Bounds(), ResizeFilterNearest);
    // Positions 0.5, 2.5, 4.5 round half up.
    EXPECT_EQ(*dst.PixelAddress(0, 0), 10);
    EXPECT_EQ(*dst.PixelAddress(1, 0), 30);
    EXPECT_EQ(*dst.PixelAddress(2, 0), 50);

    Image<unsigned char> wide(Gray(), Rect(0, 0, 12, 1));
    wide.Resample(src, src.Bounds(), wide.Bounds(), ResizeFilterPoint);
    // Doubling the width shows every source column exactly twice, with no shift at either end.
    const int expected[] = {0, 0, 10, 10, 20, 20, 30, 30, 40, 40, 50, 50};
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(*wide.PixelAddress(x, 0), expected[x]) << x;
}

TEST(ImageResample, NearestClampsToTheRectanglePointToTheImage)
{
    // A destination image reaching beyond its rectangle maps those pixels
    // outside the source rectangle: nearest stays inside the rectangle, point
    // sampling only inside the image.
    Image<unsigned char> src(Gray(), Rect(0, 0, 12, 1));
    for (int x = 0; x < 12; ++x)
        *src.PixelAddress(x, 0) = static_cast<unsigned char>(x);
    const Rect srcRect(4, 0, 8, 1);
    Image<unsigned char> nearest(Gray(), Rect(0, 0, 12, 2));
    Image<unsigned char> point(Gray(), Rect(0, 0, 12, 2));
    // The scale is 8 destination to 4 source columns, anchored at column 4 on both sides.
    // Destination column 0 lies 4 columns before the rectangle, which is 2 source columns before
    // 4. Point sampling therefore reads column 2, which exists in the image, while nearest is held
    // at the rectangle's first column, 4.
    const Rect dstRectScaled(4, 0, 12, 1); // 2x enlargement
    nearest.Resample(src, srcRect, dstRectScaled, ResizeFilterNearest);
    point.Resample(src, srcRect, dstRectScaled, ResizeFilterPoint);
    EXPECT_EQ(*nearest.PixelAddress(0, 0), 4);
    EXPECT_EQ(*point.PixelAddress(0, 0), 2);
    EXPECT_EQ(*nearest.PixelAddress(11, 0), 7);
    EXPECT_EQ(*point.PixelAddress(11, 0), 7);
    for (int x = 4; x < 12; ++x)
        EXPECT_EQ(*nearest.PixelAddress(x, 0), *point.PixelAddress(x, 0)) << x;
}

TEST(ImageResample, PointWithIdenticalBoundsCopies)
{
    Image<unsigned short> src(Rgb(), Rect(2, 3, 30, 20));
    FillNoise(src, 21, 32768);
    Image<unsigned short> dst(Rgb(), Rect(2, 3, 30, 20));
    // The rectangles alone would ask for a strong reduction, but with identical image bounds point
    // sampling ignores them and copies pixel for pixel.
    dst.Resample(src, Rect(0, 0, 100, 100), Rect(0, 0, 13, 9), ResizeFilterPoint);
    EXPECT_EQ(CompareImages(src, dst), "");
}

TEST(ImageResample, NothingIsDrawnForUnusableArguments)
{
    Image<unsigned char> src(Rgba(), Rect(0, 0, 20, 20));
    FillNoise(src, 1, 255);
    Image<unsigned char> gray(Gray(), Rect(0, 0, 20, 20));
    FillNoise(gray, 1, 255);
    struct Case {
        const char* name;
        const Image<unsigned char>* source;
        Rect srcRect;
        Rect dstRect;
        std::vector<int> filters;
    };
    const std::vector<int> all = {0, 1, 2, 3, 4, 5};
    // The rectangles differ in size in each entry, so the equal-size copy cannot take over before
    // the argument checks. The gray source has one sample per pixel against four in the
    // destination. The last source rectangle is 4294967295 wide, which does not fit in an int32_t.
    // The entries point at src and gray, so both images must outlive this array.
    const Case cases[] = {
        {"unknown filter", &src, Rect(0, 0, 20, 20), Rect(0, 0, 10, 10), {6, -1, 1000}},
        {"source rect outside the source", &src, Rect(40, 40, 60, 60), Rect(0, 0, 10, 10), all},
        {"crossed source rect", &src, Rect(20, 0, 0, 20), Rect(0, 0, 10, 10), all},
        {"crossed destination rect", &src, Rect(0, 0, 20, 20), Rect(10, 0, 0, 10), all},
        {"pixel steps differ", &gray, Rect(0, 0, 20, 20), Rect(0, 0, 10, 10), all},
        {"width beyond 32 bits", &src, Rect(INT32_MIN, 0, INT32_MAX, 20), Rect(0, 0, 10, 10), all},
    };
    for (const Case& c : cases)
        for (int filter : c.filters) {
            Image<unsigned char> dst(Rgba(), Rect(0, 0, 10, 10));
            // Both images start at 42, so any write with another value is reported, not only a
            // wrong result.
            FillAll(dst, 42);
            dst.Resample(*c.source, c.srcRect, c.dstRect, filter);
            Image<unsigned char> untouched(Rgba(), Rect(0, 0, 10, 10));
            FillAll(untouched, 42);
            EXPECT_EQ(CompareImages(untouched, dst), "") << c.name << ", filter " << filter;
        }
}

} // namespace
} // namespace didora
