// Lightning rendered end to end through the real tile drivers: independence
// of threads, chunks and preview scale, the points measured from the render's
// own selection rectangle, the selection neither cutting nor dimming the
// bolt, the grey of unreadable colours, both depths alike, reference renders
// of the factory presets, and extreme settings.

#include "effects/Lightning/LightningFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace didora::lightning {
namespace {

using effecttest::BufferSample;
using effecttest::Setting;

// These are function pointers because ExpectLargeChunkInvariance takes the factory itself;
// elsewhere it is called on the spot.
const auto MakeLightningFilter = &effecttest::MakeDeclaredEffect<LightningFilter>;
const auto DefaultLightningParameters = &effecttest::EffectDefaults<LightningFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
// Without an alpha channel the comparisons rest on colour samples alone; RenderLightning uses this
// format unless given another.
const PixelFormat kRgb(ColorModelRGB, 3, false);

class LightningRenderTest : public effecttest::RenderTestSuite {};

TEST_F(LightningRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    // A row names a variant and lists the settings it changes; the empty list leaves the defaults
    // as they are.
    const std::vector<Setting> variants = {
        {"defaults", {}},
        {"untapered, flat flashes", {{kTaper, false}, {kFlashPerspective, 100}, {kFlashSize, 100}}},
        {"no glow", {{kGlowWidth, 0}, {kGlowOpacity, 0}}},
        {"pixel points, thick",
         {{kEndpoints, QStringLiteral("140 1179870840|5 1179870840|10 1179870840|100 1179870840")},
          {kArcThickness, 100},
          {kGlowWidth, 100}}},
        {"one point", {{kEndpoints, QStringLiteral("50 1179869540|50 1179869540|50 1179869540|50 1179869540")}}},
        {"beyond the panels", {{kFlashSize, 180}, {kGlowWidth, 160}, {kFlashPerspective, 130}, {kBranchSpread, 250}}},
    };
    // The empty rectangle stands for no selection, so the six variants run twice: over the whole
    // picture and over an inner rectangle.
    for (const Rect& selection : {Rect(), Rect(20, 15, 120, 95)}) {
        SCOPED_TRACE(selection.IsEmpty() ? "whole picture" : "inner selection");
        effecttest::ExpectSettingsRenderInvariant<LightningFilter>(variants, selection);
    }
}

TEST_F(LightningRenderTest, FlashesGlowAndSpreadBeyondThePanelRenderAsStored)
{
    // Each value beyond the panel draws otherwise than the panel's end; a
    // glow width below 0 draws as 0.
    struct Case {
        const char* name;
        int32_t code;
        // The two values are set in turn for the same code, with every other parameter left at its
        // default.
        int32_t atEnd, beyond;
        // Whether the two renders must differ; false demands identical pictures, as for glow width
        // 0 against -20.
        bool differs;
    };
    const Case cases[] = {
        {"flash size", kFlashSize, 100, 170, true},        {"flash perspective", kFlashPerspective, 100, 125, true},
        {"branch spread", kBranchSpread, 100, 220, true},  {"glow width", kGlowWidth, 100, 150, true},
        {"glow width below 0", kGlowWidth, 0, -20, false},
    };
    // Both renders of a case start from this one picture, so a difference between them can come
    // only from the changed setting.
    const auto source = MakeTestImage(120, 90, 1, kRgb, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultLightningParameters();
        map[c.code] = c.atEnd;
        const RenderTestResult atEnd = RenderForTest(MakeLightningFilter(), source, kRgb, map);
        // The map is reused on purpose: only this one entry changes between the two renders.
        map[c.code] = c.beyond;
        const RenderTestResult beyond = RenderForTest(MakeLightningFilter(), source, kRgb, map);
        // ASSERT ends the test at a failed render, before the outputs are dereferenced below.
        ASSERT_EQ(atEnd.result.Code(), 0);
        ASSERT_EQ(beyond.result.Code(), 0);
        // Works in both directions: flash size 100 against 170 must not be identical, while glow
        // width 0 against -20 must be.
        EXPECT_EQ(CompareImages(*atEnd.output, *beyond.output).Identical(), !c.differs);
    }
}

// Two chunks are needed along each side, 512 and 488 pixels, which makes the four; the bolt has to
// cross their seams without a trace.
TEST_F(LightningRenderTest, OneChunkEqualsChunksOf512OnAMegapixel)
{
    // A bolt drawn on a 1000 x 1000 picture: one chunk or four of 512 pixels.
    effecttest::ExpectLargeChunkInvariance(MakeLightningFilter, DefaultLightningParameters(), 1000, 512, kRgb, Rect(),
                                           20000);
}

TEST_F(LightningRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    effecttest::ExpectScaledRenderInvariance(MakeLightningFilter(), DefaultLightningParameters(), 0.5, 24);
}

// Renders one parameter map over a 160 x 120 picture built from the same arguments at every call,
// so two results of equal depth and format can be compared sample by sample. An empty selection
// means the whole picture.
RenderTestResult RenderLightning(const ParameterMap& map, int32_t bytes, const Rect& selection, bool withMask,
                                 const PixelFormat& format = kRgb)
{
    const auto source = MakeTestImage(160, 120, bytes, format, 4);
    RenderTestOptions o;
    o.threads = 3;
    o.selection = selection;
    // The ellipse is made from the selection rectangle, so withMask goes with a non-empty
    // selection; the cases with Rect() pass false.
    if (withMask)
        o.mask = MakeEllipseMask(selection, bytes, 3.0);
    return RenderForTest(MakeLightningFilter(), source, format, map, o);
}

// Each case draws one bolt twice: A with points relative to a selection, B with the same points
// worked out by hand as picture pixels and no selection. Identical pictures prove both the
// measuring and that nothing is cut off.
TEST_F(LightningRenderTest, PointsAreMeasuredFromTheRendersSelectionWhichDoesNotCutTheBolt)
{
    struct Case {
        const char* name;
        QString pointsA;
        Rect selectionA;
        bool maskA;
        QString pointsB; ///< rendered without a selection: the whole picture
    };
    // The four entries are start x, start y, end x and end y. The selection's corner is (40, 30),
    // so the pixel end (60, 40) lands on (100, 70). The selection is 100 x 70, so 100 percent of
    // it lands on (140, 100). The masked case repeats the percent points and expects the same
    // picture as without the mask.
    const Case cases[] = {
        {"pixels from the selection's corner", QStringLiteral("0 1179870840|0 1179870840|60 1179870840|40 1179870840"),
         Rect(40, 30, 140, 100), false, QStringLiteral("40 1179870840|30 1179870840|100 1179870840|70 1179870840")},
        {"percent of the selection", QStringLiteral("0 1179869540|0 1179869540|100 1179869540|100 1179869540"),
         Rect(40, 30, 140, 100), false, QStringLiteral("40 1179870840|30 1179870840|140 1179870840|100 1179870840")},
        {"a selection mask neither cuts nor dims it",
         QStringLiteral("0 1179869540|0 1179869540|100 1179869540|100 1179869540"), Rect(40, 30, 140, 100), true,
         QStringLiteral("40 1179870840|30 1179870840|140 1179870840|100 1179870840")},
        // Equal points: the end moves 3 pixels right and down; 2 pixels thick.
        {"equal points", QStringLiteral("50 1179870840|50 1179870840|50 1179870840|50 1179870840"), Rect(), false,
         QStringLiteral("50 1179870840|50 1179870840|53 1179870840|53 1179870840")},
    };
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes * 8) + "-bit");
            ParameterMap a = DefaultLightningParameters();
            a[kEndpoints] = c.pointsA;
            ParameterMap b = DefaultLightningParameters();
            b[kEndpoints] = c.pointsB;
            const RenderTestResult ra = RenderLightning(a, bytes, c.selectionA, c.maskA);
            // The reference never gets a selection or a mask, whatever the case gives A.
            const RenderTestResult rb = RenderLightning(b, bytes, Rect(), false);
            ASSERT_EQ(ra.result.Code(), 0);
            ASSERT_EQ(rb.result.Code(), 0);
            // The whole pictures are compared, not just the selection, so a bolt clipped at the
            // selection's edge would show up as a difference.
            const ImageComparison cmp = CompareImages(*ra.output, *rb.output);
            EXPECT_TRUE(cmp.Identical()) << cmp.Describe();
        }
    }
}

// Covers both ways a colour can be unreadable: text that is no colour, and a missing entry. Only
// the inner colour is checked by value.
TEST_F(LightningRenderTest, UnreadableColoursDrawInGrey)
{
    // The main arc's start is on the core: the inner colour at full opacity.
    ParameterMap map = DefaultLightningParameters();
    // The start is pixel (30, 40), the very one sampled below; with no selection, pixel points are
    // picture coordinates.
    map[kEndpoints] = QStringLiteral("30 1179870840|40 1179870840|130 1179870840|90 1179870840");
    map[kInnerColor] = QStringLiteral("no colour");
    map.remove(kOuterColor);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const RenderTestResult r = RenderLightning(map, bytes, Rect(), false);
        ASSERT_EQ(r.result.Code(), 0);
        // The 16-bit range ends at 32768, not 65535. Adding 127 before dividing rounds to nearest:
        // 192 x 32768 / 255 is about 24672.4, which gives 24672.
        const int64_t grey = bytes == 1 ? 192 : (192 * 32768 + 127) / 255;
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(BufferSample(*r.output, 30, 40, c), grey);
    }
}

// Draws the default bolt at 8 and 16 bits and compares the results on the 8-bit scale, allowing
// for the rounding of each depth.
TEST_F(LightningRenderTest, BothDepthsDrawTheSameBolt)
{
    // Opaque pictures: where a layer meets fully transparent pixels, a faint
    // alpha rounds to 0 at 8 bits but not at 16 and the colours part ways.
    const RenderTestResult a = RenderLightning(DefaultLightningParameters(), 1, Rect(), false);
    const RenderTestResult b = RenderLightning(DefaultLightningParameters(), 2, Rect(), false);
    ASSERT_EQ(a.result.Code(), 0);
    ASSERT_EQ(b.result.Code(), 0);
    int64_t worst = 0;
    int64_t changed = 0;
    // Must be built with the same arguments as the source inside RenderLightning; otherwise the
    // count of changed samples would measure the difference between two sources instead of the
    // bolt.
    const auto source = MakeTestImage(160, 120, 1, kRgb, 4);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                // Maps 32768 to 255 and keeps the fraction, so 16384 becomes 127.5; rounding
                // happens only once the difference is taken.
                const double eight = BufferSample(*b.output, x, y, c) * 255.0 / 32768.0;
                worst = std::max<int64_t>(worst, std::llround(std::fabs(eight - BufferSample(*a.output, x, y, c))));
                changed += BufferSample(*a.output, x, y, c) != BufferSample(*source, x, y, c) ? 1 : 0;
            }
    EXPECT_LE(worst, 2);
    // Without this the test would pass if neither depth drew a bolt. The count is of colour
    // samples, 57600 in all, so one pixel can add up to three.
    EXPECT_GT(changed, 3000);
}

TEST_F(LightningRenderTest, FactoryPresetsDrawTheirReferencePictures)
{
    // Checksums allow no tolerance, so an intended change to the bolt's look needs new numbers
    // here. Each preset has two of them.
    effecttest::ExpectPresetChecksums(
        MakeLightningFilter(), kIdentity.code, QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 96, 72,
        [](int32_t) { return RenderTestOptions(); },
        {
            {"Factory Default.f1s", 13356696260321729368ull, 2006589519890538378ull},
            {"Storms__Red Sprite.f1s", 16111615937165647687ull, 8212986339473454763ull},
            {"Storms__Violet Downstroke.f1s", 1672655181239687487ull, 12097151511790746230ull},
        });
}

TEST_F(LightningRenderTest, ExtremeSettingsFinish)
{
    // The far points hold numbers far outside the int32 range and a nan, for which every ordered
    // comparison is false; at full thickness the render must still come to an end.
    effecttest::ExpectExtremeValuesFinish(
        MakeLightningFilter(), DefaultLightningParameters(), Declarations(),
        {{"defaults", {}},
         {"far points",
          {{kEndpoints, QStringLiteral("-1e300 1179870840|1e300 1179870840|1e300 1179870840|nan 1179870840")},
           {kArcThickness, 100}}}});
}

} // namespace
} // namespace didora::lightning
