// Electrify rendered end to end through the real tile drivers, and its
// seeding pass called directly: independence of threads, chunks and preview
// scale, the source kept without a selection and inside it, where arcs start
// and where they head, the bounded edge-pixel list, reference renders of the
// factory presets, and extreme settings.

#include "effects/Electrify/ElectrifyFilter.h"
#include "effects/Electrify/ElectrifyRenderStageTask.h"
#include "effects/framework/core/RenderException.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/BoltParameters.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace didora::electrify {
namespace {

using effecttest::BufferSample;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeElectrifyFilter = &effecttest::MakeDeclaredEffect<ElectrifyFilter>;
const auto DefaultElectrifyParameters = &effecttest::EffectDefaults<ElectrifyFilter>;
const auto With = &effecttest::WithSetting<ElectrifyFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

class ElectrifyRenderTest : public effecttest::RenderTestSuite {};

/// Settings that exercise every branch of the kernel on small pictures.
const std::vector<Setting>& Variants()
{
    static const std::vector<Setting> variants = {
        {"defaults", {}},
        {"along the normal, dense", {{kRadiate, false}, {kArcSpacing, SizeValueText(kScalingModeFixed, 12)}}},
        {"no glow", {{kGlowWidth, 0}, {kGlowOpacity, 0}}},
        {"wide glow, thick arcs", {{kGlowWidth, 100}, {kArcThickness, 100}, {kGlowOpacity, 100}}},
        {"smooth, unbranched", {{kJaggedness, 0}, {kBranching, 0}, {kRandomSeed, -77}}},
        {"branches spread beyond the panel", {{kBranching, 100}, {kBranchSpread, 240}}},
    };
    return variants;
}

TEST_F(ElectrifyRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    for (const Rect& selection : {Rect(30, 25, 110, 85), Rect()}) {
        SCOPED_TRACE(selection.IsEmpty() ? "whole picture selected" : "inner selection");
        effecttest::ExpectSettingsRenderInvariant<ElectrifyFilter>(Variants(), selection);
    }
}

TEST_F(ElectrifyRenderTest, OneChunkEqualsChunksOf512OnAMegapixel)
{
    // Arcs drawn on a 1000 x 1000 picture: one chunk or four of 512 pixels.
    effecttest::ExpectLargeChunkInvariance(MakeElectrifyFilter, DefaultElectrifyParameters(), 1000, 512, kRgba,
                                           Rect(300, 350, 700, 650), 100000);
}

TEST_F(ElectrifyRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    effecttest::ExpectScaledRenderInvariance(MakeElectrifyFilter(), DefaultElectrifyParameters(), 0.5, 24);
}

TEST_F(ElectrifyRenderTest, WithoutASelectionTheOutputIsTheSource)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        for (const PixelFormat& format : {kRgba, kRgb}) {
            SCOPED_TRACE(std::to_string(bytes * 8) + (format.hasAlpha ? ", alpha" : ""));
            const auto source = MakeTestImage(90, 70, bytes, format, 2);
            RenderTestOptions o;
            o.threads = 3;
            const RenderTestResult r =
                RenderForTest(MakeElectrifyFilter(), source, format, DefaultElectrifyParameters(), o);
            ASSERT_EQ(r.result.Code(), 0);
            const ImageComparison c = CompareImages(*source, *r.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

/// A render of `map` on a 120 x 90 picture through a hard-edged ellipse over
/// (40, 30, 80, 60).
RenderTestResult RenderThroughEllipse(const ParameterMap& map, int32_t bytes, const PixelFormat& format,
                                      boost::shared_ptr<KWImageBuffer>& source, boost::shared_ptr<KWImageBuffer>& mask)
{
    source = MakeTestImage(120, 90, bytes, format, 6);
    RenderTestOptions o;
    o.threads = 2;
    o.selection = Rect(40, 30, 80, 60);
    mask = MakeEllipseMask(o.selection, bytes, 0.5);
    o.mask = mask;
    return RenderForTest(MakeElectrifyFilter(), source, format, map, o);
}

int64_t MaskAt(const KWImageBuffer& mask, int32_t x, int32_t y)
{
    return mask.bounds.ContainsPoint(IntPoint(x, y)) ? BufferSample(mask, x, y, 0) : 0;
}

TEST_F(ElectrifyRenderTest, FullySelectedPixelsKeepTheSourceAndTheOutsideGlows)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        boost::shared_ptr<KWImageBuffer> source;
        boost::shared_ptr<KWImageBuffer> mask;
        const RenderTestResult r = RenderThroughEllipse(DefaultElectrifyParameters(), bytes, kRgba, source, mask);
        ASSERT_EQ(r.result.Code(), 0);
        int64_t changedOutside = 0;
        for (int32_t y = 0; y < 90; ++y) {
            for (int32_t x = 0; x < 120; ++x) {
                const int64_t m = MaskAt(*mask, x, y);
                for (int32_t c = 0; c < 4; ++c) {
                    const int64_t in = BufferSample(*source, x, y, c);
                    const int64_t out = BufferSample(*r.output, x, y, c);
                    if (m == maximum)
                        ASSERT_EQ(out, in) << "inside at " << x << ", " << y;
                    else if (m == 0 && out != in)
                        ++changedOutside;
                }
            }
        }
        EXPECT_GT(changedOutside, 5000);
    }
}

TEST_F(ElectrifyRenderTest, WithoutGlowOpacityOnlyTheArcCoresAreDrawn)
{
    // With opacity 0 the glow (of the cores and of the selection) is 0, so
    // pixels just outside the selection's edge where no arc runs keep the
    // source; with opacity they are tinted by the edge's halo.
    ParameterMap map = DefaultElectrifyParameters();
    map[kArcSpacing] = SizeValueText(kScalingModeFixed, 600); // one arc at most
    map[kRadiate] = false;
    boost::shared_ptr<KWImageBuffer> source;
    boost::shared_ptr<KWImageBuffer> mask;
    map[kGlowOpacity] = 0;
    const RenderTestResult bare = RenderThroughEllipse(map, 1, kRgb, source, mask);
    map[kGlowOpacity] = 50;
    const RenderTestResult halo = RenderThroughEllipse(map, 1, kRgb, source, mask);
    ASSERT_EQ(bare.result.Code(), 0);
    ASSERT_EQ(halo.result.Code(), 0);
    const int64_t bareChanged = CompareImages(*source, *bare.output).differingSamples;
    const int64_t haloChanged = CompareImages(*source, *halo.output).differingSamples;
    EXPECT_GT(bareChanged, 0);
    EXPECT_GT(haloChanged, bareChanged + 3000);
}

// ---- the seeding pass ---------------------------------------------------------------

template <typename T>
SingleChannelImage<T> MaskOf(const Rect& bounds, const std::function<bool(int32_t, int32_t)>& inside, T value)
{
    SingleChannelImage<T> mask(bounds);
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x)
            *mask.SampleAddress(x, y) = inside(x, y) ? value : 0;
    return mask;
}

/// The arcs SeedArcs appends for `mask` (branching 0: one path per arc).
template <typename T>
BoltParameters Seed(const SingleChannelImage<T>& mask, bool radiate, double spacing, int32_t seed = 3,
                    double length = 20.0)
{
    BoltParameters bolt(mask.Bounds().Inflated(100), 0.0, 50.0, 40.0, 3.0);
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    ElectrifyRenderStageTask<T>::SeedArcs(radiate, spacing, 2.0, length, seed, mask, bolt, never, sink, 0.0, 1.0);
    return bolt;
}

void ExpectSameArcs(const BoltParameters& a, const BoltParameters& b)
{
    ASSERT_EQ(a.paths.size(), b.paths.size());
    for (size_t i = 0; i < a.paths.size(); ++i) {
        ASSERT_EQ(a.paths[i].size(), b.paths[i].size());
        for (size_t j = 0; j < a.paths[i].size(); ++j) {
            ASSERT_EQ(a.paths[i][j].x, b.paths[i][j].x);
            ASSERT_EQ(a.paths[i][j].y, b.paths[i][j].y);
        }
    }
}

TEST(ElectrifySeedTest, RadiatingArcsLeaveOnlyTheOuterEdgeOfARing)
{
    const Rect bounds(0, 0, 101, 101);
    auto ring = [](int32_t x, int32_t y) {
        const double d = std::hypot(x - 50.0, y - 50.0);
        return d <= 40.0 && d >= 20.0;
    };
    const SingleChannelImage<unsigned char> mask = MaskOf<unsigned char>(bounds, ring, 255);
    struct Case {
        bool radiate;
        bool innerArcs;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.radiate);
        const BoltParameters bolt = Seed(mask, c.radiate, 4.0);
        size_t inner = 0;
        size_t outer = 0;
        for (const BoltPath& path : bolt.paths) {
            ASSERT_GE(path.size(), 2u);
            const double d0 = std::hypot(path[0].x + 0.5 - 50.0, path[0].y + 0.5 - 50.0);
            const double d1 = std::hypot(path[1].x + 0.5 - 50.0, path[1].y + 0.5 - 50.0);
            if (d0 < 30.0) {
                ++inner;
                EXPECT_LT(d1, d0); // into the hole
            } else {
                ++outer;
                EXPECT_GT(d1, d0); // away from the ring
            }
        }
        EXPECT_GT(outer, 40u);
        if (c.innerArcs)
            EXPECT_GT(inner, 20u);
        else
            EXPECT_EQ(inner, 0u);
    }
}

TEST(ElectrifySeedTest, AOnePixelLineSendsItsArcsAlongMinusX)
{
    // Both central differences vanish on a vertical line one pixel wide.
    const SingleChannelImage<unsigned char> mask = MaskOf<unsigned char>(
        Rect(0, 0, 30, 30), [](int32_t x, int32_t y) { return x == 15 && y > 5 && y < 25; }, 255);
    const BoltParameters bolt = Seed(mask, false, 1.0, 5, 9.0);
    size_t alongLine = 0;
    for (const BoltPath& path : bolt.paths) {
        // Pixels 7..23 of the line; its two end pixels have a vertical
        // difference, the column right of it a horizontal one.
        if (path[0].x != 14.5 || path[0].y < 6.5 || path[0].y > 22.5)
            continue;
        ++alongLine;
        EXPECT_DOUBLE_EQ(path[1].x - path[0].x, -3.0);
        EXPECT_DOUBLE_EQ(path[1].y, path[0].y);
    }
    EXPECT_EQ(alongLine, 17u);
}

TEST(ElectrifySeedTest, SpacingOfOnePixelStartsAnArcAtEveryEdgePixel)
{
    // A 10 x 6 block: edge pixels are its top row and left column (inside,
    // differing from above or left) and the column right of it and the row
    // below it (outside, differing from the left or above).
    const SingleChannelImage<unsigned char> mask = MaskOf<unsigned char>(
        Rect(0, 0, 30, 20), [](int32_t x, int32_t y) { return x >= 10 && x < 20 && y >= 7 && y < 13; }, 255);
    for (double spacing : {1.0, 0.25, -3.0, std::nan("")}) {
        SCOPED_TRACE(spacing);
        EXPECT_EQ(Seed(mask, false, spacing).paths.size(), 10u + 5u + 6u + 10u);
    }
}

TEST(ElectrifySeedTest, InsideMeans128OrMoreAtBothDepths)
{
    const Rect bounds(0, 0, 24, 24);
    auto block = [](int32_t x, int32_t y) { return x >= 8 && x < 16 && y >= 8 && y < 16; };
    EXPECT_GT(Seed(MaskOf<unsigned short>(bounds, block, 128), false, 4.0).paths.size(), 0u);
    EXPECT_EQ(Seed(MaskOf<unsigned short>(bounds, block, 127), false, 4.0).paths.size(), 0u);
    EXPECT_GT(Seed(MaskOf<unsigned char>(bounds, block, 128), false, 4.0).paths.size(), 0u);
    EXPECT_EQ(Seed(MaskOf<unsigned char>(bounds, block, 127), false, 4.0).paths.size(), 0u);
}

TEST(ElectrifySeedTest, AnArcKeepsItsShapeWhenOtherCellsChange)
{
    // Two blobs in different grid cells. Growing the second changes what it
    // seeds but not the arc of the first, which comes earlier in the grid and
    // whose seed depends only on its start pixel.
    const Rect bounds(0, 0, 80, 40);
    auto small = [](int32_t x, int32_t y) {
        return (x >= 5 && x < 15 && y >= 5 && y < 15) || (x >= 50 && x < 55 && y >= 5 && y < 10);
    };
    auto large = [](int32_t x, int32_t y) {
        return (x >= 5 && x < 15 && y >= 5 && y < 15) || (x >= 45 && x < 60 && y >= 3 && y < 12);
    };
    const BoltParameters a = Seed(MaskOf<unsigned char>(bounds, small, 255), false, 40.0);
    const BoltParameters b = Seed(MaskOf<unsigned char>(bounds, large, 255), false, 40.0);
    ASSERT_EQ(a.paths.size(), 2u);
    ASSERT_EQ(b.paths.size(), 2u);
    ASSERT_EQ(a.paths[0].size(), b.paths[0].size());
    for (size_t j = 0; j < a.paths[0].size(); ++j) {
        EXPECT_EQ(a.paths[0][j].x, b.paths[0][j].x);
        EXPECT_EQ(a.paths[0][j].y, b.paths[0][j].y);
    }
    EXPECT_NE(a.paths[1][0].x + a.paths[1][0].y * 1000, b.paths[1][0].x + b.paths[1][0].y * 1000);
}

TEST(ElectrifySeedTest, TheFirstCellsDrawsFollowTheGeneratorInGridOrder)
{
    // One grid cell holds every edge pixel: its start is entry NextInt(k) of
    // the scan-ordered list and its length factor the next draw.
    const SingleChannelImage<unsigned char> mask = MaskOf<unsigned char>(
        Rect(0, 0, 16, 16), [](int32_t x, int32_t y) { return x >= 4 && x < 9 && y >= 6 && y < 8; }, 255);
    // Scan order of the edge pixels, row by row.
    std::vector<IntPoint> edges;
    for (int32_t x = 4; x < 9; ++x)
        edges.push_back(IntPoint(x, 6));
    edges.push_back(IntPoint(9, 6));
    edges.push_back(IntPoint(4, 7));
    edges.push_back(IntPoint(9, 7));
    for (int32_t x = 4; x < 9; ++x)
        edges.push_back(IntPoint(x, 8));
    for (int32_t seed : {1, 17, 2024}) {
        SCOPED_TRACE(seed);
        const BoltParameters bolt = Seed(mask, false, 64.0, seed, 10.0);
        ASSERT_EQ(bolt.paths.size(), 1u);
        RandomGenerator random(seed);
        const IntPoint p = edges[static_cast<size_t>(random.NextInt(static_cast<int32_t>(edges.size())))];
        const double f = random.NextDoubleInRange(0.7, 1.3);
        EXPECT_EQ(bolt.paths[0][0].x, p.x - 0.5);
        EXPECT_EQ(bolt.paths[0][0].y, p.y - 0.5);
        EXPECT_DOUBLE_EQ(bolt.paths[0][0].width, 2.0 * f);
        // The walk runs length x f in steps of 3: floor(10 f / 3) steps.
        EXPECT_EQ(bolt.paths[0].size(), static_cast<size_t>(std::floor(10.0 * f / 3.0)) + 1);
    }
}

TEST(ElectrifySeedTest, AHugeSpacingNeedsNoMoreThanTheMask)
{
    // A cell larger than the mask covers all of it: one arc, the same for any
    // spacing beyond the mask, found without a list the size of the cell.
    const SingleChannelImage<unsigned char> mask = MaskOf<unsigned char>(
        Rect(0, 0, 120, 90), [](int32_t x, int32_t y) { return std::hypot(x - 60.0, y - 45.0) < 30.0; }, 255);
    const BoltParameters reference = Seed(mask, true, 200.0);
    ASSERT_EQ(reference.paths.size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    for (double spacing : {46341.0, 65536.0, 3e9, 1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(spacing);
        ExpectSameArcs(Seed(mask, true, spacing), reference);
    }
    // Generous: the old form allocated c x c entries (gigabytes) per cell.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

TEST(ElectrifySeedTest, CancellationStopsTheSeedingAndTheTask)
{
    const SingleChannelImage<unsigned char> mask = MaskOf<unsigned char>(
        Rect(0, 0, 20, 20), [](int32_t x, int32_t) { return x < 10; }, 255);
    BoltParameters bolt(mask.Bounds(), 0.0, 0.0, 0.0, 3.0);
    effecttest::AlwaysAborted aborted;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    EXPECT_THROW(ElectrifyRenderStageTask<unsigned char>::SeedArcs(false, 4.0, 1.0, 10.0, 1, mask, bolt, aborted, sink,
                                                                   0.0, 1.0),
                 RenderAbortException);
    EXPECT_TRUE(bolt.paths.empty());
}

// ---- what it draws --------------------------------------------------------------------

TEST_F(ElectrifyRenderTest, FactoryPresetsDrawTheirReferencePictures)
{
    effecttest::ExpectPresetChecksums(
        MakeElectrifyFilter(), kIdentity.code, QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 96, 72,
        [](int32_t bytes) {
            RenderTestOptions o;
            o.selection = Rect(28, 20, 68, 52);
            o.mask = MakeEllipseMask(o.selection, bytes, 2.0);
            return o;
        },
        {
            {"Factory Default.f1s", 6183069433624158433ull, 3905539691892578823ull},
            {"Arcs__Violet Storm.f1s", 15441804514238284630ull, 8023112630766441183ull},
            {"Arcs__Crackling Fringe.f1s", 9114437757514251620ull, 2591966289763320848ull},
        });
}

TEST_F(ElectrifyRenderTest, ExtremeSettingsFinish)
{
    effecttest::ExpectExtremeValuesFinish(
        MakeElectrifyFilter(), DefaultElectrifyParameters(), Declarations(),
        {{"defaults", {}}, {"small spacing", {{kArcSpacing, SizeValueText(kScalingModeFixed, 1)}}}});
}

} // namespace
} // namespace didora::electrify
