// Icicles rendered end to end through the real tile drivers: independence of
// threads, chunks and preview tiles (icicles wider than the strips' margins
// included); where ice appears and where the source stays; the seeded
// layout; mended faults; reference renders.

#include "effects/Icicles/IciclesFilter.h"
#include "effects/Icicles/IciclesKernels.h"
#include "effects/Icicles/IciclesRenderStageTask.h"
#include "effects/framework/PresetFile.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace didora::icicles {
namespace {

using effecttest::BufferSample;
using effecttest::CountChangedPixels;
using effecttest::RectangleMask;
using effecttest::SampleChecksum;
using effecttest::WithValues;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeIciclesFilter = &effecttest::MakeDeclaredEffect<IciclesFilter>;
const auto DefaultIciclesParameters = &effecttest::EffectDefaults<IciclesFilter>;

class IciclesRenderTest : public effecttest::RenderTestSuite {};

const PixelFormat kRGBA(ColorModelRGB, 3, true);
const PixelFormat kRGB(ColorModelRGB, 3, false);

/// The defaults with sizes in pixels that suit small test pictures.
ParameterMap PixelDefaults()
{
    ParameterMap map = DefaultIciclesParameters();
    map[kMaximumLength] = SizeValueText(kScalingModeFixed, 40);
    map[kWidth] = SizeValueText(kScalingModeFixed, 12);
    map[kIceHeight] = SizeValueText(kScalingModeFixed, 8);
    return map;
}

RenderTestResult Render(const ParameterMap& map, const boost::shared_ptr<KWImageBuffer>& source,
                        const PixelFormat& format, const boost::shared_ptr<KWImageBuffer>& mask, int threads = 3)
{
    RenderTestOptions o;
    o.threads = threads;
    o.mask = mask;
    if (mask)
        o.selection = mask->bounds;
    return RenderForTest(MakeIciclesFilter(), source, format, map, o);
}

TEST_F(IciclesRenderTest, SettingsAreIndependentOfThreadsAndChunks)
{
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"pixel sizes", {{kMaximumLength, SizeValueText(kScalingModeFixed, 40)},
                         {kWidth, SizeValueText(kScalingModeFixed, 12)},
                         {kIceHeight, SizeValueText(kScalingModeFixed, 8)}}},
        // Icicles wider than 30 pixels cross every strip's and chunk's border.
        {"wide icicles", {{kMaximumLength, SizeValueText(kScalingModeFixed, 70)},
                          {kWidth, SizeValueText(kScalingModeFixed, 45)},
                          {kIceHeight, SizeValueText(kScalingModeFixed, 20)},
                          {kDensity, 100},
                          {kRegularity, 0}}},
        {"regular points", {{kMaximumLength, SizeValueText(kScalingModeFixed, 50)},
                            {kWidth, SizeValueText(kScalingModeFixed, 10)},
                            {kRegularity, 100},
                            {kPointedness, 100},
                            {kRandomSeed, 4}}},
        {"ice on the whole selection", {{kIceOnSelection, true}, {kOpacity, 120}}},
    };
    struct Shape {
        const char* name;
        Rect selection;
        PixelFormat format;
    };
    const Shape shapes[] = {
        {"inner selection", Rect(20, 10, 130, 60), kRGBA},
        {"whole picture", Rect(), kRGBA},
        {"no alpha", Rect(5, 20, 145, 75), kRGB},
    };
    for (const Shape& shape : shapes) {
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(shape.name) + ", " + s.name);
            RenderInvarianceOptions options;
            options.withMask = true;
            options.selection = shape.selection;
            options.format = shape.format;
            options.smallChunkEdge = 41;
            const RenderInvarianceReport report =
                CheckRenderInvariance(MakeIciclesFilter(), effecttest::WithSetting<IciclesFilter>(s), options);
            EXPECT_TRUE(report.Identical()) << report.Describe();
        }
    }
    effecttest::ExpectScaledRenderInvariance(MakeIciclesFilter(), PixelDefaults(), 0.5, 27);
    effecttest::ExpectScaledRenderInvariance(MakeIciclesFilter(), DefaultIciclesParameters(), 0.5, 23);
}

TEST_F(IciclesRenderTest, IceLiesOnlyAtAndBelowTheLowerEdgeOfAnOpening)
{
    // A mask selecting only a rectangular opening: icicles below its lower
    // edge, the ice band just above it; nothing higher up or beside it.
    const Rect opening(30, 10, 110, 40);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(140, 100, bytes, kRGBA, 2);
        const auto mask = RectangleMask(source->bounds, bytes, {{opening, 1.0}});
        const RenderTestResult r = Render(PixelDefaults(), source, kRGBA, mask);
        ASSERT_EQ(r.result.Code(), 0);
        // Ice height 8, fillet 0.15 x 8 above the edge's region; the
        // regions of the smoothed mask may reach a pixel beyond the opening.
        EXPECT_EQ(CountChangedPixels(*source, *r.output, Rect(0, 0, 140, opening.bottom - 12)), 0);
        EXPECT_EQ(CountChangedPixels(*source, *r.output, Rect(0, 0, opening.left - 1, 100)), 0);
        EXPECT_EQ(CountChangedPixels(*source, *r.output, Rect(opening.right + 1, 0, 140, 100)), 0);
        EXPECT_GT(CountChangedPixels(*source, *r.output, Rect(0, opening.bottom - 8, 140, opening.bottom)), 300);
        EXPECT_GT(CountChangedPixels(*source, *r.output, Rect(0, opening.bottom + 5, 140, 100)), 150);
    }
}

TEST_F(IciclesRenderTest, WhereThereIsNoIceTheSourceStays)
{
    struct Case {
        const char* name;
        double level;
        ParameterMap map;
    };
    const Case cases[] = {
        {"empty selection", 0.0, PixelDefaults()},
        {"empty selection, ice everywhere", 0.0, WithValues(PixelDefaults(), {{kIceOnSelection, true}})},
        // Below the edge threshold: no lower edge, no band, no icicle.
        {"faint selection", 0.4, PixelDefaults()},
    };
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes * 8));
            const auto source = MakeTestImage(90, 70, bytes, kRGBA, 6);
            const auto mask = RectangleMask(source->bounds, bytes, {{Rect(10, 10, 80, 40), c.level}});
            const RenderTestResult r = Render(c.map, source, kRGBA, mask);
            ASSERT_EQ(r.result.Code(), 0);
            const ImageComparison cmp = CompareImages(*source, *r.output);
            EXPECT_TRUE(cmp.Identical()) << cmp.Describe();
        }
    }
}

TEST_F(IciclesRenderTest, RepeatedRendersAreIdenticalAndANewSeedMovesTheIcicles)
{
    const Rect shape(15, 10, 125, 35);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(140, 100, bytes, kRGBA, 4);
        const auto mask = RectangleMask(source->bounds, bytes, {{shape, 1.0}});
        const RenderTestResult a = Render(PixelDefaults(), source, kRGBA, mask, 4);
        const RenderTestResult b = Render(PixelDefaults(), source, kRGBA, mask, 1);
        const RenderTestResult c = Render(WithValues(PixelDefaults(), {{kRandomSeed, 2}}), source, kRGBA, mask, 4);
        ASSERT_EQ(a.result.Code(), 0);
        ASSERT_EQ(b.result.Code(), 0);
        ASSERT_EQ(c.result.Code(), 0);
        EXPECT_TRUE(CompareImages(*a.output, *b.output).Identical());
        EXPECT_GT(CountChangedPixels(*a.output, *c.output, Rect(0, shape.bottom + 2, 140, 100)), 100);
    }
}

TEST_F(IciclesRenderTest, DensityZeroGivesOnlyTheWidestEdgeAnIcicle)
{
    const Rect narrow(10, 10, 40, 30);
    const Rect wide(55, 10, 125, 30);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(140, 90, bytes, kRGB, 7);
        const auto mask = RectangleMask(source->bounds, bytes, {{narrow, 1.0}, {wide, 1.0}});
        const RenderTestResult r = Render(WithValues(PixelDefaults(), {{kDensity, 0}}), source, kRGB, mask);
        ASSERT_EQ(r.result.Code(), 0);
        EXPECT_EQ(CountChangedPixels(*source, *r.output, Rect(0, narrow.bottom + 2, 50, 90)), 0);
        EXPECT_GT(CountChangedPixels(*source, *r.output, Rect(50, wide.bottom + 2, 140, 90)), 50);
    }
}

TEST_F(IciclesRenderTest, AZeroWidthOrIceHeightDrawsNothingOfItsOwn)
{
    // Width 0 lays out no icicles (nothing below the edge changes) but keeps
    // the ice band; ice height 0 draws no band; both 0 change nothing. The
    // panel's narrowest width and lowest band draw both.
    const Rect selected(20, 10, 110, 30);
    const Rect below(0, selected.bottom + 2, 130, 90);
    const QString noWidth = SizeValueText(kScalingModeFixed, 0);
    const QString noHeight = SizeValueText(kScalingModeAdaptive, 0);
    struct Case {
        QString width;
        QString iceHeight;
        bool icicles;
        bool changes;
    };
    const Case cases[] = {
        {noWidth, SizeValueText(kScalingModeFixed, 5), false, true},
        {noWidth, noHeight, false, false},
        {SizeValueText(kScalingModeFixed, 10), SizeValueText(kScalingModeFixed, 5), true, true},
        {SizeValueText(kScalingModeFixed, 10), noHeight, true, true},
    };
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(130, 90, bytes, kRGB, 8);
        const auto mask = RectangleMask(source->bounds, bytes, {{selected, 1.0}});
        for (const Case& c : cases) {
            SCOPED_TRACE(bytes * 8);
            SCOPED_TRACE(c.width.toStdString() + " / " + c.iceHeight.toStdString());
            const RenderTestResult r =
                Render(WithValues(PixelDefaults(), {{kWidth, c.width}, {kIceHeight, c.iceHeight}}), source, kRGB, mask);
            ASSERT_EQ(r.result.Code(), 0);
            const int64_t underneath = CountChangedPixels(*source, *r.output, below);
            const int64_t all = CountChangedPixels(*source, *r.output, source->bounds);
            if (c.icicles)
                EXPECT_GT(underneath, 50);
            else
                EXPECT_EQ(underneath, 0);
            if (c.changes)
                EXPECT_GT(all, 50);
            else
                EXPECT_EQ(all, 0);
        }
    }
}

TEST_F(IciclesRenderTest, OpacityOf120MakesTheIceColourOpaque)
{
    // No refraction, shading or highlight: where the ice is thick enough
    // (height 0.2 or more) the pixel is the ice colour itself at 120, and
    // never at 0.
    const ParameterMap plain =
        WithValues(PixelDefaults(), {{kRefraction, 0},
                               {kShadowStrength, 0},
                               {kLighting, QStringLiteral("160 60 0 80 RGB: 255 255 255")},
                               {kIceColor, QStringLiteral("RGB: 10 200 90 ")}});
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const int64_t max = bytes == 1 ? 255 : 32768;
        const int64_t ice[3] = {std::llround(10.0 * max / 255), std::llround(200.0 * max / 255),
                                std::llround(90.0 * max / 255)};
        const auto source = MakeTestImage(120, 90, bytes, kRGB, 3);
        const auto mask = RectangleMask(source->bounds, bytes, {{Rect(10, 10, 110, 40), 1.0}});
        for (int32_t opacity : {120, 0}) {
            const RenderTestResult r = Render(WithValues(plain, {{kOpacity, opacity}}), source, kRGB, mask);
            ASSERT_EQ(r.result.Code(), 0);
            int64_t iceColoured = 0;
            for (int32_t y = 0; y < 90; ++y)
                for (int32_t x = 0; x < 120; ++x)
                    if (std::llabs(BufferSample(*r.output, x, y, 0) - ice[0]) <= 1 &&
                        std::llabs(BufferSample(*r.output, x, y, 1) - ice[1]) <= 1 &&
                        std::llabs(BufferSample(*r.output, x, y, 2) - ice[2]) <= 1)
                        ++iceColoured;
            if (opacity == 120)
                EXPECT_GT(iceColoured, 200);
            else
                EXPECT_EQ(iceColoured, 0);
        }
    }
}

/// Reference renders on a 96 x 72 picture through a soft ellipse, of the
/// factory presets and of icicles in pixel sizes: any change of a kernel
/// constant changes one of them.
/// The strip of `map` over `strip` of a 160 x 120 picture with a selection
/// rectangle (icicles below it, the band above its lower edge), drawn with
/// `threads`, equals the one drawn on one thread, and ice was drawn.
template <typename T>
void ExpectTheStripOfOneThreadOnAny(const char* name, const ParameterMap& map, const Rect& strip)
{
    SCOPED_TRACE(std::string(name) + ", " + std::to_string(sizeof(T) * 8) + " bit");
    effecttest::ContextFixture<T, IciclesRenderStageTask<T>> f(map, Rect(0, 0, 160, 120));
    f.context.selectionRect = Rect(20, 10, 140, 60);
    f.context.scaledSelectionRect = f.context.selectionRect;
    SingleChannelImage<T> mask(f.context.imageRect);
    mask.Fill(0);
    SingleChannelImage<T>(mask, f.context.selectionRect).Fill(static_cast<T>(SampleTraits<T>::kMax));
    f.context.fullMask = &mask;
    f.context.scaledMask = &mask;
    // Detail for the refraction to move.
    const int32_t samples = f.source->format.samplesPerPixel;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            for (int32_t i = 0; i < samples; ++i)
                f.source->PixelAddress(x, y)[i] =
                    static_cast<T>((x * 7 + y * 13 + i * 50) % 97 * (SampleTraits<T>::kMax / 97));
    IciclesPrepared<T> d;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    PrepareIcicles(d, f.context, f.abort, sink);
    ASSERT_FALSE(d.icicles.empty());
    const auto draw = [&](int threads) {
        auto image = std::make_unique<Image<T>>(f.source->format, strip);
        RenderIciclesStrip(d, *f.source, *image, f.abort, sink, threads);
        return image;
    };
    const auto one = draw(1);
    const size_t rowBytes = sizeof(T) * samples * static_cast<size_t>(strip.Width());
    bool iced = false;
    for (int32_t y = strip.top; y < strip.bottom; ++y)
        iced =
            iced || std::memcmp(one->PixelAddress(strip.left, y), f.source->PixelAddress(strip.left, y), rowBytes) != 0;
    EXPECT_TRUE(iced);
    for (const int threads : {2, 3, 8}) {
        const auto many = draw(threads);
        for (int32_t y = strip.top; y < strip.bottom; ++y)
            ASSERT_EQ(std::memcmp(many->PixelAddress(strip.left, y), one->PixelAddress(strip.left, y), rowBytes), 0)
                << "threads " << threads << " row " << y;
    }
}

// The passes of a strip in bands of rows on several threads give the samples
// of one thread: strips with fewer rows than bands and with many, icicles
// taller and wider than a band, the band above the edge, ice on the whole
// selection, both depths.
TEST_F(IciclesRenderTest, BandsOfRowsDrawTheStripOfOneThread)
{
    struct Case {
        const char* name;
        ParameterMap map;
        Rect strip;
    };
    const Case cases[] = {
        {"icicles below the edge", PixelDefaults(), Rect(0, 40, 160, 120)},
        {"a few rows across the edge", PixelDefaults(), Rect(0, 55, 160, 63)},
        {"wide icicles and a high band",
         WithValues(PixelDefaults(), {{kWidth, SizeValueText(kScalingModeFixed, 45)},
                                      {kIceHeight, SizeValueText(kScalingModeFixed, 20)},
                                      {kDensity, 100},
                                      {kRegularity, 0}}),
         Rect(10, 30, 150, 110)},
        {"ice on the whole selection", WithValues(PixelDefaults(), {{kIceOnSelection, true}, {kOpacity, 120}}),
         Rect(0, 0, 160, 120)},
    };
    for (const Case& c : cases) {
        ExpectTheStripOfOneThreadOnAny<unsigned char>(c.name, c.map, c.strip);
        ExpectTheStripOfOneThreadOnAny<unsigned short>(c.name, c.map, c.strip);
    }
}

TEST_F(IciclesRenderTest, SettingsRenderTheirReferencePictures)
{
    struct Case {
        const char* name; ///< a factory preset file, or one of the settings below
        uint64_t checksum8;
        uint64_t checksum16;
    };
    const Case cases[] = {
        {"Factory Default.f1s", 0xa3537e5e1eb309a0ull, 0x1f75159db9602eedull},
        {"Winter__Long Thin Icicles.f1s", 0x9dd700da96358eb1ull, 0x62273e21f26850daull},
        {"Winter__Frozen Sheet.f1s", 0xa6a6d59b797b6676ull, 0x72b672e9c026309dull},
        {"Fantasy__Blue Crystal Fangs.f1s", 0x8e846f4d6ceef59cull, 0xe686770abf6f4671ull},
        {"pixel sizes", 0x3d13735f45af1b17ull, 0xd8ee7e3e48235009ull},
        // icicles as wide as the edge, narrower than the width; a high band
        {"wider than the shape", 0xebda0aac6fcc1618ull, 0x3dd26e2bd1d68b3dull},
        // the refraction reach shrinks for icicles far longer than wide
        {"very long", 0x331a54c774f5b0aaull, 0x79ee76de4512bbe6ull},
    };
    MakeIciclesFilter(); // the registry types the presets' values
    for (const Case& c : cases) {
        ParameterMap map = NewParameterMap();
        if (std::string(c.name) == "pixel sizes")
            map = PixelDefaults();
        else if (std::string(c.name) == "wider than the shape")
            map = WithValues(PixelDefaults(), {{kWidth, SizeValueText(kScalingModeFixed, 100)},
                                         {kIceHeight, SizeValueText(kScalingModeFixed, 30)}});
        else if (std::string(c.name) == "very long")
            map = WithValues(PixelDefaults(), {{kWidth, SizeValueText(kScalingModeFixed, 10)},
                                         {kMaximumLength, SizeValueText(kScalingModeFixed, 500)}});
        else
            ASSERT_TRUE(ReadPresetFile(QStringLiteral(DIDORA_PRESET_SOURCE_DIR "/Didora/Icicles/") + c.name, map));
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes * 8));
            const auto source = MakeTestImage(96, 72, bytes, kRGBA, 11);
            const RenderTestResult r = Render(map, source, kRGBA, MakeEllipseMask(Rect(10, 4, 80, 44), bytes, 3.0));
            ASSERT_EQ(r.result.Code(), 0);
            EXPECT_EQ(SampleChecksum(*r.output), bytes == 1 ? c.checksum8 : c.checksum16)
                << "0x" << std::hex << SampleChecksum(*r.output);
        }
    }
}

TEST_F(IciclesRenderTest, ExtremeValuesOfEveryParameterFinish)
{
    const std::vector<Setting> variants = {{"band", {}}, {"ice everywhere", {{kIceOnSelection, true}}}};
    effecttest::ExpectExtremeValuesFinish(MakeIciclesFilter(), PixelDefaults(), Declarations(), variants);
}

} // namespace
} // namespace didora::icicles
