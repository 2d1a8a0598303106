// Drip rendered end to end through the real tile drivers: independence of
// threads, chunks and preview tiles; what the melt and the drips change and
// leave alone; the seeded layout; mended faults; reference renders.

#include "effects/Drip/DripFilter.h"
#include "effects/Drip/DripRenderer.h"
#include "engines/NoiseField.h"
#include "image/core/Image.h"
#include "effects/framework/PresetFile.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace didora::drip {
namespace {

using effecttest::BufferSample;
using effecttest::CountChangedPixels;
using effecttest::RectangleMask;
using effecttest::SampleChecksum;
using effecttest::WithValues;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeDripFilter = &effecttest::MakeDeclaredEffect<DripFilter>;
const auto DefaultDripParameters = &effecttest::EffectDefaults<DripFilter>;

class DripRenderTest : public effecttest::RenderTestSuite {};

const PixelFormat kRGBA(ColorModelRGB, 3, true);
const PixelFormat kRGB(ColorModelRGB, 3, false);

int64_t MaxSample(int32_t bytes)
{
    return bytes == 1 ? 255 : 32768;
}

/// The defaults with sizes in pixels that suit small test pictures.
ParameterMap PixelDefaults()
{
    ParameterMap map = DefaultDripParameters();
    map[kDripLength] = SizeValueText(kScalingModeFixed, 30);
    map[kDripWidth] = SizeValueText(kScalingModeFixed, 6);
    map[kMeltLength] = SizeValueText(kScalingModeFixed, 8);
    map[kRippleWidth] = SizeValueText(kScalingModeFixed, 20);
    return map;
}

RenderTestResult Render(const ParameterMap& map, const boost::shared_ptr<KWImageBuffer>& source,
                        const PixelFormat& format, const boost::shared_ptr<KWImageBuffer>& mask, int threads = 3,
                        bool layerTransparency = false)
{
    RenderTestOptions o;
    o.threads = threads;
    o.mask = mask;
    if (mask)
        o.selection = mask->bounds;
    o.layerTransparencyIsMask = layerTransparency;
    return RenderForTest(MakeDripFilter(), source, format, map, o);
}

TEST_F(DripRenderTest, SettingsAreIndependentOfThreadsAndChunks)
{
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"pixel sizes", {{kDripLength, SizeValueText(kScalingModeFixed, 30)},
                         {kDripWidth, SizeValueText(kScalingModeFixed, 12)},
                         {kMeltLength, SizeValueText(kScalingModeFixed, 8)},
                         {kRippleWidth, SizeValueText(kScalingModeFixed, 20)}}},
        {"drips only", {{kMeltLength, SizeValueText(kScalingModeFixed, 0)},
                        {kDripWidth, SizeValueText(kScalingModeFixed, 15)},
                        {kDensity, 100}}},
        {"melt only", {{kDripLength, SizeValueText(kScalingModeFixed, 0)}, {kPooling, 100}}},
        {"wandering", {{kDribble, 100}, {kTaper, 100}, {kLightingCoverage, 100}, {kRandomSeed, 9}}},
    };
    struct Shape {
        const char* name;
        Rect selection;
        PixelFormat format;
    };
    const Shape shapes[] = {
        {"inner selection", Rect(20, 10, 120, 70), kRGBA},
        {"whole picture", Rect(), kRGBA},
        {"no alpha", Rect(5, 30, 140, 80), kRGB},
        {"grey", Rect(30, 5, 110, 60), PixelFormat(ColorModelGray, 1, true)},
    };
    for (const Shape& shape : shapes) {
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(shape.name) + ", " + s.name);
            RenderInvarianceOptions options;
            options.withMask = true;
            options.selection = shape.selection;
            options.format = shape.format;
            options.smallChunkEdge = 37;
            const RenderInvarianceReport report =
                CheckRenderInvariance(MakeDripFilter(), effecttest::WithSetting<DripFilter>(s), options);
            EXPECT_TRUE(report.Identical()) << report.Describe();
        }
    }
}

TEST_F(DripRenderTest, LayerTransparencyAndPreviewScaleAreIndependentOfThreadsAndChunks)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(130, 100, bytes, kRGBA, 3);
        RenderTestOptions o;
        o.layerTransparencyIsMask = true;
        o.threads = 1;
        const RenderTestResult whole = RenderForTest(MakeDripFilter(), source, kRGBA, PixelDefaults(), o);
        o.threads = 5;
        o.chunkEdge = 29;
        const RenderTestResult cut = RenderForTest(MakeDripFilter(), source, kRGBA, PixelDefaults(), o);
        ASSERT_EQ(whole.result.Code(), 0);
        ASSERT_EQ(cut.result.Code(), 0);
        const ImageComparison c = CompareImages(*whole.output, *cut.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
    }
    effecttest::ExpectScaledRenderInvariance(MakeDripFilter(), PixelDefaults(), 0.5, 31);
    effecttest::ExpectScaledRenderInvariance(MakeDripFilter(), DefaultDripParameters(), 0.5, 23);
}

TEST_F(DripRenderTest, DripsWithoutMeltChangeOnlyPixelsNearAndBelowTheLowerEdge)
{
    // A hard rectangle whose lower edge is row 45: the drips' bands sample
    // the shape itself, so above the last rows of the band nothing changes.
    const Rect shape(20, 10, 100, 45);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(120, 90, bytes, kRGB, 2);
        const auto mask = RectangleMask(source->bounds, bytes, {{shape, 1.0}});
        const ParameterMap map = WithValues(PixelDefaults(), {{kMeltLength, SizeValueText(kScalingModeFixed, 0)}});
        const RenderTestResult r = Render(map, source, kRGB, mask);
        ASSERT_EQ(r.result.Code(), 0);
        EXPECT_EQ(CountChangedPixels(*source, *r.output, Rect(0, 0, 120, shape.bottom - 3)), 0);
        EXPECT_GT(CountChangedPixels(*source, *r.output, Rect(0, shape.bottom, 120, 90)), 100);
        // Nothing beside the shape's columns.
        EXPECT_EQ(CountChangedPixels(*source, *r.output, Rect(0, 0, shape.left - 1, 90)), 0);
        EXPECT_EQ(CountChangedPixels(*source, *r.output, Rect(shape.right + 1, 0, 120, 90)), 0);
    }
}

TEST_F(DripRenderTest, RepeatedRendersAreIdenticalAndANewSeedMovesTheDrips)
{
    const Rect shape(15, 10, 105, 40);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(120, 90, bytes, kRGBA, 4);
        const auto mask = RectangleMask(source->bounds, bytes, {{shape, 1.0}});
        const RenderTestResult a = Render(PixelDefaults(), source, kRGBA, mask, 4);
        const RenderTestResult b = Render(PixelDefaults(), source, kRGBA, mask, 2);
        const RenderTestResult c = Render(WithValues(PixelDefaults(), {{kRandomSeed, 2}}), source, kRGBA, mask, 4);
        ASSERT_EQ(a.result.Code(), 0);
        ASSERT_EQ(b.result.Code(), 0);
        ASSERT_EQ(c.result.Code(), 0);
        EXPECT_TRUE(CompareImages(*a.output, *b.output).Identical());
        // Below the melted edge (melt length 8): drips only, and they moved.
        EXPECT_GT(CountChangedPixels(*a.output, *c.output, Rect(0, shape.bottom + 9, 120, 90)), 50);
    }
}

TEST_F(DripRenderTest, NeitherMeltNorDripsReturnsTheSource)
{
    const ParameterMap map = WithValues(DefaultDripParameters(), {{kMeltLength, SizeValueText(kScalingModeAdaptive, 0)},
                                                            {kDripLength, SizeValueText(kScalingModeFixed, 0)}});
    for (const PixelFormat& format : {kRGBA, kRGB}) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::to_string(bytes * 8) + (format.hasAlpha ? " RGBA" : " RGB"));
            const auto source = MakeTestImage(80, 60, bytes, format, 5);
            const RenderTestResult r = Render(map, source, format, MakeEllipseMask(source->bounds, bytes, 6.0));
            ASSERT_EQ(r.result.Code(), 0);
            const ImageComparison c = CompareImages(*source, *r.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

TEST_F(DripRenderTest, NothingToWorkOnReturnsTheSource)
{
    struct Case {
        const char* name;
        double level;      ///< of the shape's mask
        ParameterMap map;
    };
    const Case cases[] = {
        {"empty selection, melting", 0.0, PixelDefaults()},
        {"empty selection, drips only", 0.0, WithValues(PixelDefaults(), {{kMeltLength, SizeValueText(kScalingModeFixed, 0)}})},
        // Below 80 %: no edge strong enough to hang drips from.
        {"faint selection, drips only", 0.6,
         WithValues(PixelDefaults(), {{kMeltLength, SizeValueText(kScalingModeFixed, 0)}})},
    };
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes * 8));
            const auto source = MakeTestImage(90, 70, bytes, kRGBA, 6);
            const auto mask = RectangleMask(source->bounds, bytes, {{Rect(10, 10, 80, 40), c.level}});
            const RenderTestResult r = Render(c.map, source, kRGBA, mask);
            ASSERT_EQ(r.result.Code(), 0);
            EXPECT_TRUE(CompareImages(*source, *r.output).Identical());
        }
    }
}

TEST_F(DripRenderTest, DensityZeroHangsOneDripFromTheWidestEdgeOnly)
{
    const Rect narrow(10, 10, 40, 30);
    const Rect wide(55, 10, 115, 30);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(130, 90, bytes, kRGB, 7);
        const auto mask = RectangleMask(source->bounds, bytes, {{narrow, 1.0}, {wide, 1.0}});
        const ParameterMap map = WithValues(PixelDefaults(), {{kMeltLength, SizeValueText(kScalingModeFixed, 0)},
                                                        {kDensity, 0},
                                                        {kDripWidth, SizeValueText(kScalingModeFixed, 8)}});
        const RenderTestResult r = Render(map, source, kRGB, mask);
        ASSERT_EQ(r.result.Code(), 0);
        EXPECT_EQ(CountChangedPixels(*source, *r.output, Rect(0, narrow.bottom, 50, 90)), 0);
        // One drip: its changed columns form one run at most 2 x 8 + 2 wide.
        int32_t first = 1000;
        int32_t last = -1;
        for (int32_t x = 50; x < 130; ++x)
            if (CountChangedPixels(*source, *r.output, Rect(x, wide.bottom, x + 1, 90)) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        ASSERT_GE(last, first);
        EXPECT_LE(last - first + 1, 18);
    }
}

TEST_F(DripRenderTest, ANonPositiveDripWidthDrawsNoDrips)
{
    const auto source = MakeTestImage(90, 70, 1, kRGBA, 8);
    const auto mask = MakeEllipseMask(Rect(0, 0, 90, 70), 1, 4.0);
    const RenderTestResult meltOnly =
        Render(WithValues(PixelDefaults(), {{kDripLength, SizeValueText(kScalingModeFixed, 0)}}), source, kRGBA, mask);
    ASSERT_EQ(meltOnly.result.Code(), 0);
    for (const QString& width : {SizeValueText(kScalingModeFixed, 0), SizeValueText(kScalingModeAdaptive, -3),
                                 QStringLiteral("nan 1179870840")}) {
        SCOPED_TRACE(width.toStdString());
        const RenderTestResult r = Render(WithValues(PixelDefaults(), {{kDripWidth, width}}), source, kRGBA, mask);
        ASSERT_EQ(r.result.Code(), 0);
        EXPECT_TRUE(CompareImages(*meltOnly.output, *r.output).Identical());
    }
}

/// MakeTestImage with every alpha sample at the maximum.
boost::shared_ptr<KWImageBuffer> OpaqueImage(int32_t width, int32_t height, int32_t bytes, uint32_t seed)
{
    const auto image = MakeTestImage(width, height, bytes, kRGBA, seed);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* a = image->SampleAddress(x, y, 3);
            if (bytes == 1) {
                *a = 255;
            } else {
                const uint16_t w = 32768;
                std::memcpy(a, &w, 2);
            }
        }
    return image;
}

TEST_F(DripRenderTest, MeltTakesTheSelectedContentAwayWhereThereIsAlpha)
{
    const Rect shape(20, 10, 70, 35);
    const ParameterMap meltOnly = WithValues(PixelDefaults(), {{kDripLength, SizeValueText(kScalingModeFixed, 0)},
                                                         {kMeltLength, SizeValueText(kScalingModeFixed, 12)}});
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const int64_t max = MaxSample(bytes);
        const auto source = OpaqueImage(90, 70, bytes, 9);

        // The layer's transparency as the shape: the layer becomes the melted
        // shape alone; what no melted shape covers is transparent.
        const RenderTestResult layer =
            Render(meltOnly, source, kRGBA, RectangleMask(source->bounds, bytes, {{shape, 1.0}}), 3, true);
        ASSERT_EQ(layer.result.Code(), 0);
        EXPECT_EQ(BufferSample(*layer.output, 85, 5, 3), 0);
        EXPECT_EQ(BufferSample(*layer.output, 45, 60, 3), 0); // below the melt's reach
        EXPECT_EQ(BufferSample(*layer.output, 45, 20, 3), max);

        // Through a 90 % selection: the content leaves its place (keeping
        // alpha max - mask) under its 90 % melted copy.
        const auto partial = RectangleMask(source->bounds, bytes, {{shape, 0.9}});
        const RenderTestResult erased = Render(meltOnly, source, kRGBA, partial);
        ASSERT_EQ(erased.result.Code(), 0);
        const int64_t m = BufferSample(*partial, 45, 20, 0);
        const int64_t kept = max - m;
        const int64_t expected = m + kept * (max - m) / max;
        EXPECT_NEAR(BufferSample(*erased.output, 45, 20, 3), expected, 1);

        // Without alpha nothing can be erased: the melted copy lies over the
        // content, which stays where the copy does not reach.
        const auto rgb = MakeTestImage(90, 70, bytes, kRGB, 9);
        const RenderTestResult kept3 = Render(meltOnly, rgb, kRGB, RectangleMask(rgb->bounds, bytes, {{shape, 1.0}}));
        ASSERT_EQ(kept3.result.Code(), 0);
        EXPECT_EQ(CountChangedPixels(*rgb, *kept3.output, Rect(shape.left, shape.top, shape.right, shape.top + 1)), 0);
        EXPECT_GT(CountChangedPixels(*rgb, *kept3.output, Rect(shape.left, shape.bottom, shape.right, shape.bottom + 12)),
                  100);
        EXPECT_EQ(CountChangedPixels(*rgb, *kept3.output, Rect(0, shape.bottom + 13, 90, 70)), 0);
    }
}

TEST(DripRendererTest, OneDripModeFollowsTheDensityAndTheWidths)
{
    struct Case {
        int32_t density;
        double total, widest, G;
        bool one;
    };
    const Case cases[] = {
        {0, 500.0, 200.0, 40.0, true},
        // 60 x 61 / 60 = 61: two drips' worth, every region gets drips
        {60, 61.0, 60.0, 100.0, false},
        {59, 61.0, 60.0, 100.0, true},
        // min(widest, G) divides: 30 / 60 x 200 / 100 = 1
        {30, 200.0, 150.0, 100.0, true},
        {31, 200.0, 150.0, 100.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        EXPECT_EQ(OneDripMode(c.density, c.total, c.widest, c.G), c.one);
    }
}

/// Edge regions along a flat edge at row `edge`, one per [left, right).
MaskRegions FlatRegions(const std::vector<std::pair<int32_t, int32_t>>& spans, int32_t edge)
{
    MaskRegions regions;
    for (const auto& span : spans) {
        MaskRegion r;
        r.bounds = Rect(span.first, edge - 1, span.second, edge + 1);
        r.rowProfile.assign(static_cast<size_t>(span.second - span.first), static_cast<float>(edge));
        regions.regions.push_back(r);
    }
    regions.count = static_cast<int>(spans.size());
    return regions;
}

TEST(DripRendererTest, LayoutKeepsDripsWithinTheirRegionsAndDropsTheNarrowOnes)
{
    // G = 40: drips narrower than 6 columns are dropped. Regions narrower
    // than G get drips of at most their own width, wider ones at most G.
    const MaskRegions regions = FlatRegions({{0, 7}, {20, 30}, {40, 200}, {210, 216}}, 50);
    bool sawNarrowest = false;
    int64_t drips = 0;
    for (int32_t seed = 1; seed <= 200; ++seed) {
        for (const DripPlacement& d : LayOutDrips(regions, 100, seed, 40.0, 30.0)) {
            ++drips;
            const Rect& b = regions.regions[d.region].bounds;
            const int32_t width = d.last - d.first;
            EXPECT_GE(width, 6);
            EXPECT_LE(width, std::min(b.Width(), 40));
            EXPECT_GE(d.first, b.left);
            EXPECT_LE(d.last, b.right);
            EXPECT_GE(d.radius, 0.25 * std::min(b.Width(), 40));
            EXPECT_LE(d.length, 30.0);
            EXPECT_GE(d.length, 15.0);
            // Half a drip width above the edge.
            EXPECT_EQ(d.start.y, 50 - static_cast<int32_t>(std::ceil(2.0 * d.radius * 0.5)));
            sawNarrowest = sawNarrowest || width == 6;
        }
    }
    EXPECT_TRUE(sawNarrowest);
    EXPECT_GT(drips, 200 * 4);
    // Density 0: one drip, on the widest region.
    const std::vector<DripPlacement> one = LayOutDrips(regions, 0, 3, 40.0, 30.0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].region, 2);
}

TEST(DripRendererTest, WavesOrderEveryDripAfterTheEarlierDripsItsPixelsMeet)
{
    // Drips along two flat edges of a selection: every drip lies in one
    // wave, and of two drips whose work rectangles meet the earlier lies in
    // an earlier wave (so drips of one wave share no pixel). Waves must also
    // hold more than one drip, or nothing is drawn at once.
    const Rect area(0, 0, 1200, 300);
    SingleChannelImage<unsigned char> mask(area);
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 1200; ++x)
            *mask.SampleAddress(x, y) = y < 50 ? 255 : 0;
    const MaskRegions regions = FlatRegions({{0, 400}, {420, 1200}}, 50);
    size_t widest = 0;
    for (int32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<DripPlacement> drips = LayOutDrips(regions, 100, seed, 40.0, 30.0);
        const std::vector<std::vector<int32_t>> waves = DripWaves(mask, regions, drips, area);
        std::vector<int> waveOf(drips.size(), -1);
        for (size_t w = 0; w < waves.size(); ++w) {
            widest = std::max(widest, waves[w].size());
            for (const int32_t k : waves[w]) {
                ASSERT_EQ(waveOf[static_cast<size_t>(k)], -1);
                waveOf[static_cast<size_t>(k)] = static_cast<int>(w);
            }
        }
        std::vector<Rect> rects;
        for (size_t k = 0; k < drips.size(); ++k) {
            ASSERT_GE(waveOf[k], 0);
            rects.push_back(Rect::Intersection(DripWorkRect(mask, regions, drips[k]), area));
        }
        for (size_t i = 0; i < drips.size(); ++i) {
            for (size_t j = i + 1; j < drips.size(); ++j) {
                if (!Rect::Intersection(rects[i], rects[j]).IsEmpty()) {
                    EXPECT_LT(waveOf[i], waveOf[j]) << i << " and " << j;
                }
            }
        }
    }
    EXPECT_GT(widest, 1u);
}

/// A work picture for drawing drips on, with its working mask and glow:
/// fill(x, y, pixel, mask sample, glow sample) sets each pixel of `area`
/// (the glow is 0 in its ring beyond it).
struct DripPicture {
    template <typename Fill>
    DripPicture(const Rect& r, const Fill& fill) : area(r), mask(r), glow(r.Inflated(1)), original(kRGBA, r)
    {
        InstallCopyingColorConversion();
        glow.Fill(0.0f);
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                fill(x, y, original.PixelAddress(x, y), *mask.SampleAddress(x, y), *glow.SampleAddress(x, y));
    }

    Rect area;
    SingleChannelImage<unsigned char> mask;
    SingleChannelImage<float> glow;
    Image<unsigned char> original;
};

TEST(DripRendererTest, DripChangesNoPixelOutsideItsWorkRectangle)
{
    // Drips of several sizes on a flat edge, with noise: every pixel that
    // drawing one changes lies in its work rectangle.
    const DripPicture picture(Rect(0, 0, 120, 160),
                              [](int32_t x, int32_t y, unsigned char* p, unsigned char& m, float& g) {
                                  p[0] = static_cast<unsigned char>(x * 2);
                                  p[1] = static_cast<unsigned char>(y);
                                  p[2] = 90;
                                  p[3] = y < 40 ? 255 : 0;
                                  m = y < 40 ? 255 : 0;
                                  g = y < 40 ? 1.0f : 0.0f;
                              });
    const Rect& area = picture.area;
    const SingleChannelImage<unsigned char>& mask = picture.mask;
    const SingleChannelImage<float>& glow = picture.glow;
    const Image<unsigned char>& original = picture.original;
    const MaskRegions regions = FlatRegions({{0, 120}}, 40);
    const NoiseField<double> noise(DoublePoint(6, 9), 0.5, 7, 1.0, false, IntPoint(), true);
    const Settings settings = Settings::Read(DefaultDripParameters());
    const DripShading shading(settings, original.format);
    struct Case {
        double radius, length;
        int32_t x, y;
    };
    const Case cases[] = {{6.0, 20.0, 60, 34}, {2.5, 60.0, 5, 36}, {11.0, 90.0, 110, 30}, {4.0, 200.0, 40, 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.radius) + " at " + std::to_string(c.x));
        Image<unsigned char> work(kRGBA, area);
        work.CopyOverlapFrom(original);
        DripPlacement drip;
        drip.radius = c.radius;
        drip.length = c.length;
        drip.start = IntPoint(c.x, c.y);
        drip.region = 0;
        RenderDrip(work, mask, glow, noise, settings, shading, c.radius, c.length, drip.start, 0, regions);
        const Rect r = DripWorkRect(mask, regions, drip);
        int changed = 0;
        for (int32_t y = 0; y < 160; ++y)
            for (int32_t x = 0; x < 120; ++x)
                if (std::memcmp(work.PixelAddress(x, y), original.PixelAddress(x, y), 4) != 0) {
                    ++changed;
                    EXPECT_TRUE(r.ContainsPoint(IntPoint(x, y))) << x << ", " << y;
                }
        EXPECT_GT(changed, 0);
    }
}

TEST(DripRendererTest, BandsOfRowsAndColumnsDrawTheDripsOfOneThread)
{
    // Drips drawn one after another over a picture with noise, glow and a
    // stepped edge, on one thread and in bands on several: the pixels must
    // be the same. The drips overlap (later ones sample what earlier ones
    // drew), some reach past the picture's edges, and one is narrower than
    // the bands are many.
    const auto edge = [](int32_t x) { return 40 + (x / 25) % 3 * 4; };
    const DripPicture picture(Rect(0, 0, 150, 190),
                              [&](int32_t x, int32_t y, unsigned char* p, unsigned char& m, float& g) {
                                  const bool inside = y < edge(x);
                                  p[0] = static_cast<unsigned char>(x * 3 + y);
                                  p[1] = static_cast<unsigned char>(y * 5);
                                  p[2] = static_cast<unsigned char>(x ^ y);
                                  p[3] = inside ? 255 : static_cast<unsigned char>((x * 7) % 60);
                                  m = inside ? 255 : 0;
                                  g = inside ? 1.0f : std::max(0.0f, 1.0f - (y - edge(x)) / 20.0f);
                              });
    const Rect& area = picture.area;
    const SingleChannelImage<unsigned char>& mask = picture.mask;
    const SingleChannelImage<float>& glow = picture.glow;
    const Image<unsigned char>& original = picture.original;
    const MaskRegions regions = FlatRegions({{0, 150}}, 44);
    const NoiseField<double> noise(DoublePoint(6, 9), 0.5, 7, 1.0, false, IntPoint(), true);
    Settings settings = Settings::Read(DefaultDripParameters());
    settings.coverage = 70;
    const DripShading shading(settings, original.format);
    struct Drip {
        double radius, length;
        int32_t x, y;
    };
    const Drip drips[] = {{9.0, 60.0, 50, 34}, {7.0, 90.0, 58, 36}, {12.0, 200.0, 66, 30},
                          {1.5, 40.0, 20, 40}, {10.0, 70.0, 3, 33}, {8.0, 120.0, 146, 35}};
    const auto draw = [&](int threads) {
        Image<unsigned char> work(kRGBA, area);
        work.CopyOverlapFrom(original);
        for (const Drip& d : drips)
            RenderDrip(work, mask, glow, noise, settings, shading, d.radius, d.length, IntPoint(d.x, d.y), 0, regions,
                       threads);
        return work;
    };
    const Image<unsigned char> one = draw(1);
    int64_t changed = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
        changed += std::memcmp(one.PixelAddress(0, y), original.PixelAddress(0, y), 150 * 4) != 0;
    ASSERT_GT(changed, 100);
    for (const int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        const Image<unsigned char> many = draw(threads);
        for (int32_t y = 0; y < 190; ++y)
            ASSERT_EQ(std::memcmp(one.PixelAddress(0, y), many.PixelAddress(0, y), 150 * 4), 0) << "row " << y;
    }
}

TEST(DripRendererTest, BandFadesTowardItsTopOverAPartlyTransparentSelection)
{
    // A flat edge below row 29 of a selection 40 wide, work pixels grey at
    // alpha 100, a drip of radius 6 and length 20 on column 20 starting at
    // row 24, no noise. Its roots are row 28, its band rows 23..28 (d = 5);
    // the band samples itself, its alpha 2 (1 - SmoothFalloff((y - 23) / 5))
    // x BiasedSmoothFalloff(|x - 20| / 12, 0.5) is composited over alpha 100.
    InstallCopyingColorConversion();
    const Rect area(0, 0, 40, 80);
    Image<unsigned char> work(kRGBA, area);
    SingleChannelImage<unsigned char> mask(area);
    SingleChannelImage<float> glow(area.Inflated(1));
    glow.Fill(0.0f);
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            unsigned char* p = work.PixelAddress(x, y);
            p[0] = p[1] = p[2] = 100;
            p[3] = y < 30 ? 100 : 0;
            *mask.SampleAddress(x, y) = y < 30 ? 255 : 0;
            *glow.SampleAddress(x, y) = y < 30 ? 1.0f : 0.0f;
        }
    const MaskRegions regions = FlatRegions({{0, 40}}, 30);
    const NoiseField<double> silent(DoublePoint(10, 10), 0.0, 1, 1.0, false, IntPoint(), true);
    Settings settings = Settings::Read(DefaultDripParameters());
    settings.dribble = 0;
    const DripShading shading(settings, work.format);
    ASSERT_EQ(RenderDrip(work, mask, glow, silent, settings, shading, 6.0, 20.0, IntPoint(20, 24), 0, regions), 0);
    struct Case {
        int32_t x, y;
        int32_t alpha; ///< band alpha a over 100: a + 100 (255 - a) / 255
    };
    const Case cases[] = {{20, 22, 100},     {20, 23, 100}, {20, 24, 40 + 84}, {20, 25, 163 + 36},
                          {20, 26, 255},     {22, 24, 38 + 85}, {23, 24, 35 + 86}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const unsigned char* p = work.PixelAddress(c.x, c.y);
        EXPECT_EQ(p[3], c.alpha);
        EXPECT_EQ(p[0], 100);
    }
}

TEST(DripRendererTest, RowCrossings)
{
    struct Case {
        const char* name;
        std::vector<double> h;
        double xl, xr;
    };
    const Case cases[] = {
        {"never positive", {-1.0, -2.0, 0.0}, 0.0, 0.0},
        // from -1 at 11 to 1 at 12: 11.5; from 3 at 13 to -1 at 14: 13.75
        {"inside", {-2.0, -1.0, 1.0, 3.0, -1.0, -4.0}, 11.5, 13.75},
        // positive at the start: the crossing lies one column before it
        {"positive at the start", {2.0, 1.0, -1.0}, 9.0, 11.5},
        // still inside at the end: the right edge of the row
        {"positive at the end", {-1.0, 1.0, 2.0, 0.5}, 10.5, 14.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double xl = -7.0;
        double xr = -7.0;
        DripRowCrossings(c.h.data(), static_cast<int32_t>(c.h.size()), 10, xl, xr);
        EXPECT_DOUBLE_EQ(xl, c.xl);
        EXPECT_DOUBLE_EQ(xr, c.xr);
    }
}

/// Reference renders on a 96 x 72 picture through a soft ellipse, of the
/// factory presets and of larger drips in pixel sizes: any change of a kernel
/// constant changes one of them.
TEST_F(DripRenderTest, SettingsRenderTheirReferencePictures)
{
    struct Case {
        const char* name; ///< a factory preset file, or "pixel sizes"
        PixelFormat format;
        uint64_t checksum8;
        uint64_t checksum16;
    };
    const Case cases[] = {
        {"Factory Default.f1s", kRGB, 0xb8d235a3d43eaa95ull, 0x2d6ec6c3e9663df0ull},
        {"Paint__Thick Gloss Drips.f1s", kRGB, 0x7802c4215463c7f9ull, 0xe13b8fc1629be7d2ull},
        {"Melting__Wax Sag.f1s", kRGB, 0x902805fe16131420ull, 0x7cb6ebf55c98ef9dull},
        {"Slime__Wobbly Ooze.f1s", kRGB, 0xbc5978d2a068211cull, 0x12ed5c7ec2ed3740ull},
        {"pixel sizes", kRGB, 0x65c3b0ec05358091ull, 0xff02f2ff9a80c14aull},
        // drips over partly transparent pixels
        {"pixel sizes", kRGBA, 0xbce5c88102d9d3feull, 0xd607e6bf68d8428cull},
    };
    MakeDripFilter(); // the registry types the presets' values
    for (const Case& c : cases) {
        ParameterMap map = NewParameterMap();
        if (std::string(c.name) == "pixel sizes")
            map = WithValues(PixelDefaults(), {{kDripWidth, SizeValueText(kScalingModeFixed, 9)},
                                         {kDripLength, SizeValueText(kScalingModeFixed, 40)}});
        else
            ASSERT_TRUE(ReadPresetFile(QStringLiteral(DIDORA_PRESET_SOURCE_DIR "/Didora/Drip/") + c.name, map));
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (c.format.hasAlpha ? " RGBA, " : " RGB, ") + std::to_string(bytes * 8));
            const auto source = MakeTestImage(96, 72, bytes, c.format, 11);
            const RenderTestResult r = Render(map, source, c.format, MakeEllipseMask(Rect(10, 4, 80, 44), bytes, 3.0));
            ASSERT_EQ(r.result.Code(), 0);
            EXPECT_EQ(SampleChecksum(*r.output), bytes == 1 ? c.checksum8 : c.checksum16)
                << "0x" << std::hex << SampleChecksum(*r.output);
        }
    }
}

TEST_F(DripRenderTest, ExtremeValuesOfEveryParameterFinish)
{
    const std::vector<Setting> variants = {{"melting", {}},
                                           {"drips only", {{kMeltLength, SizeValueText(kScalingModeFixed, 0)}}}};
    effecttest::ExpectExtremeValuesFinish(MakeDripFilter(), PixelDefaults(), Declarations(), variants);
}

} // namespace
} // namespace didora::drip
