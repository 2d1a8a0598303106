// Reptile Skin rendered end to end through the real tile drivers, and its
// pieces called directly: snake and lizard scales independent of threads,
// chunks and preview scale; pixels outside the selection left alone; both
// depths alike; the layout's noise amplitudes; a render never reading the
// layout of another render on the same pipeline. The factory presets'
// pictures are the reference images under tests/data.

#include "effects/ReptileSkin/ReptileScaleDrawing.h"
#include "effects/ReptileSkin/ReptileSkinFilter.h"
#include "effects/ReptileSkin/ReptileSkinLayout.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/ProgressUpdateSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace didora::reptileskin {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

const auto MakeReptileFilter = &effecttest::MakeDeclaredEffect<ReptileSkinFilter>;
const auto DefaultReptileParameters = &effecttest::EffectDefaults<ReptileSkinFilter>;
const PixelFormat kRgba(ColorModelRGB, 3, true);

class ReptileSkinRenderTest : public effecttest::RenderTestSuite {};

QString FromThePicture()
{
    // The text has three fields parted by bars: the fill mode, then two colours. The second colour
    // equals the default's.
    return QString::number(kLayerFillMode2) + QStringLiteral("|RGB: 10 200 30 |RGB: 192 192 192 ");
}

// Covers both reptile types with the settings that change how far a scale reaches or where its
// colour comes from. Distortion 0, for example, lowers the footprint reach factor at aspect 1 from
// 3.22 (distortion 70) to 1.4.
TEST_F(ReptileSkinRenderTest, SnakeAndLizardRenderAlikeForAnyThreadsAndChunks)
{
    const std::vector<effecttest::Setting> settings = {
        {"snake", {{kFeatureSize, SizeValueText(kScalingModeFixed, 16)}}},
        {"lizard with edge bumps",
         {{kReptileType, kTypeLizard}, {kEdgeBumps, 60}, {kFeatureSize, SizeValueText(kScalingModeFixed, 14)}}},
        {"snake from the picture", {{kSkinColor, FromThePicture()}}},
        {"lizard from the picture, whole scales",
         {{kReptileType, kTypeLizard}, {kSkinColor, FromThePicture()}, {kDrawOutside, true}, {kShrinkBumps, 40}}},
        {"turned flat snake, whole scales",
         {{kOrientation, 35}, {kDrawOutside, true}, {kAspectRatio, 1.5}, {kFlattenBumps, 0}}},
        {"seamless lizard at a quarter turn", {{kReptileType, kTypeLizard}, {kSeamless, true}, {kOrientation, 90}}},
        {"pointed snake without distortion", {{kMakePointed, 100}, {kDistortion, 0}, {kEdgeShading, -10.0}}},
    };
    effecttest::ExpectSettingsRenderInvariant<ReptileSkinFilter>(settings, Rect(20, 15, 130, 95));
}

// Colour taken from the picture makes this sensitive to the source rectangle: if InputRect gave a
// chunk less than a scale's whole footprint, two chunks would measure different colours for the
// same scale. Distortion 100 raises the reach factor to 4.0.
TEST_F(ReptileSkinRenderTest, ScaleColoursAndSelectionsDoNotDependOnTheChunks)
{
    // Scales larger than a chunk, measured over their whole footprint for
    // their colour and their selection: every chunk and cell that draws a
    // part of one finds the same.
    const std::vector<ParameterMap> maps = {
        effecttest::WithValues(DefaultReptileParameters(), {{kReptileType, kTypeLizard},
                                                            {kSkinColor, FromThePicture()},
                                                            {kDrawOutside, true},
                                                            {kFeatureSize, SizeValueText(kScalingModeFixed, 40)}}),
        effecttest::WithValues(DefaultReptileParameters(), {{kSkinColor, FromThePicture()},
                                                            {kOrientation, 45},
                                                            {kDistortion, 100},
                                                            {kFeatureSize, SizeValueText(kScalingModeFixed, 30)}}),
    };
    for (const ParameterMap& map : maps)
        effecttest::ExpectLargeChunkInvariance(MakeReptileFilter, map, 240, 56, kRgba, Rect(30, 40, 200, 190), 5000);
}

// Lengths must shrink with the picture: a spacing of 40 full-resolution pixels is 20 render pixels
// at half scale. The lizard case sets edge bumps because their default is 0, which would leave
// that noise untested.
TEST_F(ReptileSkinRenderTest, APreviewScaleIsSeamless)
{
    for (const ParameterMap& map :
         {DefaultReptileParameters(),
          effecttest::WithValues(DefaultReptileParameters(), {{kReptileType, kTypeLizard}, {kEdgeBumps, 50}})}) {
        effecttest::ExpectScaledRenderInvariance(MakeReptileFilter(), map, 0.5, 24);
    }
}

TEST_F(ReptileSkinRenderTest, ScalesStayInsideTheSelectionUnlessDrawnWhole)
{
    // Bytes per sample: 1 runs the 8-bit instantiation, 2 the 16-bit one.
    const int32_t bytes[] = {1, 2};
    for (int32_t b : bytes) {
        const auto source = MakeTestImage(120, 90, b, kRgba, 3);
        const Rect selection(30, 20, 100, 75);
        RenderTestOptions o;
        o.threads = 3;
        // The selection is 70 by 55 pixels, larger than a chunk in both directions, so scales also
        // cross chunk borders here.
        o.chunkEdge = 40;
        o.selection = selection;
        o.mask = MakeEllipseMask(selection, b, 6.0);
        struct Case {
            const char* name;
            std::vector<std::pair<int32_t, QVariant>> values;
        };
        const Case cases[] = {
            {"snake", {}},
            {"lizard", {{kReptileType, kTypeLizard}, {kEdgeBumps, 80}}},
            {"whole scales", {{kDrawOutside, true}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (b == 1 ? " 8-bit" : " 16-bit"));
            const ParameterMap map = effecttest::WithValues(DefaultReptileParameters(), c.values);
            const RenderTestResult r = RenderForTest(MakeReptileFilter(), source, kRgba, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            // Read from the finished map rather than from the case, so a case that leaves the key
            // out gets the default, false.
            const bool whole = ParameterValueAsBool(map, kDrawOutside);
            // Unchanged from the selection unless scales are drawn whole. Then each side grows by
            // two spacings and a pixel: the 120 by 90 image has a diagonal of 150, the spacing is
            // 150 x 0.05 x 0.8 = 6, and the growth about 13 pixels.
            const Rect area = MakeReptileFilter()->ExpandRenderRect(selection, source->bounds, 1.0, map);
            int64_t changedOutside = 0;
            int64_t changedInside = 0;
            for (int32_t y = 0; y < 90; ++y) {
                for (int32_t x = 0; x < 120; ++x) {
                    // The destination keeps 0 beyond the render area.
                    if (!area.ContainsPoint(x, y))
                        continue;
                    // The rectangle is tested first, so the mask is sampled only within the
                    // selection it was built for.
                    const bool inMask = selection.ContainsPoint(x, y) && BufferSample(*o.mask, x, y, 0) > 0;
                    for (int32_t ch = 0; ch < 4; ++ch) {
                        const bool changed = BufferSample(*r.output, x, y, ch) != BufferSample(*source, x, y, ch);
                        // Outside the mask a single changed sample fails the test unless scales
                        // are drawn whole. Inside it changes are merely counted, since a scale may
                        // happen to leave a sample at its old value.
                        if (!whole && !inMask)
                            EXPECT_FALSE(changed) << "at " << x << ", " << y;
                        else if (inMask)
                            changedInside += changed;
                        else
                            changedOutside += changed;
                    }
                }
            }
            // Counts samples, not pixels: the selection's 3850 pixels have four channels each, so
            // at most 15400 samples can change, fewer under the elliptical mask. The bound proves
            // that scales were drawn without fixing their exact look.
            EXPECT_GT(changedInside, 3000);
            if (whole) {
                EXPECT_GT(changedOutside, 300);
            }
        }
    }
}

TEST_F(ReptileSkinRenderTest, BothDepthsAgree)
{
    // One map uses the default skin colour and the other takes it from the picture, so both colour
    // sources are compared between the 0..255 and 0..32768 sample ranges.
    for (const ParameterMap& map :
         {DefaultReptileParameters(),
          effecttest::WithValues(DefaultReptileParameters(),
                                 {{kReptileType, kTypeLizard}, {kSkinColor, FromThePicture()}})})
        effecttest::ExpectDepthsAgree(MakeReptileFilter, map, 6);
}

// A size of 0 would give a lattice period of 0, and a walk that never advances. Settings raise it
// to a smallest spacing, so finishing at all is part of what is tested.
TEST_F(ReptileSkinRenderTest, AZeroFeatureSizeRendersInsteadOfWalkingForever)
{
    for (const QString& size : {QStringLiteral("0 1179870840"), QStringLiteral("0 1179869540")}) {
        const ParameterMap map = effecttest::WithValues(DefaultReptileParameters(), {{kFeatureSize, size}});
        const auto source = MakeTestImage(80, 60, 1, kRgba, 2);
        const RenderTestResult r = RenderForTest(MakeReptileFilter(), source, kRgba, map);
        ASSERT_EQ(r.result.Code(), 0);
        // The image has 4800 pixels; more than 1000 must differ, so returning the source untouched
        // does not pass.
        EXPECT_GT(effecttest::CountChangedPixels(*r.output, *source, source->bounds), 1000);
    }
}

/// Runs every part of `f(count, body)` on the calling thread.
void RunInline(int count, const std::function<void(int)>& body)
{
    for (int i = 0; i < count; ++i)
        body(i);
}

TEST(ReptileSkinLayoutTest, NoiseAmplitudesFollowTheSetting)
{
    // Starts at negative coordinates, so a layout indexed from 0 instead of from its own corner
    // would fail.
    const Rect area(-5, -4, 70, 50);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        bool warp, roughness, bumps;
    };
    // The order matters: the last check of this test compares the third and fourth cases by index.
    const Case cases[] = {
        {"defaults (no edge bumps)", {}, true, true, false},
        {"no distortion: no warp, no swell", {{kDistortion, 0}, {kRoughness, 0}}, false, false, false},
        {"edge bumps", {{kEdgeBumps, 100}}, true, true, true},
        // Beyond the panel: drawn as stored (they used to be read as 100).
        {"edge bumps beyond the panel", {{kEdgeBumps, 300}}, true, true, true},
    };
    std::vector<double> largestBumps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = Settings::Read(effecttest::WithValues(DefaultReptileParameters(), c.values));
        const Rect reference(0, 0, 800, 600);
        const ReptileScaleGrid grid = GridFor(s, reference, area, 1.0);
        DummyAbortTester abort;
        ResolutionIndependence::DummyProgressUpdateSink progress;
        // RunInline stands where the render passes its parallel loop, so the whole layout is made
        // on this thread.
        const auto layout =
            MakeLayout(s, grid, area, 1.0, IntPoint(area.Width(), area.Height()), abort, progress, RunInline);
        ASSERT_EQ(layout->Bounds(), area);
        // With the defaults the spacing is 40 pixels, so the warp may reach 0.7 x 1.5 x 40 = 42
        // pixels along each axis. Distortion 0 makes the limit 0.
        const double warpLimit = s.distortion / 100.0 * 1.5 * grid.cellSize;
        // With surface height 15 and spacing 40, edge bumps 100 allow 15 x 40 x 0.25 / 20 = 7.5,
        // and 300 allow 22.5.
        const double bumpLimit = s.surfaceHeight * grid.cellSize * (s.edgeBumps / 100.0 * 0.25) / 20.0;
        double warp = 0.0, roughness = 0.0, bumps = 0.0;
        for (int32_t y = area.top; y < area.bottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x) {
                const LayoutSample& l = layout->At(IntPoint(x, y));
                warp = std::max({warp, std::fabs(double(l.warpX)), std::fabs(double(l.warpY))});
                roughness = std::max(roughness, std::fabs(double(l.roughness)));
                bumps = std::max(bumps, std::fabs(double(l.edgeBump)));
            }
        }
        // Comparing the two flags checks both directions: a noise switched off must be exactly 0
        // everywhere, and one switched on must appear somewhere.
        EXPECT_EQ(warp > 0.0, c.warp);
        EXPECT_EQ(roughness > 0.0, c.roughness);
        EXPECT_EQ(bumps > 0.0, c.bumps);
        EXPECT_LE(warp, warpLimit + 1e-4);
        EXPECT_LE(bumps, bumpLimit + 1e-4);
        largestBumps.push_back(bumps);
        // Outside the layout everything reads 0.
        EXPECT_EQ(layout->At(IntPoint(area.right, 0)).warpX, 0.0f);
    }
    // The amplitude grows in proportion to the setting, so 300 should give about three times the
    // bumps of 100. Were the setting cut to 100, both would be equal and this would fail.
    EXPECT_GT(largestBumps[3], 2.0 * largestBumps[2]);
}

using Fixture8 = effecttest::ContextFixture<unsigned char, ReptileSkinRenderStageTask<unsigned char>>;

/// Every sample of an RGBA image, row by row.
std::vector<unsigned char> SamplesOf(const Image<unsigned char>& image)
{
    std::vector<unsigned char> samples;
    const Rect b = image.Bounds();
    // Copies four samples per pixel from each pixel's own address, so bytes between rows, if there
    // are any, never enter the comparison.
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x)
            samples.insert(samples.end(), image.PixelAddress(x, y), image.PixelAddress(x, y) + 4);
    return samples;
}

/// Runs the tasks `stage` makes for the fixture's render, one after another.
void RunStage(RenderStage<unsigned char>& stage, Fixture8& f)
{
    std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> tasks;
    stage.CreateTasks(tasks, 3, &f.context);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_FALSE(tasks.empty());
    // Run in sequence, the first task makes the layout without help, and the later ones find it
    // ready.
    for (const auto& task : tasks)
        task->Run();
}

TEST(ReptileSkinPipelineTest, ARenderNeverReadsTheLayoutOfAnotherRenderOnTheSamePipeline)
{
    // A preview and a final render may overlap on one pipeline: the second
    // rebuilds its stage, and the first render's next chunk reaches that
    // stage. It must still draw from its own layout.
    const Rect area(0, 0, 60, 48);
    const ParameterMap a = DefaultReptileParameters();
    // Size, distortion and seed all differ from the first map, so drawing from the wrong layout
    // would show in the pixels.
    const ParameterMap b = effecttest::WithValues(
        a, {{kFeatureSize, SizeValueText(kScalingModeFixed, 13)}, {kDistortion, 100}, {kRandomSeed, 5}});
    // Both fixtures cover the same area, so their sample lists have equal length and can differ
    // only in content.
    Fixture8 fa(a, area);
    Fixture8 fb(b, area);
    ReptileSkinRenderPipeline<unsigned char> pipeline(nullptr);

    pipeline.BuildStages(a);
    const auto firstStage = pipeline.stages.at(0);
    RunStage(*firstStage, fa);
    // The reference picture, taken before the pipeline has seen the second render's settings.
    const std::vector<unsigned char> aloneA = SamplesOf(*fa.output);

    pipeline.BuildStages(b);
    const auto secondStage = pipeline.stages.at(0);
    // The rebuild must replace the stage; otherwise the run below would reuse the first render's
    // stage and prove nothing.
    ASSERT_NE(firstStage, secondStage);
    RunStage(*secondStage, fb);

    // Cleared so that pixels left from the first run cannot satisfy the comparison.
    fa.output->Fill(0);
    // This stage has already prepared a layout for the second render, and the first render's
    // context now reaches it, as an overlapping chunk would.
    RunStage(*secondStage, fa);
    EXPECT_EQ(SamplesOf(*fa.output), aloneA);
    // Guards the check above: if both renders looked alike, a mixed-up layout would go unnoticed.
    EXPECT_NE(SamplesOf(*fb.output), aloneA);
}

} // namespace
} // namespace didora::reptileskin
