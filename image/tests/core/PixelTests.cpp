/*
 * Checks the pixel type in its integer and floating-point forms: copying, alpha handling,
 * brightness scaling, compositing and interpolation. A pixel works on samples through its data
 * pointer, which leads either to its own storage or into an image, and its format says how many
 * samples there are and where alpha sits. The larger tests run tables of cases: they fill the
 * inputs, call one operation and compare all samples. Many rows preload the result with marker
 * values to show which samples an operation leaves alone.
 */
#include "image/core/Pixel.h"

#include "image/tests/core/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;
using V = std::vector<int>;

TEST(PixelValue, CopyIsAValueAndAssignmentWritesThroughAView)
{
    Image<uint8_t> image(Rgba(), Rect(0, 0, 2, 1));
    SetPixel(image, 0, 0, {1, 2, 3, 4});
    SetPixel(image, 1, 0, {9, 9, 9, 9});

    Pixel<uint8_t> view(image.format);
    // Redirecting the data pointer turns the pixel into a view of image memory, which then has to
    // outlive it.
    view.data = image.PixelAddress(0, 0);
    Pixel<uint8_t> copy = view; // a value: its own storage
    // Copying the pointer instead would make the write to the copy below change the image.
    EXPECT_EQ(copy.data, copy.storage);
    EXPECT_EQ(Samples(copy), (V{1, 2, 3, 4}));
    copy.data[0] = 77;
    EXPECT_EQ(GetPixel(image, 0, 0), (V{1, 2, 3, 4}));

    // Assigning to a view writes into the image; the view keeps pointing there.
    view.data = image.PixelAddress(1, 0);
    // Assignment transfers samples, unlike construction, which makes a separate value. Rebinding a
    // view therefore takes an explicit change of its data pointer, as on the line before.
    view = copy;
    EXPECT_EQ(view.data, image.PixelAddress(1, 0));
    EXPECT_EQ(GetPixel(image, 1, 0), (V{77, 2, 3, 4}));
}

TEST(PixelValue, AlphaSamplePosition)
{
    const Pixel<uint8_t> last(Rgba());
    const Pixel<uint8_t> first(ArgbFirst());
    EXPECT_EQ(last.AlphaSample(), last.data + 3);
    EXPECT_EQ(first.AlphaSample(), first.data);
    // With alpha in front the colour starts one sample later, so code that indexes colour from
    // data would read alpha as the first channel.
    EXPECT_EQ(first.ColorSamples(), first.data + 1);
    const Pixel<double> d(Rgba());
    EXPECT_EQ(d.AlphaSample(), d.data + 3);
}

TEST(PixelValue, SetOpaqueUsesTheChannelMaximum)
{
    Pixel<uint8_t> p8 = MakePixel<uint8_t>(Rgba(), {1, 2, 3, 4});
    p8.SetOpaque();
    EXPECT_EQ(Samples(p8), (V{1, 2, 3, 255}));
    Pixel<uint16_t> p16 = MakePixel<uint16_t>(Rgba(), {1, 2, 3, 4});
    // Full scale for 16-bit samples is 32768, so an opaque alpha of 65535 would be out of range.
    p16.SetOpaque();
    EXPECT_EQ(Samples(p16), (V{1, 2, 3, 32768}));

    // Without alpha nothing changes, not even the storage slot after the colour.
    Pixel<uint8_t> rgb = MakePixel<uint8_t>(Rgb(), {5, 6, 7});
    // This slot lies beyond the three samples of the format; writing alpha without checking the
    // format would overwrite it.
    rgb.storage[3] = 42;
    rgb.SetOpaque();
    EXPECT_EQ(Samples(rgb), (V{5, 6, 7}));
    EXPECT_EQ(rgb.storage[3], 42);
}

TEST(PixelValue, AssignSetColorFill)
{
    struct Case {
        const char* name;
        PixelFormat to, from;
        // The two expected results differ at most in alpha: Assign takes it over when both formats
        // have one, while SetColor keeps the target's own.
        V before, source, afterAssign, afterSetColor;
    };
    const Case cases[] = {
        {"alpha to alpha", Rgba(), Rgba(), {1, 1, 1, 50}, {7, 8, 9, 200}, {7, 8, 9, 200}, {7, 8, 9, 50}},
        {"no alpha into alpha keeps alpha", Rgba(), Rgb(), {1, 1, 1, 50}, {7, 8, 9}, {7, 8, 9, 50}, {7, 8, 9, 50}},
        {"alpha into no alpha", Rgb(), Rgba(), {1, 1, 1}, {7, 8, 9, 200}, {7, 8, 9}, {7, 8, 9}},
        {"alpha first to alpha last", Rgba(), ArgbFirst(), {1, 1, 1, 50}, {200, 7, 8, 9}, {7, 8, 9, 200},
         {7, 8, 9, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixel<uint8_t> to(c.to);
        for (size_t i = 0; i < c.before.size(); ++i)
            to.data[i] = static_cast<uint8_t>(c.before[i]);
        Pixel<uint8_t> from(c.from);
        for (size_t i = 0; i < c.source.size(); ++i)
            from.data[i] = static_cast<uint8_t>(c.source[i]);
        // Each operation starts from a fresh copy, so SetColor does not see what Assign wrote.
        Pixel<uint8_t> a = to;
        a.Assign(from);
        EXPECT_EQ(Samples(a), c.afterAssign);
        Pixel<uint8_t> s = to;
        s.SetColor(from);
        EXPECT_EQ(Samples(s), c.afterSetColor);
    }

    Pixel<uint16_t> p = MakePixel<uint16_t>(ArgbFirst(), {100, 1, 2, 3});
    // Sets the colour samples and skips alpha, which stands first in this format and stays 100.
    // Fill below overwrites alpha as well.
    p.SetColorSamples(500);
    EXPECT_EQ(Samples(p), (V{100, 500, 500, 500}));
    p.Fill(9);
    EXPECT_EQ(Samples(p), (V{9, 9, 9, 9}));
}

TEST(PixelValue, MultiplyBlendAndDivide)
{
    Pixel<double> d(Rgba());
    d.data[0] = 0.5; d.data[1] = 1.0; d.data[2] = 0.0; d.data[3] = 0.7;
    Pixel<double> o(Rgba());
    o.data[0] = 0.5; o.data[1] = 0.25; o.data[2] = 1.0; o.data[3] = 0.0;
    d.MultiplyBlend(o, 0.5);
    // s*o + (s - s*o) * amount
    EXPECT_DOUBLE_EQ(d.data[0], 0.25 + 0.25 * 0.5);
    EXPECT_DOUBLE_EQ(d.data[1], 0.25 + 0.75 * 0.5);
    EXPECT_DOUBLE_EQ(d.data[2], 0.0);
    EXPECT_DOUBLE_EQ(d.data[3], 0.7); // alpha untouched

    Pixel<float> f(Rgb());
    f.data[0] = 0.3f; f.data[1] = 0.6f; f.data[2] = 0.9f;
    Pixel<float> fo(Rgb());
    fo.data[0] = 0.5f; fo.data[1] = 0.5f; fo.data[2] = 0.5f;
    f.MultiplyBlend(fo, 0.25);
    const float so = 0.3f * 0.5f;
    // The comparison is exact, so it fixes the precision of each step: product and difference are
    // rounded to float, the amount is applied in double, and the result returns to float before
    // the sum.
    EXPECT_EQ(f.data[0], so + static_cast<float>(static_cast<double>(0.3f - so) * 0.25));

    Pixel<double> q(Rgba());
    q.Fill(6.0);
    // Division covers alpha too, unlike the blend above, so 6 / 4 gives 1.5 in all four samples.
    q /= 4;
    EXPECT_EQ(q.data[0], 1.5);
    EXPECT_EQ(q.data[3], 1.5);
}

TEST(PixelScaleBrightness, EightAndSixteenBit)
{
    // The CMYK rows depend on the black this conversion supplies, so it must be in place before
    // any pixel is scaled.
    ScopedColorHook hook(&TestHostConvert); // CMYK black = (10, 20, 30, 40) in 8-bit
    struct Case {
        const char* name;
        bool sixteen;
        PixelFormat format;
        double factor;
        V before, after;
    };
    // Factor 0.5 becomes the integer 128 for bytes, and products truncate: 200 * 128 / 255 = 100.
    // CMYK moves from black towards the old value instead: 30 + (-30 * 128) / 255 = 30 - 15 = 15,
    // truncating towards zero. For 16 bits, black 10 becomes (10 * 32768 + 128) / 255 = 1285.
    // Alpha stays as it was, and a factor above 1 acts as 1.
    const Case cases[] = {
        {"8 RGB identity", false, Rgba(), 1.0, {200, 17, 255, 99}, {200, 17, 255, 99}},
        {"8 RGB half", false, Rgba(), 0.5, {200, 255, 1, 99}, {100, 128, 0, 99}}, // d = 128
        {"8 RGB zero", false, Rgb(), 0.0, {200, 255, 1}, {0, 0, 0}},
        {"8 Gray", false, GrayAlpha(), 0.5, {200, 7}, {100, 7}},
        {"8 Lab lightness only", false, Lab(), 0.5, {200, 100, 50}, {100, 100, 50}},
        {"8 HSB scales all", false, PixelFormat(ColorModelHSB, 3, false), 0.5, {200, 100, 50}, {100, 50, 25}},
        {"8 CMYK half", false, Cmyk(), 0.5, {210, 20, 0, 255}, {10 + 200 * 128 / 255, 20, 30 + (-30 * 128) / 255,
                                                                40 + 215 * 128 / 255}},
        {"8 CMYK to black", false, Cmyk(), 0.0, {210, 20, 0, 255}, {10, 20, 30, 40}},
        {"8 factor above 1 clamps", false, Rgb(), 7.0, {200, 17, 255}, {200, 17, 255}},
        {"16 RGB identity", true, Rgba(), 1.0, {32768, 1, 20000, 5}, {32768, 1, 20000, 5}},
        {"16 RGB half", true, Rgba(), 0.5, {20000, 32768, 1, 5}, {10000, 16384, 0, 5}},
        {"16 Lab lightness only", true, Lab(), 0.25, {32768, 100, 50}, {8192, 100, 50}},
        // The 16-bit black is the 8-bit one scaled by (v * 32768 + 128) / 255.
        {"16 CMYK to black", true, Cmyk(), 0.0, {1, 2, 3, 4}, {1285, 2570, 3855, 5140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sixteen) {
            Pixel<uint16_t> p(c.format);
            for (size_t i = 0; i < c.before.size(); ++i)
                p.data[i] = static_cast<uint16_t>(c.before[i]);
            p.ScaleBrightness(c.factor);
            EXPECT_EQ(Samples(p), c.after);
        } else {
            Pixel<uint8_t> p(c.format);
            for (size_t i = 0; i < c.before.size(); ++i)
                p.data[i] = static_cast<uint8_t>(c.before[i]);
            p.ScaleBrightness(c.factor);
            EXPECT_EQ(Samples(p), c.after);
        }
    }
}

TEST(PixelCompositeOver, IntegerPixels)
{
    struct Case {
        const char* name;
        bool sixteen;
        PixelFormat bottomFormat;
        // The result is preloaded because some samples must survive: its colour when both inputs
        // are transparent, and its alpha when the bottom has none.
        V top, bottom, resultBefore, result;
    };
    // In the first row the top weighs 128 / 255, so 200 becomes 100 and alpha stays 255. Without
    // bottom alpha the colour moves by the same weight, 200 - 200 * 128 / 255 = 100, and the
    // preloaded 77 remains.
    const Case cases[] = {
        {"8 half over opaque", false, Rgba(), {200, 100, 50, 128}, {0, 0, 0, 255}, {0, 0, 0, 0}, {100, 50, 25, 255}},
        {"8 over transparent", false, Rgba(), {200, 100, 50, 128}, {9, 9, 9, 0}, {0, 0, 0, 0}, {200, 100, 50, 128}},
        {"8 both transparent keeps colour", false, Rgba(), {200, 100, 50, 0}, {9, 9, 9, 0}, {1, 2, 3, 4},
         {1, 2, 3, 0}},
        {"8 opaque top", false, Rgba(), {200, 100, 50, 255}, {9, 9, 9, 17}, {0, 0, 0, 0}, {200, 100, 50, 255}},
        {"8 invisible top", false, Rgba(), {200, 100, 50, 0}, {9, 8, 7, 17}, {0, 0, 0, 0}, {9, 8, 7, 17}},
        {"8 bottom without alpha", false, Rgb(), {0, 255, 100, 128}, {200, 0, 100}, {0, 0, 0, 77},
         {100, 128, 100, 77}},
        {"16 half over opaque", true, Rgba(), {32768, 0, 100, 16384}, {0, 32768, 100, 32768}, {0, 0, 0, 0},
         {16384, 16384, 100, 32768}},
        {"16 opaque top", true, Rgba(), {1, 2, 3, 32768}, {9, 9, 9, 100}, {0, 0, 0, 0}, {1, 2, 3, 32768}},
        {"16 invisible top", true, Rgba(), {1, 2, 3, 0}, {9, 8, 7, 100}, {0, 0, 0, 0}, {9, 8, 7, 100}},
        {"16 both transparent", true, Rgba(), {1, 2, 3, 0}, {9, 8, 7, 0}, {5, 5, 5, 5}, {5, 5, 5, 0}},
        {"16 bottom without alpha", true, Rgb(), {0, 32768, 0, 16384}, {20000, 0, 1}, {0, 0, 0, 0},
         {10000, 16384, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument carries just a type, so one body serves both sample widths; its value is
        // not used.
        auto run = [&](auto tag) {
            using T = decltype(tag);
            Pixel<T> top = MakePixel<T>(Rgba(), {});
            for (size_t i = 0; i < 4; ++i)
                top.data[i] = static_cast<T>(c.top[i]);
            Pixel<T> bottom(c.bottomFormat);
            for (size_t i = 0; i < c.bottom.size(); ++i)
                bottom.data[i] = static_cast<T>(c.bottom[i]);
            Pixel<T> result(Rgba());
            for (size_t i = 0; i < 4; ++i)
                result.data[i] = static_cast<T>(c.resultBefore[i]);
            result.CompositeOver(top, bottom);
            EXPECT_EQ(Samples(result), c.result);
            // Two kinds of row cannot be repeated in place. A bottom without alpha cannot hold
            // four samples, and a fully transparent result keeps the target's colour, which would
            // then be the bottom's 9, 9, 9 and not the preloaded 1, 2, 3.
            if (c.bottomFormat.hasAlpha && c.result[3] != 0) {
                // Into the bottom itself: the same result.
                bottom.CompositeOver(top, bottom);
                EXPECT_EQ(Samples(bottom), c.result) << "in place";
            }
        };
        if (c.sixteen)
            run(uint16_t());
        else
            run(uint8_t());
    }
}

TEST(PixelCompositeOver, FloatPixels)
{
    Pixel<float> front(Rgba());
    front.data[0] = 1.0f; front.data[1] = 0.0f; front.data[2] = 0.5f; front.data[3] = 0.5f;
    Pixel<float> back(Rgba());
    back.data[0] = 0.0f; back.data[1] = 1.0f; back.data[2] = 0.5f; back.data[3] = 0.5f;
    Pixel<float> out(Rgba());
    // The back contributes k = (1 - 0.5) * 0.5 = 0.25 and the front 0.5, so A = 0.75. Dividing by
    // A keeps the colour unpremultiplied: the first channel is 0.5 / 0.75, about 0.667, and equal
    // inputs of 0.5 stay 0.5.
    out.CompositeOver(front, back);
    // k = 0.25, A = 0.75
    EXPECT_FLOAT_EQ(out.data[3], 0.75f);
    EXPECT_FLOAT_EQ(out.data[0], (0.0f * 0.25f + 1.0f * 0.5f) / 0.75f);
    EXPECT_FLOAT_EQ(out.data[1], (1.0f * 0.25f + 0.0f * 0.5f) / 0.75f);
    EXPECT_FLOAT_EQ(out.data[2], 0.5f);

    // Both transparent: colour kept, alpha 0.
    front.data[3] = 0.0f;
    back.data[3] = 0.0f;
    out.data[0] = 0.125f;
    // The total alpha is 0 here, and dividing by it would yield NaN, so the colour 0.125 has to be
    // left alone.
    out.CompositeOver(front, back);
    EXPECT_EQ(out.data[0], 0.125f);
    EXPECT_EQ(out.data[3], 0.0f);

    // Back without alpha: back + (front - back) * aF, alpha not written.
    Pixel<double> f(Rgba());
    f.data[0] = 1.0; f.data[1] = 0.0; f.data[2] = 0.0; f.data[3] = 0.25;
    Pixel<double> b(Rgb());
    b.data[0] = 0.0; b.data[1] = 1.0; b.data[2] = 0.5;
    Pixel<double> r(Rgba());
    // A marker that no blend of these inputs would produce, showing that alpha is left unwritten.
    r.data[3] = 0.9;
    r.CompositeOver(f, b);
    // The front weighs 0.25: 0 + 1 * 0.25 = 0.25, 1 - 1 * 0.25 = 0.75 and 0.5 - 0.5 * 0.25 =
    // 0.375.
    EXPECT_DOUBLE_EQ(r.data[0], 0.25);
    EXPECT_DOUBLE_EQ(r.data[1], 0.75);
    EXPECT_DOUBLE_EQ(r.data[2], 0.375);
    EXPECT_DOUBLE_EQ(r.data[3], 0.9);
}

TEST(PixelLerp, EightAndSixteenBit)
{
    struct Case {
        const char* name;
        bool sixteen;
        PixelFormat format;
        double t;
        V a, b, before, result;
    };
    // Truncation applies to the difference, not to the sum: from 10 to 1 at t = 0.5 gives 10 +
    // trunc(-4.5) = 6, where truncating 5.5 would give 5. The 16-bit row shows the same, 30001 -
    // 15000 = 15001. With alpha, colour is weighted by coverage, so a transparent end adds none of
    // its own.
    const Case cases[] = {
        {"8 t 0 gives a", false, Rgba(), 0.0, {10, 20, 30, 200}, {250, 250, 250, 100}, {0, 0, 0, 0},
         {10, 20, 30, 200}},
        {"8 t 1 gives b", false, Rgba(), 1.0, {10, 20, 30, 200}, {250, 240, 230, 100}, {0, 0, 0, 0},
         {250, 240, 230, 100}},
        {"8 both transparent", false, Rgba(), 0.5, {10, 20, 30, 0}, {250, 250, 250, 0}, {7, 8, 9, 99}, {7, 8, 9, 0}},
        // Transparent a: b's colour at once, alpha rising linearly.
        {"8 from transparent", false, Rgba(), 0.5, {0, 0, 0, 0}, {200, 100, 50, 200}, {0, 0, 0, 0},
         {200, 100, 50, 100}},
        // alpha 50 + 100 = 150, w = t * aB / alpha = 0.5 * 250 / 150: colour trunc(100 * w) = 83.
        {"8 weighted colour", false, Rgba(), 0.5, {0, 0, 0, 50}, {100, 100, 100, 250}, {0, 0, 0, 0},
         {83, 83, 83, 150}},
        // Without alpha: a + trunc((b - a) t), truncating toward zero.
        {"8 no alpha", false, Rgb(), 0.5, {10, 1, 100}, {1, 10, 100}, {0, 0, 0}, {6, 5, 100}},
        {"16 t 0 gives a", true, Rgba(), 0.0, {10, 20, 30, 32768}, {250, 250, 250, 0}, {0, 0, 0, 0},
         {10, 20, 30, 32768}},
        {"16 from transparent", true, Rgba(), 0.25, {0, 0, 0, 0}, {32768, 100, 50, 32768}, {0, 0, 0, 0},
         {32768, 100, 50, 8192}},
        {"16 both transparent", true, Rgba(), 0.5, {10, 20, 30, 0}, {250, 250, 250, 0}, {7, 8, 9, 99},
         {7, 8, 9, 0}},
        {"16 no alpha", true, Rgb(), 0.5, {30001, 1, 32768}, {0, 30000, 0}, {0, 0, 0}, {15001, 15000, 16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](auto tag) {
            using T = decltype(tag);
            Pixel<T> a(c.format), b(c.format), r(c.format);
            // The length of a drives the loop, so b and before must have at least as many entries
            // in each row.
            for (size_t i = 0; i < c.a.size(); ++i) {
                a.data[i] = static_cast<T>(c.a[i]);
                b.data[i] = static_cast<T>(c.b[i]);
                r.data[i] = static_cast<T>(c.before[i]);
            }
            LerpPixels(c.t, a, b, r);
            EXPECT_EQ(Samples(r), c.result);
            if (c.format.hasAlpha && c.result[3] == 0)
                return; // the kept colour depends on what the result held
            // This comes last because it overwrites an input. It fails if the function stores a
            // sample, alpha above all, that it still needs to read for the remaining channels.
            LerpPixels(c.t, a, b, a); // the result may be one of the inputs
            EXPECT_EQ(Samples(a), c.result) << "in place";
        };
        if (c.sixteen)
            run(uint16_t());
        else
            run(uint8_t());
    }
}

} // namespace
} // namespace didora
