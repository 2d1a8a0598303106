// Rust rendered end to end through the real tile drivers, and its pieces
// called directly: renders with and without streaks independent of threads,
// chunks and preview scale, with and without a selection; the smear's
// trail; opacity 0 changing nothing; unselected pixels left alone; the
// layer's alpha being the coverage; both depths alike. The factory presets'
// pictures are the reference images under tests/data.

#include "effects/Rust/RustFilter.h"
#include "effects/Rust/RustLayers.h"
#include "effects/Rust/RustStreaks.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/ProgressUpdateSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace didora::rust {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

const auto MakeRustFilter = &effecttest::MakeDeclaredEffect<RustFilter>;
const auto DefaultRustParameters = &effecttest::EffectDefaults<RustFilter>;
const PixelFormat kRgba(ColorModelRGB, 3, true);

class RustRenderTest : public effecttest::RenderTestSuite {};

const std::vector<effecttest::Setting>& Variants()
{
    static const std::vector<effecttest::Setting> settings = {
        {"streaks", {}},
        // Streaks longer than a small chunk (margin 1.5 x 60 px), so rust far
        // above a chunk trails into it.
        {"long streaks", {{kStreakLength, SizeValueText(kScalingModeFixed, 60)}, {kCoverage, 60}}},
        {"no streaks, soft", {{kDrawStreaks, false}, {kSoftenSpots, 80}}},
        {"seamless", {{kSeamless, true}, {kCoverage, 70}}},
        {"full coverage, rough", {{kCoverage, 100}, {kEdgeRoughness, 100}, {kTextureVariation, 100}}},
    };
    return settings;
}

TEST_F(RustRenderTest, RendersAlikeForAnyThreadsAndChunksThroughASelection)
{
    effecttest::ExpectSettingsRenderInvariant<RustFilter>(Variants(), Rect(15, 10, 125, 70));
}

TEST_F(RustRenderTest, RendersAlikeForAnyThreadsAndChunksWithoutASelection)
{
    // Without a selection the mask is full over the whole source frame, not
    // over each chunk's source: chunk edges do not soften the rust.
    for (const effecttest::Setting& s : Variants()) {
        SCOPED_TRACE(s.name);
        RenderInvarianceOptions o;
        o.smallChunkEdge = 40;
        const RenderInvarianceReport r =
            CheckRenderInvariance(MakeRustFilter(), effecttest::WithSetting<RustFilter>(s), o);
        EXPECT_TRUE(r.Identical()) << r.Describe();
    }
}

TEST_F(RustRenderTest, APreviewScaleIsSeamless)
{
    effecttest::ExpectScaledRenderInvariance(MakeRustFilter(), DefaultRustParameters(), 0.5, 32);
    effecttest::ExpectScaledRenderInvariance(
        MakeRustFilter(),
        effecttest::WithValues(DefaultRustParameters(), {{kStreakLength, SizeValueText(kScalingModeFixed, 50)}}), 0.5,
        24);
}

TEST_F(RustRenderTest, StreakOpacityZeroChangesNothing)
{
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const auto source = MakeTestImage(100, 80, bytes, kRgba, 8);
        RenderTestOptions o;
        o.threads = 2;
        const auto withStreaks = RenderForTest(
            MakeRustFilter(), source, kRgba, effecttest::WithValues(DefaultRustParameters(), {{kStreakOpacity, 0}}), o);
        const auto without = RenderForTest(MakeRustFilter(), source, kRgba,
                                           effecttest::WithValues(DefaultRustParameters(), {{kDrawStreaks, false}}), o);
        ASSERT_EQ(withStreaks.result.Code(), 0);
        ASSERT_EQ(without.result.Code(), 0);
        const ImageComparison c = CompareImages(*withStreaks.output, *without.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
        // ... while the default opacity does draw streaks.
        const auto streaked = RenderForTest(MakeRustFilter(), source, kRgba, DefaultRustParameters(), o);
        EXPECT_GT(CompareImages(*streaked.output, *without.output).differingSamples, 500);
    }
}

TEST_F(RustRenderTest, UnselectedPixelsStayAsTheyWere)
{
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        const auto source = MakeTestImage(90, 70, bytes, kRgba, 6);
        RenderTestOptions o;
        o.threads = 3;
        o.chunkEdge = 32;
        o.mask = effecttest::RectangleMask(source->bounds, bytes,
                                           {{Rect(10, 10, 50, 60), 1.0}, {Rect(50, 10, 80, 60), 0.5}});
        // No softening, no streaks: the rust stays where the mask is.
        const ParameterMap map = effecttest::WithValues(DefaultRustParameters(),
                                                        {{kSoftenSpots, 0}, {kDrawStreaks, false}, {kCoverage, 100}});
        const RenderTestResult r = RenderForTest(MakeRustFilter(), source, kRgba, map, o);
        ASSERT_EQ(r.result.Code(), 0);
        int64_t changed = 0;
        for (int32_t y = 0; y < 70; ++y) {
            for (int32_t x = 0; x < 90; ++x) {
                const int64_t m = BufferSample(*o.mask, x, y, 0);
                for (int32_t c = 0; c < 4; ++c) {
                    const bool differs = BufferSample(*r.output, x, y, c) != BufferSample(*source, x, y, c);
                    if (m == 0)
                        EXPECT_FALSE(differs) << "at " << x << ", " << y;
                    else if (m == maximum)
                        changed += differs;
                }
            }
        }
        EXPECT_GT(changed, 40 * 50 * 2);
    }
}

TEST_F(RustRenderTest, BothDepthsAgree)
{
    // On an opaque picture: over nearly transparent pixels a faint streak
    // rounds to nothing at 8 bits but still sets the colour at 16 bits.
    const PixelFormat rgb(ColorModelRGB, 3, false);
    for (const ParameterMap& map :
         {DefaultRustParameters(), effecttest::WithValues(DefaultRustParameters(), {{kCoverage, 80}})}) {
        const auto eight = RenderForTest(MakeRustFilter(), MakeTestImage(80, 60, 1, rgb, 4), rgb, map);
        const auto sixteen = RenderForTest(MakeRustFilter(), MakeTestImage(80, 60, 2, rgb, 4), rgb, map);
        ASSERT_EQ(eight.result.Code(), 0);
        ASSERT_EQ(sixteen.result.Code(), 0);
        int64_t worst = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const double scaled = BufferSample(*sixteen.output, x, y, c) * 255.0 / 32768.0;
                    worst = std::max<int64_t>(worst,
                                              std::llround(std::fabs(scaled - BufferSample(*eight.output, x, y, c))));
                }
        EXPECT_LE(worst, 5);
    }
}

TEST(RustLayersTest, TheLayersAlphaIsTheCoverage)
{
    // Seamless (no softening) and coverage 100: the coverage is the mask.
    const Rect area(0, 0, 40, 30);
    const ParameterMap map =
        effecttest::WithValues(DefaultRustParameters(), {{kSeamless, true}, {kCoverage, 100}, {kTextureVariation, 0}});
    effecttest::ContextFixture<unsigned short, RustRenderStageTask<unsigned short>> f(map, area);
    SingleChannelImage<unsigned short> mask(area);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            *mask.SampleAddress(x, y) = static_cast<unsigned short>((x * 977 + y * 331) % 32769);
    f.context.scaledMask = &mask;
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink progress;
    const auto layers =
        MakeRustLayers<unsigned short>(Settings::Read(map), f.context, 1.0, f.output->format, abort, progress, 2);
    ASSERT_TRUE(layers->layer);
    EXPECT_EQ(layers->layer->Bounds(), area);
    EXPECT_FALSE(layers->streaks); // no streaks on a seamless tile
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(layers->layer->PixelAddress(x, y)[3], *mask.SampleAddress(x, y)) << x << ", " << y;
}

TEST(RustStreaksTest, ASolidPixelTrailsDownItsColumn)
{
    // Length 2: n rows below the solid pixel the trail keeps
    // exp(-n (n + 1) / 8) of its strength: 0.7788, 0.4724, 0.2231, 0.0821 of 255.
    Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, true), Rect(0, 0, 1, 5));
    image.Fill(0);
    unsigned char* top = image.PixelAddress(0, 0);
    top[0] = 200;
    top[1] = 100;
    top[2] = 50;
    top[3] = 255;
    DummyAbortTester abort;
    SmearStreaks(image, 2.0, abort, 1);
    const int expectedAlpha[5] = {255, 198, 120, 56, 20};
    for (int32_t y = 0; y < 5; ++y) {
        SCOPED_TRACE(y);
        const unsigned char* p = image.PixelAddress(0, y);
        EXPECT_EQ(p[0], 200);
        EXPECT_EQ(p[1], 100);
        EXPECT_EQ(p[2], 50);
        EXPECT_EQ(p[3], expectedAlpha[y]);
    }
}

TEST(RustStreaksTest, OnlySolidPixelsRestartTheTrail)
{
    // A pixel of alpha 2 (not above 1 % of 255) joins the trail but does not
    // restart its decay: the column decays from the image's top row.
    struct Case {
        unsigned char alpha;
        int below; ///< the alpha one row under it
    };
    const Case cases[] = {{2, 0}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, true), Rect(0, 10, 1, 16));
        image.Fill(0);
        image.PixelAddress(0, 14)[3] = c.alpha;
        DummyAbortTester abort;
        SmearStreaks(image, 2.0, abort, 1);
        EXPECT_EQ(image.PixelAddress(0, 15)[3], c.below);
    }
}

TEST(RustStreaksTest, ColumnsSmearAlikeOnAnyNumberOfThreads)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    const auto picture = MakeTestImage(150, 40, 2, format, 3);
    Image<unsigned short> one(format, *picture);
    Image<unsigned short> copy(format, Rect(0, 0, 150, 40));
    copy.CopyOverlapFrom(one);
    Image<unsigned short> many(format, Rect(0, 0, 150, 40));
    many.CopyOverlapFrom(one);
    DummyAbortTester abort;
    SmearStreaks(copy, 6.0, abort, 1);
    SmearStreaks(many, 6.0, abort, 5);
    int64_t differing = 0;
    int64_t smeared = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 150; ++x)
            for (int32_t c = 0; c < 4; ++c) {
                differing += copy.PixelAddress(x, y)[c] != many.PixelAddress(x, y)[c];
                smeared += copy.PixelAddress(x, y)[c] != one.PixelAddress(x, y)[c];
            }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(smeared, 1000);
}

} // namespace
} // namespace didora::rust
