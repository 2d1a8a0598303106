// Marble rendered end to end through the real tile drivers, and its passes
// called on hand-made contexts: independence of threads, chunks and preview
// scale for every style, the exact Veiny pattern (which grain 0 leaves
// alone), Layered bands repeating with the selection's width when tiled,
// cracks drawn over the bedrock, grain over the source for an unknown style,
// the grain in other colour models, and the layer's transparency as shape.

#include "effects/Marble/MarbleFilter.h"
#include "effects/Marble/MarbleRenderStageTask.h"
#include "effects/Marble/MarbleStyles.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"
#include "image/core/ColorFormulas.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace didora::marble {
namespace {

using effecttest::BufferSample;
using effecttest::Setting;
using effecttest::SizeValueText;

// Pointers to the template instances, so a helper can be handed the factory itself as well as a
// finished filter, as the large chunk test does.
const auto MakeMarbleFilter = &effecttest::MakeDeclaredEffect<MarbleFilter>;
const auto DefaultMarbleParameters = &effecttest::EffectDefaults<MarbleFilter>;
const auto With = &effecttest::WithSetting<MarbleFilter>;

// Three colour samples followed by alpha, so the tests below read alpha as sample 3 of a kRgba
// buffer and samples 0 to 2 as colour.
const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

class MarbleRenderTest : public effecttest::RenderTestSuite {};

/// Settings that take every branch of the passes on small pictures.
const std::vector<Setting>& Variants()
{
    // Built once on the first call and returned by reference, so callers may keep pointers to the
    // names. Each entry lists only what differs from the defaults, and the code 'XXxx' matches no
    // style, which leaves the grain pass alone with the source.
    static const std::vector<Setting> variants = {
        {"veiny with grain", {{kFeatureSize, SizeValueText(kScalingModeFixed, 40)}}},
        {"veiny tiled, thick, no grain",
         {{kSeamless, true}, {kVeinThickness, 100}, {kCoverage, 90}, {kGrain, 0}, {kRandomSeed, -7}}},
        {"layered, turned", {{kStyle, kStyleLayered}, {kLayerRotation, 30}, {kGrain, 0}}},
        {"layered tiled with grain",
         {{kStyle, kStyleLayered}, {kLayerRotation, 45}, {kSeamless, true}, {kRoughness, 100}}},
        {"fractured", {{kStyle, kStyleFractured}, {kFeatureSize, SizeValueText(kScalingModeFixed, 20)}}},
        {"fractured tiled, thick, full coverage",
         {{kStyle, kStyleFractured}, {kSeamless, true}, {kVeinThickness, 100}, {kCoverage, 100}, {kGrain, 40}}},
        {"no style: grain only", {{kStyle, FourCC("XXxx")}, {kGrain, 60}}},
    };
    return variants;
}

TEST_F(MarbleRenderTest, EveryStyleRendersAlikeForAnyThreadsAndChunks)
{
    // The inner selection is 80 by 60 and starts away from the origin, which exposes a pass that
    // mixes picture and selection coordinates. The empty Rect stands for no selection.
    for (const Rect& selection : {Rect(30, 25, 110, 85), Rect()}) {
        SCOPED_TRACE(selection.IsEmpty() ? "whole picture selected" : "inner selection");
        effecttest::ExpectSettingsRenderInvariant<MarbleFilter>(Variants(), selection);
    }
}

TEST_F(MarbleRenderTest, EveryStyleRendersAlikeAtAPreviewScale)
{
    for (const Setting& setting : Variants()) {
        SCOPED_TRACE(setting.name);
        effecttest::ExpectScaledRenderInvariance(MakeMarbleFilter(), With(setting), 0.5, 24);
    }
}

TEST_F(MarbleRenderTest, CrackHalosJoinAcrossChunksOfAMegapixel)
{
    // The halo blurred over the whole selection: one chunk or four of 512.
    const ParameterMap map = With({"fractured", {{kStyle, kStyleFractured}, {kVeinThickness, 80}}});
    // The selection is 800 by 700, larger than 512 both ways, so no single small chunk can hold it
    // and the blurred halo has to match across the seams.
    effecttest::ExpectLargeChunkInvariance(MakeMarbleFilter, map, 1000, 512, kRgba, Rect(100, 150, 900, 850), 100000);
}

/// The Veiny pixel of the description at (x, y) of a render whose selection
/// is the image `image` (E from it, fields tiled over it when seamless).
template <typename T>
void ExpectedVeiny(const Settings& s, const Rect& image, const PixelFormat& format, Image<T>& expected)
{
    // The feature size is measured on the selection, so an adaptive size would change with
    // `image`, while a fixed one such as 60 does not depend on it.
    const double E = FeatureSizePixels(s, image);
    const IntPoint tile(image.Width(), image.Height());
    // The fourth argument runs from 0.25 at roughness 0 to 0.75 at roughness 100. Any change to
    // this formula in the render pass must be mirrored here, since the comparison is exact.
    const FBMField<double> V(DoublePoint(E, E), 1.0, s.seed, 0.25 + 0.005 * s.roughness, 1.0, s.seamless, tile, true);
    // The coverage noise takes the seed plus 4, so that it does not follow the vein noise although
    // both share the same feature size and tile.
    const NoiseField<double> C(DoublePoint(E, E), 1.0, SeedPlus(s.seed, 4), 1.0, s.seamless, tile, true);
    const Pixel<T> vein = ColorToPixel<T>(s.veinColor, format);
    const Pixel<T> bedrock = ColorToPixel<T>(s.bedrockColor, format);
    for (int32_t y = image.top; y < image.bottom; ++y) {
        for (int32_t x = image.left; x < image.right; ++x) {
            const double c = C.ValueAtPixel(IntPoint(x, y));
            const double v = V.ValueAtPixel(IntPoint(x, y));
            // Veins follow the zero crossings of v, where the second term vanishes. The first term
            // fades them out where c is high: coverage 70 makes the offset 0, so veins are full
            // wherever c <= 0, while coverage 100 makes it -0.3 and keeps them full up to c = 0.3.
            const double d = std::max(0.0, c + 0.7 - 0.01 * s.coverage) + std::fabs(v);
            const double t = std::min(1.0, std::max(0.0, d));
            // The exponent falls from 9.91 at thickness 1 to 1 at thickness 100. For t = 0.5 that
            // gives w of about 0.001 and 0.5, so a thicker vein fades more slowly to either side.
            const double w = std::pow(1.0 - t, 10.0 - 0.09 * s.veinThickness);
            Pixel<T> out(format);
            // Repointing the pixel at the image's memory makes the blend below write straight into
            // `expected`, without a copy back.
            out.data = expected.PixelAddress(x, y);
            // The factor is the bedrock's share: on a vein's centre line d is 0, w is 1 and the
            // factor is 0.
            LerpPixels(1.0 - w, vein, bedrock, out);
        }
    }
}

template <typename T>
void ExpectExactVeiny(const PixelFormat& format, const ParameterMap& map)
{
    // The sample type picks the depth of the source, 1 byte or 2, and must match the T of the
    // expected image for the comparison to make sense.
    const int32_t bytes = sizeof(T);
    // No selection is set in the options, so the whole picture is the selection and this rectangle
    // can serve as the reference for the feature size and the tile.
    const Rect image(0, 0, 96, 72);
    const auto source = MakeTestImage(image.Width(), image.Height(), bytes, format, 3);
    RenderTestOptions o;
    o.threads = 3;
    const RenderTestResult r = RenderForTest(MakeMarbleFilter(), source, format, map, o);
    ASSERT_EQ(r.result.Code(), 0);
    Image<T> expected(format, image);
    // The settings are read from the same map the render got, so clamped or defaulted values agree
    // on both sides.
    ExpectedVeiny<T>(Settings::Read(map), image, format, expected);
    const ImageComparison c = CompareImages(expected.buffer, *r.output);
    EXPECT_TRUE(c.Identical()) << c.Describe();
    // A pattern, not a flat colour.
    std::set<int32_t> values;
    for (int32_t y = 0; y < image.bottom; ++y)
        for (int32_t x = 0; x < image.right; ++x)
            values.insert(expected.PixelAddress(x, y)[format.FirstColorIndex()]);
    // Without this check a formula and a render that both collapsed to one colour would still
    // compare as identical.
    EXPECT_GT(values.size(), 20u);
}

TEST_F(MarbleRenderTest, VeinyWithoutGrainIsExactlyTheVeinPattern)
{
    // Grain is 0 in each case, because the expected image holds the vein pattern alone. The cases
    // reach the ends of the formula: thickness 1 and 100 give exponents 9.91 and 1, roughness 0
    // gives 0.25, and coverage 100 and 70 give offsets -0.3 and 0.
    const std::vector<Setting> settings = {
        {"defaults without grain", {{kGrain, 0}, {kFeatureSize, SizeValueText(kScalingModeFixed, 60)}}},
        {"thin, rough, much coverage",
         {{kGrain, 0},
          {kVeinThickness, 1},
          {kCoverage, 100},
          {kRoughness, 0},
          {kRandomSeed, 12},
          {kFeatureSize, SizeValueText(kScalingModeFixed, 45)}}},
        {"widest, tiled", {{kGrain, 0}, {kVeinThickness, 100}, {kSeamless, true}, {kCoverage, 70}}},
    };
    for (const Setting& setting : settings) {
        // The format without alpha checks that the colours do not depend on an extra channel being
        // there.
        for (const PixelFormat& format : {kRgba, kRgb}) {
            SCOPED_TRACE(std::string(setting.name) + (format.hasAlpha ? ", alpha" : ""));
            ExpectExactVeiny<unsigned char>(format, With(setting));
            ExpectExactVeiny<unsigned short>(format, With(setting));
        }
    }
}

TEST_F(MarbleRenderTest, GrainLightensTheVeinyPattern)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(96, 72, bytes, kRgb, 3);
        // One map serves both renders and only the grain changes between them, so a difference in
        // the outputs can come from nothing else.
        ParameterMap map = DefaultMarbleParameters();
        map[kGrain] = 0;
        const RenderTestResult plain = RenderForTest(MakeMarbleFilter(), source, kRgb, map);
        map[kGrain] = 60;
        const RenderTestResult grained = RenderForTest(MakeMarbleFilter(), source, kRgb, map);
        ASSERT_EQ(plain.result.Code(), 0);
        ASSERT_EQ(grained.result.Code(), 0);
        int64_t lifted = 0;
        for (int32_t y = 0; y < 72; ++y) {
            for (int32_t x = 0; x < 96; ++x) {
                // The largest of the three channels is the HSV value. Comparing it rather than
                // single channels matters because the grain also turns the hue, which may lower
                // one channel while the value rises.
                int64_t before = 0;
                int64_t after = 0;
                for (int32_t c = 0; c < 3; ++c) {
                    before = std::max(before, BufferSample(*plain.output, x, y, c));
                    after = std::max(after, BufferSample(*grained.output, x, y, c));
                }
                // The HSV value never falls by more than the round trip's level.
                ASSERT_GE(after, before - 1) << x << ", " << y;
                // A rise of one level may be mere rounding, so only larger ones count as grain.
                lifted += after > before + 1;
            }
        }
        // The picture has 96 * 72 = 6912 pixels, so the grain has to show on roughly 3 percent of
        // them.
        EXPECT_GT(lifted, 200);
    }
}

TEST_F(MarbleRenderTest, TiledLayersRepeatWithTheSelectionWidth)
{
    // A tall selection 40 pixels wide: at rotation 0 the bands run across and
    // repeat every 40 rows (the selection's width), also down its length.
    const Rect selection(10, 5, 50, 145);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(60, 150, bytes, kRgb, 4);
        RenderTestOptions o;
        o.selection = selection;
        o.threads = 2;
        // Index 0 counts the tiled render and index 1 the untiled one, which is the control
        // showing that the repeat comes from the tile flag.
        int64_t differing[2] = {0, 0};
        for (bool seamless : {true, false}) {
            const ParameterMap map = With({"layers",
                                           {{kStyle, kStyleLayered},
                                            {kSeamless, seamless},
                                            {kGrain, 0},
                                            {kFeatureSize, SizeValueText(kScalingModeFixed, 12)}}});
            const RenderTestResult r = RenderForTest(MakeMarbleFilter(), source, kRgb, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            int64_t& count = differing[seamless ? 0 : 1];
            // The selection is 140 rows tall, so y runs from 5 to 104 and each row is compared
            // with the one 40 below it. That makes 100 * 40 * 3 = 12000 comparisons per render.
            for (int32_t y = selection.top; y + 40 < selection.bottom; ++y) {
                for (int32_t x = selection.left; x < selection.right; ++x) {
                    for (int32_t c = 0; c < 3; ++c) {
                        const int64_t d =
                            std::llabs(BufferSample(*r.output, x, y, c) - BufferSample(*r.output, x, y + 40, c));
                        if (seamless) {
                            // Only the tiled render is held to one level per sample; the untiled
                            // one is merely counted.
                            ASSERT_LE(d, 1) << x << ", " << y;
                        }
                        count += d > 0;
                    }
                }
            }
        }
        // Rounding of the period may move a few samples by a level; without
        // the tile flag nothing repeats.
        EXPECT_LT(differing[0], 120);
        // Of the 12000 comparisons fewer than 120, or 1 percent, may differ when tiled, while more
        // than a sixth must differ when not.
        EXPECT_GT(differing[1], 2000);
    }
}

TEST_F(MarbleRenderTest, CracksCrossTheBedrock)
{
    // Black bedrock, white cracks: most pixels stay dark, cracks and their
    // halo lift some, the cores to white.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        // Full scale of the 16-bit samples is 32768, not 65535, so the thresholds below are
        // derived from this value.
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        const auto source = MakeTestImage(120, 90, bytes, kRgba, 5);
        // Grain is off because it would lighten the black bedrock and blur the line between dark
        // and lit pixels.
        const ParameterMap map = With({"cracks",
                                       {{kStyle, kStyleFractured},
                                        {kBedrockColor, QStringLiteral("RGB: 0 0 0 ")},
                                        {kVeinColor, QStringLiteral("RGB: 255 255 255 ")},
                                        {kVeinThickness, 100},
                                        {kCoverage, 1},
                                        {kGrain, 0},
                                        {kFeatureSize, SizeValueText(kScalingModeFixed, 30)}}});
        const RenderTestResult r = RenderForTest(MakeMarbleFilter(), source, kRgba, map);
        ASSERT_EQ(r.result.Code(), 0);
        int64_t dark = 0, lit = 0, white = 0;
        for (int32_t y = 0; y < 90; ++y) {
            for (int32_t x = 0; x < 120; ++x) {
                const int64_t v = BufferSample(*r.output, x, y, 0);
                // The marble is opaque, whatever alpha the source had, and a blend of black and
                // white has to stay neutral, so green must equal red.
                ASSERT_EQ(BufferSample(*r.output, x, y, 3), maximum);
                ASSERT_EQ(BufferSample(*r.output, x, y, 1), v);
                // With 8 bits dark means below 25 and lit above 63, so the levels from 25 to 63
                // count as neither. A white pixel is also counted as lit.
                dark += v < maximum / 10;
                lit += v > maximum / 4;
                white += v == maximum;
            }
        }
        // The picture has 10800 pixels, so at least a third, more than 3600, must stay dark.
        EXPECT_GT(dark, 120 * 90 / 3);
        EXPECT_GT(lit, 500);
        EXPECT_GT(white, 50);
    }
}

TEST_F(MarbleRenderTest, AnUnknownStyleAddsOnlyGrainToTheSource)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(80, 60, bytes, kRgba, 6);
        ParameterMap map = With({"unknown", {{kStyle, FourCC("XXxx")}, {kGrain, 0}}});
        RenderTestResult r = RenderForTest(MakeMarbleFilter(), source, kRgba, map);
        ASSERT_EQ(r.result.Code(), 0);
        // With no style and no grain the source has to come through bit for bit; the HSV round
        // trip of the grain must not run here, as it would lower some samples.
        EXPECT_TRUE(CompareImages(*source, *r.output).Identical());

        // Only the grain is changed in the same map, so the differences counted next are its work.
        map[kGrain] = 50;
        r = RenderForTest(MakeMarbleFilter(), source, kRgba, map);
        ASSERT_EQ(r.result.Code(), 0);
        const ImageComparison c = CompareImages(*source, *r.output);
        EXPECT_GT(c.differingSamples, 300);
        // Unlike the marble styles, which write full alpha, the grain alone leaves the source's
        // varying alpha as it was.
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                ASSERT_EQ(BufferSample(*r.output, x, y, 3), BufferSample(*source, x, y, 3));
    }
}

/// The grain of the description over an RGB source without alpha: the
/// source's samples through RgbToHsv, the value raised by sH k and the hue
/// turned by sG k, HsvToRgb and truncated back.
template <typename T>
void ExpectExactRgbGrain()
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const int32_t g = 70;
    const Rect image(0, 0, 90, 70);
    const auto source = MakeTestImage(image.Width(), image.Height(), sizeof(T), kRgb, 8);
    ParameterMap map = DefaultMarbleParameters();
    map[kStyle] = FourCC("XXxx");
    map[kGrain] = g;
    map[kFeatureSize] = SizeValueText(kScalingModeFixed, 50);
    RenderTestOptions o;
    o.threads = 2;
    const RenderTestResult r = RenderForTest(MakeMarbleFilter(), source, kRgb, map, o);
    ASSERT_EQ(r.result.Code(), 0);

    // The field is rebuilt by hand with the picture's 90 by 70 size and without tiling. Its
    // arguments have to track the map above, so a changed feature size needs a changed scale here.
    const FBMField<double> field(DoublePoint(10.0, 10.0), 1.0, 1, 0.5, 1.0, false, IntPoint(90, 70), true);
    // For g = 70 the speckle starts at lo = 0.12, is full at hi = 0.52, and k is 0.0875. More
    // grain lowers the threshold, so more pixels are touched, and raises the strength as well.
    const double lo = 0.4 - 0.004 * g;
    const double hi = lo + 0.4;
    const double k = g / 800.0;
    int64_t roundTripLower = 0;
    for (int32_t y = 0; y < image.bottom; ++y) {
        for (int32_t x = 0; x < image.right; ++x) {
            const double sG = SmoothStep(lo, hi, field.ValueAtPixel(IntPoint(x, y)));
            // The same field is read a second time 30000 pixels away on both axes, which gives the
            // value a speckle unrelated to the hue's without a second field.
            const double sH = SmoothStep(lo, hi, field.ValueAtPixel(IntPoint(x + 30000, y + 30000)));
            double rgb[3];
            for (int32_t c = 0; c < 3; ++c)
                rgb[c] = BufferSample(*source, x, y, c) / kMax;
            double h, sat, v;
            RgbToHsv(rgb[0], rgb[1], rgb[2], h, sat, v);
            // The value is clamped, since a bright pixel plus at most 0.0875 can pass 1.
            v = std::min(1.0, std::max(0.0, v + sH * k));
            h += sG * k;
            // The hue is a circle of length 1 and wraps where the value clamps: 0.98 + 0.05 = 1.03
            // becomes 0.03.
            h = h < 0.0 ? h + 1.0 : (h > 1.0 ? h - 1.0 : h);
            HsvToRgb(h, sat, v, rgb[0], rgb[1], rgb[2]);
            for (int32_t c = 0; c < 3; ++c) {
                // The cast truncates instead of rounding, so a sample that comes back as 99.9999
                // becomes 99. Rounding here would break the exact match.
                const int64_t expected = static_cast<int64_t>(std::min(1.0, std::max(0.0, rgb[c])) * kMax);
                ASSERT_EQ(BufferSample(*r.output, x, y, c), expected) << x << ", " << y << ", " << c;
                // Only samples with both speckles at 0 are counted, so a loss found here is the
                // work of the round trip and not of the grain.
                roundTripLower += sG == 0.0 && sH == 0.0 && expected < BufferSample(*source, x, y, c);
            }
        }
    }
    // The round trip of pixels without speckle brings many samples back a
    // level lower; the output keeps that.
    EXPECT_GT(roundTripLower, 100);
}

TEST_F(MarbleRenderTest, RgbGrainTurnsTheHueAndRaisesTheValue)
{
    ExpectExactRgbGrain<unsigned char>();
    ExpectExactRgbGrain<unsigned short>();
}

/// Runs one task of style 'XXxx' (grain only) with grain 80 over a `format`
/// image whose every colour sample is `value` (alpha, if any, the maximum);
/// the cell afterwards.
template <typename T>
boost::shared_ptr<Image<T>> GrainOnly(const PixelFormat& format, T value)
{
    ParameterMap map = DefaultMarbleParameters();
    map[kStyle] = FourCC("XXxx");
    map[kGrain] = 80;
    map[kFeatureSize] = SizeValueText(kScalingModeFixed, 60);
    const Rect area(0, 0, 64, 48);
    // The fixture runs the stage task directly on one cell, which allows colour models such as
    // CMYK and Lab without going through the tile drivers.
    effecttest::ContextFixture<T, MarbleRenderStageTask<T>> f(map, area, format);
    f.SetImages(area, value, value);
    // The plain fill gives alpha the mid value too, so source and output are refilled with an
    // opaque pixel. Fill has to come before SetOpaque, because it would overwrite the alpha again.
    if (format.hasAlpha) {
        Pixel<T> p(format);
        p.Fill(value);
        p.SetOpaque();
        f.output->FillWithPixel(p);
        f.source->FillWithPixel(p);
    }
    f.MakeTask(area)->Run();
    // The task works on the cell in place, and the shared pointer keeps that cell alive after the
    // fixture is gone.
    return f.output;
}

template <typename T>
void ExpectGrainInOtherModels()
{
    // A mid level, 127 with 8 bits, leaves room both ways, so a sample that wrongly falls is
    // caught as surely as one that rises.
    constexpr T kMid = SampleTraits<T>::kMax / 2;
    struct Case {
        const char* name;
        PixelFormat format;
        int32_t lifted; ///< colour samples that rise; the others stay
    };
    const Case cases[] = {
        {"grey", PixelFormat(ColorModelGray, 1, false), 1},
        // The maximum of a CMYK sample is no ink: lightening removes ink.
        {"CMYK", PixelFormat(ColorModelCMYK, 4, false), 4},
        {"CMYK with alpha", PixelFormat(ColorModelCMYK, 4, true), 4},
        // Lab: only the lightness; a and b keep the hue.
        {"Lab", PixelFormat(ColorModelLab, 3, false), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::shared_ptr<Image<T>> out = GrainOnly<T>(c.format, kMid);
        int64_t rose = 0;
        for (int32_t y = 0; y < 48; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                const T* p = out->PixelAddress(x, y);
                for (int32_t i = 0; i < c.format.colorChannels; ++i) {
                    if (i < c.lifted) {
                        // The lifted channels come first in each format, so the index alone tells
                        // which samples may rise. Speckle does not cover each pixel, hence
                        // equality is allowed here.
                        ASSERT_GE(p[i], kMid);
                        rose += p[i] > kMid;
                    } else {
                        ASSERT_EQ(p[i], kMid);
                    }
                }
                if (c.format.hasAlpha) {
                    ASSERT_EQ(p[c.format.AlphaIndex()], SampleTraits<T>::kMax);
                }
            }
        }
        // Samples are counted, not pixels, so a CMYK pixel can add up to four; the cell holds 64 *
        // 48 = 3072 pixels.
        EXPECT_GT(rose, 200);
    }
}

TEST_F(MarbleRenderTest, GrainLightensGreyCmykAndLabWithoutTurningTheHue)
{
    ExpectGrainInOtherModels<unsigned char>();
    ExpectGrainInOtherModels<unsigned short>();
}

TEST_F(MarbleRenderTest, WithTheLayersTransparencyAsShapeTheAlphaIsKept)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(80, 60, bytes, kRgba, 7);
        RenderTestOptions o;
        o.layerTransparencyIsMask = true;
        o.selection = Rect(10, 10, 70, 50);
        // The ellipse leaves the corners of the 60 by 40 selection unselected, which is where an
        // applied mask would show as unchanged colour.
        o.mask = MakeEllipseMask(o.selection, bytes, 4.0);
        const RenderTestResult r = RenderForTest(MakeMarbleFilter(), source, kRgba, DefaultMarbleParameters(), o);
        ASSERT_EQ(r.result.Code(), 0);
        int64_t changed = 0;
        const Rect& s = o.selection;
        for (int32_t y = s.top; y < s.bottom; ++y) {
            for (int32_t x = s.left; x < s.right; ++x) {
                // Marble's alpha is the maximum, so the product keeps the input's.
                ASSERT_EQ(BufferSample(*r.output, x, y, 3), BufferSample(*source, x, y, 3));
                // The mask is not applied: its unselected corners change too.
                if (!s.Inflated(-12).ContainsPoint(IntPoint(x, y))) {
                    for (int32_t c = 0; c < 3; ++c)
                        changed += BufferSample(*r.output, x, y, c) != BufferSample(*source, x, y, c);
                }
            }
        }
        // Only the outer frame, 12 pixels wide, was counted: 2400 - 36 * 16 = 1824 pixels, which
        // include the corners.
        EXPECT_GT(changed, 100);
    }
}

} // namespace
} // namespace didora::marble
