// Bevel renders through the real drivers: the same picture for any thread
// count and chunking at both depths, the default setting on a soft-edged
// RGBA shape, the pixels the effect leaves alone, the single-precision
// lighting, and settings at every extreme.

#include "effects/Bevel/BevelFilter.h"
#include "effects/Bevel/BevelRenderStageTask.h"
#include "effects/Bevel/BevelShading.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/LightingModel.h"
#include "image/core/FourCC.h"
#include "image/core/KWResult.h"
#include "surfaces/BevelSettings.h"
#include "surfaces/LightingModelFloat.h"
#include "surfaces/SurfaceShading.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace didora::bevel {
namespace {

// Renders small generated pictures through RenderForTest and mostly compares two results sample
// for sample: one from the usual route, the other with different threads or chunks, another
// internal route, or a fresh filter. The internal routes are chosen by process-wide switches,
// which a test sets just before a render and puts back right after it, ahead of any assertion that
// could leave the test. Other tests check properties of a single picture, such as untouched pixels
// or alpha. The last ones call the shading and geometry functions directly with numbers.
const auto DefaultBevelParameters = &effecttest::EffectDefaults<BevelFilter>;
const auto MakeBevelFilter = &effecttest::MakeDeclaredEffect<BevelFilter>;
const auto SizeText = &effecttest::SizeValueText;

// The result is signed so that callers can subtract two samples and take the absolute value.
int32_t Sample(const KWImageBuffer& b, int32_t x, int32_t y, int32_t c)
{
    return static_cast<int32_t>(effecttest::BufferSample(b, x, y, c));
}

/// The picture with its alpha replaced by `shape` (one channel, same bounds
/// and depth).
boost::shared_ptr<KWImageBuffer> WithAlphaFrom(const boost::shared_ptr<KWImageBuffer>& picture,
                                               const KWImageBuffer& shape)
{
    // Alpha is taken to be the last channel, so the picture must have one; in a picture without
    // alpha this would overwrite a colour. The buffer is changed in place and the same pointer is
    // returned.
    const int32_t alpha = picture->channels - 1;
    // Coordinates are the picture's own, so `shape` has to cover all of its bounds. Copying
    // bytesPerSample bytes serves both depths without interpreting the value.
    for (int32_t y = picture->bounds.top; y < picture->bounds.bottom; ++y)
        for (int32_t x = picture->bounds.left; x < picture->bounds.right; ++x)
            std::memcpy(picture->SampleAddress(x, y, alpha), shape.SampleAddress(x, y, 0),
                        static_cast<size_t>(picture->bytesPerSample));
    return picture;
}

// The number counts the colours without alpha: RGBA is 3 colours plus alpha at channel 3.
const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

using effecttest::Setting;
// A Setting lists only what differs from the defaults, so an empty list renders the declared
// defaults.
const auto With = &effecttest::WithSetting<BevelFilter>;

/// Four threads in 64-pixel chunks over a soft ellipse selection inside a
/// 150 x 110 picture: the set-up of the tests that render one setting in
/// several ways.
RenderTestOptions EllipseSelection(int32_t bytes)
{
    RenderTestOptions options;
    options.threads = 4;
    options.chunkEdge = 64;
    // At 110 x 80 the selection is larger than one 64-pixel chunk in both directions, so borders
    // between cells run through the bevel, where a seam would show. The mask is made in the depth
    // the caller asks for, which the callers match to their source.
    options.selection = Rect(20, 15, 130, 95);
    options.mask = MakeEllipseMask(options.selection, bytes, 5.0);
    return options;
}

TEST(BevelRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    // The rows differ in what a cell needs from beyond its own border: outside placement, surface
    // patterns, smoothed distances, rounded corners, a plateau left unshaded and a custom profile
    // curve.
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"outside placement, fixed width",
         {{kPlacement, BevelPlacementOutside}, {kWidth, SizeText(kScalingModeFixed, 9)}}},
        {"pits", {{kSurface, BevelSurfacePits}, {kBumpSpacing, SizeText(kScalingModeFixed, 12)}}},
        {"lumps", {{kSurface, BevelSurfaceLumps}, {kBumpDepth, 80}}},
        {"rough", {{kSurface, BevelSurfaceRough}, {kBumpSpacing, SizeText(kScalingModeFixed, 6)}}},
        {"smoothed, rounded corners", {{kSmoothness, 60.0}, {kRoundCorners, 50}}},
        {"flat plateau, darkened",
         {{kShadeInterior, false}, {kDarkenDeep, 100}, {kWidth, SizeText(kScalingModeFixed, 6)}}},
        {"outside, smoothed, custom profile",
         {{kPlacement, BevelPlacementOutside},
          {kSmoothness, 80.0},
          {kProfile, QStringLiteral("CustomCurve: 4 0 1 0 0.3 0.2 1 0.6 0.8 0 1 0 0 1650676785 1650611504")}}},
    };
    effecttest::ExpectSettingsRenderInvariant<BevelFilter>(settings, Rect(20, 15, 130, 95));
}

TEST(BevelRenderTest, TheRendersFieldHoldsWhatEachCellWouldBuild)
{
    // The distance field is made once for the whole area; every cell built its
    // own before. Both must give the same picture, bevels outside the selection,
    // smoothed and with rounded corners included.
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"outside, smoothed, rounded",
         {{kPlacement, BevelPlacementOutside},
          {kSmoothness, 70.0},
          {kRoundCorners, 40},
          {kWidth, SizeText(kScalingModeFixed, 11)}}},
        {"inside, smoothest, rough", {{kSmoothness, 100.0}, {kSurface, BevelSurfaceRough}}},
        {"outside, percent", {{kPlacement, BevelPlacementOutside}, {kSmoothness, 35.0}}},
    };
    for (const Setting& s : settings) {
        // One byte per sample is the 8-bit picture and two bytes the 16-bit one; the two depths
        // are rendered and compared separately.
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(s.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const auto source = MakeTestImage(150, 110, bytes, kRgba, 8);
            RenderTestOptions options = EllipseSelection(bytes);
            const RenderTestResult prepared = RenderForTest(MakeBevelFilter(), source, kRgba, With(s), options);
            // From here on each cell builds its own distance field. The first render ran with the
            // switch off and used the field made once for the whole area.
            UseCellFieldsForTests(true);
            const RenderTestResult cells = RenderForTest(MakeBevelFilter(), source, kRgba, With(s), options);
            // Switched back before the assertions: ASSERT_EQ returns from the test on failure, and
            // a switch left on would change the route of the tests that run later in the same
            // process.
            UseCellFieldsForTests(false);
            ASSERT_EQ(prepared.result.Code(), KWResult::Done);
            ASSERT_EQ(cells.result.Code(), KWResult::Done);
            const ImageComparison c = CompareImages(*cells.output, *prepared.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

TEST(BevelRenderTest, AFieldStartedBeforeTheMeasurementEndsIsKeptOnlyForTheMeasuredWidth)
{
    // A full-size render starts the distance field for the width a large
    // selection measures while the measurement goes on. The picture is that
    // of a render that waits: the field is kept when the width comes out the
    // same (the whole opaque picture) and made again when it does not (a
    // small selection); widths in pixels measure nothing.
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"percent, smoothed", {{kSmoothness, 60.0}, {kWidth, SizeText(kScalingModeAdaptive, 100)}}},
        {"fixed", {{kWidth, SizeText(kScalingModeFixed, 9)}}},
    };
    // The count is not reset between tests, so only its rise during this test says anything.
    const int keptBefore = EarlyFieldsKeptForTests();
    for (const Setting& s : settings) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            for (bool selection : {false, true}) {
                SCOPED_TRACE(std::string(s.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit") +
                             (selection ? ", ellipse" : ", whole picture"));
                // The two selections need different pictures: the opaque RGB one is rendered
                // whole, where the width guessed for a large selection should hold, and the RGBA
                // one gets the ellipse, where it should not.
                const auto source = MakeTestImage(300, 120, bytes, selection ? kRgba : kRgb, 8);
                RenderTestOptions options;
                options.threads = 4;
                // This replaces all the options, the thread count included; EllipseSelection asks
                // for four threads as well.
                if (selection)
                    options = EllipseSelection(bytes);
                const PixelFormat& format = selection ? kRgba : kRgb;
                // The reference render relies on early fields being off, the state that the switch
                // below is returned to after every pass.
                const RenderTestResult waited = RenderForTest(MakeBevelFilter(), source, format, With(s), options);
                UseEarlyFieldsForTests(true);
                const RenderTestResult early = RenderForTest(MakeBevelFilter(), source, format, With(s), options);
                UseEarlyFieldsForTests(false);
                ASSERT_EQ(waited.result.Code(), KWResult::Done);
                ASSERT_EQ(early.result.Code(), KWResult::Done);
                const ImageComparison c = CompareImages(*early.output, *waited.output);
                EXPECT_TRUE(c.Identical()) << c.Describe();
            }
        }
    }
    // Equal pictures would also result if no early field were ever used. The rise shows that at
    // least one was kept, so the comparison above did cover that route.
    EXPECT_GT(EarlyFieldsKeptForTests(), keptBefore);
}

// A render may begin while the picture's pixels are still being decoded:
// the measurement and the field are made from the selection alone, and the
// cells light the pixels once they are all there. A picture whose pixels
// never all come fails the render.
TEST(BevelRenderTest, RendersWhileThePixelsAreStillArriving)
{
    // Each depth is tried with a decoder that delivers and with one that reports failure.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        for (bool complete : {true, false}) {
            SCOPED_TRACE(std::string(bytes == 1 ? "8-bit" : "16-bit") + (complete ? ", arrives" : ", never all"));
            const auto source = MakeTestImage(300, 120, bytes, kRgb, 8);
            RenderTestOptions options;
            options.threads = 4;
            const RenderTestResult reference =
                RenderForTest(MakeBevelFilter(), source, kRgb, DefaultBevelParameters(), options);
            ASSERT_EQ(reference.result.Code(), KWResult::Done);

            // This buffer has the same bounds, depth and channels as the finished source, so the
            // two renders differ only in when the pixels are there.
            const boost::shared_ptr<KWImageBuffer> arriving(
                new KWImageBuffer(source->bounds, source->bytesPerSample, source->channels));
            // Zeros make a premature read visible: a cell that lit the pixels too early would work
            // on black and differ from the reference. The size is computed in size_t from the row
            // length, so padding is cleared too.
            std::memset(arriving->data, 0, static_cast<size_t>(arriving->rowBytes) * size_t(arriving->Height()));
            auto arrival = std::make_shared<SourceArrival>();
            options.sourceArrival = arrival;
            // The lambda captures the buffers and the arrival by reference, so the thread must end
            // before this scope does. The pause leaves the render time to start on the empty
            // buffer.
            std::thread decoder([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
                if (complete)
                    arriving->CopyRectFrom(source->bounds, *source);
                // Arrive comes after the copy, because it announces that the pixels can be read.
                // Passing false reports that they will not all come, and the render must then end
                // instead of waiting on.
                arrival->Arrive(complete);
            });
            const RenderTestResult late =
                RenderForTest(MakeBevelFilter(), arriving, kRgb, DefaultBevelParameters(), options);
            // Joined before anything can leave the scope: destroying a std::thread that is still
            // joinable terminates the program, and both a failed assertion and the `continue`
            // below would do that.
            decoder.join();
            if (!complete) {
                // A failed arrival must give the result Failed, and there is no picture to compare
                // in that case.
                EXPECT_EQ(late.result.Code(), KWResult::Failed);
                continue;
            }
            ASSERT_EQ(late.result.Code(), KWResult::Done);
            const ImageComparison c = CompareImages(*late.output, *reference.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

TEST(BevelRenderTest, ARenderAfterAnotherOnTheSameFilterGivesWhatAFreshFilterGives)
{
    // The filter's pipeline keeps the measurement, the mask's work image and
    // the distance field of a render for the next one of the same selection
    // (the field when only the height, surface or light move). Each case renders
    // `before` and then `after` on one filter: the second picture must be
    // the one a fresh filter renders, whatever was kept or had to be made
    // again (the width, the edges, the corners, the placement, the
    // selection, the scale).
    struct Case {
        const char* name;
        Setting before;
        Setting after;
        bool otherSelection;
        double scale;
        /// The other selection has the same bounds and other samples.
        bool sameBounds = false;
    };
    const Setting defaults = {"defaults", {}};
    // Each row changes something a kept intermediate may depend on, or something it should not
    // depend on. Width, smoothness, corners, placement and mask concern the distance field;
    // height, surface, darkening and the plateau concern only the lighting. Several rows start
    // from a non-default setting, so that what is kept from the first render already holds rounded
    // corners or smoothed distances.
    const std::vector<Case> cases = {
        {"a wider width in percent",
         defaults,
         {"width 80 %", {{kWidth, SizeText(kScalingModeAdaptive, 80)}}},
         false,
         1.0},
        {"a fixed width", defaults, {"fixed width", {{kWidth, SizeText(kScalingModeFixed, 9)}}}, false, 1.0},
        {"softer edges", defaults, {"smoothness 60", {{kSmoothness, 60.0}}}, false, 1.0},
        {"no soft edges", defaults, {"smoothness 0", {{kSmoothness, 0.0}}}, false, 1.0},
        {"rounded corners", defaults, {"round corners 50", {{kRoundCorners, 50}}}, false, 1.0},
        {"rounded corners, another width",
         {"round corners 50", {{kRoundCorners, 50}}},
         {"round corners 50, width 20 %", {{kRoundCorners, 50}, {kWidth, SizeText(kScalingModeAdaptive, 20)}}},
         false,
         1.0},
        {"outside placement",
         defaults,
         {"outside", {{kPlacement, BevelPlacementOutside}, {kWidth, SizeText(kScalingModeAdaptive, 60)}}},
         false,
         1.0},
        {"another selection", defaults, defaults, true, 1.0},
        {"another mask in the same bounds", defaults, defaults, true, 1.0, true},
        {"another selection, another width",
         defaults,
         {"width 30 %", {{kWidth, SizeText(kScalingModeAdaptive, 30)}}},
         true,
         1.0},
        {"a higher bevel", defaults, {"height 90", {{kHeight, 90}}}, false, 1.0},
        {"a darker, rough plateau",
         defaults,
         {"darkened, rough", {{kDarkenDeep, 80}, {kShadeInterior, false}, {kSurface, BevelSurfaceRough}}},
         false,
         1.0},
        {"smoother distances",
         {"smoothness 60", {{kSmoothness, 60.0}}},
         {"smoothness 70", {{kSmoothness, 70.0}}},
         false,
         1.0},
        {"a preview's scale", defaults, {"width 70 %", {{kWidth, SizeText(kScalingModeAdaptive, 70)}}}, false, 0.5},
    };
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const auto source = MakeTestImage(150, 110, bytes, kRgba, 8);
            RenderTestOptions options = EllipseSelection(bytes);
            // Copied before any change, so the second render differs from the first just by what
            // the case asks for.
            RenderTestOptions later = options;
            if (c.otherSelection) {
                // With the same bounds only the mask's samples differ, its edge softness being 9
                // instead of 5. Recognising a selection by its rectangle alone would reuse the
                // wrong field here.
                if (!c.sameBounds)
                    later.selection = Rect(30, 10, 120, 100);
                later.mask = MakeEllipseMask(later.selection, bytes, 9.0);
            }
            // The scale row renders the whole picture both times, without selection or mask: first
            // at scale 1, then at the scale of the case.
            if (c.scale != 1.0) {
                later.scale = c.scale;
                later.selection = Rect();
                later.mask = nullptr;
                options.selection = Rect();
                options.mask = nullptr;
            }
            // The same filter object renders `before` and then `after`, which gives it something
            // to keep. The third render uses a new filter with the same setting and options as the
            // second, so a difference can come only from what was kept.
            const auto filter = MakeBevelFilter();
            const RenderTestResult first = RenderForTest(filter, source, kRgba, With(c.before), options);
            const RenderTestResult second = RenderForTest(filter, source, kRgba, With(c.after), later);
            const RenderTestResult fresh = RenderForTest(MakeBevelFilter(), source, kRgba, With(c.after), later);
            ASSERT_EQ(first.result.Code(), KWResult::Done);
            ASSERT_EQ(second.result.Code(), KWResult::Done);
            ASSERT_EQ(fresh.result.Code(), KWResult::Done);
            const ImageComparison d = CompareImages(*fresh.output, *second.output);
            EXPECT_TRUE(d.Identical()) << d.Describe();
        }
    }
}

TEST(BevelRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    // A fixed width has to be converted by the pixel scale, and outside placement also enlarges
    // the area to render, so this setting covers more of the scale handling than the defaults do.
    const Setting outside = {"outside, fixed, rough",
                             {{kPlacement, BevelPlacementOutside},
                              {kWidth, SizeText(kScalingModeFixed, 12)},
                              {kSurface, BevelSurfaceRough}}};
    for (const ParameterMap& map : {DefaultBevelParameters(), With(outside)})
        effecttest::ExpectScaledRenderInvariance(MakeBevelFilter(), map, 0.5, 24);
}

// Where the lighting's inputs stay the same (the plateau, the straight parts
// of the slope, the foot), opaque 8-bit pictures light the pixels through a
// table of every sample value and other pictures share the opacities of four
// lanes; each pixel must come out as the lanes light it alone. Wide bevels on
// a picture wide enough for long stretches, every colour count the tables
// serve and a picture with alpha, both depths, the plateau lit and left
// alone, darkened, outside, with and without a selection, in one cell and in
// many.
TEST(BevelRenderTest, StretchesOfEqualInputsLightAsEachPixelAlone)
{
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"flat plateau, darkened, fixed width",
         {{kShadeInterior, false}, {kDarkenDeep, 60}, {kWidth, SizeText(kScalingModeFixed, 30)}}},
        {"outside, fixed width", {{kPlacement, BevelPlacementOutside}, {kWidth, SizeText(kScalingModeFixed, 25)}}},
        {"smoothed, rounded corners", {{kSmoothness, 70.0}, {kRoundCorners, 40}}},
        {"pits", {{kSurface, BevelSurfacePits}, {kBumpSpacing, SizeText(kScalingModeFixed, 12)}}},
    };
    // The three opaque formats cover 1, 3 and 4 colours, the counts the 8-bit tables serve. RGBA
    // and all 16-bit pictures take the route with four lanes sharing their opacities.
    const struct {
        const char* name;
        PixelFormat format;
    } formats[] = {
        {"RGB", kRgb},
        {"gray", PixelFormat(ColorModelGray, 1, false)},
        {"CMYK", PixelFormat(ColorModelCMYK, 4, false)},
        {"RGBA", kRgba},
    };
    for (const Setting& s : settings) {
        for (const auto& f : formats) {
            for (int32_t bytes = 1; bytes <= 2; ++bytes) {
                for (bool selected : {false, true}) {
                    // Having a selection also decides the threading: four threads in 96-pixel
                    // chunks with the ellipse, or one thread and no chunk size without it.
                    // Stretches are thus tested both whole and cut at cell borders.
                    const int threads = selected ? 4 : 1;
                    SCOPED_TRACE(testing::Message()
                                 << s.name << ", " << f.name << ", " << 8 * bytes << "-bit"
                                 << (selected ? ", selection" : "") << ", " << threads << " threads");
                    // Fields of 70 x 65 pixels alternate between flat colour and the generated
                    // picture, in 6 columns and 4 rows. The pixel at (0, 0) lies in a flat field,
                    // the one at (70, 0) in a generated one, since 1 + 0 is odd.
                    const auto source = MakeTestImage(420, 260, bytes, f.format, 5);
                    // Large flat areas, as in a photograph's sky.
                    for (int32_t y = 0; y < 260; ++y)
                        for (int32_t x = 0; x < 420; ++x)
                            if ((x / 70 + y / 65) % 2 == 0)
                                for (int32_t c = 0; c < f.format.samplesPerPixel; ++c) {
                                    // Each channel gets its own level, 90, 130, 170 and 210 in 8
                                    // bits, so mixed-up channels would be noticed. For 16 bits the
                                    // level is multiplied by 128: 210 becomes 26880, which stays
                                    // below the full value of 32768.
                                    const uint16_t v = static_cast<uint16_t>((40 * c + 90) * (bytes == 1 ? 1 : 128));
                                    if (bytes == 1)
                                        *source->SampleAddress(x, y, c) = static_cast<uint8_t>(v);
                                    else
                                        std::memcpy(source->SampleAddress(x, y, c), &v, sizeof v);
                                }
                    RenderTestOptions options;
                    options.threads = threads;
                    options.chunkEdge = threads > 1 ? 96 : 0;
                    if (selected) {
                        options.selection = Rect(30, 20, 400, 240);
                        options.mask = MakeEllipseMask(options.selection, bytes, 6.0);
                    }
                    const RenderTestResult tables =
                        RenderForTest(MakeBevelFilter(), source, f.format, With(s), options);
                    // This switch works the other way round from the two above: tables are
                    // normally on, so it is turned off for one render and has to be set to true
                    // again before the assertions.
                    UseSampleTablesForTests(false);
                    const RenderTestResult lanes = RenderForTest(MakeBevelFilter(), source, f.format, With(s), options);
                    UseSampleTablesForTests(true);
                    ASSERT_EQ(tables.result.Code(), KWResult::Done);
                    ASSERT_EQ(lanes.result.Code(), KWResult::Done);
                    const ImageComparison c = CompareImages(*lanes.output, *tables.output);
                    EXPECT_TRUE(c.Identical()) << c.Describe();
                }
            }
        }
    }
}

/// Renders the soft-edged RGBA shape (its alpha is the selection) with the
/// layer's transparency as the shape.
RenderTestResult RenderShape(const ParameterMap& map, int32_t bytesPerSample, int threads, int chunkEdge,
                             boost::shared_ptr<KWImageBuffer>* sourceOut = nullptr)
{
    // The ellipse is smaller than the picture, which leaves a margin of at least 12 fully
    // transparent pixels on every side for a bevel placed outside.
    const Rect bounds(0, 0, 120, 96);
    const boost::shared_ptr<KWImageBuffer> mask = MakeEllipseMask(Rect(16, 12, 104, 84), bytesPerSample, 6.0);
    // The ellipse mask covers only its own rectangle, while WithAlphaFrom reads the shape at every
    // pixel of the picture. It is therefore copied into a zeroed buffer of full size; without the
    // zeros the margin would hold undefined alpha.
    boost::shared_ptr<KWImageBuffer> full(new KWImageBuffer(bounds, bytesPerSample, 1));
    std::memset(full->data, 0, static_cast<size_t>(full->rowBytes) * full->Height());
    full->CopyRectFrom(mask->bounds, *mask);
    const boost::shared_ptr<KWImageBuffer> source =
        WithAlphaFrom(MakeTestImage(bounds.Width(), bounds.Height(), bytesPerSample, kRgba, 3), *full);
    // Lets a test compare the render with its input. The pointer refers to the very buffer that is
    // rendered, not to a copy.
    if (sourceOut)
        *sourceOut = source;
    RenderTestOptions options;
    options.threads = threads;
    options.chunkEdge = chunkEdge;
    // One buffer serves both as the mask and as the origin of the picture's alpha, so the two
    // agree on every pixel, soft edge included.
    options.mask = full;
    options.layerTransparencyIsMask = true;
    return RenderForTest(MakeBevelFilter(), source, kRgba, map, options);
}

TEST(BevelRenderTest, LayerTransparencyRendersAlikeForAnyThreadsAndChunks)
{
    const Setting settings[] = {
        {"inside", {}},
        {"outside", {{kPlacement, BevelPlacementOutside}, {kWidth, SizeText(kScalingModeFixed, 7)}}},
    };
    for (const Setting& s : settings) {
        for (int32_t depth = 1; depth <= 2; ++depth) {
            SCOPED_TRACE(std::string(s.name) + (depth == 1 ? ", 8-bit" : ", 16-bit"));
            // One thread without a chunk size is the reference. The variants below change only the
            // threads, only the chunks, and then both, so a failure tells which of the two
            // matters.
            const RenderTestResult first = RenderShape(With(s), depth, 1, 0);
            ASSERT_EQ(first.result.Code(), KWResult::Done);
            const struct {
                int threads;
                int edge;
            } others[] = {{6, 0}, {1, 40}, {6, 40}};
            for (const auto& o : others) {
                const RenderTestResult r = RenderShape(With(s), depth, o.threads, o.edge);
                ASSERT_EQ(r.result.Code(), KWResult::Done);
                const ImageComparison c = CompareImages(*first.output, *r.output);
                EXPECT_TRUE(c.Identical()) << o.threads << " threads, edge " << o.edge << ": " << c.Describe();
            }
        }
    }
}

TEST(BevelRenderTest, DefaultsShadeASoftEdgedShapeAndClearItsOutside)
{
    for (int32_t depth = 1; depth <= 2; ++depth) {
        SCOPED_TRACE(depth == 1 ? "8-bit" : "16-bit");
        // Filled by RenderShape, so that the input samples can be set against the output.
        boost::shared_ptr<KWImageBuffer> source;
        const RenderTestResult r = RenderShape(DefaultBevelParameters(), depth, 4, 0, &source);
        ASSERT_EQ(r.result.Code(), KWResult::Done);
        const KWImageBuffer& out = *r.output;
        // Counts colour samples, not pixels: one pixel can add up to 3.
        int64_t changed = 0;
        for (int32_t y = 0; y < out.Height(); ++y) {
            for (int32_t x = 0; x < out.Width(); ++x) {
                for (int32_t c = 0; c < 3; ++c)
                    changed += Sample(out, x, y, c) != Sample(*source, x, y, c);
                // Outside the shape the layer becomes fully transparent.
                if (Sample(*source, x, y, 3) == 0) {
                    // Source alpha 0 marks the outside of the shape. Only alpha is checked there,
                    // as the colours of a fully transparent pixel do not show.
                    EXPECT_EQ(Sample(out, x, y, 3), 0) << x << ", " << y;
                }
            }
        }
        // The count shows that the render did something, because a plain copy of the source would
        // pass the alpha checks. The pixel checked next, (60, 48), is the centre of the ellipse's
        // rectangle, as far from the soft edge as possible.
        EXPECT_GT(changed, 1000); // the bevel is lit and shaded
        // Deep inside, the lighting keeps the shape's own alpha.
        EXPECT_EQ(Sample(out, 60, 48, 3), Sample(*source, 60, 48, 3));
    }
}

TEST(BevelRenderTest, RoundCornersBeyondThePanelRoundAsStored)
{
    // The shape's alpha the render keeps falls as the corners round more:
    // 150 rounds more than the panel's 100, and 0 or less rounds nothing.
    auto keptAlpha = [](int32_t corners) {
        ParameterMap map = DefaultBevelParameters();
        map[kRoundCorners] = corners;
        // Every call goes through the same 8-bit shape, so the sums differ only through the corner
        // value.
        const RenderTestResult r = RenderShape(map, 1, 2, 0);
        EXPECT_EQ(r.result.Code(), KWResult::Done);
        int64_t sum = 0;
        // A failed EXPECT_EQ does not leave the lambda, and ASSERT_EQ cannot be used in one that
        // returns a value. The check keeps a render without output from being dereferenced.
        if (r.output)
            for (int32_t y = 0; y < r.output->Height(); ++y)
                for (int32_t x = 0; x < r.output->Width(); ++x)
                    sum += Sample(*r.output, x, y, 3);
        return sum;
    };
    const int64_t none = keptAlpha(0);
    const int64_t full = keptAlpha(100);
    const int64_t beyond = keptAlpha(150);
    // Both comparisons are strict. If the reader cut 150 down to the panel's 100, `beyond` would
    // equal `full` and the second one would fail.
    EXPECT_LT(full, none);
    EXPECT_LT(beyond, full);
    EXPECT_EQ(keptAlpha(-30), none);
}

TEST(BevelRenderTest, PixelsWithoutStrengthKeepTheSource)
{
    // The two settings cover the two sides of the bevel. In the second, smoothness 0 and a fixed
    // width of 5 confine the lighting to a narrow band, so that the interior is clearly out of its
    // reach.
    const Setting settings[] = {
        {"inside placement: outside the selection", {}},
        {"unshaded interior: the plateau",
         {{kShadeInterior, false}, {kWidth, SizeText(kScalingModeFixed, 5)}, {kSmoothness, 0.0}}},
    };
    for (const Setting& s : settings) {
        for (int32_t depth = 1; depth <= 2; ++depth) {
            for (const PixelFormat& format : {kRgba, kRgb}) {
                SCOPED_TRACE(std::string(s.name) + (depth == 1 ? ", 8-bit" : ", 16-bit") +
                             (format.hasAlpha ? ", RGBA" : ", RGB"));
                const Rect bounds(0, 0, 100, 80);
                const boost::shared_ptr<KWImageBuffer> source = MakeTestImage(100, 80, depth, format, 5);
                RenderTestOptions options;
                options.threads = 3;
                // The ellipse fills the whole picture, which leaves only the four corners outside
                // it, and its soft edge is kept narrow.
                options.mask = MakeEllipseMask(bounds, depth, 1.0);
                const RenderTestResult r = RenderForTest(MakeBevelFilter(), source, format, With(s), options);
                ASSERT_EQ(r.result.Code(), KWResult::Done);
                int64_t checked = 0;
                for (int32_t y = 0; y < 80; ++y) {
                    for (int32_t x = 0; x < 100; ++x) {
                        // Distances are measured in units of the ellipse: the centre is (49.5,
                        // 39.5), the half axes are 50 and 40, and radius 1 is the outline. The
                        // limit 1.08 lies 3.2 pixels outside it vertically and 4 horizontally; 0.6
                        // lies 16 and 20 pixels inside, well past the 5-pixel band.
                        const double dx = (x - 49.5) / 50.0;
                        const double dy = (y - 39.5) / 40.0;
                        const double radius = std::sqrt(dx * dx + dy * dy);
                        // Well outside the ellipse, or well inside the 5-pixel band.
                        const bool untouched = s.values.empty() ? radius > 1.08 : radius < 0.6;
                        // Pixels near the outline are left out, because there the soft mask edge
                        // and the bevel may change them by design.
                        if (!untouched)
                            continue;
                        ++checked;
                        for (int32_t c = 0; c < source->channels; ++c)
                            ASSERT_EQ(Sample(*r.output, x, y, c), Sample(*source, x, y, c))
                                << x << ", " << y << " channel " << c;
                    }
                }
                // Guards against a test that passes because its radius condition let hardly any
                // pixel through.
                EXPECT_GT(checked, 300);
            }
        }
    }
}

TEST(BevelRenderTest, BothDepthsGiveTheSamePictureWithinRounding)
{
    const Setting settings[] = {
        {"defaults", {}},
        {"outside, lumps", {{kPlacement, BevelPlacementOutside}, {kSurface, BevelSurfaceLumps}}},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        const Rect bounds(0, 0, 120, 90);
        const Rect selection(20, 15, 100, 75);
        // Index 0 holds the 8-bit render and index 1 the 16-bit one. Each is made with d + 1 bytes
        // per sample.
        RenderTestResult r[2];
        for (int32_t d = 0; d < 2; ++d) {
            // One picture: the 16-bit source is the 8-bit one scaled up, the
            // mask is hard-edged so both depths see the same outline.
            RenderTestOptions options;
            options.selection = selection;
            options.mask = MakeEllipseMask(selection, d + 1, 0.0);
            boost::shared_ptr<KWImageBuffer> source = MakeTestImage(120, 90, 1, kRgb, 9);
            if (d == 1) {
                boost::shared_ptr<KWImageBuffer> wide(new KWImageBuffer(bounds, 2, 3));
                for (int32_t y = 0; y < 90; ++y)
                    for (int32_t x = 0; x < 120; ++x)
                        for (int32_t c = 0; c < 3; ++c) {
                            // 16-bit samples run from 0 to 32768, not 65535. The added 127 rounds
                            // the division by 255: 255 becomes 32768 and 128 becomes 16448.
                            const uint16_t v = static_cast<uint16_t>((Sample(*source, x, y, c) * 32768 + 127) / 255);
                            std::memcpy(wide->SampleAddress(x, y, c), &v, 2);
                        }
                source = wide;
            }
            r[d] = RenderForTest(MakeBevelFilter(), source, kRgb, With(s), options);
            ASSERT_EQ(r[d].result.Code(), KWResult::Done);
        }
        // The largest difference of any sample is kept, taken over the selection rectangle.
        int32_t worst = 0;
        for (int32_t y = selection.top; y < selection.bottom; ++y)
            for (int32_t x = selection.left; x < selection.right; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    // The way back, rounded by adding half of 32768: 16448 x 255 + 16384 =
                    // 4210624, which divided by 32768 gives 128 again. The conversion itself thus
                    // adds no error for such a value.
                    const int32_t narrow = (Sample(*r[1].output, x, y, c) * 255 + 16384) / 32768;
                    worst = std::max(worst, std::abs(narrow - Sample(*r[0].output, x, y, c)));
                }
        // Two 8-bit steps are allowed, since each depth rounds its samples separately and the
        // 16-bit result is rounded once more for the comparison.
        EXPECT_LE(worst, 2);
    }
}

TEST(BevelRenderTest, SinglePrecisionLightingFollowsTheDoubleForm)
{
    InstallCopyingColorConversion();
    LightingModel model;
    model.SetDefaults();
    model.direction = 120.0;
    model.inclination = 35.0;
    // Both lights come from the same model, one through its single-precision form. The two forms
    // of ShadeAndHighlightPixel also take the slope differently, as two numbers here and as a
    // vector there.
    const LightSource<float> lightF(LightingModelFloat(model), kRgba);
    const LightSource<double> lightD(model, kRgba);
    // The slopes go from level ground, with both gradients 0, to steep ones such as (-3, -2). The
    // last case has strength 0.
    const struct {
        double gx, gy, ambient, strength;
    } cases[] = {
        {0.0, 0.0, 1.0, 1.0},   {0.3, -0.2, 1.0, 1.0}, {-0.5, 0.4, 0.6, 0.8}, {2.0, 1.0, 1.0, 1.0},
        {-3.0, -2.0, 0.9, 0.5}, {0.05, 0.6, 0.2, 1.0}, {1.2, -1.4, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gx << ", " << c.gy);
        Pixel<float> targetF(kRgba);
        Pixel<double> targetD(kRgba);
        const double start[4] = {0.7, 0.4, 0.2, 0.9};
        for (int i = 0; i < 4; ++i) {
            targetF.data[i] = static_cast<float>(start[i]);
            targetD.data[i] = start[i];
        }
        Pixel<float> highlightF(kRgba), shadowF(kRgba);
        Pixel<double> highlightD(kRgba), shadowD(kRgba);
        // Highlight is white, and the shadow differs per channel (0, 0.1, 0.2), so swapped
        // channels would show up.
        for (int i = 0; i < 3; ++i) {
            highlightF.data[i] = 1.0f;
            highlightD.data[i] = 1.0;
            shadowF.data[i] = 0.1f * i;
            shadowD.data[i] = 0.1 * i;
        }
        // The squared slope is computed in double and then narrowed, so both forms start from the
        // same number: 0.3 and -0.2 give 0.09 + 0.04 = 0.13.
        const float q = static_cast<float>(c.gx * c.gx + c.gy * c.gy);
        ShadeAndHighlightPixel(targetF, highlightF, shadowF, static_cast<float>(c.ambient), static_cast<float>(c.gx),
                               static_cast<float>(c.gy), q, lightF, static_cast<float>(c.strength));
        ShadeAndHighlightPixel(targetD, highlightD, shadowD, c.ambient, Vector2<double>(c.gx, c.gy),
                               c.gx * c.gx + c.gy * c.gy, lightD, c.strength);
        // Index 3 is alpha, so it is compared too. The tolerance of 2e-5 is smaller than one
        // 16-bit step, 1 / 32768 or about 3.1e-5.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(targetF.data[i], targetD.data[i], 2e-5) << "sample " << i;
    }
}

// The lighting pass lights four pixels at once in vector lanes; each lane
// must come out bit for bit as the pixel lit alone, for every colour count,
// with and without alpha, lit, unlit, highlit, transparent, NaN and inactive.
TEST(BevelRenderTest, FourPixelsAtOnceLightAsOneAtATime)
{
    LightingModel model;
    model.SetDefaults();
    model.direction = 135.0;
    model.inclination = 30.0;
    const LightSource<float> light(LightingModelFloat(model), kRgba);
    const float highlight[4] = {1.0f, 0.95f, 0.8f, 0.6f};
    const float shadow[4] = {0.05f, 0.1f, 0.3f, 0.45f};
    // A fixed seed gives the same numbers on every run, so the round named in a failure can be
    // reproduced.
    uint32_t state = 12345u;
    auto next = [&state](float lo, float hi) {
        // Unsigned arithmetic wraps without undefined behaviour. Dropping the low 8 bits leaves
        // 24, which a float holds exactly, and dividing by 2^24 maps them to the range from 0 up
        // to, but not including, 1.
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int n : {1, 3, 4}) {
        for (bool withAlpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << " colours, alpha " << withAlpha);
            for (int round = 0; round < 400; ++round) {
                float colour[4][4], alpha[4], gx[4], gy[4], q[4], ambient[4], strength[4];
                int32_t active[4];
                for (int j = 0; j < 4; ++j) {
                    for (int c = 0; c < 4; ++c)
                        colour[c][j] = next(0.0f, 1.0f);
                    // Special values are placed by the remainder of the round, with the different
                    // periods 7, 11, 5 and 9, so they meet in changing combinations. In round 7,
                    // lane 0 is transparent and lane 2 has full strength, as 7 % 7 = 0 and 7 % 5 =
                    // 2. Remainders above 3 leave all the lanes ordinary.
                    alpha[j] = round % 7 == j ? 0.0f : next(0.0f, 1.0f);
                    gx[j] = next(-3.0f, 3.0f);
                    gy[j] = next(-3.0f, 3.0f);
                    // Set before the squared slope is computed, so the NaN spreads into q as well,
                    // and its neighbours in the vector must not be affected.
                    if (round % 11 == j)
                        gx[j] = nan;
                    q[j] = gx[j] * gx[j] + gy[j] * gy[j];
                    ambient[j] = next(0.2f, 1.0f);
                    strength[j] = round % 5 == j ? 1.0f : next(0.0f, 1.0f);
                    // Lane masks are whole words: -1 has all bits set and means active, 0 means
                    // inactive.
                    active[j] = round % 9 == j ? 0 : -1;
                }
                ShadingLanes lanes;
                for (int c = 0; c < 4; ++c)
                    lanes.colour[c] = _mm_loadu_ps(colour[c]);
                // The lanes hold a pointer to this local, so the new alphas are found here after
                // the call. Without alpha the pointer is null and the values must stay as loaded.
                __m128 alphas = _mm_loadu_ps(alpha);
                lanes.alpha = withAlpha ? &alphas : nullptr;
                // Arrays are indexed by lane here, while `colour` is indexed by channel first and
                // lane second, matching one vector per channel.
                lanes.SetInputs(gx, gy, q, ambient, strength, active);
                ShadeAndHighlightLanes(lanes, n, highlight, shadow, light);
                float laneColour[4][4], laneAlpha[4];
                for (int c = 0; c < 4; ++c)
                    _mm_storeu_ps(laneColour[c], lanes.colour[c]);
                _mm_storeu_ps(laneAlpha, alphas);

                // The same lane is now lit alone from the original inputs. These are still intact,
                // because the vector call worked on copies loaded from the arrays.
                for (int j = 0; j < 4; ++j) {
                    float one[4], oneAlpha = alpha[j];
                    for (int c = 0; c < 4; ++c)
                        one[c] = colour[c][j];
                    // An inactive lane is not lit at all, so its expected result is the untouched
                    // input, and the vector code must leave it bit for bit as it was.
                    if (active[j])
                        ShadeAndHighlightSamples(one, withAlpha ? &oneAlpha : nullptr, n, highlight, shadow, ambient[j],
                                                 gx[j], gy[j], q[j], light, strength[j]);
                    // All four samples are compared even when n is 1 or 3, which shows that
                    // channels beyond the colour count are not written.
                    for (int c = 0; c < 4; ++c) {
                        // The bytes are compared because == would not do: NaN differs from itself,
                        // and 0.0 equals -0.0 although their bits differ.
                        const float got = laneColour[c][j];
                        EXPECT_EQ(std::memcmp(&got, &one[c], sizeof got), 0)
                            << "round " << round << " lane " << j << " sample " << c << ": " << got << " against "
                            << one[c];
                    }
                    EXPECT_EQ(std::memcmp(&laneAlpha[j], &oneAlpha, sizeof oneAlpha), 0)
                        << "round " << round << " lane " << j << " alpha";
                }
            }
        }
    }
}

TEST(BevelRenderTest, RefinedReciprocalSqrtIsAccurateToSinglePrecision)
{
    for (float x : {1.0f, 1.5f, 2.0f, 3.7f, 10.0f, 123.456f, 1e4f, 7.5e6f}) {
        // The reference is computed from the float widened to double, so the rounding of a literal
        // like 3.7f does not count as an error of the function.
        const double exact = 1.0 / std::sqrt(static_cast<double>(x));
        // Dividing by the exact value makes the tolerance relative. At 7.5e6 the result is only
        // about 3.7e-4, and an absolute limit of 1e-6 would let a much coarser value pass.
        EXPECT_NEAR(RefinedReciprocalSqrt(x) / exact, 1.0, 1e-6) << x;
    }
}

TEST(BevelGeometryTest, WidthCornersAndSmoothing)
{
    EXPECT_EQ(WidthPixels(MultiModeValue(kScalingModeFixed, 1.0), 1.0, 1.0f), 1.5f); // raised to the narrowest bevel
    // The NaN is assigned after construction, so it reaches WidthPixels whatever the constructor
    // does with its argument. It has to give the narrowest width, 1.5, and not a NaN that would
    // spread through the geometry.
    MultiModeValue notANumber(kScalingModeFixed, 1.0);
    notANumber.value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(WidthPixels(notANumber, 1.0, 1.0f), 1.5f);
    // Fixed widths are divided by the pixel scale, 20 / 2 = 10. A percentage is taken from the
    // measured width instead, 50 % of 40 = 20, and the scale of 2 does not change it again.
    EXPECT_EQ(WidthPixels(MultiModeValue(kScalingModeFixed, 20.0), 2.0, 1.0f), 10.0f); // at a pixel scale of 2
    EXPECT_FLOAT_EQ(WidthPixels(MultiModeValue(kScalingModeAdaptive, 50.0), 2.0, 40.0f),
                    20.0f); // half of the measured half-width

    // The sides differ on purpose: the corner radius follows the shorter one, 30, and would be 40
    // instead of 12 if it followed the longer.
    const Rect area(0, 0, 100, 30);
    Settings s;
    EXPECT_EQ(EdgesFor(s, 20.0f, area).cornerRadius, 0.0f);
    s.roundCorners = 100;
    EXPECT_FLOAT_EQ(EdgesFor(s, 20.0f, area).cornerRadius, 12.0f); // 0.4 x 30

    // The low smoothness softens only the edge, by 0.5, and leaves the distances alone. At 60 the
    // edge softness is 1 and the distances are smoothed as well, by 0.175 x 20 = 3.5, in
    // proportion to the width.
    s.smoothness = 10.0;
    BevelEdges e = EdgesFor(s, 20.0f, area);
    EXPECT_EQ(e.edgeSoftness, 0.5f);
    EXPECT_EQ(e.distanceSmoothing, 0.0f);
    s.smoothness = 60.0;
    e = EdgesFor(s, 20.0f, area);
    EXPECT_EQ(e.edgeSoftness, 1.0f);
    EXPECT_FLOAT_EQ(e.distanceSmoothing, 0.175f * 20.0f);
}

} // namespace
} // namespace didora::bevel
