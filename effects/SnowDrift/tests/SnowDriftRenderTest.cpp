// Snow Drift rendered end to end through the real tile drivers: independence
// of threads, chunks and preview scale, the source kept exactly without a
// drift and without dust, snow on the shape's upper (or lower) edges and
// nowhere inside it, dust down the effect area at a preview scale, and
// cancellation.

#include "effects/SnowDrift/SnowDriftFilter.h"
#include "effects/framework/core/RenderException.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace didora::snowdrift {
namespace {

using effecttest::BufferSample;
using effecttest::MaskMaker;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeSnowDriftFilter = &effecttest::MakeDeclaredEffect<SnowDriftFilter>;
const auto DefaultSnowDriftParameters = &effecttest::EffectDefaults<SnowDriftFilter>;
const auto With = &effecttest::WithSetting<SnowDriftFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

class SnowDriftRenderTest : public effecttest::RenderTestSuite {};

MaskMaker Rectangles(const Rect& bounds, const std::vector<Rect>& shapes)
{
    return [=](int32_t bytes) {
        std::vector<std::pair<Rect, double>> parts;
        for (const Rect& r : shapes)
            parts.emplace_back(r, 1.0);
        return effecttest::RectangleMask(bounds, bytes, parts);
    };
}

const QString kNoDrift = SizeValueText(kScalingModeAdaptive, 0);

/// Settings that take every branch of the kernel.
const std::vector<Setting>& Variants()
{
    static const std::vector<Setting> variants = {
        {"defaults", {}},
        {"tall smooth drift, droop 100, heavy dust",
         {{kDriftHeight, SizeValueText(kScalingModeFixed, 60)},
          {kClumping, 0},
          {kDroop, 100},
          {kDustAll, 80},
          {kDustBright, 60},
          {kBrightThreshold, 100}}},
        // H above 50: the edge ramp's transform reaches beyond 10 pixels.
        {"very tall, lumpy and rough",
         {{kDriftHeight, SizeValueText(kScalingModeFixed, 300)},
          {kClumping, 100},
          {kRoughness, 100},
          {kDroop, 0},
          {kDustAll, 0},
          {kDustBright, 0},
          {kRandomSeed, -7}}},
        {"from the bottom, no roughness", {{kFromBottom, true}, {kRoughness, 0}, {kLightDirection, 300}}},
        {"dust only", {{kDriftHeight, kNoDrift}, {kDustAll, 100}, {kDustBright, 100}}},
        {"bright dust only", {{kDriftHeight, kNoDrift}, {kDustAll, 0}, {kDustBright, 70}, {kBrightThreshold, 40}}},
    };
    return variants;
}

TEST_F(SnowDriftRenderTest, IndependentOfThreadsAndChunks)
{
    const Rect picture(0, 0, 150, 110);
    const MaskMaker blocks = Rectangles(picture, {Rect(15, 45, 75, 80), Rect(95, 70, 140, 100)});
    const MaskMaker ellipse = [](int32_t bytes) { return MakeEllipseMask(Rect(25, 35, 125, 100), bytes, 5.0); };
    for (const Setting& v : Variants()) {
        SCOPED_TRACE(v.name);
        const ParameterMap map = With(v);
        const auto make = [] { return boost::shared_ptr<Filter>(MakeSnowDriftFilter()); };
        EXPECT_GT(effecttest::ExpectMaskedRenderInvariance(make, map, Rect(), blocks), 300);
        EXPECT_GT(effecttest::ExpectMaskedRenderInvariance(make, map, Rect(25, 35, 125, 100), ellipse, kRgb), 300);
    }
}

TEST_F(SnowDriftRenderTest, PreviewScaleIsIndependentOfChunks)
{
    for (const Setting& v : Variants()) {
        SCOPED_TRACE(v.name);
        effecttest::ExpectScaledRenderInvariance(MakeSnowDriftFilter(), With(v), 0.5, 24);
    }
}

TEST_F(SnowDriftRenderTest, NoDriftAndNoDustKeepsTheSource)
{
    const ParameterMap map =
        With({"nothing", {{kDriftHeight, kNoDrift}, {kDustAll, 0}, {kDustBright, 0}, {kRoughness, 100}}});
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const auto source = MakeTestImage(120, 90, bytes, kRgba, 4);
        for (bool masked : {false, true}) {
            RenderTestOptions o;
            o.threads = 3;
            o.keepSourceOutside = true;
            if (masked) {
                o.selection = Rect(20, 20, 100, 80);
                o.mask = MakeEllipseMask(o.selection, bytes, 4.0);
            }
            const RenderTestResult r = RenderForTest(MakeSnowDriftFilter(), source, kRgba, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            EXPECT_TRUE(CompareImages(*r.output, *source).Identical()) << CompareImages(*r.output, *source).Describe();
        }
    }
}

TEST_F(SnowDriftRenderTest, SnowLiesOnTheUpperEdgesOrHangsFromTheLowerOnes)
{
    // A dark block in a 150 x 110 picture, no dust: snow just above its top
    // edge (or just below its bottom edge), nothing well inside it.
    const Rect block(40, 50, 110, 90);
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const int64_t max = bytes == 2 ? 32768 : 255;
        const auto source = FakeHostAdapter::MakeBuffer(150, 110, bytes, 3, static_cast<uint16_t>(max / 5));
        for (bool fromBottom : {false, true}) {
            SCOPED_TRACE(fromBottom);
            const ParameterMap map = With({"",
                                           {{kFromBottom, fromBottom},
                                            {kDustAll, 0},
                                            {kDustBright, 0},
                                            {kDriftHeight, SizeValueText(kScalingModeFixed, 16)}}});
            RenderTestOptions o;
            o.keepSourceOutside = true;
            o.selection = block;
            o.mask = effecttest::RectangleMask(block, bytes, {{block, 1.0}});
            const RenderTestResult r = RenderForTest(MakeSnowDriftFilter(), source, kRgb, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            auto whitish = [&](int32_t x, int32_t y) { return BufferSample(*r.output, x, y, 0) > max / 2; };
            auto untouched = [&](int32_t x, int32_t y) { return BufferSample(*r.output, x, y, 0) == max / 5; };
            int64_t above = 0, below = 0;
            for (int32_t x = 55; x < 95; ++x) {
                above += whitish(x, 47);
                below += whitish(x, 92);
                EXPECT_TRUE(untouched(x, 70)) << x;
                EXPECT_TRUE(untouched(x, fromBottom ? 20 : 105)) << x;
            }
            EXPECT_GT(fromBottom ? below : above, 30);
            EXPECT_EQ(fromBottom ? above : below, 0);
        }
    }
}

TEST_F(SnowDriftRenderTest, DustStartsAtTheTopOfTheEffectAreaAtAPreviewScale)
{
    // The dust on all features falls from the effect area's top row down.
    // The selection (no mask) starts at row 40, at half scale row 20 of the
    // preview; the drift grows the render area above it, up to the picture's
    // top, where the whole picture's top edge carries a little snow. Dividing
    // the top row by the scale once more would start the dust at row 10 of
    // the preview. Rows above the top stay clean at both scales, and the top
    // rows of the preview are dusted like those of the full render.
    const ParameterMap map =
        With({"dust",
              {{kDriftHeight, SizeValueText(kScalingModeFixed, 40)}, {kDroop, 0}, {kDustAll, 30}, {kDustBright, 0}}});
    const Rect selection(0, 40, 150, 110);
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const int64_t max = bytes == 2 ? 32768 : 255;
        const auto source = FakeHostAdapter::MakeBuffer(150, 110, bytes, 3, static_cast<uint16_t>(max / 4));
        auto dusted = [&](const KWImageBuffer& out, int32_t top, int32_t bottom) {
            int64_t n = 0;
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = 0; x < out.Width(); ++x)
                    n += BufferSample(out, x, y, 0) != max / 4;
            return static_cast<double>(n) / ((bottom - top) * out.Width());
        };
        RenderTestOptions full;
        full.keepSourceOutside = true;
        full.selection = selection;
        const RenderTestResult f = RenderForTest(MakeSnowDriftFilter(), source, kRgb, map, full);
        ASSERT_EQ(f.result.Code(), 0);
        RenderTestOptions half = full;
        half.scale = 0.5;
        const RenderTestResult h = RenderForTest(MakeSnowDriftFilter(), source, kRgb, map, half);
        ASSERT_EQ(h.result.Code(), 0);
        ASSERT_EQ(h.output->Height(), 55);

        // Below the snow on the picture's top edge and above the selection
        // (the dust's slight blur reaches a few rows up): clean.
        EXPECT_EQ(dusted(*f.output, 10, 34), 0.0);
        EXPECT_EQ(dusted(*h.output, 5, 14), 0.0);
        const double top = dusted(*f.output, 40, 60);
        EXPECT_GT(top, 0.1);
        EXPECT_GT(dusted(*h.output, 20, 30), 0.5 * top);
        // Thinner toward the bottom at both scales.
        EXPECT_LT(dusted(*f.output, 90, 110), top);
        EXPECT_LT(dusted(*h.output, 45, 55), dusted(*h.output, 20, 30));
    }
}

TEST_F(SnowDriftRenderTest, ACancelledTaskThrows)
{
    effecttest::ContextFixture<unsigned char, SnowDriftRenderStageTask<unsigned char>> f(DefaultSnowDriftParameters(),
                                                                                         Rect(0, 0, 40, 30));
    effecttest::AlwaysAborted aborted;
    f.context.abortTester = &aborted;
    EXPECT_THROW(f.MakeTask(f.output->Bounds())->Run(), RenderAbortException);
}

} // namespace
} // namespace didora::snowdrift
