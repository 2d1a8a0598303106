// Shadow rendered end to end through the real tile drivers, and its
// preparation called directly: independence of threads, chunks and preview
// scale for drop, perspective and reflected-colour shadows; what stays
// untouched (the selected shape, pixels whose point is rejected, a zero
// opacity, an opaque layer); the exact colour of a hard drop shadow; the
// opacity kept to 100 %; the colour path's reading of missing source pixels;
// the fade of the working image.

#include "effects/Shadow/ShadowFilter.h"
#include "effects/Shadow/ShadowRenderer.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace didora::shadow {
namespace {

using effecttest::BufferSample;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeShadowFilter = &effecttest::MakeDeclaredEffect<ShadowFilter>;
const auto DefaultShadowParameters = &effecttest::EffectDefaults<ShadowFilter>;
const auto With = &effecttest::WithSetting<ShadowFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

// Gives all four corners the same fixed offset, so the shadow is the shape moved without
// distortion. The eight zeros complete the 17 fields that the geometry reader needs.
QString DropText(double dx, double dy)
{
    QString text = QStringLiteral("1");
    for (int i = 0; i < 4; ++i)
        text += QLatin1Char('|') + SizeValueText(kScalingModeFixed, dx) + QLatin1Char('|') +
                SizeValueText(kScalingModeFixed, dy);
    return text + QStringLiteral("|0|0|0|0|0|0|0|0");
}

/// A perspective geometry with the given factors.
QString PerspectiveText(std::initializer_list<double> factors)
{
    QString text = QStringLiteral("0");
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("|1 1179869540");
    // The caller must give all eight factors, in x and y pairs for the top left, top right and
    // then the bottom corners. With fewer the text is too short, and the reader would silently
    // keep the default geometry instead of the one under test.
    for (double f : factors)
        text += QLatin1Char('|') + QString::number(f);
    return text;
}

/// Settings that take every path of the kernel.
const std::vector<Setting>& Variants()
{
    // Some tests pick the blurred drop shadow as entry 2, so new variants belong at the end. The
    // hard drop has a negative and a fractional offset, which makes the bilinear sampling mix
    // neighbouring pixels even without a blur.
    static const std::vector<Setting> variants = {
        {"perspective (defaults)", {}},
        {"perspective, Gaussian only",
         {{kPerspectiveBlur, SizeValueText(kScalingModeFixed, 0)},
          {kOverallBlur, SizeValueText(kScalingModeFixed, 3)}}},
        {"drop, blurred", {{kInPreview, DropText(9, 6)}, {kOverallBlur, SizeValueText(kScalingModeFixed, 6)}}},
        {"drop, hard", {{kInPreview, DropText(-7.5, 4.25)}, {kOverallBlur, SizeValueText(kScalingModeFixed, 0)}}},
        {"reflected colours", {{kReflect, true}, {kPerspectiveBlur, SizeValueText(kScalingModeFixed, 7)}}},
        {"reflected colours, Gaussian",
         {{kReflect, true},
          {kPerspectiveBlur, SizeValueText(kScalingModeFixed, 0)},
          {kOverallBlur, SizeValueText(kScalingModeFixed, 4)}}},
        {"leaning and folded",
         {{kInPreview, PerspectiveText({1.5, 1.2, -0.8, 1.4, 0.1, 0, -0.1, 0.2})}, {kFadeOut, 100}}},
    };
    return variants;
}

class ShadowRenderTest : public effecttest::RenderTestSuite {};

TEST_F(ShadowRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    // An empty rectangle stands for no inner selection, so the whole picture is the shape in the
    // second pass.
    for (const Rect& selection : {Rect(35, 20, 95, 60), Rect()}) {
        SCOPED_TRACE(selection.IsEmpty() ? "whole picture selected" : "inner selection");
        effecttest::ExpectSettingsRenderInvariant<ShadowFilter>(Variants(), selection);
    }
}

TEST_F(ShadowRenderTest, LayerTransparencyAndRectangularSelectionsRenderAlikeInAnyChunks)
{
    // The layer's alpha as the shape; and a selection without a mask, where
    // the shape is the whole selection rectangle whatever a chunk reads.
    for (const Setting& s : Variants()) {
        SCOPED_TRACE(s.name);
        // Without the layer flag no mask is set at all, and the renderer has to make its fully
        // selected mask from the effect area. Were it made from what a chunk reads, the blur would
        // start at every chunk's own border and leave seams.
        for (bool layer : {true, false}) {
            for (int32_t bytes = 1; bytes <= 2; ++bytes) {
                const auto source = MakeTestImage(110, 80, bytes, kRgba, 4);
                RenderTestOptions o;
                o.selection = Rect(30, 15, 80, 50);
                if (layer) {
                    o.layerTransparencyIsMask = true;
                    o.mask = MakeEllipseMask(o.selection, bytes, 5.0);
                }
                o.threads = 1;
                const RenderTestResult one = RenderForTest(MakeShadowFilter(), source, kRgba, With(s), o);
                o.threads = 4;
                // A chunk edge of 32 is shorter than both sides of the 50 x 35 selection, so the
                // shape cannot fit into one chunk.
                o.chunkEdge = 32;
                const RenderTestResult many = RenderForTest(MakeShadowFilter(), source, kRgba, With(s), o);
                ASSERT_EQ(one.result.Code(), 0);
                ASSERT_EQ(many.result.Code(), 0);
                const ImageComparison c = CompareImages(*one.output, *many.output);
                EXPECT_TRUE(c.Identical()) << (layer ? "layer " : "rectangle ") << bytes * 8 << ": " << c.Describe();
            }
        }
    }
}

TEST_F(ShadowRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    for (const Setting& s : Variants()) {
        SCOPED_TRACE(s.name);
        // At half scale the fixed distances, the blurs and the mask all shrink, and the shrunken
        // working image has to be the same for every chunk.
        effecttest::ExpectScaledRenderInvariance(MakeShadowFilter(), With(s), 0.5, 24);
    }
}

TEST_F(ShadowRenderTest, OneChunkEqualsChunksOf512OnAMegapixel)
{
    // The selection covers x 300 to 700 and y 250 to 550, so a cut at 512 in either direction goes
    // through the shape. The second call repeats this with the blurred drop shadow on a picture
    // without alpha.
    effecttest::ExpectLargeChunkInvariance(MakeShadowFilter, DefaultShadowParameters(), 1000, 512, kRgba,
                                           Rect(300, 250, 700, 550), 20000);
    effecttest::ExpectLargeChunkInvariance(MakeShadowFilter, With(Variants()[2]), 1000, 512, kRgb,
                                           Rect(300, 250, 700, 550), 20000);
}

/// A render of `map` on a 120 x 90 picture through a hard-edged ellipse over
/// (40, 20, 80, 50).
RenderTestResult RenderThroughEllipse(const ParameterMap& map, int32_t bytes, const PixelFormat& format,
                                      boost::shared_ptr<KWImageBuffer>& source, boost::shared_ptr<KWImageBuffer>& mask)
{
    // Source and mask are handed back because the tests judge the output against the input pixels
    // and the coverage at each place. The mask returned is the very buffer that the render reads.
    source = MakeTestImage(120, 90, bytes, format, 6);
    RenderTestOptions o;
    o.threads = 3;
    o.selection = Rect(40, 20, 80, 50);
    mask = MakeEllipseMask(o.selection, bytes, 0.5);
    o.mask = mask;
    return RenderForTest(MakeShadowFilter(), source, format, map, o);
}

/// Where RenderThroughEllipse writes: the render area of `map` in the picture
/// (pixels beyond it are never rendered and keep the test's fill).
Rect RenderedArea(const ParameterMap& map)
{
    // The selection and the picture size must stay the same as in RenderThroughEllipse. The
    // expanded rectangle can reach past the picture, where there is no sample to read, hence the
    // intersection.
    return Rect::Intersection(MakeShadowFilter()->ExpandRenderRect(Rect(40, 20, 80, 50), Rect(0, 0, 120, 90), 1.0, map),
                              Rect(0, 0, 120, 90));
}

int64_t MaskAt(const KWImageBuffer& mask, int32_t x, int32_t y)
{
    // The mask buffer covers only the selection's rectangle; a point outside it counts as not
    // selected and must not be read.
    return mask.bounds.ContainsPoint(IntPoint(x, y)) ? BufferSample(mask, x, y, 0) : 0;
}

TEST_F(ShadowRenderTest, FullySelectedPixelsNeverChangeAndTheShadowShows)
{
    for (const Setting& s : Variants()) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(bytes * 8));
            // Full coverage is 255 for one byte per sample, but 32768 and not 65535 for two.
            const int64_t maximum = bytes == 1 ? 255 : 32768;
            boost::shared_ptr<KWImageBuffer> source;
            boost::shared_ptr<KWImageBuffer> mask;
            const RenderTestResult r = RenderThroughEllipse(With(s), bytes, kRgb, source, mask);
            ASSERT_EQ(r.result.Code(), 0);
            const Rect area = RenderedArea(With(s));
            int64_t changed = 0;
            for (int32_t y = area.top; y < area.bottom; ++y) {
                for (int32_t x = area.left; x < area.right; ++x) {
                    for (int32_t c = 0; c < 3; ++c) {
                        const int64_t in = BufferSample(*source, x, y, c);
                        const int64_t out = BufferSample(*r.output, x, y, c);
                        // Only full coverage protects a pixel completely. On the soft rim the
                        // shadow's alpha is merely cut by the coverage, so such pixels may change
                        // and are counted with those outside.
                        if (MaskAt(*mask, x, y) == maximum)
                            ASSERT_EQ(out, in) << "selected at " << x << ", " << y;
                        else
                            changed += out != in;
                    }
                }
            }
            // The count is of changed samples, up to three for each pixel. It keeps the test from
            // passing when no shadow is drawn at all.
            EXPECT_GT(changed, 300);
        }
    }
}

TEST_F(ShadowRenderTest, OpaqueLayerPixelsKeepTheirColourAndZeroOpacityChangesNothing)
{
    for (const Setting& s : Variants()) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(bytes * 8));
            const int64_t maximum = bytes == 1 ? 255 : 32768;
            const auto source = MakeTestImage(100, 80, bytes, kRgba, 3);
            RenderTestOptions o;
            o.threads = 2;
            o.selection = Rect(0, 0, 100, 80);
            o.layerTransparencyIsMask = true;
            // The layer's own alpha is the shape.
            o.mask = boost::shared_ptr<KWImageBuffer>(new KWImageBuffer(o.selection, bytes, 1));
            // Mask and source have the same number of bytes per sample, so the alpha samples can
            // be copied as raw bytes at either depth.
            for (int32_t y = 0; y < 80; ++y)
                for (int32_t x = 0; x < 100; ++x)
                    std::memcpy(o.mask->SampleAddress(x, y, 0), source->SampleAddress(x, y, 3), bytes);
            const RenderTestResult r = RenderForTest(MakeShadowFilter(), source, kRgba, With(s), o);
            ASSERT_EQ(r.result.Code(), 0);
            for (int32_t y = 0; y < 80; ++y) {
                for (int32_t x = 0; x < 100; ++x) {
                    // The shadow goes behind the layer here, so it can show through any pixel that
                    // is not fully opaque; only the opaque ones must stay exactly as they were,
                    // alpha included.
                    if (BufferSample(*source, x, y, 3) != maximum)
                        continue;
                    for (int32_t c = 0; c < 4; ++c)
                        ASSERT_EQ(BufferSample(*r.output, x, y, c), BufferSample(*source, x, y, c));
                }
            }

            // The zero opacity is tried with an ordinary selection through the ellipse, so it also
            // covers the case where the shadow is drawn over the picture instead of behind a
            // layer.
            ParameterMap clear = With(s);
            clear[kOpacity] = 0;
            boost::shared_ptr<KWImageBuffer> plain;
            boost::shared_ptr<KWImageBuffer> mask;
            const RenderTestResult none = RenderThroughEllipse(clear, bytes, kRgba, plain, mask);
            ASSERT_EQ(none.result.Code(), 0);
            // Counting stops at the render area, because pixels beyond it hold the test's fill and
            // would all count as changed.
            EXPECT_EQ(effecttest::CountChangedPixels(*plain, *none.output, RenderedArea(clear)), 0);
        }
    }
}

TEST_F(ShadowRenderTest, AHardDropShadowTakesItsColourAndOpacityStopsAtFull)
{
    // A rectangular selection (2, 2) .. (22, 14) of a 40 x 30 picture with a
    // drop of 10 x 8 pixels: inside the moved rectangle and outside the
    // selection the pixel is the shadow colour itself; elsewhere the source.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        ParameterMap map = DefaultShadowParameters();
        map[kInPreview] = DropText(10, 8);
        map[kOverallBlur] = SizeValueText(kScalingModeFixed, 0);
        map[kShadowColor] = QStringLiteral("RGB: 255 0 51 ");
        const auto source = MakeTestImage(40, 30, bytes, kRgb, 8);
        RenderTestOptions o;
        o.threads = 2;
        o.selection = Rect(2, 2, 22, 14);
        // Full coverage up to the rectangle's edges, with no soft rim, so that a pixel is either
        // wholly selected or not selected at all.
        o.mask = effecttest::RectangleMask(o.selection, bytes, {{o.selection, 1.0}});
        std::vector<RenderTestResult> renders;
        // The render at 100 is checked pixel by pixel below; the ones at 150 and 1000 only have to
        // equal it.
        for (int32_t opacity : {100, 150, 1000}) {
            map[kOpacity] = opacity;
            renders.push_back(RenderForTest(MakeShadowFilter(), source, kRgb, map, o));
            ASSERT_EQ(renders.back().result.Code(), 0);
        }
        const KWImageBuffer& out = *renders[0].output;
        const Rect area(2, 2, 32, 22); // the selection and its shadow: all that is rendered
        // 51 of 255 is a fifth, 6553.6 of 32768. The integer form adds about half the divisor
        // before dividing and so rounds to 6554.
        const int64_t expected[3] = {maximum, 0, bytes == 1 ? 51 : (51 * 32768 + 128) / 255};
        for (int32_t y = area.top; y < area.bottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x) {
                const bool selected = o.selection.ContainsPoint(IntPoint(x, y));
                // The selection moved by (10, 8) is (12, 10, 32, 22). This rectangle lies one
                // pixel inside it and the one for clear pixels one pixel outside; the ring between
                // them is left unchecked, since sampling may blend the shadow's edge there.
                const bool shadowed = Rect(13, 11, 31, 21).ContainsPoint(IntPoint(x, y)); // one pixel in from the edges
                const bool clear = !Rect(11, 9, 33, 23).ContainsPoint(IntPoint(x, y));
                for (int32_t c = 0; c < 3; ++c) {
                    // The moved rectangle overlaps the selection in (12, 10, 22, 14). The
                    // selection is asked first, because the shadow never covers selected pixels.
                    if (selected || clear) {
                        ASSERT_EQ(BufferSample(out, x, y, c), BufferSample(*source, x, y, c)) << x << ", " << y;
                    } else if (shadowed) {
                        ASSERT_EQ(BufferSample(out, x, y, c), expected[c]) << x << ", " << y;
                    }
                }
            }
        }
        // Above 100 % the opacity stays full: no sample wraps.
        for (size_t i = 1; i < renders.size(); ++i) {
            const ImageComparison c = CompareImages(out, *renders[i].output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

TEST_F(ShadowRenderTest, ADropShadowIgnoresFadePerspectiveBlurAndReflection)
{
    const ParameterMap drop = With(Variants()[2]);
    ParameterMap other = drop;
    // Each of these settings would change a perspective shadow visibly: full fade, a wide blur and
    // the colour path.
    other[kFadeOut] = 100;
    other[kPerspectiveBlur] = SizeValueText(kScalingModeFixed, 300);
    other[kReflect] = true;
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        boost::shared_ptr<KWImageBuffer> a;
        boost::shared_ptr<KWImageBuffer> b;
        boost::shared_ptr<KWImageBuffer> mask;
        const RenderTestResult one = RenderThroughEllipse(drop, bytes, kRgba, a, mask);
        const RenderTestResult two = RenderThroughEllipse(other, bytes, kRgba, b, mask);
        ASSERT_EQ(one.result.Code(), 0);
        ASSERT_EQ(two.result.Code(), 0);
        // The whole pictures are compared and not just the render area, so a perspective blur that
        // wrongly widened the area of a drop shadow would show as well.
        const ImageComparison c = CompareImages(*one.output, *two.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
    }
}

TEST_F(ShadowRenderTest, PixelsWhosePointIsRejectedKeepTheirColour)
{
    // The shadow's sides meet at (60, 10) above the shape: beyond that
    // crossing no pixel maps.
    const QString narrowing = PerspectiveText({0.45, -0.2, -0.45, -0.2, 0, 0, 0, 0});
    // With the base (40, 20, 80, 50) the factors put the top corners at 40 + 0.45 x 40 = 58 and 80
    // - 18 = 62, both at y = 20 - 0.2 x 30 = 14. From (40, 50) the left edge rises 2 pixels for
    // each pixel sideways and so meets x = 60 at y = 10.
    ParameterMap map = DefaultShadowParameters();
    map[kInPreview] = narrowing;
    map[kPerspectiveBlur] = SizeValueText(kScalingModeFixed, 10); // grows the render area past the crossing
    map[kFadeOut] = 0;
    boost::shared_ptr<KWImageBuffer> source;
    boost::shared_ptr<KWImageBuffer> mask;
    const RenderTestResult r = RenderThroughEllipse(map, 1, kRgb, source, mask);
    ASSERT_EQ(r.result.Code(), 0);
    const Rect base(40, 20, 80, 50);
    const ShadowGeometry g(narrowing);
    // Built from the same base and pixel scale 1 as the render, so it rejects the same pixels as
    // the map inside the renderer. The base must stay equal to the selection in
    // RenderThroughEllipse.
    const ShadowInverseMap inverse(base, g.Corners(base, base, 1.0));
    const Rect area = RenderedArea(map);
    int64_t rejected = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x) {
            double sx = 0;
            double sy = 0;
            if (inverse.SourcePoint(x, y, sx, sy))
                continue;
            ++rejected;
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(BufferSample(*r.output, x, y, c), BufferSample(*source, x, y, c)) << x << ", " << y;
        }
    }
    // Without rejected pixels inside the render area the loop would check nothing and still pass.
    EXPECT_GT(rejected, 20);
}

/// A context over `area` whose selection is a full mask over `maskRect` and
/// whose source covers only `sourceRect`.
struct PrepareFixture {
    PrepareFixture(const ParameterMap& map, const Rect& area, const Rect& maskRect, const Rect& sourceRect)
        : fixture(map, area), mask(maskRect)
    {
        // Full coverage, so the values in the working image come from the source, the fade or the
        // blur and not from the selection's edge.
        mask.Fill(255);
        // The context keeps the address of a member of this object. The fixture must therefore
        // outlive the preparation, and a copy of it would still refer to the mask of the first
        // one.
        fixture.context.scaledMask = &mask;
        // The same mask and rectangle serve as the scaled and the full selection, which describes
        // a render where both have the same coordinates.
        fixture.context.fullMask = &mask;
        fixture.context.scaledSelectionRect = maskRect;
        fixture.context.selectionRect = maskRect;
        fixture.SetImages(sourceRect, 200, 0);
    }
    effecttest::ContextFixture<unsigned char, ShadowRenderStageTask<unsigned char>> fixture;
    SingleChannelImage<unsigned char> mask;
};

TEST(ShadowPrepareTest, TheColourPathCountsMissingSourcePixelsAsTransparent)
{
    ParameterMap map = DefaultShadowParameters();
    map[kReflect] = true;
    // With both blurs at 0 and no fade the working image has no margin and holds the premultiplied
    // pixels themselves, so single samples can be worked out by hand.
    map[kPerspectiveBlur] = SizeValueText(kScalingModeFixed, 0);
    map[kOverallBlur] = SizeValueText(kScalingModeFixed, 0);
    map[kFadeOut] = 0;
    // The selection reaches 10 pixels beyond the source's right edge.
    PrepareFixture f(map, Rect(0, 0, 60, 40), Rect(10, 10, 70, 30), Rect(0, 0, 60, 40));
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    const auto p = PrepareShadow(f.fixture.context, Settings::Read(map), 2, never, sink);
    // Reflection together with the default perspective geometry selects the colour path; a drop
    // shadow would have left this pointer empty.
    ASSERT_TRUE(p->colourWork);
    const Image<unsigned char>& work = *p->colourWork;
    // The working rectangle is the selection's own, including the ten columns that the source
    // lacks; it is not cut to the picture.
    EXPECT_EQ(work.Bounds(), Rect(10, 10, 70, 30));
    // Alpha 255 x 200 / 255; colour (200 x 200 + 127) / 255, premultiplied.
    EXPECT_EQ(work.PixelAddress(59, 20)[3], 200);
    // (40000 + 127) / 255 is 157.4, cut to 157.
    EXPECT_EQ(work.PixelAddress(59, 20)[0], 157);
    // Column 59 is the last that the source has and column 60 the first that it lacks. Colour as
    // well as alpha must be 0 there, since premultiplied colour without alpha would bleed into its
    // neighbours when blurred or sampled.
    for (int32_t x = 60; x < 70; ++x)
        for (int32_t c = 0; c < 4; ++c)
            ASSERT_EQ(work.PixelAddress(x, 20)[c], 0) << x;
}

TEST(ShadowPrepareTest, FadeRunsFromTheTopRowToTheBottomRow)
{
    ParameterMap map = DefaultShadowParameters();
    // Without blur the working rectangle is the 20 selected rows and each sample is 255 times its
    // row's fade factor alone.
    map[kPerspectiveBlur] = SizeValueText(kScalingModeFixed, 0);
    map[kOverallBlur] = SizeValueText(kScalingModeFixed, 0);
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    // Row y of 20 has the factor 1 - fade x (1 - y / 20), kept to 0 .. 1. A fade of 40 % gives 0.6
    // x 255 = 153 at row 0 and 0.8 x 255 = 204 at row 10. At 250 % row 10 is 1 - 1.25, kept to 0:
    // the fade itself is not limited to 100 %, which would give 127 there. A negative fade does
    // not brighten beyond 255.
    struct Case {
        int32_t fade;
        int32_t top;    ///< working row 0
        int32_t middle; ///< working row 10 of 20
    } cases[] = {{100, 0, 127}, {250, 0, 0}, {40, 153, 204}, {0, 255, 255}, {-50, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        map[kFadeOut] = c.fade;
        PrepareFixture f(map, Rect(0, 0, 40, 20), Rect(0, 0, 40, 20), Rect(0, 0, 40, 20));
        const auto p = PrepareShadow(f.fixture.context, Settings::Read(map), 1, never, sink);
        // Reflection is off by default, so the mask path is taken and the fade shows directly in
        // the mask samples.
        ASSERT_TRUE(p->maskWork);
        EXPECT_EQ(*p->maskWork->SampleAddress(5, 0), c.top);
        EXPECT_EQ(*p->maskWork->SampleAddress(5, 10), c.middle);
    }
}

} // namespace
} // namespace didora::shadow
