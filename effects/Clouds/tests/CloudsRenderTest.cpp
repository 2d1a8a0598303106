// Clouds rendered end to end through the real tile drivers: independence of
// threads, chunks and preview scale for every mode, the sky and the
// floor-after-adding-one write with their worked values, the merge with the
// source and the seamless tile. The factory presets' pictures are the
// reference images under tests/data.

#include "effects/Clouds/CloudsFilter.h"
#include "effects/Clouds/CloudsRenderStageTask.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace didora::clouds {
namespace {

using effecttest::BufferSample;

const auto MakeCloudsFilter = &effecttest::MakeDeclaredEffect<CloudsFilter>;
const auto DefaultCloudsParameters = &effecttest::EffectDefaults<CloudsFilter>;

class CloudsRenderTest : public effecttest::RenderTestSuite {};

const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

TEST_F(CloudsRenderTest, EveryModeAndViewIsIndependentOfThreadsAndChunks)
{
    struct View {
        const char* name;
        bool perspective;
        bool seamless;
        bool sky;
    };
    const View views[] = {
        {"perspective", true, false, true},
        {"flat", false, false, false},
        {"seamless", false, true, true},
        {"perspective asked, seamless", true, true, true},
    };
    for (int32_t mode : {kModeFluffy, kModeWispy, kModePuffy}) {
        for (const View& v : views) {
            SCOPED_TRACE(std::string(v.name) + ", mode " + std::to_string(mode));
            ParameterMap map = DefaultCloudsParameters();
            map[kMode] = mode;
            map[kPerspective] = v.perspective;
            map[kSeamless] = v.seamless;
            map[kDrawSky] = v.sky;
            map[kPuffSize] = 40;
            RenderInvarianceOptions options;
            options.withMask = true;
            options.selection = Rect(11, 7, 140, 101);
            options.smallChunkEdge = 31;
            const RenderInvarianceReport report = CheckRenderInvariance(MakeCloudsFilter(), map, options);
            EXPECT_TRUE(report.Identical()) << report.Describe();
        }
    }
}

TEST_F(CloudsRenderTest, OtherFormatsAndPreviewScaleAreIndependentOfThreadsAndChunks)
{
    {
        SCOPED_TRACE("no alpha");
        RenderInvarianceOptions options;
        options.format = kRgb;
        const RenderInvarianceReport report = CheckRenderInvariance(MakeCloudsFilter(), DefaultCloudsParameters(), options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
    for (bool perspective : {true, false}) {
        SCOPED_TRACE(perspective ? "preview, perspective" : "preview, flat");
        ParameterMap map = DefaultCloudsParameters();
        map[kPerspective] = perspective;
        effecttest::ExpectScaledRenderInvariance(MakeCloudsFilter(), map, 0.5, 27);
    }
}

TEST_F(CloudsRenderTest, DefaultSettingOnASoftShapeKeepsTheOutsideUntouched)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        effecttest::ExpectSoftShapeRender(MakeCloudsFilter(), DefaultCloudsParameters(), bytes);
    }
}

TEST(CloudsWriteTest, AddsOneBeforeTheFloor)
{
    // An opaque cloud of 210 is written as 211; one that would reach 256 is
    // kept at 255; a cloud of opacity 0 still raises the sample by one level.
    EXPECT_EQ(CloudsOverOpaqueSample(210.0, 1.0, 17.0, 255.0), 211.0);
    EXPECT_EQ(CloudsOverOpaqueSample(255.0, 1.0, 0.0, 255.0), 255.0);
    EXPECT_EQ(CloudsOverOpaqueSample(200.0, 0.0, 100.0, 255.0), 101.0);
    EXPECT_EQ(CloudsOverOpaqueSample(200.0, 0.5, 100.0, 255.0), 151.0);
    EXPECT_EQ(CloudsOverOpaqueSample(200.0, 0.0, 32768.0, 32768.0), 32768.0);
}

/// A setting that draws clouds of opacity 0 everywhere: no cloud mode gives
/// density 0, and a coverage of 0 then leaves the ramp below 0.
ParameterMap InvisibleClouds()
{
    ParameterMap map = DefaultCloudsParameters();
    map[kMode] = 0;
    map[kCoverage] = 0;
    return map;
}

TEST_F(CloudsRenderTest, InvisibleCloudsRaiseEverySampleByOneLevel)
{
    // Kept as it is: the write floors after adding one.
    ParameterMap map = InvisibleClouds();
    map[kDrawSky] = false;
    map[kPerspective] = false;
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        const auto source = MakeTestImage(64, 48, bytes, kRgb, 3);
        RenderTestOptions o;
        o.threads = 3;
        const RenderTestResult r = RenderForTest(MakeCloudsFilter(), source, kRgb, map, o);
        ASSERT_EQ(r.result.Code(), 0);
        int64_t atMaximum = 0;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const int64_t in = BufferSample(*source, x, y, c);
                    atMaximum += in == maximum ? 1 : 0;
                    ASSERT_EQ(BufferSample(*r.output, x, y, c), std::min(in + 1, maximum)) << x << ", " << y;
                }
        EXPECT_GT(atMaximum, 0);
    }
}

TEST_F(CloudsRenderTest, SkyColours)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        int64_t rgb8[3];  ///< every pixel, 8-bit (the sky plus one)
        int64_t rgb16[3]; ///< 16-bit
    };
    const Case cases[] = {
        // Without perspective haze and gradient are off: the plain zenith
        // colour (0, 108, 250; 16-bit 0, 13878, 32125).
        {"flat", {{kPerspective, false}, {kSkyGradient, 100}}, {1, 109, 251}, {1, 13879, 32126}},
        // Perspective and no sky gradient: the plain zenith colour on every row.
        {"no gradient", {{kSkyGradient, 0}, {kHaze, 0}}, {1, 109, 251}, {1, 13879, 32126}},
        // Perspective asked for a seamless tile: flat, but the gradient
        // applies at the zenith, 0.94^(800 / 100) of the way to the horizon
        // colour (130, 170, 200).
        {"seamless", {{kSeamless, true}, {kSkyGradient, 100}}, {80, 146, 221}, {10183, 18735, 28210}},
    };
    for (const Case& c : cases) {
        for (const PixelFormat& format : {kRgb, kRgba}) {
            for (int32_t bytes = 1; bytes <= 2; ++bytes) {
                SCOPED_TRACE(std::string(c.name) + (format.hasAlpha ? ", RGBA, " : ", RGB, ") + std::to_string(bytes * 8));
                ParameterMap map = InvisibleClouds();
                for (const auto& v : c.values)
                    map[v.first] = v.second;
                const auto source = MakeTestImage(40, 30, bytes, format, 3);
                RenderTestOptions o;
                o.threads = 2;
                const RenderTestResult r = RenderForTest(MakeCloudsFilter(), source, format, map, o);
                ASSERT_EQ(r.result.Code(), 0);
                const int64_t* rgb = bytes == 1 ? c.rgb8 : c.rgb16;
                for (int32_t y = 0; y < 30; ++y)
                    for (int32_t x = 0; x < 40; ++x) {
                        for (int32_t ch = 0; ch < 3; ++ch)
                            ASSERT_EQ(BufferSample(*r.output, x, y, ch), rgb[ch]) << x << ", " << y;
                        if (format.hasAlpha) {
                            ASSERT_EQ(BufferSample(*r.output, x, y, 3), bytes == 1 ? 255 : 32768);
                        }
                    }
            }
        }
    }
}

TEST_F(CloudsRenderTest, HazeFadesTheCloudsTowardTheHorizon)
{
    // Dense white clouds over a black sky in perspective: with haze the rows
    // near the horizon (the bottom of the picture) show less cloud.
    ParameterMap map = DefaultCloudsParameters();
    map[kZenithColor] = QStringLiteral("RGB: 0 0 0 ");
    map[kHorizonColor] = QStringLiteral("RGB: 0 0 0 ");
    map[kCoverage] = 100;
    map[kEdgeSharpness] = 100;
    map[kHaze] = 100;
    const auto source = MakeTestImage(60, 100, 1, kRgb, 3);
    const RenderTestResult r = RenderForTest(MakeCloudsFilter(), source, kRgb, map);
    ASSERT_EQ(r.result.Code(), 0);
    auto rowMean = [&](int32_t y) {
        int64_t sum = 0;
        for (int32_t x = 0; x < 60; ++x)
            sum += BufferSample(*r.output, x, y, 0);
        return sum / 60.0;
    };
    EXPECT_GT(rowMean(5), 100.0);
    EXPECT_LT(rowMean(99), rowMean(5) / 2.0);
}

TEST(CloudsNoiseTest, SeamlessFieldRepeatsWithTheSelectionsFullResolutionSize)
{
    ParameterMap map = DefaultCloudsParameters();
    map[kSeamless] = true;
    map[kPuffSize] = 33;
    for (int32_t mode : {kModeFluffy, kModePuffy}) {
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(mode) + ", pixel scale " + std::to_string(scale));
            map[kMode] = mode;
            RenderContext<unsigned char> context;
            context.scaledSelectionRect = Rect(5, 3, 105, 63); // 100 x 60 render pixels
            context.inverseScale = scale;
            context.parameters = &map;
            const auto field = MakeCloudsNoise<unsigned char>(Settings::Read(map), context);
            ASSERT_TRUE(field);
            for (double x : {0.0, 7.5, 51.0})
                for (double y : {0.0, 13.25, 40.0}) {
                    const double v = field->ValueAtPoint(DoublePoint(x, y));
                    EXPECT_NEAR(field->ValueAtPoint(DoublePoint(x + 100.0, y)), v, 1e-9);
                    EXPECT_NEAR(field->ValueAtPoint(DoublePoint(x, y + 60.0)), v, 1e-9);
                }
        }
    }
    map[kMode] = 12345;
    RenderContext<unsigned char> context;
    context.parameters = &map;
    EXPECT_FALSE(MakeCloudsNoise<unsigned char>(Settings::Read(map), context));
}

TEST_F(CloudsRenderTest, ExtremeValuesFinishOnTheOtherPaths)
{
    // The catalogue test covers the defaults; this setting takes the flat,
    // tiled and turbulence paths.
    const std::vector<effecttest::Setting> variants = {
        {"flat seamless puffs", {{kPerspective, false}, {kSeamless, true}, {kMode, kModePuffy}}},
    };
    effecttest::ExpectExtremeValuesFinish(MakeCloudsFilter(), DefaultCloudsParameters(), Declarations(),
                                          variants);
}

} // namespace
} // namespace didora::clouds
