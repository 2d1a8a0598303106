// Brushed Metal rendered end to end through the real tile drivers, and the
// task's pieces called directly: independence of threads and chunks, the
// selection merge, the highlight geometry, and extreme settings.

#include "effects/BrushedMetal/BrushedMetalFilter.h"
#include "effects/BrushedMetal/BrushedMetalRenderStageTask.h"
#include "effects/framework/core/RenderException.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace didora::brushedmetal {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

const auto MakeMetalFilter = &effecttest::MakeDeclaredEffect<BrushedMetalFilter>;
const auto DefaultMetalParameters = &effecttest::EffectDefaults<BrushedMetalFilter>;

using MetalFixture8 = effecttest::ContextFixture<unsigned char, BrushedMetalRenderStageTask<unsigned char>>;
using MetalFixture16 = effecttest::ContextFixture<unsigned short, BrushedMetalRenderStageTask<unsigned short>>;

struct StyleCase {
    const char* name;
    int32_t style;
};

const StyleCase kStyles[] = {
    {"linear", kStyleLinear},
    {"circular", kStyleCircular},
    {"hand-brushed", kStyleHandBrushed},
    {"unknown style", 12345},
};

class BrushedMetalRenderTest : public effecttest::RenderTestSuite {};

TEST_F(BrushedMetalRenderTest, EveryStyleIsIndependentOfThreadsAndChunks)
{
    struct Layout {
        const char* name;
        Rect selection;
        int chunk;
    };
    const Layout layouts[] = {
        {"whole image", Rect(), 37},
        {"inner selection", Rect(13, 9, 131, 97), 29},
    };
    for (const StyleCase& style : kStyles) {
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(style.name) + ", " + layout.name);
            ParameterMap map = DefaultMetalParameters();
            map[kStyle] = style.style;
            RenderInvarianceOptions options;
            options.withMask = true;
            options.selection = layout.selection;
            options.smallChunkEdge = layout.chunk;
            const RenderInvarianceReport report = CheckRenderInvariance(MakeMetalFilter(), map, options);
            EXPECT_TRUE(report.Identical()) << report.Describe();
        }
    }
}

TEST_F(BrushedMetalRenderTest, SmallBrushesAndSeedsStayIndependentOfChunks)
{
    ParameterMap map = DefaultMetalParameters();
    map[kStyle] = kStyleHandBrushed;
    map[kBrushSize] = SizeValueText(kScalingModeFixed, 5.0);
    map[kBrushVariation] = 100;
    map[kRandomSeed] = -77;
    RenderInvarianceOptions options;
    options.smallChunkEdge = 16;
    const RenderInvarianceReport report = CheckRenderInvariance(MakeMetalFilter(), map, options);
    EXPECT_TRUE(report.Identical()) << report.Describe();
}

TEST_F(BrushedMetalRenderTest, DefaultSettingOnASoftShapeKeepsTheOutsideUntouched)
{
    for (const StyleCase& style : kStyles) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(style.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            ParameterMap map = DefaultMetalParameters();
            map[kStyle] = style.style;
            effecttest::ExpectSoftShapeRender(MakeMetalFilter(), map, bytes);
        }
    }
}

TEST_F(BrushedMetalRenderTest, LayerTransparencyShapesTheResult)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    for (const StyleCase& style : kStyles) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(style.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const int64_t maximum = bytes == 1 ? 255 : 32768;
            ParameterMap map = DefaultMetalParameters();
            map[kStyle] = style.style;
            const auto source = MakeTestImage(64, 48, bytes, format, 9);
            RenderTestOptions o;
            o.threads = 2;
            o.layerTransparencyIsMask = true;
            const RenderTestResult r = RenderForTest(MakeMetalFilter(), source, format, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            for (int32_t y = 0; y < 48; ++y) {
                for (int32_t x = 0; x < 64; ++x) {
                    const int64_t a = BufferSample(*source, x, y, 3);
                    // Every style draws the source's alpha, which the merge
                    // then multiplies by the source's alpha.
                    EXPECT_EQ(BufferSample(*r.output, x, y, 3), a * a / maximum) << "at " << x << ", " << y;
                }
            }
        }
    }
}

/// Renders a flat (grain contrast 0) setting over an odd-sized image without
/// a selection; the centre of the area is then a pixel.
RenderTestResult RenderFlat(ParameterMap map, int32_t bytes)
{
    map[kGrainContrast] = 0;
    map[kColor] = QStringLiteral("RGB: 200 200 200 ");
    const PixelFormat format(ColorModelRGB, 3, true);
    const auto source = MakeTestImage(101, 61, bytes, format, 2);
    return RenderForTest(MakeMetalFilter(), source, format, map);
}

TEST_F(BrushedMetalRenderTest, LinearHighlightIsABandAcrossTheDirectionThroughTheCentre)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes);
        const double maximum = bytes == 1 ? 255.0 : 32768.0;
        const int64_t colour = bytes == 1 ? 200 : (200 * 32768 + 128) / 255;
        ParameterMap map = DefaultMetalParameters();
        map[kStyle] = kStyleLinear;
        map[kHighlightSharpness] = 100; // band width max(5, 0.05 x 101)
        map[kDirection] = 0;
        RenderTestResult r = RenderFlat(map, bytes);
        ASSERT_EQ(r.result.Code(), 0);
        // Direction 0: the band is the column through the centre.
        for (int32_t y = 0; y < 61; ++y) {
            EXPECT_EQ(BufferSample(*r.output, 50, y, 0), colour);
            EXPECT_EQ(BufferSample(*r.output, 49, y, 1), BufferSample(*r.output, 51, y, 1));
            EXPECT_EQ(BufferSample(*r.output, 10, y, 2), BufferSample(*r.output, 10, 0, 2));
        }
        // Far from it the colour falls to 0.4 of the grain colour.
        EXPECT_NEAR(static_cast<double>(BufferSample(*r.output, 0, 30, 0)), 0.4 * colour, 0.0002 * maximum + 1.0);

        // Direction 90 turns the band into the row through the centre.
        map[kDirection] = 90;
        r = RenderFlat(map, bytes);
        ASSERT_EQ(r.result.Code(), 0);
        // (0.017453292 x 90 is not exactly a right angle: a hair off 1.)
        for (int32_t x = 0; x < 101; ++x)
            EXPECT_NEAR(BufferSample(*r.output, x, 30, 0), colour, 1);
        EXPECT_LT(BufferSample(*r.output, 50, 0, 0), colour * 6 / 10);
    }
}

TEST_F(BrushedMetalRenderTest, CircularHighlightHasTwoLobesAlongTheDirection)
{
    ParameterMap map = DefaultMetalParameters();
    map[kStyle] = kStyleCircular;
    map[kHighlightSharpness] = 100; // lobes 6.4 degrees wide
    map[kDirection] = 0;
    const RenderTestResult r = RenderFlat(map, 1);
    ASSERT_EQ(r.result.Code(), 0);
    EXPECT_EQ(BufferSample(*r.output, 80, 30, 0), 200);
    // Behind the centre the angle, converted with 57.29577951 (a little
    // below 180 / pi), folds to a hair above 0: a hair off the full colour.
    EXPECT_NEAR(BufferSample(*r.output, 20, 30, 0), 200, 1);
    EXPECT_EQ(BufferSample(*r.output, 50, 5, 0), 80); // trunc(0.4 x 200)
    EXPECT_EQ(BufferSample(*r.output, 50, 55, 0), 80);
}

TEST_F(BrushedMetalRenderTest, UnknownStyleDrawsStrokesWithoutHighlight)
{
    ParameterMap map = DefaultMetalParameters();
    map[kStyle] = 12345;
    const RenderTestResult r = RenderFlat(map, 1);
    ASSERT_EQ(r.result.Code(), 0);
    for (int32_t y = 0; y < 61; ++y)
        for (int32_t x = 0; x < 101; ++x)
            ASSERT_EQ(BufferSample(*r.output, x, y, 1), 200) << x << ", " << y;
    // The hand-brushed style lights its strokes: the picture varies.
    map[kStyle] = kStyleHandBrushed;
    const RenderTestResult lit = RenderFlat(map, 1);
    int64_t darker = 0;
    for (int32_t y = 0; y < 61; ++y)
        for (int32_t x = 0; x < 101; ++x)
            darker += BufferSample(*lit.output, x, y, 1) < 200 ? 1 : 0;
    EXPECT_GT(darker, 100);
}

TEST_F(BrushedMetalRenderTest, GrainAndVariationBeyondThePanelRenderAsStored)
{
    // Each pair renders differently: the second value lies beyond the
    // panel's end the first one sits at.
    struct Case {
        const char* name;
        int32_t style;
        int32_t code;
        QVariant atEnd, beyond;
    };
    const Case cases[] = {
        {"grain length below 2 px", kStyleLinear, kGrainLength, SizeValueText(kScalingModeFixed, 2),
         SizeValueText(kScalingModeFixed, 0.5)},
        {"variation above 100", kStyleHandBrushed, kBrushVariation, 100, 180},
    };
    const PixelFormat format(ColorModelRGB, 3, true);
    const auto source = MakeTestImage(96, 72, 1, format, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultMetalParameters();
        map[kStyle] = c.style;
        map[kBrushSize] = SizeValueText(kScalingModeFixed, 30);
        map[c.code] = c.atEnd;
        const RenderTestResult atEnd = RenderForTest(MakeMetalFilter(), source, format, map);
        map[c.code] = c.beyond;
        const RenderTestResult beyond = RenderForTest(MakeMetalFilter(), source, format, map);
        ASSERT_EQ(atEnd.result.Code(), 0);
        ASSERT_EQ(beyond.result.Code(), 0);
        EXPECT_FALSE(CompareImages(*atEnd.output, *beyond.output).Identical());
    }
}

TEST_F(BrushedMetalRenderTest, EightAndSixteenBitRendersAgree)
{
    for (const StyleCase& style : kStyles) {
        SCOPED_TRACE(style.name);
        ParameterMap map = DefaultMetalParameters();
        map[kStyle] = style.style;
        effecttest::ExpectDepthsAgree(MakeMetalFilter, map, 3);
    }
}

TEST(BrushedMetalTaskTest, PixelsOutsideTheOutputBoundsAreOnlyMerged)
{
    for (const StyleCase& style : kStyles) {
        SCOPED_TRACE(style.name);
        ParameterMap map = DefaultMetalParameters();
        map[kStyle] = style.style;
        MetalFixture8 f(map, Rect(0, 0, 40, 30));
        // Source and output larger than the area: the cell reaches beyond it.
        f.SetImages(Rect(0, 0, 60, 45), 100, 7);
        f.MakeTask(f.output->Bounds())->Run();
        EXPECT_EQ(*f.output->PixelAddress(50, 40), 7);
        EXPECT_EQ(*f.output->PixelAddress(45, 10), 7);
        EXPECT_NE(*f.output->PixelAddress(20, 15), 7);
    }
}

TEST(BrushedMetalTaskTest, CancelledTaskThrows)
{
    for (const StyleCase& style : kStyles) {
        SCOPED_TRACE(style.name);
        ParameterMap map = DefaultMetalParameters();
        map[kStyle] = style.style;
        MetalFixture16 f(map, Rect(0, 0, 20, 20));
        effecttest::AlwaysAborted aborted;
        f.context.abortTester = &aborted;
        EXPECT_THROW(f.MakeTask(f.output->Bounds())->Run(), RenderAbortException);
    }
}

TEST(BrushedMetalTaskTest, HighlightMirrorsThePatternWithinItsBounds)
{
    const PixelFormat format(ColorModelGray, 1, false);
    Image<unsigned char> pattern(format, Rect(0, 0, 4, 3));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            *pattern.PixelAddress(x, y) = static_cast<unsigned char>(10 * y + x);
    DummyAbortTester never;
    struct Case {
        int32_t mirror;
        int32_t x, y;        ///< destination pixel
        unsigned char value; ///< the pattern pixel it shows
    };
    const Case cases[] = {
        {0, 1, 0, 1}, {1, 0, 0, 3}, {1, 3, 2, 20}, {2, 1, 0, 21}, {3, 0, 0, 23}, {3, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mirror);
        Image<unsigned char> destination(format, pattern.Bounds());
        destination.Fill(0);
        // An unknown style leaves the brightness alone.
        BrushedMetalRenderStageTask<unsigned char>::ApplyHighlight(pattern, nullptr, destination, DoublePoint(1.5, 1.0),
                                                                   0, true, 0.0, 10.0, 0.4, c.mirror, false, never,
                                                                   nullptr);
        EXPECT_EQ(*destination.PixelAddress(c.x, c.y), c.value);
    }
    // A limit walks only its part of the pattern.
    Image<unsigned char> destination(format, pattern.Bounds());
    destination.Fill(99);
    const Rect limit(1, 1, 3, 2);
    BrushedMetalRenderStageTask<unsigned char>::ApplyHighlight(pattern, nullptr, destination, DoublePoint(0, 0), 0,
                                                               true, 0.0, 10.0, 0.4, 1, false, never, nullptr, &limit);
    EXPECT_EQ(*destination.PixelAddress(1, 1), 12);
    EXPECT_EQ(*destination.PixelAddress(2, 1), 11);
    EXPECT_EQ(*destination.PixelAddress(0, 1), 99);
    EXPECT_EQ(*destination.PixelAddress(1, 0), 99);
}

TEST_F(BrushedMetalRenderTest, PreviewScaleIsIndependentOfThreadsAndChunks)
{
    for (const StyleCase& style : kStyles) {
        for (double scale : {0.5, 1.6}) {
            SCOPED_TRACE(std::string(style.name) + ", scale " + std::to_string(scale));
            ParameterMap map = DefaultMetalParameters();
            map[kStyle] = style.style;
            effecttest::ExpectScaledRenderInvariance(MakeMetalFilter(), map, scale, 23);
        }
    }
}

// Hand-brushed strokes are laid out over the full picture: a copy rendered
// at half size (a preview) shows the same strokes at the same places, half
// as large, so its 8-pixel squares look as the full render's 16-pixel ones.
// The squares differ by under 3 levels on average (the strokes' edges fall
// on other pixels); strokes laid out on the copy's own grid fall elsewhere,
// and the squares then differ by some 18 levels.
TEST_F(BrushedMetalRenderTest, HandBrushedStrokesOfAHalfSizeCopyLieWhereTheFullPicturesDo)
{
    const PixelFormat format(ColorModelRGB, 3, false);
    const auto source = MakeTestImage(320, 240, 1, format, 2);
    for (const int32_t seed : {3, 42}) {
        SCOPED_TRACE(seed);
        ParameterMap map = DefaultMetalParameters();
        map[kStyle] = kStyleHandBrushed;
        map[kBrushSize] = SizeValueText(kScalingModeFixed, 20);
        map[kBrushVariation] = 100;
        map[kRandomSeed] = seed;
        const RenderTestResult full = RenderForTest(MakeMetalFilter(), source, format, map);
        RenderTestOptions half;
        half.scale = 0.5;
        const RenderTestResult copy = RenderForTest(MakeMetalFilter(), source, format, map, half);
        ASSERT_EQ(full.result.Code(), 0);
        ASSERT_EQ(copy.result.Code(), 0);
        ASSERT_EQ(copy.output->bounds, Rect(0, 0, 160, 120));
        double difference = 0.0;
        int32_t squares = 0;
        for (int32_t by = 0; by < 120; by += 8) {
            for (int32_t bx = 0; bx < 160; bx += 8) {
                double a = 0.0, b = 0.0;
                for (int32_t y = by; y < by + 8; ++y) {
                    for (int32_t x = bx; x < bx + 8; ++x) {
                        a += BufferSample(*copy.output, x, y, 1);
                        for (int32_t k = 0; k < 4; ++k)
                            b += BufferSample(*full.output, 2 * x + k % 2, 2 * y + k / 2, 1) / 4.0;
                    }
                }
                difference += std::fabs(a - b) / 64.0;
                ++squares;
            }
        }
        EXPECT_LT(difference / squares, 6.0);
    }
}

/// Every parameter of the declaration table set, one at a time, to values a
/// stored preset might hold; every style at both depths must finish.
} // namespace
} // namespace didora::brushedmetal
