// Glow rendered end to end through the real tile drivers: independence of
// threads, chunks and preview scale for every glow type; the source kept
// under a full selection and below a one-pixel radius; the exact colours of a
// glow beside a straight edge; the own-layer case of a final render, read
// from the preference when the render starts; one task per non-empty cell.

#include "effects/Glow/GlowFilter.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/PassThroughFilter.h"
#include "engines/ColorGradient.h"
#include "engines/ColorGradientEvaluator.h"
#include "image/core/FourCC.h"
#include "image/core/Pixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace didora::glow {
namespace {

using effecttest::BufferSample;
using effecttest::ScopedOutputOnNewLayer;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeGlowFilter = &effecttest::MakeDeclaredEffect<GlowFilter>;
const auto DefaultGlowParameters = &effecttest::EffectDefaults<GlowFilter>;
const auto With = &effecttest::WithSetting<GlowFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

class GlowRenderTest : public effecttest::RenderTestSuite {};

/// Settings that take every branch of the kernel.
const std::vector<Setting>& Variants()
{
    static const std::vector<Setting> variants = {
        {"outside (defaults)", {}},
        {"inside", {{kGlowType, kInsideGlow}}},
        {"both, wide and soft",
         {{kGlowType, kBothGlow}, {kSoftenCorners, 100}, {kGlowRadius, SizeValueText(kScalingModeFixed, 30)}}},
        {"distorted inward", {{kGlowType, kInsideGlow}, {kDistortion, 100}, {kLumpSize, 30}, {kRandomSeed, -5}}},
        {"distorted outward, hard corners", {{kDistortion, 70}, {kSoftenCorners, 0}}},
        {"unknown type", {{kGlowType, FourCC("zzZZ")}, {kOpacity, 0}}},
    };
    return variants;
}

TEST_F(GlowRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    for (const Rect& selection : {Rect(30, 25, 110, 85), Rect()}) {
        SCOPED_TRACE(selection.IsEmpty() ? "whole picture selected" : "inner selection");
        effecttest::ExpectSettingsRenderInvariant<GlowFilter>(Variants(), selection);
    }
}

TEST_F(GlowRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    for (const Setting& s : {Variants()[0], Variants()[3]}) {
        SCOPED_TRACE(s.name);
        effecttest::ExpectScaledRenderInvariance(MakeGlowFilter(), With(s), 0.5, 24);
    }
}

TEST_F(GlowRenderTest, OneChunkEqualsChunksOf512OnAMegapixel)
{
    effecttest::ExpectLargeChunkInvariance(MakeGlowFilter, With({"distorted", {{kDistortion, 60}}}), 1000, 512, kRgba,
                                           Rect(300, 350, 700, 650), 100000);
}

TEST_F(GlowRenderTest, AFullSelectionOrNoneKeepsTheSourceOfAnOutsideGlow)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        for (const bool withMask : {true, false}) {
            SCOPED_TRACE(std::to_string(bytes * 8) + (withMask ? ", full mask" : ", no mask"));
            const auto source = MakeTestImage(90, 70, bytes, kRgba, 2);
            RenderTestOptions o;
            o.threads = 3;
            if (withMask)
                o.mask = effecttest::RectangleMask(source->bounds, bytes, {{source->bounds, 1.0}});
            const RenderTestResult r = RenderForTest(MakeGlowFilter(), source, kRgba, DefaultGlowParameters(), o);
            ASSERT_EQ(r.result.Code(), 0);
            const ImageComparison c = CompareImages(*source, *r.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

TEST_F(GlowRenderTest, ARadiusBelowOnePixelKeepsTheSource)
{
    // 5 pixels (the smallest fixed radius) in a render at an eighth of the
    // size: 0.625 render pixels.
    const ParameterMap map =
        With({"5 px inside", {{kGlowType, kInsideGlow}, {kGlowRadius, SizeValueText(kScalingModeFixed, 5)}}});
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(160, 120, bytes, kRgba, 4);
        RenderTestOptions o;
        o.scale = 0.125;
        o.selection = Rect(40, 40, 120, 80);
        o.mask = MakeEllipseMask(o.selection, bytes, 2.0);
        o.scaledMask = MakeEllipseMask(Rect(5, 5, 15, 10), bytes, 0.5);
        const RenderTestResult glow = RenderForTest(MakeGlowFilter(), source, kRgba, map, o);
        const RenderTestResult plain =
            RenderForTest(boost::shared_ptr<Filter>(new PassThroughFilter()), source, kRgba, ParameterMap(), o);
        ASSERT_EQ(glow.result.Code(), 0);
        ASSERT_EQ(plain.result.Code(), 0);
        // Both render the scaled selection (the glow's area is larger).
        EXPECT_EQ(effecttest::CountChangedPixels(*plain.output, *glow.output, Rect(5, 5, 15, 10)), 0);
    }
}

/// A red gradient whose opacity falls from opaque at 0 to 0 at 65536.
QString FadingRedGradient()
{
    return QStringLiteral("ColorStops: 1 0 32768 0 255 0 0 0 0 |OpacityStops: 2 0 32768 65536 65536 32768 0 |0");
}

/// The table alpha of the fading red gradient at field value F with the
/// opacity factor f, as the glow computes it: t = min(1, |F + 0.01|), entry
/// floor(t x 65535 + 0.5), location floor(entry / 65535 x 65536 + 0.5),
/// alpha trunc(alpha x f).
int64_t ExpectedAlpha(double F, double f, int32_t bytes)
{
    ColorGradientData data;
    data.FromString(FadingRedGradient());
    ColorGradient gradient;
    gradient.FromData(data);
    const double t = std::min(1.0, std::fabs(F + 0.01));
    const int32_t entry = static_cast<int32_t>(std::floor(t * 65535.0 + 0.5));
    const int32_t location = static_cast<int32_t>(std::floor(entry / 65535.0 * 65536.0 + 0.5));
    const PixelFormat format(ColorModelRGB, 3, true);
    int64_t alpha;
    if (bytes == 1) {
        ColorGradientEvaluator e(format);
        e.SetGradient(gradient);
        Pixel<unsigned char> p(format);
        e.EvaluateToPixel8(location, p);
        alpha = *p.AlphaSample();
    } else {
        ColorGradientEvaluator e(format);
        e.SetGradient(gradient);
        Pixel<unsigned short> p(format);
        e.EvaluateToPixel16(location, p);
        alpha = *p.AlphaSample();
    }
    return std::clamp<int64_t>(static_cast<int64_t>(std::trunc(alpha * f)), 0, bytes == 1 ? 255 : 32768);
}

/// A flat grey RGB picture of 140 x 80 (grey 100 of 255) with the left 50
/// columns selected (hard edge between x = 49 and x = 50: the contour runs at
/// x = 49.5; the mask's other edges lie 40 rows and more from row 40).
RenderTestResult RenderBesideAnEdge(const ParameterMap& map, int32_t bytes, RenderTestOptions o = RenderTestOptions())
{
    const int64_t maximum = bytes == 1 ? 255 : 32768;
    const Rect bounds(0, 0, 140, 80);
    boost::shared_ptr<KWImageBuffer> source(new KWImageBuffer(bounds, bytes, 3));
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 140; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t v = static_cast<uint32_t>(100 * maximum / 255);
                if (bytes == 1)
                    *source->SampleAddress(x, y, c) = static_cast<uint8_t>(v);
                else
                    *reinterpret_cast<uint16_t*>(source->SampleAddress(x, y, c)) = static_cast<uint16_t>(v);
            }
    o.threads = 2;
    o.selection = Rect(0, 0, 50, 80);
    o.mask = effecttest::RectangleMask(o.selection, bytes, {{o.selection, 1.0}});
    return RenderForTest(MakeGlowFilter(), source, kRgb, map, o);
}

/// The red and green samples a glow of alpha a gives over grey 100 (of 255)
/// in a picture without alpha: bottom + (top - bottom) x a / maximum.
std::pair<int64_t, int64_t> Over(int64_t a, int32_t bytes)
{
    const int64_t maximum = bytes == 1 ? 255 : 32768;
    const int64_t grey = 100 * maximum / 255;
    return {grey + (maximum - grey) * a / maximum, grey + (0 - grey) * a / maximum};
}

TEST_F(GlowRenderTest, AnOutsideGlowBesideAStraightEdgeHasTheWorkedColours)
{
    // Opacities beyond the panel render as stored, the alpha kept to the
    // sample range.
    for (const int32_t opacity : {100, 0, 55, 150, -60}) {
        const ParameterMap map = With({"edge",
                                       {{kGlowRadius, SizeValueText(kScalingModeFixed, 40)},
                                        {kSoftenCorners, 0},
                                        {kOpacity, opacity},
                                        {kGradient, FadingRedGradient()}}});
        const double f = 0.3 + 0.007 * opacity;
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::to_string(opacity) + "%, " + std::to_string(bytes * 8) + "-bit");
            const RenderTestResult r = RenderBesideAnEdge(map, bytes);
            ASSERT_EQ(r.result.Code(), 0);
            // Selected pixels are cut away completely; outside, F = d / 40
            // with d = x - 49.5, and 1 from the radius on. The render area
            // ends 40 pixels beyond the selection.
            for (const int32_t x : {10, 49, 50, 51, 60, 75, 89}) {
                SCOPED_TRACE(x);
                const int64_t a = x < 50 ? 0 : ExpectedAlpha(std::min(1.0, (x - 49.5) / 40.0), f, bytes);
                const auto expected = Over(a, bytes);
                EXPECT_EQ(BufferSample(*r.output, x, 40, 0), expected.first);
                EXPECT_EQ(BufferSample(*r.output, x, 40, 1), expected.second);
                EXPECT_EQ(BufferSample(*r.output, x, 40, 2), expected.second);
            }
        }
    }
}

TEST_F(GlowRenderTest, AnInsideGlowRunsInwardFromTheEdgeOnly)
{
    const ParameterMap map = With({"inside",
                                   {{kGlowType, kInsideGlow},
                                    {kGlowRadius, SizeValueText(kScalingModeFixed, 40)},
                                    {kSoftenCorners, 0},
                                    {kOpacity, 100},
                                    {kGradient, FadingRedGradient()}}});
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const RenderTestResult r = RenderBesideAnEdge(map, bytes);
        ASSERT_EQ(r.result.Code(), 0);
        // Inside, F = (49.5 - x) / 40 near the edge; outside nothing.
        for (const int32_t x : {30, 45, 49}) {
            SCOPED_TRACE(x);
            const auto expected = Over(ExpectedAlpha((49.5 - x) / 40.0, 1.0, bytes), bytes);
            EXPECT_EQ(BufferSample(*r.output, x, 40, 0), expected.first);
        }
        for (const int32_t x : {50, 70, 89}) {
            SCOPED_TRACE(x);
            EXPECT_EQ(BufferSample(*r.output, x, 40, 0), Over(0, bytes).first);
        }
    }
}

TEST_F(GlowRenderTest, AFinalRenderToItsOwnLayerDrawsTheOutsideGlowOverTheSelection)
{
    const ParameterMap map = With({"outside",
                                   {{kGlowRadius, SizeValueText(kScalingModeFixed, 40)},
                                    {kSoftenCorners, 0},
                                    {kOpacity, 100},
                                    {kGradient, FadingRedGradient()}}});
    ScopedOutputOnNewLayer preference(2);
    struct Case {
        const char* name;
        int32_t purpose;
        bool newLayerFlag;
        bool insideDrawn;
    };
    const Case cases[] = {
        {"final render to its own layer", 0, true, true},
        {"final render, host flag clear", 0, false, false},
        {"preview tile", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTestOptions o;
        o.purpose = c.purpose;
        o.applyFlag = c.newLayerFlag;
        const RenderTestResult r = RenderBesideAnEdge(map, 1, o);
        ASSERT_EQ(r.result.Code(), 0);
        // Inside the field is 0 for an outside glow: the start colour at
        // entry 655, uncut, or cut away.
        const int64_t a = c.insideDrawn ? ExpectedAlpha(0.0, 1.0, 1) : 0;
        EXPECT_EQ(BufferSample(*r.output, 20, 40, 0), Over(a, 1).first);
        EXPECT_EQ(BufferSample(*r.output, 60, 40, 0), Over(ExpectedAlpha(10.5 / 40.0, 1.0, 1), 1).first);
    }
}

TEST_F(GlowRenderTest, ThePreferenceIsReadWhenTheStagesAreBuilt)
{
    // The tasks see the value the render started with, whatever the store
    // says while they run.
    const boost::shared_ptr<GlowFilter> filter = MakeGlowFilter();
    RenderPipeline<unsigned char>& pipeline = filter->RenderPipelineUint8();
    {
        ScopedOutputOnNewLayer preference(2);
        pipeline.BuildStages(DefaultGlowParameters());
    }
    ASSERT_EQ(pipeline.Stages().size(), 1u);
    EXPECT_EQ(PreferencesOfStage(pipeline.Stages()[0].get()).outputOnNewLayer, 2);
    pipeline.BuildStages(DefaultGlowParameters());
    EXPECT_EQ(PreferencesOfStage(pipeline.Stages()[0].get()).outputOnNewLayer, 1);
}

TEST_F(GlowRenderTest, OneTaskPerNonEmptyCell)
{
    const boost::shared_ptr<GlowFilter> filter = MakeGlowFilter();
    struct Case {
        Rect output;
        int threads;
    };
    const Case cases[] = {{Rect(0, 0, 100, 80), 6}, {Rect(10, 20, 13, 22), 16}, {Rect(0, 0, 64, 64), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        effecttest::ContextFixture<unsigned char, GlowRenderStageTask<unsigned char>> fixture(DefaultGlowParameters(),
                                                                                              c.output);
        RenderPipeline<unsigned char>& pipeline = filter->RenderPipelineUint8();
        pipeline.BuildStages(DefaultGlowParameters());
        std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> tasks;
        pipeline.Stages()[0]->CreateTasks(tasks, c.threads, &fixture.context);
        size_t cells = 0;
        for (const Rect& cell : c.output.SplitIntoCells(c.threads))
            cells += cell.IsEmpty() ? 0 : 1;
        EXPECT_EQ(tasks.size(), cells);
        EXPECT_LE(tasks.size(), static_cast<size_t>(c.threads));
        EXPECT_GE(tasks.size(), 1u);
    }
}

TEST_F(GlowRenderTest, TheOutsideGlowLightsTheOutsideOfASoftShape)
{
    const ParameterMap map = With({"12 px", {{kGlowRadius, SizeValueText(kScalingModeFixed, 12)}}});
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(120, 90, bytes, kRgba, 5);
        RenderTestOptions o;
        o.threads = 3;
        o.selection = Rect(30, 20, 90, 70);
        o.mask = MakeEllipseMask(o.selection, bytes, 4.0);
        const RenderTestResult r = RenderForTest(MakeGlowFilter(), source, kRgba, map, o);
        ASSERT_EQ(r.result.Code(), 0);
        // Fully selected pixels keep the source; the band just outside the
        // left edge is lit (the default gradient is near white there).
        EXPECT_EQ(effecttest::CountChangedPixels(*source, *r.output, Rect(50, 40, 70, 50)), 0);
        EXPECT_GT(effecttest::CountChangedPixels(*source, *r.output, Rect(20, 40, 29, 50)), 80);
    }
}

} // namespace
} // namespace didora::glow
