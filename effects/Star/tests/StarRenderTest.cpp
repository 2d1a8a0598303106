// Star rendered end to end through the real tile drivers: independence of
// threads, chunks and preview scale for all three star types, Overall
// Opacity 0 leaving the source as it was, the exact values of a single
// colour over an opaque picture, the selection's cut and its bypass, and an
// irregular star without hole pixels.

#include "effects/Star/StarFilter.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderException.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/core/FourCC.h"
#include "image/core/Pixel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace didora::star {
namespace {

using effecttest::BufferSample;
using effecttest::MaskMaker;
using effecttest::ScopedOutputOnNewLayer;
using effecttest::Setting;

const auto MakeStarFilter = &effecttest::MakeDeclaredEffect<StarFilter>;
const auto DefaultStarParameters = &effecttest::EffectDefaults<StarFilter>;
const auto With = &effecttest::WithSetting<StarFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
const PixelFormat kRgb(ColorModelRGB, 3, false);

class StarRenderTest : public effecttest::RenderTestSuite {};

/// Settings that take every branch of the kernel.
const std::vector<Setting>& Variants()
{
    static const std::vector<Setting> variants = {
        {"classic (defaults)", {}},
        {"classic polygon, radiating, offset",
         {{kSides, 7},
          {kIndentation, 0},
          {kRadiate, true},
          {kGeometry, QStringLiteral("30|10 1179869540|0|25 1179869540")}}},
        {"curvy, bulging, flat tips and gaps", {{kStarType, kCurvy}, {kBulge, 40}, {kFlattenTips, 50}, {kGap, 60}}},
        {"curvy, hollow sides", {{kStarType, kCurvy}, {kSides, 9}, {kBulge, -50}, {kIndentation, 30}}},
        {"curvy gear, single colour",
         {{kStarType, kCurvy}, {kSides, 12}, {kIndentation, 20}, {kFlattenTips, 80}, {kGap, 70}, {kSingleColor, true}}},
        {"irregular, alternating, radiating",
         {{kStarType, kIrregular},
          {kSides, 19},
          {kIrregularity, 80},
          {kAlternation, 40},
          {kRadiate, true},
          {kRandomSeed, 12}}},
        {"irregular, bent, half opaque",
         {{kStarType, kIrregular}, {kSides, 6}, {kIrregularity, 30}, {kBulge, 30}, {kGap, 40}, {kOpacity, 50}}},
        {"unknown type draws curvy", {{kStarType, FourCC("xxxx")}, {kBulge, 20}}},
    };
    return variants;
}

TEST_F(StarRenderTest, EveryTypeIsIndependentOfThreadsAndChunks)
{
    // The helper chooses the depth, so the mask is made on demand for the byte count it asks for.
    // The null pointer of the second maker stands for no mask.
    const MaskMaker ellipse = [](int32_t bytes) { return MakeEllipseMask(Rect(10, 5, 140, 100), bytes, 6.0); };
    const MaskMaker none = [](int32_t) { return boost::shared_ptr<KWImageBuffer>(); };
    for (const Setting& v : Variants()) {
        SCOPED_TRACE(v.name);
        const ParameterMap map = With(v);
        // The helper gets a function that makes a new filter at each call, instead of one filter
        // to share.
        EXPECT_GT(effecttest::ExpectMaskedRenderInvariance([] { return boost::shared_ptr<Filter>(MakeStarFilter()); },
                                                           map, Rect(10, 5, 140, 100), ellipse),
                  500);
        // The second pass has neither selection nor mask, and a picture without an alpha channel,
        // so that the star is also drawn over opaque pixels.
        EXPECT_GT(effecttest::ExpectMaskedRenderInvariance([] { return boost::shared_ptr<Filter>(MakeStarFilter()); },
                                                           map, Rect(), none, kRgb),
                  500);
    }
}

TEST_F(StarRenderTest, PreviewScaleIsIndependentOfChunks)
{
    for (const Setting& v : Variants()) {
        SCOPED_TRACE(v.name);
        effecttest::ExpectScaledRenderInvariance(MakeStarFilter(), With(v), 0.5, 24);
    }
}

TEST_F(StarRenderTest, ZeroOpacityLeavesTheSource)
{
    for (const Setting& v : Variants()) {
        SCOPED_TRACE(v.name);
        ParameterMap map = With(v);
        // Set after the variant's own values, because one of them asks for an opacity of 50.
        map[kOpacity] = 0;
        for (int32_t bytes : {1, 2}) {
            const auto source = MakeTestImage(120, 90, bytes, kRgba, 5);
            RenderTestOptions o;
            o.threads = 3;
            // The comparison covers the whole picture, so the pixels beyond the star's square have
            // to hold the source too.
            o.keepSourceOutside = true;
            o.selection = Rect(5, 5, 115, 85);
            o.mask = MakeEllipseMask(o.selection, bytes, 4.0);
            const RenderTestResult r = RenderForTest(MakeStarFilter(), source, kRgba, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            EXPECT_TRUE(CompareImages(*r.output, *source).Identical()) << CompareImages(*r.output, *source).Describe();
        }
    }
}

/// A flat mid-grey RGB picture of 101 x 101 with a single-colour star of
/// radius 40 px at its centre.
struct FlatStar {
    explicit FlatStar(int32_t bytesPerSample, int32_t opacity = 100, int32_t type = kClassic)
        : bytes(bytesPerSample), max(bytesPerSample == 2 ? 32768 : 255)
    {
        // The rotation of 90 points one tip straight up, which puts the sample at (50, 30) inside
        // it. The radius is given in pixels, so the star keeps its size whatever the reference
        // size is.
        map = With({"flat",
                    {{kStarType, type},
                     {kSingleColor, true},
                     {kOpacity, opacity},
                     {kGeometry, QStringLiteral("0|0 1179869540|90|40 1179870840")}}});
        // Every sample starts at max / 2, which is 127 or 16384. No channel of the star colour
        // equals it, so drawn and untouched pixels can be told apart.
        source = FakeHostAdapter::MakeBuffer(101, 101, bytes, 3, static_cast<uint16_t>(max / 2));
    }

    /// As a file render: the source outside the star's square.
    RenderTestResult Render() const
    {
        RenderTestOptions o;
        o.keepSourceOutside = true;
        return RenderForTest(MakeStarFilter(), source, kRgb, map, o);
    }

    /// The star colour in the picture's samples.
    std::vector<int64_t> Colour() const
    {
        InstallCopyingColorConversion();
        std::vector<int64_t> c;
        if (bytes == 1) {
            // 221 180 32 is the filter's default star colour, which the settings above leave as it
            // is. The samples are widened to int64_t so that one comparison serves both depths.
            const Pixel<unsigned char> p = ColorToPixel<unsigned char>(KWColor(221, 180, 32), kRgb);
            c.assign(p.data, p.data + 3);
        } else {
            const Pixel<unsigned short> p = ColorToPixel<unsigned short>(KWColor(221, 180, 32), kRgb);
            c.assign(p.data, p.data + 3);
        }
        return c;
    }

    /// bottom + (top - bottom) x alpha / max, truncated toward zero.
    int64_t Over(int64_t top, int64_t alpha) const
    {
        const int64_t bottom = max / 2;
        // The product comes before the division, as dividing first would give 0 for any difference
        // smaller than max. With 8 bits, a bottom of 127 and an alpha of 127, a top of 221 gives
        // 127 + 94 x 127 / 255 = 127 + 46 = 173. A top of 32 gives 127 - 47 = 80, where rounding
        // down would give 79.
        return bottom + (top - bottom) * alpha / max;
    }

    int32_t bytes;
    int64_t max;
    ParameterMap map;
    boost::shared_ptr<KWImageBuffer> source;
};

TEST_F(StarRenderTest, SingleColourValuesOverAnOpaquePicture)
{
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        for (int32_t type : {kClassic, kCurvy, kIrregular}) {
            SCOPED_TRACE(type);
            const FlatStar full(bytes, 100, type);
            const RenderTestResult r = full.Render();
            ASSERT_EQ(r.result.Code(), 0);
            const std::vector<int64_t> colour = full.Colour();
            for (int32_t c = 0; c < 3; ++c) {
                EXPECT_EQ(BufferSample(*r.output, 50, 50, c), colour[c]);    // the centre
                EXPECT_EQ(BufferSample(*r.output, 50, 30, c), colour[c]);    // inside the upper tip
                EXPECT_EQ(BufferSample(*r.output, 3, 3, c), full.max / 2);   // outside the square
                EXPECT_EQ(BufferSample(*r.output, 80, 80, c), full.max / 2); // between tips
            }
            // Half opacity: alpha trunc(0.5 x max).
            const FlatStar half(bytes, 50, type);
            const RenderTestResult h = half.Render();
            ASSERT_EQ(h.result.Code(), 0);
            for (int32_t c = 0; c < 3; ++c)
                EXPECT_EQ(BufferSample(*h.output, 50, 50, c), half.Over(colour[c], half.max / 2));
        }
    }
}

TEST_F(StarRenderTest, TheSelectionCutsTheStarUnlessBypassed)
{
    for (int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        const FlatStar star(bytes);
        const int64_t max = star.max;
        const std::vector<int64_t> colour = star.Colour();
        // Half selected on the left, fully on the right; nothing beyond the
        // mask's rectangle (rows 60 and below).
        RenderTestOptions o;
        o.keepSourceOutside = true;
        o.selection = Rect(0, 0, 101, 60);
        o.mask =
            effecttest::RectangleMask(o.selection, bytes, {{Rect(0, 0, 50, 60), 0.5}, {Rect(50, 0, 101, 60), 1.0}});
        // Read back from the mask instead of computed, so that the expected value does not depend
        // on how 0.5 was rounded to a sample.
        const int64_t m = BufferSample(*o.mask, 10, 10, 0);
        // The star sits on the selection's centre: move it back to (50, 50).
        ParameterMap map = star.map;
        // The selection is 60 rows high, so its centre lies at y = 29.5. Angle 270 points down on
        // the image, and 29.5 + 20.5 = 50.
        map[kGeometry] = QStringLiteral("270|20.5 1179870840|90|40 1179870840");
        const RenderTestResult r = RenderForTest(MakeStarFilter(), star.source, kRgb, map, o);
        ASSERT_EQ(r.result.Code(), 0);
        for (int32_t c = 0; c < 3; ++c) {
            // This sample and the next mirror each other about x = 50, where the mask changes from
            // half to full, so they differ by the selection alone.
            EXPECT_EQ(BufferSample(*r.output, 60, 45, c), colour[c]);
            EXPECT_EQ(BufferSample(*r.output, 40, 45, c), star.Over(colour[c], m));
            // The star covers this pixel, as the bypassed render below shows by the star colour
            // there; the missing selection is what leaves it grey.
            EXPECT_EQ(BufferSample(*r.output, 65, 70, c), max / 2); // below the mask: left alone
        }

        // A final render to its own layer does not consult the selection; a
        // preview does.
        ScopedOutputOnNewLayer preference(2);
        // The preference stays at 2 for both, so the purpose alone decides: 0 is the final render,
        // which shows the full colour even at the half selected pixel, and 3 is a preview, which
        // gives the same values as the render above.
        for (int32_t purpose : {0, 3}) {
            RenderTestOptions p = o;
            p.purpose = purpose;
            const RenderTestResult b = RenderForTest(MakeStarFilter(), star.source, kRgb, map, p);
            ASSERT_EQ(b.result.Code(), 0);
            EXPECT_EQ(BufferSample(*b.output, 65, 70, 0), purpose == 0 ? colour[0] : max / 2);
            EXPECT_EQ(BufferSample(*b.output, 40, 45, 0), purpose == 0 ? colour[0] : star.Over(colour[0], m));
        }
    }
}

TEST_F(StarRenderTest, IrregularStarsHaveNoHolePixels)
{
    for (int32_t seed : {1, 2, 3, 4}) {
        SCOPED_TRACE(seed);
        FlatStar star(1, 100, kIrregular);
        star.map[kSides] = 17;
        star.map[kIrregularity] = 90;
        star.map[kAlternation] = 30;
        star.map[kBulge] = 25;
        star.map[kRandomSeed] = seed;
        const RenderTestResult r = star.Render();
        ASSERT_EQ(r.result.Code(), 0);
        const int64_t red = star.Colour()[0];
        // Asks for exactly the star's red, so a pixel that still shows some of the grey does not
        // count as full.
        auto full = [&](int32_t x, int32_t y) { return BufferSample(*r.output, x, y, 0) == red; };
        int64_t filled = 0;
        // The outermost rows and columns are left out so that the four neighbours exist: 0 and 100
        // are the limits of a picture 101 pixels wide.
        for (int32_t y = 1; y < 100; ++y)
            for (int32_t x = 1; x < 100; ++x) {
                if (full(x, y)) {
                    ++filled;
                    continue;
                }
                // A hole is a pixel short of the full colour whose four direct neighbours are
                // full. A blended pixel of the outline passes as long as one of its neighbours
                // lies outside or is blended too.
                const bool surrounded = full(x - 1, y) && full(x + 1, y) && full(x, y - 1) && full(x, y + 1);
                EXPECT_FALSE(surrounded) << "hole at " << x << ", " << y;
            }
        // Without a lower bound an empty render would pass, as no pixel would have full
        // neighbours.
        EXPECT_GT(filled, 500);
    }
}

TEST_F(StarRenderTest, ACancelledTaskThrows)
{
    effecttest::ContextFixture<unsigned char, StarRenderStageTask<unsigned char>> f(DefaultStarParameters(),
                                                                                    Rect(0, 0, 40, 30));
    effecttest::AlwaysAborted aborted;
    // The tester has to be in place before Run(), as Render() asks it first, before anything is
    // prepared or drawn.
    f.context.abortTester = &aborted;
    EXPECT_THROW(f.MakeTask(f.output->Bounds())->Run(), RenderAbortException);
}

} // namespace
} // namespace didora::star
