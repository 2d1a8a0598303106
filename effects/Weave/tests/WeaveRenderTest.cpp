// Weave rendered end to end through the real tile drivers: independence of
// threads, chunks and preview scale for every weave and the other paths;
// seamless tiles; what flat ribbons and the gap fills draw; the strand
// colours where the smear does not reach; what the task leaves alone. The
// factory presets' pictures are the reference images under tests/data.

#include "effects/Weave/WeaveFilter.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace didora::weave {
namespace {

using effecttest::BufferSample;

const auto MakeFilter = &effecttest::MakeDeclaredEffect<WeaveFilter>;
const auto Defaults = &effecttest::EffectDefaults<WeaveFilter>;

class WeaveRenderTest : public effecttest::RenderTestSuite {};

const PixelFormat kRgb(ColorModelRGB, 3, false);
const PixelFormat kRgba(ColorModelRGB, 3, true);

QString Fill(int32_t mode, const KWColor& first = KWColor(0, 0, 0), const KWColor& second = KWColor(192, 192, 192))
{
    return QStringLiteral("%1|%2|%3").arg(mode).arg(first.ToString(), second.ToString());
}

TEST_F(WeaveRenderTest, EveryWeaveAndPathIsIndependentOfThreadsAndChunks)
{
    const std::vector<effecttest::Setting> settings = {
        {"basket, turned, transparent gaps",
         {{kPattern, kPatternBasket}, {kOrientation, 30}, {kGapFill, Fill(kLayerFillMode1)}, {kGapWidth, 60}}},
        {"twill, seamless, wobbling and frayed",
         {{kPattern, kPatternTwill}, {kSeamless, true}, {kOrientation, 45}, {kDistortion, 60}, {kRoughness, 80}}},
        {"satin, gaps in a colour", {{kPattern, kPatternSatin}, {kGapFill, Fill(kLayerFillMode0)}, {kGapWidth, 40}}},
        // The smeared image reads the source across chunk borders.
        {"the image smeared along the ribbons",
         {{kRibbonColor, Fill(kLayerFillMode2)},
          {kSmearOriginal, true},
          {kSmearLength, effecttest::SizeValueText(kScalingModeFixed, 30)}}},
        {"the image with thread noise, seamless smear",
         {{kRibbonColor, Fill(kLayerFillMode2)}, {kSeamless, true}, {kThreadDetail, 90}}},
        {"an unknown weave, seamless", {{kPattern, FourCC("XXxx")}, {kSeamless, true}, {kOrientation, 90}}},
    };
    effecttest::ExpectSettingsRenderInvariant<WeaveFilter>(settings, Rect(20, 10, 130, 95));
    effecttest::ExpectScaledRenderInvariance(MakeFilter(), Defaults(), 0.5, 40);
    ParameterMap smeared = Defaults();
    smeared[kRibbonColor] = Fill(kLayerFillMode2);
    smeared[kSmearOriginal] = true;
    effecttest::ExpectScaledRenderInvariance(MakeFilter(), smeared, 0.5, 40);
}

TEST_F(WeaveRenderTest, SeamlessWeavesTileWithoutSeams)
{
    // The whole picture is the selection; its render, laid 2 x 2, joins like
    // any two neighbouring columns or rows inside it.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
    };
    const Case cases[] = {
        {"plain", {}},
        {"basket at 45 degrees, wobbling", {{kPattern, kPatternBasket}, {kOrientation, 40}, {kDistortion, 50}}},
        {"satin at 90 degrees, frayed", {{kPattern, kPatternSatin}, {kOrientation, 90}, {kRoughness, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(bytes * 8);
            const auto source = MakeTestImage(161, 117, bytes, kRgb, 5);
            ParameterMap map = effecttest::WithValues(Defaults(), c.values);
            map[kSeamless] = true;
            map[kThreadDetail] = 0;
            map[kGapFill] = Fill(kLayerFillMode0, KWColor(30, 30, 30));
            const RenderTestResult r = RenderForTest(MakeFilter(), source, kRgb, map);
            ASSERT_EQ(r.result.Code(), KWResult::Done);
            const effecttest::TileJoins joins = effecttest::MeasureTileJoins(*r.output, 3);
            EXPECT_LE(joins.columnJoin, joins.largestInside);
            EXPECT_LE(joins.rowJoin, joins.largestInside);
            EXPECT_GT(joins.meanInside, 1.0);
        }
    }
}

TEST_F(WeaveRenderTest, FlatRibbonsAndTheGapFills)
{
    // An unknown weave without gaps: the vertical ribbon covers every pixel,
    // unshaded, in its own colour.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(60, 40, bytes, kRgb, 2);
        ParameterMap map = Defaults();
        map[kPattern] = FourCC("XXxx");
        map[kGapWidth] = 0;
        map[kThreadDetail] = 0;
        const RenderTestResult r = RenderForTest(MakeFilter(), source, kRgb, map);
        ASSERT_EQ(r.result.Code(), KWResult::Done);
        const int64_t expected[3] = {133, 221, 152};
        int64_t wrong = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int64_t v = BufferSample(*r.output, x, y, c);
                    wrong += (bytes == 1 ? v != expected[c] : (v * 255 + 16384) >> 15 != expected[c]) ? 1 : 0;
                }
        EXPECT_EQ(wrong, 0);
    }

    // Transparent gaps: the original image where it has no alpha; with alpha,
    // nothing where no ribbon covers the pixel, the coverage where one does.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        ParameterMap map = Defaults();
        map[kGapWidth] = 80;
        map[kGapFill] = Fill(kLayerFillMode1);
        ParameterMap original = map;
        original[kGapFill] = Fill(kLayerFillMode2);
        const auto rgb = MakeTestImage(90, 60, bytes, kRgb, 4);
        const RenderTestResult a = RenderForTest(MakeFilter(), rgb, kRgb, map);
        const RenderTestResult b = RenderForTest(MakeFilter(), rgb, kRgb, original);
        ASSERT_EQ(a.result.Code(), KWResult::Done);
        EXPECT_EQ(effecttest::CountChangedPixels(*a.output, *b.output, Rect(0, 0, 90, 60)), 0);

        const auto rgba = MakeTestImage(90, 60, bytes, kRgba, 4);
        RenderTestOptions o;
        o.layerTransparencyIsMask = true; // the result's alpha times the source's
        const RenderTestResult t = RenderForTest(MakeFilter(), rgba, kRgba, map, o);
        ASSERT_EQ(t.result.Code(), KWResult::Done);
        const RenderTestResult f = RenderForTest(MakeFilter(), rgba, kRgba, original, o);
        int64_t transparent = 0;
        int64_t opaqueBefore = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 90; ++x) {
                const int64_t alpha = BufferSample(*t.output, x, y, 3);
                transparent += alpha == 0 ? 1 : 0;
                // Over the original the same pixels show the source.
                if (alpha == 0 && BufferSample(*f.output, x, y, 3) > 0)
                    ++opaqueBefore;
            }
        EXPECT_GT(transparent, 90 * 60 / 5);
        EXPECT_GT(opaqueBefore, 90 * 60 / 10);
    }
}

/// The strands a cell paints over (10, 5)-(50, 35) of a 60 x 40 render
/// whose selection is full left of x = 30 and 0 right of it; the strand
/// images start filled with `fill` (standing for whatever a fresh block
/// holds) in `format`, made straight as the task makes them.
template <typename T>
struct HalfSelectedStrands {
    HalfSelectedStrands(const ParameterMap& map, const PixelFormat& format, T fill)
        : f(map, Rect(0, 0, 60, 40), format), mask(Rect(0, 0, 60, 40))
    {
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x)
                *mask.PixelAddress(x, y) = x < 30 ? SampleTraits<T>::kMax : 0;
        f.context.scaledMask = &mask;
        const auto serial = [](int count, const std::function<void(int)>& body) {
            for (int i = 0; i < count; ++i)
                body(i);
        };
        prepared = MakePreparedWeave<T>(Settings::Read(map), f.context, 1.0, f.abort, serial);
        PixelFormat straight = format;
        straight.alphaStraight = 1;
        vertical = std::make_unique<Image<T>>(straight, Rect(10, 5, 50, 35));
        horizontal = std::make_unique<Image<T>>(straight, Rect(10, 5, 50, 35));
        vertical->Fill(fill);
        horizontal->Fill(fill);
        if (prepared) {
            ResolutionIndependence::DummyProgressUpdateSink progress;
            PaintStrands(*prepared, f.context, vertical->Bounds(), *vertical, *horizontal, f.abort, progress);
        }
    }

    effecttest::ContextFixture<T, WeaveRenderStageTask<T>> f;
    SingleChannelImage<T> mask;
    std::shared_ptr<const PreparedWeave<T>> prepared;
    std::unique_ptr<Image<T>> vertical;
    std::unique_ptr<Image<T>> horizontal;
};

/// Counts over the cell's colour samples: right of x = 30 those equal to the
/// texture made straight in both strands, left of it those differing in both.
template <typename T>
std::pair<int64_t, int64_t> KeptAndSmeared(const HalfSelectedStrands<T>& s)
{
    Image<T> vertical(s.prepared->vertical->format, s.prepared->area);
    Image<T> horizontal(s.prepared->Horizontal().format, s.prepared->area);
    vertical.CopyRectFrom(*s.prepared->vertical, s.prepared->area);
    horizontal.CopyRectFrom(s.prepared->Horizontal(), s.prepared->area);
    vertical.Unpremultiply();
    horizontal.Unpremultiply();
    const PixelFormat& f = vertical.format;
    int64_t kept = 0;
    int64_t smeared = 0;
    for (int32_t y = 5; y < 35; ++y)
        for (int32_t x = 10; x < 50; ++x)
            for (int32_t c = f.FirstColorIndex(); c < f.FirstColorIndex() + f.colorChannels; ++c) {
                const bool sameV = s.vertical->PixelAddress(x, y)[c] == vertical.PixelAddress(x, y)[c];
                const bool sameH = s.horizontal->PixelAddress(x, y)[c] == horizontal.PixelAddress(x, y)[c];
                if (x >= 30)
                    kept += (sameV && sameH) ? 1 : 0;
                else
                    smeared += (!sameV && !sameH) ? 1 : 0;
            }
    return {kept, smeared};
}

template <typename T>
bool SameSamples(const Image<T>& a, const Image<T>& b)
{
    const Rect r = a.Bounds();
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            for (int32_t c = 0; c < a.format.samplesPerPixel; ++c)
                if (a.PixelAddress(x, y)[c] != b.PixelAddress(x, y)[c])
                    return false;
    return true;
}

TEST_F(WeaveRenderTest, PixelsTheSmearDoesNotReachKeepTheThreadTexture)
{
    // Strand colours under a selection of 0 are the unsmeared texture made
    // straight, so they are defined when the layer's transparency is the
    // shape and the mask is not merged; selected pixels are smeared. With
    // alpha the texture is premultiplied for the smear: the strands must not
    // depend on what their fresh memory held (two fills stand for it).
    ParameterMap noise = Defaults();
    noise[kThreadDetail] = 100;
    noise[kSmearLength] = effecttest::SizeValueText(kScalingModeFixed, 20);
    ParameterMap image = noise;
    image[kRibbonColor] = Fill(kLayerFillMode2);
    image[kSmearOriginal] = true;
    struct Case {
        const char* name;
        const ParameterMap& map;
        bool alpha;
        bool eightBit;
    };
    const Case cases[] = {
        {"solid ribbons, RGB, 16 bit", noise, false, false},   {"solid ribbons, RGBA, 16 bit", noise, true, false},
        {"solid ribbons, RGBA, 8 bit", noise, true, true},     {"the image smeared, RGBA, 16 bit", image, true, false},
        {"the image smeared, RGBA, 8 bit", image, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelFormat format = c.alpha ? kRgba : kRgb;
        const auto check = [&](auto zero) {
            using T = decltype(zero);
            const HalfSelectedStrands<T> a(c.map, format, T(1));
            const HalfSelectedStrands<T> b(c.map, format, T(SampleTraits<T>::kMax * 5 / 8));
            ASSERT_TRUE(a.prepared);
            ASSERT_TRUE(a.prepared->smear);
            EXPECT_TRUE(SameSamples(*a.vertical, *b.vertical));
            EXPECT_TRUE(SameSamples(*a.horizontal, *b.horizontal));
            const auto [kept, smeared] = KeptAndSmeared(a);
            EXPECT_EQ(kept, 20 * 30 * 3);
            EXPECT_GT(smeared, 20 * 30 * 3 * 3 / 4);
        };
        if (c.eightBit)
            check(static_cast<unsigned char>(0));
        else
            check(static_cast<unsigned short>(0));
    }
}

TEST_F(WeaveRenderTest, ASmearBelowTheSliderIsDrawnAsStored)
{
    // The slider starts at 2 px; a stored length below a render pixel draws
    // no smear, one between draws it as stored.
    struct Case {
        double pixels;
        bool smear;
        int32_t length;
    };
    const Case cases[] = {{0.0, false, 1}, {0.5, false, 1}, {1.4, true, 1}, {2.0, true, 2}, {250.0, true, 100}};
    const auto serial = [](int count, const std::function<void(int)>& body) {
        for (int i = 0; i < count; ++i)
            body(i);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        ParameterMap map = Defaults();
        map[kThreadDetail] = 100;
        map[kSmearLength] = effecttest::SizeValueText(kScalingModeFixed, c.pixels);
        effecttest::ContextFixture<unsigned short, WeaveRenderStageTask<unsigned short>> f(map, Rect(0, 0, 60, 40),
                                                                                           kRgb);
        const auto prepared = MakePreparedWeave<unsigned short>(Settings::Read(map), f.context, 1.0, f.abort, serial);
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->smear, c.smear);
        if (c.smear) {
            EXPECT_EQ(prepared->length, c.length);
        }
    }
}

TEST_F(WeaveRenderTest, TheTaskKeepsToTheSelectionRectangle)
{
    // Without gaps the ribbons cover the area opaquely.
    ParameterMap map = Defaults();
    map[kGapWidth] = 0;
    effecttest::ExpectTaskKeepsToTheArea<WeaveRenderStageTask>(map);
}

} // namespace
} // namespace didora::weave
