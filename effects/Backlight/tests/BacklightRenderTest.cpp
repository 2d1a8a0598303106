// Backlight renders through the real drivers: the same picture for any
// thread count and chunking at both depths, the default setting on a
// soft-edged RGBA shape, the settings that leave the image alone, the
// outline band, the fixed-point light reads far from the origin, and
// settings at every extreme.

#include "effects/Backlight/BacklightDistanceTransform.h"
#include "effects/Backlight/BacklightFilter.h"
#include "effects/Backlight/BacklightRenderStageTask.h"
#include "effects/Backlight/BacklightSampling.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"
#include "image/core/KWResult.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>
#include <vector>

namespace didora::backlight {
namespace {

const auto DefaultBacklightParameters = &effecttest::EffectDefaults<BacklightFilter>;
const auto MakeBacklightFilter = &effecttest::MakeDeclaredEffect<BacklightFilter>;
const auto SizeText = &effecttest::SizeValueText;

using effecttest::BufferSample;

// Three colour components plus alpha make four channels, with alpha at index 3; the channel loops
// below that run to 4 depend on this.
const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

using effecttest::Setting;
const auto With = &effecttest::WithSetting<BacklightFilter>;

// Streaks come from seeded noise, so a pixel's value has to follow from its position and the seed,
// not from the thread or chunk that draws it. The settings vary mode, slice count, blur, drift,
// expansion and streaks to take the render through different paths.
TEST(BacklightRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"fill", {{kMode, kModeFill}}},
        {"twenty slices, blurred, drifting up and right",
         {{kSlices, 20},
          {kBlur, SizeText(kScalingModeFixed, 4)},
          {kInPreview, QStringLiteral("45|30 1179870840")},
          {kOpacity, 80}}},
        {"no expansion, coarse streaks",
         {{kExpand, 0}, {kStreakSize, SizeText(kScalingModeFixed, 30)}, {kStreaks, 100}}},
        {"wide expansion, no streaks", {{kExpand, 200}, {kStreaks, 0}, {kRandomSeed, 17}}},
    };
    effecttest::ExpectSettingsRenderInvariant<BacklightFilter>(settings, Rect(45, 35, 105, 80));
}

TEST(BacklightRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    const Setting fill = {"fill, slices, blurred",
                          {{kMode, kModeFill}, {kSlices, 10}, {kBlur, SizeText(kScalingModeFixed, 3)}}};
    // The braced list lives until the loop ends, so holding its maps by reference is valid.
    for (const ParameterMap& map : {DefaultBacklightParameters(), With(fill)})
        effecttest::ExpectScaledRenderInvariance(MakeBacklightFilter(), map, 0.5, 24);
}

/// Renders an RGBA picture through a soft-edged elliptical selection.
RenderTestResult RenderShape(const ParameterMap& map, int32_t bytesPerSample, int threads, int chunkEdge,
                             boost::shared_ptr<KWImageBuffer>* sourceOut = nullptr)
{
    const boost::shared_ptr<KWImageBuffer> source = MakeTestImage(120, 96, bytesPerSample, kRgba, 4);
    // The caller shares ownership of the very picture that was rendered, which it needs to find
    // the changed pixels. A null pointer skips this.
    if (sourceOut)
        *sourceOut = source;
    RenderTestOptions options;
    options.threads = threads;
    options.chunkEdge = chunkEdge;
    // The selection leaves 40 pixels free at the left and right and 30 above and below, room in
    // which projected light can show.
    options.selection = Rect(40, 30, 80, 66);
    options.mask = MakeEllipseMask(options.selection, bytesPerSample, 5.0);
    return RenderForTest(MakeBacklightFilter(), source, kRgba, map, options);
}

// The test asks two things at each depth: that light really falls outside the selection, and that
// five threads with small chunks give the same picture as one thread.
TEST(BacklightRenderTest, DefaultsProjectLightAroundASoftEdgedShape)
{
    for (int32_t depth = 1; depth <= 2; ++depth) {
        SCOPED_TRACE(depth == 1 ? "8-bit" : "16-bit");
        boost::shared_ptr<KWImageBuffer> source;
        const RenderTestResult first = RenderShape(DefaultBacklightParameters(), depth, 1, 0, &source);
        ASSERT_EQ(first.result.Code(), KWResult::Done);
        int64_t changedOutside = 0; // the light reaches beyond the shape
        for (int32_t y = 0; y < 96; ++y) {
            for (int32_t x = 0; x < 120; ++x) {
                // The whole selection rectangle is skipped, including the corners outside the
                // ellipse, so the count holds just pixels the light must have travelled to.
                if (Rect(40, 30, 80, 66).ContainsPoint(x, y))
                    continue;
                bool differs = false;
                for (int32_t c = 0; c < 4; ++c)
                    differs = differs || BufferSample(*first.output, x, y, c) != BufferSample(*source, x, y, c);
                // The bool adds 1 per pixel however many channels differ. Of the 120 x 96 - 40 x
                // 36 = 10080 pixels outside the rectangle, more than 500 must change.
                changedOutside += differs;
            }
        }
        EXPECT_GT(changedOutside, 500);

        const RenderTestResult other = RenderShape(DefaultBacklightParameters(), depth, 5, 32);
        ASSERT_EQ(other.result.Code(), KWResult::Done);
        const ImageComparison c = CompareImages(*first.output, *other.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
    }
}

// The result must equal the source bit for bit, not just look alike. In the first setting the
// angle of 120 has no effect because the distance is 0.
TEST(BacklightRenderTest, SettingsWithoutLightLeaveTheImageAlone)
{
    const Setting settings[] = {
        {"slices below 100 without expansion or drift",
         {{kSlices, 50}, {kExpand, 0}, {kInPreview, QStringLiteral("120|0 1179869540")}}},
        {"no opacity, outline", {{kOpacity, 0}}},
        {"no opacity, fill", {{kOpacity, 0}, {kMode, kModeFill}}},
    };
    for (const Setting& s : settings) {
        for (int32_t depth = 1; depth <= 2; ++depth) {
            for (const PixelFormat& format : {kRgba, kRgb}) {
                SCOPED_TRACE(std::string(s.name) + (depth == 1 ? ", 8-bit" : ", 16-bit") +
                             (format.hasAlpha ? ", RGBA" : ", RGB"));
                const boost::shared_ptr<KWImageBuffer> source = MakeTestImage(90, 70, depth, format, 6);
                RenderTestOptions options;
                options.threads = 3;
                // The soft mask spans the whole picture, so partly covered pixels are tested too:
                // blending them must give back the source value without a rounding error.
                options.mask = MakeEllipseMask(source->bounds, depth, 4.0);
                const RenderTestResult r = RenderForTest(MakeBacklightFilter(), source, format, With(s), options);
                ASSERT_EQ(r.result.Code(), KWResult::Done);
                const ImageComparison c = CompareImages(*source, *r.output);
                EXPECT_TRUE(c.Identical()) << c.Describe();
            }
        }
    }
}

// With a band width of 3 the light rises from 0 at -2.5 to full at -1.5, stays full up to 0.5 and
// falls to 0 at 1.5. At -2.0 the ramp stands at 0.5, and 0.5 x 32768 = 16384; at 1.0 the outer
// ramp gives the same.
TEST(BacklightRenderTest, OutlineBandRampsAcrossTheSelectionEdge)
{
    SingleChannelImage<unsigned short> light(Rect(0, 0, 8, 1));
    // A fill other than 0 tells a pixel the band left alone from one it set to 0.
    light.Fill(7);
    // The band writes into this same image, which is why the results are read back from light.
    BacklightDistanceTransform<unsigned char> band(light, 3.0, 1.0f);
    const struct {
        double distance; ///< signed, negative inside the selection
        float intensity;
        int32_t expected; ///< 7: left as it was
    } cases[] = {
        {-3.0, 1.0f, 7},                         // beyond the band's inner end
        {-2.5, 1.0f, 7},                         // e = 0
        {-2.0, 1.0f, 16384},                     // half way up the inner ramp
        {-1.5, 1.0f, 32768},                     // full from d - 1.5 inside
        {0.0, 1.0f, 32768},  {0.5, 1.0f, 32768}, // full up to 0.5 outside
        {1.0, 1.0f, 16384},                      // half way down the outer ramp
        {1.5, 1.0f, 7},                          // beyond the band
        {0.0, 0.5f, 16384},                      // the intensity scales the band
        {0.0, 3.0f, 32768},                      // limited to full light
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // VisitPixel may overwrite the pixel, so the fill is renewed before each case; otherwise
        // an expected 7 could fail on the value of the case before.
        light.Fill(7);
        band.intensity = c.intensity;
        band.VisitPixel(IntPoint(3, 0), DoublePoint(0.0, 0.0), c.distance);
        EXPECT_EQ(*light.SampleAddress(3, 0), c.expected);
    }
    // There is nothing to compare here: x = 30 lies outside the 8-pixel-wide image, and the call
    // must return without writing.
    band.VisitPixel(IntPoint(30, 0), DoublePoint(), 0.0); // beyond the light image: ignored
}

TEST(BacklightRenderTest, FixedPointSamplesAreBilinearAndFloorNegativeCoordinates)
{
    // The rectangle lies around the origin so that negative coordinates hit real pixels and
    // rounding toward zero would show.
    SingleChannelImage<unsigned short> light(Rect(-2, -2, 2, 2));
    light.Fill(0);
    *light.SampleAddress(-1, -1) = 1000;
    *light.SampleAddress(0, -1) = 3000;
    *light.SampleAddress(-1, 0) = 5000;
    *light.SampleAddress(0, 0) = 7000;
    // For (-32768, -65536) the shift gives pixel -1 and fraction 32768, so 1000 and 3000 mix to
    // 2000. For (32768, 32768) each weight is 16384, and 7000 x 16384 >> 16 = 1750. Cut to 32
    // bits, 1 << 40 would become 0 and the last case would read 7000.
    const struct {
        int64_t x, y;
        uint32_t expected;
    } cases[] = {
        {-65536, -65536, 1000},
        {-32768, -65536, 2000},      // half way to the right neighbour
        {-65536, -32768, 3000},      // half way down
        {-32768, -32768, 4000},      // the centre of the four
        {0, 0, 7000},                // exactly on a pixel
        {32768, 32768, 1750},        // a quarter of (0, 0), zeros right and below
        {-10 * 65536, 5 * 65536, 0}, // outside: the outside value
        {(int64_t(1) << 40), 0, 0},  // far beyond 32-bit pixel coordinates
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(SampleBilinearFixed(light, c.x, c.y), c.expected);
    }
}

/// Projects a light pattern over an output bounds rectangle whose left edge
/// lies at `left`, returning the layer (16-bit).
std::unique_ptr<Image<unsigned short>> ProjectAt(int32_t left, const ParameterMap& map)
{
    const Rect R0(left, 10, left + 64, 58);
    RenderContext<unsigned short> context;
    context.parameters = &map;
    context.scaledSelectionRect = R0;
    // The reference rectangle stays at the origin whatever left is, so sizes taken from it are
    // equal for both positions.
    context.referenceRect = Rect(0, 0, 64, 48);
    const BacklightGeometry geometry(Settings::Read(map), context.referenceRect, 1.0, R0);
    SingleChannelImage<unsigned short> light(geometry.A);
    // Slices also read beyond the light's rectangle; those reads must count as dark.
    light.outsideValue = 0;
    for (int32_t y = geometry.A.top; y < geometry.A.bottom; ++y)
        for (int32_t x = geometry.A.left; x < geometry.A.right; ++x) {
            // Offsets are taken from the centre of R0, (left + 32, 34), so the pattern is the same
            // at any position. It is a disc about 12 pixels in radius whose values run from 19556
            // to 20444 across x, so a sideways shift changes the samples.
            const int32_t dx = x - left - 32;
            const int32_t dy = y - 34;
            *light.SampleAddress(x, y) = static_cast<unsigned short>(dx * dx + dy * dy < 150 ? 20000 + 37 * dx : 0);
        }
    PixelFormat format(ColorModelRGB, 3, true);
    std::unique_ptr<Image<unsigned short>> layer(
        new Image<unsigned short>(format, Rect::Intersection(geometry.A.United(geometry.C), R0.Inflated(20))));
    // ProjectSlices is called directly and gets its light, layer and geometry as arguments, so the
    // task is built with a null first argument and an empty image pointer. The context and the map
    // it points to must outlive the task.
    BacklightRenderStageTask<unsigned short> task(nullptr, &context, boost::shared_ptr<Image<unsigned short>>());
    task.ProjectSlices(Settings::Read(map), light, 30.0, *layer, geometry, R0, nullptr);
    return layer;
}

// In 16.16 fixed point 40000 is 2621440000, more than a signed 32-bit number holds. Coordinates
// kept too narrow would therefore make the far layer differ from the near one.
TEST(BacklightRenderTest, SlicesLandAlikeBeyondThirtyTwoThousandPixels)
{
    ParameterMap map = DefaultBacklightParameters();
    map.insert(kSlices, 30);
    map.insert(kExpand, 100);
    map.insert(kInPreview, QStringLiteral("0|0 1179870840"));
    const std::unique_ptr<Image<unsigned short>> near = ProjectAt(0, map);
    const std::unique_ptr<Image<unsigned short>> far = ProjectAt(40000, map);
    // The loop below uses the near layer's size for both, so unequal sizes must stop the test
    // before any pixel is read.
    ASSERT_EQ(near->Width(), far->Width());
    ASSERT_EQ(near->Height(), far->Height());
    int64_t lit = 0;
    for (int32_t y = 0; y < near->Height(); ++y) {
        for (int32_t x = 0; x < near->Width(); ++x) {
            // Each address counts from its own layer's corner, so pixels are paired by their place
            // in the layer and not by absolute coordinates.
            const unsigned short* a = near->PixelAddress(near->Bounds().left + x, near->Bounds().top + y);
            const unsigned short* b = far->PixelAddress(far->Bounds().left + x, far->Bounds().top + y);
            for (int32_t c = 0; c < 4; ++c)
                ASSERT_EQ(a[c], b[c]) << x << ", " << y << " channel " << c;
            lit += a[3] > 0;
        }
    }
    // The disc itself has roughly 470 pixels, so a count above 1000 shows that the slices spread;
    // two empty layers would also be equal.
    EXPECT_GT(lit, 1000); // the slices cover the layer well beyond the light
}

} // namespace
} // namespace didora::backlight
