/*
 * Checks the four-component colour value: its defaults, clamping, its text form in both directions
 * and its conversion into pixels of several sample types. Components are signed and may lie
 * outside 0 to 255 until Clamp is called; the text and conversion tests rely on that. Conversions
 * run through a shared hook, so those tests install their own host with ScopedColorHook before
 * converting, and the previous one returns at the end of the scope.
 */
#include "image/core/ColorConversion.h"
#include "image/core/KWColor.h"

#include "image/tests/core/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;
using V = std::vector<int>;

// Widens the four components to int for comparing and printing, including slots the model does not
// use, so leftovers in them show up too.
V Components(const KWColor& c)
{
    return V{c.components[0], c.components[1], c.components[2], c.components[3]};
}

TEST(KWColorValue, ConstructionAndComponentCount)
{
    const KWColor standard;
    EXPECT_EQ(standard.model, ColorModelRGB);
    EXPECT_EQ(Components(standard), (V{192, 192, 192, 0}));
    const KWColor rgb(1, 2, 255);
    EXPECT_EQ(Components(rgb), (V{1, 2, 255, 0}));
    struct Case {
        int32_t model;
        int count;
    };
    const Case cases[] = {{ColorModelRGB, 3}, {ColorModelHSB, 3}, {ColorModelCMYK, 4},
                          {ColorModelLab, 3}, {ColorModelGray, 1}, {7, 3}, {-1, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(KWColor::FromComponents(c.model, 0, 0, 0).ComponentCount(), c.count) << c.model;
    KWColor copy;
    copy.Assign(KWColor::FromComponents(ColorModelCMYK, 1, 2, 3, 4));
    EXPECT_EQ(copy.model, ColorModelCMYK);
    EXPECT_EQ(Components(copy), (V{1, 2, 3, 4}));
}

TEST(KWColorValue, Clamp)
{
    struct Case {
        KWColor in;
        int32_t model;
        V out;
    };
    // Hue stops at 359 and other components at 255, unused slots become 0, and an unknown model
    // turns the whole colour into the default one. HSB (400, -5, 300, 9) becomes (359, 0, 255, 0),
    // while CMYK uses its fourth slot and limits 999 to 255.
    const Case cases[] = {
        {KWColor::FromComponents(ColorModelHSB, 400, -5, 300, 9), ColorModelHSB, {359, 0, 255, 0}},
        {KWColor::FromComponents(ColorModelRGB, -1, 256, 128, 5), ColorModelRGB, {0, 255, 128, 0}},
        {KWColor::FromComponents(ColorModelLab, 300, -300, 0, 5), ColorModelLab, {255, 0, 0, 0}},
        {KWColor::FromComponents(ColorModelCMYK, -3, 256, 10, 999), ColorModelCMYK, {0, 255, 10, 255}},
        {KWColor::FromComponents(ColorModelGray, 300, 4, 5, 6), ColorModelGray, {255, 0, 0, 0}},
        {KWColor::FromComponents(7, 1, 2, 3, 4), ColorModelRGB, {192, 192, 192, 0}},
        {KWColor::FromComponents(666, 1, 2, 3, 4), ColorModelRGB, {192, 192, 192, 0}},
    };
    for (const Case& c : cases) {
        KWColor color = c.in;
        color.Clamp();
        EXPECT_EQ(color.model, c.model);
        EXPECT_EQ(Components(color), c.out) << Describe(Components(c.in));
    }
}

TEST(KWColorText, ToText)
{
    struct Case {
        KWColor color;
        std::string text;
    };
    // The trailing space is part of the format, and values are printed unclamped.
    const Case cases[] = {
        {KWColor(), "RGB: 192 192 192 "},
        {KWColor(0, 255, 255), "RGB: 0 255 255 "},
        {KWColor::FromComponents(ColorModelGray, 128, 5, 6, 7), "Gray: 128 "},
        {KWColor::FromComponents(ColorModelCMYK, 1, 2, 3, 4), "CMYK: 1 2 3 4 "},
        {KWColor::FromComponents(ColorModelHSB, 359, 0, -7), "HSB: 359 0 -7 "},
        {KWColor::FromComponents(ColorModelLab, 50, 60, 70, 80), "Lab: 50 60 70 "},
        {KWColor::FromComponents(9, 1, 2, 3, 4), "1 2 3 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.ToStdString(), c.text);
}

TEST(KWColorText, FromText)
{
    // The starting values differ from those in the texts, so a component or model that parsing
    // left alone can be recognised: RGB writes three numbers and 44 stays, and a rejected tag
    // keeps the whole colour.
    const KWColor start = KWColor::FromComponents(ColorModelCMYK, 11, 22, 33, 44);
    struct Case {
        const char* text;
        int32_t model;
        V components;
    };
    // Each component of the named model is written, with 0 where no valid 16-bit number is found:
    // 70000 is out of range and 12abc has trailing letters, while -32768 just fits. Numbers beyond
    // the model's count, such as the 9 in the last row, are ignored.
    const Case cases[] = {
        {"RGB: 10 20 30", ColorModelRGB, {10, 20, 30, 44}},
        {"  RGB:\t10\n20 30 ", ColorModelRGB, {10, 20, 30, 44}},
        {"rgb: 10 20 30", ColorModelCMYK, {11, 22, 33, 44}},   // case-sensitive
        {"RGB:10 20 30", ColorModelCMYK, {11, 22, 33, 44}},    // the tag needs white space
        {"", ColorModelCMYK, {11, 22, 33, 44}},
        {"   ", ColorModelCMYK, {11, 22, 33, 44}},
        {"HSV: 1 2 3", ColorModelCMYK, {11, 22, 33, 44}},
        {"Gray: 77", ColorModelGray, {77, 22, 33, 44}},
        {"CMYK: 5 6", ColorModelCMYK, {5, 6, 0, 0}},           // missing numbers read as 0
        {"Lab: 1 x 3", ColorModelLab, {1, 0, 3, 44}},          // malformed reads as 0
        {"HSB: 400 -5 300", ColorModelHSB, {400, -5, 300, 44}}, // not clamped
        {"RGB: 70000 -32768 12abc", ColorModelRGB, {0, -32768, 0, 44}},
        {"RGB: +5 7 8 9", ColorModelRGB, {5, 7, 8, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KWColor color = start;
        color.FromStdString(c.text);
        EXPECT_EQ(color.model, c.model);
        EXPECT_EQ(Components(color), c.components);
    }
    // A colour survives its own text.
    const KWColor samples[] = {KWColor(), KWColor::FromComponents(ColorModelGray, 3, 0, 0),
                               KWColor::FromComponents(ColorModelCMYK, 9, 8, 7, 6)};
    for (const KWColor& c : samples) {
        // No sample is HSB, so a parse that did nothing would fail the model check. Texts are
        // compared because unused slots are not written to them.
        KWColor back = KWColor::FromComponents(ColorModelHSB, 0, 0, 0, 0);
        back.FromStdString(c.ToStdString());
        EXPECT_EQ(back.model, c.model);
        EXPECT_EQ(back.ToStdString(), c.ToStdString());
    }
}

TEST(KWColorConversion, PixelForms)
{
    ScopedColorHook hook(&TestHostConvert);
    const KWColor color(255, 254, 1);

    Pixel<uint8_t> p8 = MakePixel<uint8_t>(Rgba(), {0, 0, 0, 99});
    color.ToPixel8(p8);
    EXPECT_EQ(Samples(p8), (V{255, 254, 1, 99}));

    Pixel<uint16_t> p16 = MakePixel<uint16_t>(Rgba(), {0, 0, 0, 99});
    color.ToPixel16(p16);
    // The 16-bit scale ends at 32768, not 65535, so one 8-bit step is worth about 128.5: 1 becomes
    // 129 and 254 becomes 32640.
    EXPECT_EQ(Samples(p16), (V{32768, 32640, 129, 99}));

    // A leading alpha sample is skipped and kept.
    Pixel<uint8_t> first = MakePixel<uint8_t>(ArgbFirst(), {99, 0, 0, 0});
    color.ToPixel8(first);
    EXPECT_EQ(Samples(first), (V{99, 255, 254, 1}));

    Pixel<double> d(Rgba());
    d.data[3] = 0.5;
    color.ToPixelDouble(d);
    EXPECT_DOUBLE_EQ(d.data[0], 1.0);
    EXPECT_DOUBLE_EQ(d.data[1], 254 / 255.0);
    EXPECT_DOUBLE_EQ(d.data[3], 0.5);
    Pixel<float> f(Rgb());
    color.ToPixelFloat(f);
    EXPECT_EQ(f.data[2], 1.0f / 255.0f);

    // Unscaled and signed; the low byte is not taken here.
    Pixel<double> raw(Rgb());
    KWColor::FromComponents(ColorModelRGB, -5, 300, 7).ToPixelDouble255(raw);
    EXPECT_EQ(raw.data[0], -5.0);
    EXPECT_EQ(raw.data[1], 300.0);
    // The other forms take the low byte of each output component.
    KWColor::FromComponents(ColorModelRGB, -5, 300, 7).ToPixel8(p8);
    // -5 is 0xFFFB, whose low byte is 251, and 300 - 256 = 44. The 99 is the alpha set when p8 was
    // made.
    EXPECT_EQ(Samples(p8), (V{251, 44, 7, 99}));

    // Into another model through the host: RGB to Gray and to CMYK.
    Pixel<uint8_t> gray(Gray());
    KWColor(30, 60, 91).ToPixel8(gray);
    EXPECT_EQ(gray.data[0], (30 + 60 + 91 + 1) / 3);
    Pixel<uint16_t> cmyk(Cmyk());
    KWColor(0, 0, 0).ToPixel16(cmyk);
    // Black becomes (10, 20, 30, 40) in the test host, and 10 is then scaled to 1285.
    EXPECT_EQ(Samples(cmyk), (V{1285, 2570, 3855, 5140}));

    unsigned char rgb[3];
    KWColor::FromComponents(ColorModelRGB, 256 + 10, 20, 30).ToRgb8(rgb);
    EXPECT_EQ(V(rgb, rgb + 3), (V{10, 20, 30}));
    unsigned char r = 0, g = 0, b = 0;
    KWColor(4, 5, 6).ToRgb8Parts(r, g, b);
    EXPECT_EQ((V{r, g, b}), (V{4, 5, 6}));

    const Pixel<double> own = KWColor::FromComponents(ColorModelCMYK, 1, -2, 3, 4).AsPixel();
    EXPECT_EQ(own.format.colorModel, ColorModelCMYK);
    EXPECT_EQ(own.format.colorChannels, 4);
    EXPECT_FALSE(own.format.hasAlpha);
    EXPECT_EQ(own.data[1], -2.0);

    // Pixel<double>::ConvertTo rounds the samples and converts unscaled.
    Pixel<double> src(Rgb());
    // Rounding gives 10, 11 and 250, to which the host adds 10, 20 and 30. The 280 is neither
    // clamped nor cut to a byte.
    src.data[0] = 10.4; src.data[1] = 10.5; src.data[2] = 250.0;
    Pixel<double> target(Cmyk());
    src.ConvertTo(target);
    EXPECT_EQ(target.data[0], 20.0);
    EXPECT_EQ(target.data[1], 31.0);
    EXPECT_EQ(target.data[2], 280.0);
    EXPECT_EQ(target.data[3], 40.0);
}

// A host that converts nothing but equal models leaves the output of every
// other pair untouched; the conversion must then read zeros, not whatever the
// caller's memory held.
TEST(KWColorConversion, UnsupportedPairReadsZeros)
{
    ScopedColorHook hook(&TestHostConvert); // HSB -> RGB is not supported
    const KWColor hsb = KWColor::FromComponents(ColorModelHSB, 120, 255, 255);

    int16_t out[4] = {111, 222, 333, 444};
    // The test host returns without writing for this pair, so the zeros must come from
    // ConvertColorThroughHook itself, replacing the marker values.
    ConvertColorThroughHook(ColorModelHSB, hsb.components, ColorModelRGB, out);
    EXPECT_EQ((V{out[0], out[1], out[2], out[3]}), (V{0, 0, 0, 0}));

    Pixel<uint8_t> p8 = MakePixel<uint8_t>(Rgba(), {7, 8, 9, 99});
    hsb.ToPixel8(p8);
    EXPECT_EQ(Samples(p8), (V{0, 0, 0, 99}));
    Pixel<uint16_t> p16 = MakePixel<uint16_t>(Rgb(), {7, 8, 9});
    hsb.ToPixel16(p16);
    EXPECT_EQ(Samples(p16), (V{0, 0, 0}));
    unsigned char rgb[3] = {5, 5, 5};
    hsb.ToRgb8(rgb);
    EXPECT_EQ(V(rgb, rgb + 3), (V{0, 0, 0}));
    Pixel<double> d(Rgb());
    d.Fill(0.75);
    hsb.ToPixelDouble255(d);
    EXPECT_EQ(d.data[0], 0.0);

    // Without any host installed the same holds.
    ScopedColorHook none(nullptr);
    p8.Fill(50);
    KWColor(1, 2, 3).ToPixel8(p8);
    // Even RGB to RGB gives zeros here, because copying equal models is the host's work too. Alpha
    // is not converted and keeps 50.
    EXPECT_EQ(Samples(p8), (V{0, 0, 0, 50}));
}

} // namespace
} // namespace didora
