// What a Texture Noise render draws: the colour work on single pixels with
// the values worked out for it, the one-level loss of the hue round trip at
// zero noise, solid fills, grey and CMYK images, opacity and its inversion,
// the seamless rotation, an unknown texture, and renders that do not depend
// on threads, chunks or the preview scale.

#include "effects/TextureNoise/TextureNoiseFilter.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/CellNoiseField.h"
#include "engines/FractalFields.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <string>

namespace didora::texturenoise {
namespace {

using effecttest::BufferSample;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeTextureNoiseFilter = &effecttest::MakeDeclaredEffect<TextureNoiseFilter>;
const auto DefaultTextureNoiseParameters = &effecttest::EffectDefaults<TextureNoiseFilter>;

// Three colour samples followed by alpha: samples 0 to 2 are red, green and blue, and sample 3 is
// alpha, the order in which the tests below index their pixels.
const PixelFormat kRgba(ColorModelRGB, 3, true);

// Builds the stored text of a colour source. Only the first colour is set, which is enough because
// the settings are read with one colour.
QString Fill(int32_t mode, const KWColor& color)
{
    LayerFillValue value;
    value.mode = mode;
    value.color0 = color;
    value.twoColors = true;
    return value.ToString();
}

// Takes the map by value, so the caller's copy keeps its amounts. With all four at 0 the task
// builds no fields, and the output shows the bare colour conversion whatever the texture, seed or
// rotation.
ParameterMap ZeroAmounts(ParameterMap map)
{
    for (int32_t code : {kHueNoise, kSaturationNoise, kBrightnessNoise, kOpacityNoise})
        map[code] = 0;
    return map;
}

class TextureNoiseRenderTest : public effecttest::RenderTestSuite {};

TEST(TextureNoisePixelTest, ColourWorkOfSinglePixels)
{
    // Worked out from the rules: samples / M, HSV, hue wrapped, saturation in
    // proportion below 0.2, value and opacity clamped, written back
    // truncated.
    struct Case {
        const char* name;
        std::vector<int> pixel; ///< R, G, B, A (8-bit)
        double nh, ns, nb, no;
        std::vector<int> expected;
    };
    // For 200, 190, 190 the saturation is 0.05; a noise of 0.4 adds 5 x 0.4 x 0.05 = 0.1, and 200
    // x (1 - 0.15) = 170. In the combined case, 40, 120, 200 has hue 0.5833, saturation 0.8 and
    // value 0.784; these move to 0.8333, 0.7 and 0.984, giving 251, trunc(75.3) = 75 and 251, with
    // alpha trunc(128 x 1.3) = 166. In the last case value and alpha both stop at 1, while the
    // saturation of 0.8 leaves about a fifth of 255 for red, truncated to 50.
    const Case cases[] = {
        {"zero noise loses one level", {10, 200, 30, 200}, 0, 0, 0, 0, {9, 200, 29, 200}},
        {"zero noise keeps the default colour", {180, 107, 52, 255}, 0, 0, 0, 0, {180, 107, 52, 255}},
        {"grey stays grey", {128, 128, 128, 255}, 0.37, 0.8, 0, 0, {128, 128, 128, 255}},
        {"low saturation moves in proportion", {200, 190, 190, 255}, 0, 0.4, 0, 0, {200, 170, 170, 255}},
        {"higher saturation moves by the noise", {200, 100, 100, 255}, 0, 0.1, 0, 0, {200, 80, 80, 255}},
        {"half a turn of hue, opacity down", {200, 100, 100, 255}, 0.5, 0, 0, -0.3, {100, 200, 200, 178}},
        {"everything at once", {40, 120, 200, 128}, 0.25, -0.1, 0.2, 0.3, {251, 75, 251, 166}},
        {"brightness and opacity clamp", {40, 120, 200, 200}, 0, 0, 0.9, 0.6, {50, 153, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char in[4] = {static_cast<unsigned char>(c.pixel[0]), static_cast<unsigned char>(c.pixel[1]),
                                     static_cast<unsigned char>(c.pixel[2]), static_cast<unsigned char>(c.pixel[3])};
        // Filled with values that no case expects, so a sample left unwritten cannot pass.
        unsigned char out[4] = {1, 2, 3, 4};
        TextureNoiseRenderStageTask<unsigned char>::ApplyNoiseToPixel<true>(in, kRgba, out, kRgba, c.nh, c.ns, c.nb,
                                                                            c.no);
        EXPECT_EQ(std::vector<int>(out, out + 4), c.expected);

        // The same with the alpha first.
        const PixelFormat first(ColorModelRGB, 3, true, 1, 0);
        // The same pixel as alpha, red, green, blue. This catches code that assumes colour starts
        // at sample 0 or alpha sits at the end.
        const unsigned char inFirst[4] = {in[3], in[0], in[1], in[2]};
        unsigned char outFirst[4] = {0, 0, 0, 0};
        TextureNoiseRenderStageTask<unsigned char>::ApplyNoiseToPixel<true>(inFirst, first, outFirst, first, c.nh, c.ns,
                                                                            c.nb, c.no);
        // Put back into red, green, blue, alpha order, so one expected list serves both layouts.
        EXPECT_EQ(std::vector<int>({outFirst[1], outFirst[2], outFirst[3], outFirst[0]}), c.expected);
    }

    // 16 bits: the same rules up to M = 32768.
    const unsigned short in16[4] = {1285, 25700, 3855, 32768};
    unsigned short out16[4] = {0, 0, 0, 0};
    TextureNoiseRenderStageTask<unsigned short>::ApplyNoiseToPixel<true>(in16, kRgba, out16, kRgba, 0, 0, 0, 0);
    EXPECT_EQ(std::vector<int>(out16, out16 + 4), (std::vector<int>{1285, 25700, 3854, 32768}));

    // Other colour models: brightness on every colour sample, nothing else.
    const PixelFormat grey(ColorModelGray, 1, true);
    const unsigned char g[2] = {100, 255};
    unsigned char gOut[2] = {0, 0};
    // The large hue and saturation noise must leave no trace in a grey pixel; only the 0.1 on
    // brightness and the -0.5 on opacity count.
    TextureNoiseRenderStageTask<unsigned char>::ApplyNoiseToPixel<false>(g, grey, gOut, grey, 0.9, 0.9, 0.1, -0.5);
    EXPECT_EQ(gOut[0], 125); // trunc((100 / 255 + 0.1) x 255)
    // trunc((1 - 0.5) x 255) = trunc(127.5).
    EXPECT_EQ(gOut[1], 127);
}

TEST(TextureNoisePixelTest, EachTextureBuildsItsField)
{
    // Unequal sides, so a field that swapped width and height would fail the size checks at the
    // end.
    const DoublePoint cell(20, 10);
    const IntPoint period(200, 100);
    const auto lumps = MakeTextureField(kSmoothLumps, cell, 0.3, 1, 0.5, 1.0, false, period);
    // typeid compares the exact dynamic type. A dynamic_cast would not do, because the other
    // textures' fields also convert to this base class.
    EXPECT_EQ(typeid(*lumps), typeid(NoiseField<double>));
    EXPECT_TRUE(lumps->quintic);
    const auto fractal = MakeTextureField(kSmoothFractal, cell, 0.3, 1, 0.5, 1.0, false, period);
    EXPECT_EQ(typeid(*fractal), typeid(FBMField<double>));
    // The cast to a reference throws std::bad_cast if the type is wrong, so it cannot read a field
    // of some other class.
    EXPECT_EQ(dynamic_cast<const FBMField<double>&>(*fractal).octaveCount, 5);
    EXPECT_EQ(typeid(*MakeTextureField(kWrinkledFractal, cell, 0.3, 1, 0.5, 1.0, false, period)),
              typeid(SymmetricTurbulenceField));
    EXPECT_EQ(typeid(*MakeTextureField(kDots, cell, 0.3, 1, 0.5, 1.0, false, period)), typeid(CellNoiseField));
    EXPECT_EQ(typeid(*MakeTextureField(kCrinkles, cell, 0.3, 1, 0.5, 1.0, false, period)),
              typeid(CrumpleCellNoiseField));
    EXPECT_EQ(typeid(*MakeTextureField(kDiamonds, cell, 0.3, 1, 0.5, 1.0, false, period)),
              typeid(ManhattanCellNoiseField));
    // Any other code builds the default's field.
    EXPECT_EQ(typeid(*MakeTextureField(12345, cell, 0.3, 1, 0.5, 1.0, false, period)), typeid(FBMField<double>));
    // Half the render scale halves the cells.
    const auto preview = MakeTextureField(kSmoothLumps, cell, 0.3, 1, 0.5, 2.0, false, period);
    // The pixel scale counts full-resolution pixels per rendered pixel, so 2.0 is a half-size
    // preview: 20 / 2 = 10 wide and 10 / 2 = 5 high.
    EXPECT_DOUBLE_EQ(preview->cellWidth, 10.0);
    EXPECT_DOUBLE_EQ(preview->cellHeight, 5.0);
}

TEST_F(TextureNoiseRenderTest, ZeroNoiseLosesAtMostOneLevelOfColour)
{
    // The hue round trip truncates: an RGB sample may come back one level
    // lower, never more and never higher; alpha is kept.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(90, 70, bytes, kRgba, 3);
        RenderTestOptions options;
        options.threads = 3;
        // The defaults draw from the image, so with every amount at 0 the expected output is the
        // source itself, apart from the loss in the conversion to HSV and back.
        const RenderTestResult r = RenderForTest(MakeTextureNoiseFilter(), source, kRgba,
                                                 ZeroAmounts(DefaultTextureNoiseParameters()), options);
        ASSERT_EQ(r.result.Code(), KWResult::Done);
        // Splits the differences into the one kind allowed, a colour sample exactly one level
        // lower, and everything else, which includes any change of alpha.
        int64_t lower = 0, other = 0;
        for (int32_t y = 0; y < 70; ++y)
            for (int32_t x = 0; x < 90; ++x)
                for (int32_t c = 0; c < 4; ++c) {
                    // Source minus output, so a positive value means that the render came out
                    // lower.
                    const int64_t d = BufferSample(*source, x, y, c) - BufferSample(*r.output, x, y, c);
                    lower += d == 1 && c < 3;
                    other += d != 0 && !(d == 1 && c < 3);
                }
        EXPECT_EQ(other, 0);
        // Some samples have to lose a level. A render that rounded where it should truncate, or
        // that copied the source past the colour work, would fail here.
        EXPECT_GT(lower, 0);
    }
}

TEST_F(TextureNoiseRenderTest, SolidColourWithoutNoiseFillsTheSelectionRectangle)
{
    ParameterMap map = ZeroAmounts(DefaultTextureNoiseParameters());
    map[kColorSource] = Fill(kLayerFillMode0, KWColor(180, 107, 52));
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(60, 40, bytes, kRgba, 5);
        RenderTestOptions options;
        options.threads = 2;
        // Columns 10 to 49 and rows 5 to 32, since right and bottom are exclusive; the loops below
        // cover exactly this rectangle.
        options.selection = Rect(10, 5, 50, 33);
        const RenderTestResult r = RenderForTest(MakeTextureNoiseFilter(), source, kRgba, map, options);
        ASSERT_EQ(r.result.Code(), KWResult::Done);
        // Called before the 16-bit branch below converts the fill colour with ColorToPixel.
        InstallCopyingColorConversion();
        // The 8-bit levels can be written down, because this colour survives the HSV round trip
        // exactly, as the single-pixel cases show. The 16-bit levels come from converting the same
        // colour, with full alpha set by hand.
        const std::vector<int64_t> expected = bytes == 1 ? std::vector<int64_t>{180, 107, 52, 255} : [] {
            const Pixel<unsigned short> p = ColorToPixel<unsigned short>(KWColor(180, 107, 52), kRgba);
            return std::vector<int64_t>{p.data[0], p.data[1], p.data[2], 32768};
        }();
        int64_t wrong = 0;
        // The tolerance is bytes - 1: none for 8 bits and one level for 16 bits, where the
        // truncating round trip may lower a sample by one.
        for (int32_t y = 5; y < 33; ++y)
            for (int32_t x = 10; x < 50; ++x)
                for (int32_t c = 0; c < 4; ++c)
                    wrong +=
                        std::abs(BufferSample(*r.output, x, y, c) - expected[static_cast<size_t>(c)]) > (bytes - 1);
        EXPECT_EQ(wrong, 0);
    }
    // Outside the selection rectangle a task changes nothing, and the merge
    // through a mask keeps the source there.
    effecttest::ExpectTaskKeepsToTheArea<TextureNoiseRenderStageTask>(map);
}

TEST_F(TextureNoiseRenderTest, GreyImagesTakeOnlyBrightnessAndCmykImagesNothing)
{
    // Compared with the plain defaults, which carry hue and saturation noise; on a grey image the
    // two settings have to draw the same. The brightness field has its own seed offset, so it is
    // the same field whether or not the other two are built.
    ParameterMap noHueOrSaturation = DefaultTextureNoiseParameters();
    noHueOrSaturation[kHueNoise] = 0;
    noHueOrSaturation[kSaturationNoise] = 0;
    // Large amounts and a solid fill, so any part of the setting that reached a CMYK image would
    // be plain to see. The task copies such a source and returns before it uses the setting.
    ParameterMap strong = DefaultTextureNoiseParameters();
    strong[kHueNoise] = 100;
    strong[kSaturationNoise] = 100;
    strong[kOpacityNoise] = 100;
    strong[kColorSource] = Fill(kLayerFillMode0, KWColor(10, 250, 40));
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const PixelFormat grey(ColorModelGray, 1, true);
        const auto greySource = MakeTestImage(50, 40, bytes, grey, 2);
        const RenderTestResult a =
            RenderForTest(MakeTextureNoiseFilter(), greySource, grey, DefaultTextureNoiseParameters());
        const RenderTestResult b = RenderForTest(MakeTextureNoiseFilter(), greySource, grey, noHueOrSaturation);
        ASSERT_EQ(a.result.Code(), KWResult::Done);
        ASSERT_EQ(b.result.Code(), KWResult::Done);
        const ImageComparison same = CompareImages(*a.output, *b.output);
        EXPECT_TRUE(same.Identical()) << same.Describe();
        // Guards the comparison above: two untouched images would be identical too. At least 501
        // of the 4000 samples have to differ from the source.
        EXPECT_GT(CompareImages(*greySource, *a.output).differingSamples, 500);

        const PixelFormat cmyk(ColorModelCMYK, 4, true);
        const auto cmykSource = MakeTestImage(50, 40, bytes, cmyk, 2);
        RenderTestOptions options;
        options.threads = 3;
        const RenderTestResult c = RenderForTest(MakeTextureNoiseFilter(), cmykSource, cmyk, strong, options);
        ASSERT_EQ(c.result.Code(), KWResult::Done);
        // Compared with the source and for every sample, alpha included, so neither the fill nor
        // the opacity noise may show.
        const ImageComparison unchanged = CompareImages(*cmykSource, *c.output);
        EXPECT_TRUE(unchanged.Identical()) << unchanged.Describe();
    }
}

TEST_F(TextureNoiseRenderTest, InvertingReversesTheOpacityNoise)
{
    // On an opaque picture, opacity only drops where the (signed) field is
    // negative: inverted, it drops exactly where it did not before.
    ParameterMap map = ZeroAmounts(DefaultTextureNoiseParameters());
    // The only noise left, so the two renders share one field with the same seed and differ only
    // in its sign.
    map[kOpacityNoise] = 60;
    ParameterMap inverted = map;
    inverted[kInvert] = true;
    const auto source = MakeTestImage(80, 60, 1, PixelFormat(ColorModelRGB, 3, false), 4);
    // Opaque: the test picture's colours under a full alpha.
    boost::shared_ptr<KWImageBuffer> opaque(new KWImageBuffer(source->bounds, 1, 4));
    // Alpha has to start at its maximum. Positive noise is then clamped away, and a sample below
    // 255 marks a place where the signed field is negative; a half-transparent pixel could move
    // both ways.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            for (int32_t c = 0; c < 3; ++c)
                *opaque->At<uint8_t>(x, y, c) = *source->At<uint8_t>(x, y, c);
            *opaque->At<uint8_t>(x, y, 3) = 255;
        }
    const RenderTestResult a = RenderForTest(MakeTextureNoiseFilter(), opaque, kRgba, map);
    const RenderTestResult b = RenderForTest(MakeTextureNoiseFilter(), opaque, kRgba, inverted);
    ASSERT_EQ(a.result.Code(), KWResult::Done);
    ASSERT_EQ(b.result.Code(), KWResult::Done);
    int64_t dropA = 0, dropB = 0, both = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            // Truncation makes even a tiny negative value visible, as anything just below 1 is
            // written as 254.
            const bool da = BufferSample(*a.output, x, y, 3) < 255;
            const bool db = BufferSample(*b.output, x, y, 3) < 255;
            dropA += da;
            dropB += db;
            both += da && db;
        }
    // Both renders must lose opacity at more than 300 of the 4800 pixels. Without these two
    // checks, a render without any opacity noise would satisfy the last one.
    EXPECT_GT(dropA, 300);
    EXPECT_GT(dropB, 300);
    // A value and its negative cannot both be below 0, so the two sets of pixels may not overlap.
    // Where the field is exactly 0, neither drops.
    EXPECT_EQ(both, 0);
}

TEST_F(TextureNoiseRenderTest, SeamlessRotationSnapsAndUnknownTexturesDrawSmoothFractal)
{
    const ParameterMap defaults = DefaultTextureNoiseParameters();
    struct Case {
        const char* name;
        // Values laid over the defaults for the two renders; a key that is not listed keeps its
        // default, such as rotation 0 in the second case.
        std::vector<std::pair<int32_t, QVariant>> a, b;
        bool same;
    };
    // The two cases that expect a difference show that the comparison can fail: without them, a
    // render that ignored rotation altogether would pass. The leftover index 2 once meant Wrinkled
    // Fractal, but an index that was never translated is read as a code and draws Smooth Fractal.
    const Case cases[] = {
        {"seamless 89 is 0", {{kSeamless, true}, {kRotation, 89}}, {{kSeamless, true}, {kRotation, 0}}, true},
        {"seamless -90 is 0", {{kSeamless, true}, {kRotation, -90}}, {{kSeamless, true}}, true},
        {"seamless 90 is 180", {{kSeamless, true}, {kRotation, 90}}, {{kSeamless, true}, {kRotation, 180}}, true},
        {"not seamless, 89 turns", {{kRotation, 89}}, {{kRotation, 0}}, false},
        {"seamless 89 is not 180", {{kSeamless, true}, {kRotation, 89}}, {{kSeamless, true}, {kRotation, 180}}, false},
        {"an unknown texture is Smooth Fractal", {{kTexture, FourCC("TNxx")}}, {{kTexture, kSmoothFractal}}, true},
        {"an index left over is Smooth Fractal", {{kTexture, 2}}, {{kTexture, kSmoothFractal}}, true},
    };
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(64, 48, bytes, kRgba, 8);
        RenderTestOptions options;
        // A selection off the origin and not square: its size is the tile period and its middle
        // the rotation centre, so both enter into every case.
        options.selection = Rect(4, 6, 60, 40);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const RenderTestResult a =
                RenderForTest(MakeTextureNoiseFilter(), source, kRgba, effecttest::WithValues(defaults, c.a), options);
            const RenderTestResult b =
                RenderForTest(MakeTextureNoiseFilter(), source, kRgba, effecttest::WithValues(defaults, c.b), options);
            ASSERT_EQ(a.result.Code(), KWResult::Done);
            ASSERT_EQ(b.result.Code(), KWResult::Done);
            // Compared with the expected outcome and not just for equality, so one loop serves
            // both kinds of case.
            EXPECT_EQ(CompareImages(*a.output, *b.output).Identical(), c.same);
        }
    }
}

TEST_F(TextureNoiseRenderTest, EveryTextureRendersAlikeForAnyThreadsChunksAndPreviewScale)
{
    // Together with the default Smooth Fractal used below, these cover all six textures. The
    // rotation of 200 with seamless tiling snaps to 180, so that case draws a real half turn of a
    // periodic field. The crinkles case has both a solid fill and opacity noise, and so takes the
    // path that reads no source pixel for its colour.
    const std::vector<Setting> settings = {
        {"smooth lumps, rotated", {{kTexture, kSmoothLumps}, {kRotation, 33}}},
        {"wrinkled fractal, seamless", {{kTexture, kWrinkledFractal}, {kSeamless, true}, {kRotation, 200}}},
        {"dots, fixed sizes",
         {{kTexture, kDots},
          {kFeatureWidth, SizeValueText(kScalingModeFixed, 7)},
          {kFeatureHeight, SizeValueText(kScalingModeFixed, 3)}}},
        {"crinkles, solid fill, opacity",
         {{kTexture, kCrinkles}, {kColorSource, Fill(kLayerFillMode0, KWColor(20, 90, 200))}, {kOpacityNoise, 40}}},
        {"diamonds, inverted, seamless", {{kTexture, kDiamonds}, {kInvert, true}, {kSeamless, true}}},
    };
    // Each task builds its own fields from the setting and samples them at render coordinates, so
    // the way the area is split among tasks must not show in the result.
    effecttest::ExpectSettingsRenderInvariant<TextureNoiseFilter>(settings, Rect(20, 15, 130, 95));
    // The defaults use adaptive feature sizes and the dots setting, index 2, uses fixed pixels.
    // Both have to shrink with the preview, or its texture would look coarser than that of the
    // full render.
    for (const ParameterMap& map :
         {DefaultTextureNoiseParameters(), effecttest::WithValues(DefaultTextureNoiseParameters(), settings[2])})
        effecttest::ExpectScaledRenderInvariance(MakeTextureNoiseFilter(), map, 0.5, 24);
    // The noise is computed in double whatever the sample type, and only the channel maximum
    // differs, so 8-bit and 16-bit renders have to draw the same picture.
    effecttest::ExpectDepthsAgree(MakeTextureNoiseFilter, DefaultTextureNoiseParameters(), 2);
}

} // namespace
} // namespace didora::texturenoise
