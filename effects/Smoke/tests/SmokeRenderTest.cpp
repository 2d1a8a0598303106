// Smoke rendered end to end through the real tile drivers: independence of
// threads, chunks and preview scale, where the smoke may and may not go,
// shapes without a column leaving the picture exactly as it was, the
// selection and the layer's transparency, out-of-range sizes, cancellation,
// and extreme values on the paths the catalogue test does not take.

#include "effects/Smoke/SmokeFilter.h"
#include "effects/framework/core/RenderException.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace didora::smoke {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

// Short names for the two helper templates instantiated for this filter. The one test that builds
// its filter without MakeSmokeFilter has to declare the parameters itself.
const auto MakeSmokeFilter = &effecttest::MakeDeclaredEffect<SmokeFilter>;
const auto DefaultSmokeParameters = &effecttest::EffectDefaults<SmokeFilter>;

class SmokeRenderTest : public effecttest::RenderTestSuite {};

// Three colour channels plus alpha. The loops below that compare samples run over four channels
// and read alpha at channel 3, so they fit this format only.
const PixelFormat kRgba(ColorModelRGB, 3, true);
using effecttest::MaskMaker;

/// A mask over `bounds`: full inside each rectangle, 0 elsewhere.
MaskMaker Rectangles(const Rect& bounds, const std::vector<Rect>& shapes)
{
    // Captures by value: callers pass brace lists that are gone before the returned maker is first
    // called, so references to `shapes` would dangle.
    return [=](int32_t bytes) {
        std::vector<std::pair<Rect, double>> parts;
        // With no shapes `parts` stays empty, which gives a mask that exists but selects nothing.
        // That is a different case from a maker that returns a null mask.
        for (const Rect& r : shapes)
            parts.emplace_back(r, 1.0);
        return effecttest::RectangleMask(bounds, bytes, parts);
    };
}

/// Every render of `map` with the masks `makeMask(bytes)` over `selection`
/// equals the one-thread, one-chunk render: many cells, small chunks, and
/// both; at 8 and 16 bits. The smoke must change the picture.
void ExpectInvariant(const ParameterMap& map, const Rect& selection, const MaskMaker& makeMask,
                     const PixelFormat& format = kRgba, bool layerTransparency = false)
{
    const int64_t changed =
        effecttest::ExpectMaskedRenderInvariance([] { return boost::shared_ptr<Filter>(MakeSmokeFilter()); }, map,
                                                 selection, makeMask, format, layerTransparency);
    // Without this lower bound a filter that draws nothing would pass, since an unchanged picture
    // is the same for every number of threads and chunks.
    EXPECT_GT(changed, 500);
}

TEST_F(SmokeRenderTest, WispyAndBillowingAreIndependentOfThreadsAndChunks)
{
    const Rect picture(0, 0, 150, 110);
    // The shapes sit low in the picture, with their top edges at rows 60 and 75, so a column of
    // length 60 rising straight up from either has room before row 0.
    const MaskMaker two = Rectangles(picture, {Rect(20, 60, 70, 95), Rect(95, 75, 135, 100)});
    // The ellipse fills the same rectangle that its case passes as the selection. If one is moved,
    // the other has to follow.
    const MaskMaker ellipse = [](int32_t bytes) { return MakeEllipseMask(Rect(30, 50, 120, 105), bytes, 5.0); };
    // A null mask: the whole picture is rendered with no mask at all, unlike Rectangles with an
    // empty list.
    const MaskMaker none = [](int32_t) { return boost::shared_ptr<KWImageBuffer>(); };
    struct Case {
        const char* name;
        effecttest::Setting setting;
        Rect selection;
        MaskMaker mask;
    };
    const QString shortColumn = SizeValueText(kScalingModeFixed, 60);
    const QString smallPuffs = SizeValueText(kScalingModeFixed, 8);
    // The settings name only what differs from the defaults. Between them the cases take both
    // smoke types, top and bottom edges, masked and unmasked composition, and rendering with and
    // without a mask.
    const Case cases[] = {
        {"wispy defaults on two rectangles", {"", {{kColumnLength, shortColumn}}}, Rect(), two},
        {"billowing on an ellipse",
         {"", {{kSmokeType, kBillowing}, {kColumnLength, shortColumn}, {kPuffSize, smallPuffs}}},
         Rect(30, 50, 120, 105),
         ellipse},
        {"wispy sideways, narrowing, one layer",
         {"", {{kDirection, 200}, {kExpansion, -10}, {kLayered, false}, {kColumnLength, shortColumn}}},
         Rect(),
         two},
        {"billowing from the bottom, unmasked",
         {"",
          {{kSmokeType, kBillowing},
           {kStartFromBottom, true},
           {kMaskSelection, false},
           {kDirection, 70},
           {kColumnLength, shortColumn}}},
         Rect(),
         two},
        {"wispy from the bottom of the whole picture",
         {"", {{kStartFromBottom, true}, {kMaskSelection, false}, {kDirection, 100}, {kColumnLength, shortColumn}}},
         Rect(),
         none},
    };
    for (const Case& c : cases) {
        // The checks run inside shared helpers, so the trace is what tells which case a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        ExpectInvariant(effecttest::WithSetting<SmokeFilter>(c.setting), c.selection, c.mask);
    }
}

TEST_F(SmokeRenderTest, OtherFormatsAndTheLayersTransparencyAreIndependentOfThreadsAndChunks)
{
    const MaskMaker mask = [](int32_t bytes) { return MakeEllipseMask(Rect(20, 40, 130, 100), bytes, 4.0); };
    for (int32_t type : {kWispy, kBillowing}) {
        SCOPED_TRACE(type == kWispy ? "wispy" : "billowing");
        ParameterMap map = DefaultSmokeParameters();
        map[kSmokeType] = type;
        map[kColumnLength] = SizeValueText(kScalingModeFixed, 50);
        {
            // The trace lasts until the end of its block. The braces keep this label from also
            // appearing on failures of the layer transparency run.
            SCOPED_TRACE("no alpha");
            ExpectInvariant(map, Rect(20, 40, 130, 100), mask, PixelFormat(ColorModelRGB, 3, false));
        }
        {
            SCOPED_TRACE("layer transparency");
            ExpectInvariant(map, Rect(20, 40, 130, 100), mask, kRgba, true);
        }
    }
}

TEST_F(SmokeRenderTest, PreviewScaleIsIndependentOfThreadsAndChunks)
{
    for (int32_t type : {kWispy, kBillowing}) {
        SCOPED_TRACE(type);
        ParameterMap map = DefaultSmokeParameters();
        map[kSmokeType] = type;
        map[kMaskSelection] = false;
        map[kColumnLength] = SizeValueText(kScalingModeFixed, 70);
        effecttest::ExpectScaledRenderInvariance(MakeSmokeFilter(), map, 0.5, 23);
    }
}

/// Smoke with a render area as large as the picture, so that smoke beyond
/// the reach it claims would show.
class UnboundedSmokeFilter : public SmokeFilter {
public:
    // Ignores the picture bounds, the scale and the parameters. 1000 on each side covers the whole
    // 220 by 180 test picture from a selection inside it, so smoke drawn too far is not cut off
    // before the test can see it.
    Rect ExpandRenderRect(const Rect& outputRect, const Rect&, double, const ParameterMap&) const override
    {
        return outputRect.Inflated(1000);
    }
};

TEST_F(SmokeRenderTest, SmokeRisesFromTheFacingEdgesAndStaysInItsRenderArea)
{
    struct Case {
        const char* name;
        effecttest::Setting setting;
        bool upward; ///< rises straight up from the top edge: nothing below it
    };
    const QString column = SizeValueText(kScalingModeFixed, 40);
    const Case cases[] = {
        {"wispy up", {"", {{kDirection, 90}}}, true},
        {"billowing up", {"", {{kDirection, 90}, {kSmokeType, kBillowing}}}, true},
        {"wispy right, wide", {"", {{kDirection, 0}, {kExpansion, 100}, {kWaver, 100}}}, false},
        {"billowing tilted, from the far edge",
         {"", {{kDirection, 37}, {kSmokeType, kBillowing}, {kStartFromBottom, true}}},
         false},
        {"wispy down, narrowing", {"", {{kDirection, 290}, {kExpansion, -10}}}, false},
    };
    const Rect picture(0, 0, 220, 180);
    // Leaves 80 columns free on the left and right, 90 rows above and 50 below, each more than the
    // column length of 40. Smoke that strays past its reach therefore still has picture to land
    // on, where the comparison finds it.
    const Rect selection(80, 90, 140, 130);
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            ParameterMap map = effecttest::WithSetting<SmokeFilter>(c.setting);
            map[kMaskSelection] = false;
            map[kColumnLength] = column;
            const auto source = MakeTestImage(picture.Width(), picture.Height(), bytes, kRgba, 8);
            RenderTestOptions o;
            o.threads = 3;
            o.selection = selection;
            // The mask's rectangle is the selection shrunk by 5 on each side, 85 to 135 across and
            // 95 to 125 down. The row 95 in the check below comes from here and has to change with
            // it.
            o.mask = Rectangles(selection, {selection.Inflated(-5)})(bytes);
            boost::shared_ptr<UnboundedSmokeFilter> unbounded(new UnboundedSmokeFilter());
            // This filter does not come from MakeSmokeFilter, so its parameters are declared here
            // before the render uses the map.
            unbounded->DeclareParameters();
            const RenderTestResult r = RenderForTest(unbounded, source, kRgba, map, o);
            // Fatal, unlike the checks that follow: the loops below read the output, which means
            // nothing if the render failed.
            ASSERT_EQ(r.result.Code(), 0);
            // The reach comes from the ordinary filter with the same map. Asking the unbounded one
            // would give a rectangle larger than the picture, and the check below could not fail.
            const Rect reach = MakeSmokeFilter()->ExpandRenderRect(selection, picture, 1.0, map);
            int64_t changed = 0;
            for (int32_t y = picture.top; y < picture.bottom; ++y)
                for (int32_t x = picture.left; x < picture.right; ++x)
                    for (int32_t ch = 0; ch < 4; ++ch) {
                        // Unchanged samples prove nothing about the reach, so only changed ones go
                        // on to the position checks.
                        if (BufferSample(*r.output, x, y, ch) == BufferSample(*source, x, y, ch))
                            continue;
                        ++changed;
                        EXPECT_TRUE(reach.ContainsPoint(x, y)) << "changed at " << x << ", " << y;
                        // The shape's top edge is row 95: the columns start
                        // there and reach at most the margin below it.
                        if (c.upward) {
                            // The limit is row 101, which is excluded: a change in row 100 passes
                            // and one in row 101 fails.
                            EXPECT_LT(y, 95 + 6) << "changed at " << x << ", " << y;
                        }
                    }
            // Counts samples, not pixels: a pixel whose four channels all change adds 4. The bound
            // keeps the position checks from passing merely because no smoke was drawn.
            EXPECT_GT(changed, 300);
        }
    }
}

TEST_F(SmokeRenderTest, ShapesWithoutAColumnLeaveThePictureExactly)
{
    // No edge the search finds (nothing selected, a faint selection below
    // the edge threshold) or only edges too narrow to draw a column: D and G
    // stay 0, and the picture keeps every sample, also without Mask
    // selection.
    const Rect picture(0, 0, 120, 90);
    struct Case {
        const char* name;
        MaskMaker mask;
    };
    const Case cases[] = {
        {"nothing selected", Rectangles(picture, {})},
        {"faint selection",
         [&](int32_t bytes) {
             // A weight of 0.4 over a large area, 80 by 50 pixels, so it is the faintness and not
             // the size that leaves this case without a column.
             return effecttest::RectangleMask(picture, bytes, {{Rect(20, 20, 100, 70), 0.4}});
         }},
        {"a dot", Rectangles(picture, {Rect(60, 40, 62, 42)})},
    };
    for (const Case& c : cases)
        for (int32_t type : {kWispy, kBillowing})
            for (int32_t bytes = 1; bytes <= 2; ++bytes) {
                SCOPED_TRACE(std::string(c.name) + (type == kWispy ? ", wispy, " : ", billowing, ") +
                             std::to_string(bytes * 8));
                ParameterMap map = DefaultSmokeParameters();
                map[kSmokeType] = type;
                // With Mask selection on, an unchanged shape could be the work of the masking.
                // Turned off, the exact match has to come from there being no smoke.
                map[kMaskSelection] = false;
                const auto source = MakeTestImage(picture.Width(), picture.Height(), bytes, kRgba, 4);
                RenderTestOptions o;
                o.threads = 3;
                o.mask = c.mask(bytes);
                const RenderTestResult r = RenderForTest(MakeSmokeFilter(), source, kRgba, map, o);
                ASSERT_EQ(r.result.Code(), 0);
                const ImageComparison cmp = CompareImages(*source, *r.output);
                // Exact equality at both depths, with no tolerance: even a rounding difference of
                // one step from recomposing an untouched pixel fails here.
                EXPECT_TRUE(cmp.Identical()) << cmp.Describe();
            }
}

TEST_F(SmokeRenderTest, MaskSelectionKeepsTheShapeClear)
{
    const Rect picture(0, 0, 140, 110);
    const Rect shape(40, 60, 100, 100);
    for (int32_t type : {kWispy, kBillowing})
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(type == kWispy ? "wispy, " : "billowing, ") + std::to_string(bytes * 8));
            ParameterMap map = DefaultSmokeParameters();
            map[kSmokeType] = type;
            map[kColumnLength] = SizeValueText(kScalingModeFixed, 50);
            map[kStartFromBottom] = true; // the columns rise through the shape
            const auto source = MakeTestImage(picture.Width(), picture.Height(), bytes, kRgba, 2);
            RenderTestOptions o;
            o.threads = 2;
            o.mask = Rectangles(picture, {shape})(bytes);
            const RenderTestResult masked = RenderForTest(MakeSmokeFilter(), source, kRgba, map, o);
            ASSERT_EQ(masked.result.Code(), 0);
            // The map is the only thing altered between the two renders, and only in this value,
            // so any difference between them is due to Mask selection.
            map[kMaskSelection] = false;
            const RenderTestResult drawn = RenderForTest(MakeSmokeFilter(), source, kRgba, map, o);
            ASSERT_EQ(drawn.result.Code(), 0);
            // Three pixels in from each side, which keeps the shape's border out of the exact
            // comparison. It leaves columns 43 to 96 and rows 63 to 96, 54 by 34 pixels.
            const Rect inside = shape.Inflated(-3);
            // Fully selected: no smoke with Mask selection, smoke without it.
            EXPECT_EQ(effecttest::CountChangedPixels(*source, *masked.output, inside), 0);
            // The bound is 54 * 5 = 270 of the 1836 pixels inside, enough to show that the columns
            // really do cross the shape when it is not masked.
            EXPECT_GT(effecttest::CountChangedPixels(*source, *drawn.output, inside), inside.Width() * 5);
            // Outside the shape both draw the same smoke.
            const Rect above(0, 0, picture.right, shape.top - 3);
            // Stops 3 rows short of the shape, at row 56. The masked render must have smoke here,
            // or the equality on the next line would compare two untouched areas.
            EXPECT_GT(effecttest::CountChangedPixels(*source, *masked.output, above), 100);
            EXPECT_EQ(effecttest::CountChangedPixels(*masked.output, *drawn.output, above), 0);

            // The layer's transparency as the shape: the opaque layer stays in
            // front of the smoke exactly.
            map[kMaskSelection] = true;
            // Set only after the two mask renders are done, because `o` is shared by all three. It
            // is built anew for each type and depth, so the flag does not carry over.
            o.layerTransparencyIsMask = true;
            const RenderTestResult layer = RenderForTest(MakeSmokeFilter(), source, kRgba, map, o);
            ASSERT_EQ(layer.result.Code(), 0);
            // Full opacity in the 16-bit samples is 32768, not 65535.
            const int64_t opaque = bytes == 1 ? 255 : 32768;
            int64_t checked = 0;
            for (int32_t y = 0; y < picture.bottom; ++y)
                for (int32_t x = 0; x < picture.right; ++x) {
                    // Pixels that are even slightly transparent may show smoke behind them, so
                    // only fully opaque ones have to keep their samples.
                    if (BufferSample(*source, x, y, 3) != opaque)
                        continue;
                    ++checked;
                    // Fatal on the first mismatch, so a broken composition reports one position
                    // instead of thousands.
                    for (int32_t ch = 0; ch < 4; ++ch)
                        ASSERT_EQ(BufferSample(*layer.output, x, y, ch), BufferSample(*source, x, y, ch))
                            << "at " << x << ", " << y;
                }
            // If the test image had no opaque pixel, the loop above would have checked nothing and
            // still passed.
            EXPECT_GT(checked, 0);
        }
}

TEST_F(SmokeRenderTest, SizesBeyondThePanelRenderAsItsEnds)
{
    // Roughness above 200 made the wave cells negative, a puff size of 0 or
    // less made every noise cell and the fade-in zero: out-of-range values
    // now render exactly as the panel's ends.
    struct Case {
        const char* name;
        // Two sets of values laid over the same base map: one outside the panel's range and the
        // end it must be held to, such as roughness -80 against 0.
        std::vector<std::pair<int32_t, QVariant>> beyond, end;
    };
    const Case cases[] = {
        {"roughness", {{kRoughness, 300}}, {{kRoughness, 100}}},
        {"negative roughness", {{kRoughness, -80}}, {{kRoughness, 0}}},
        {"puff size",
         {{kPuffSize, SizeValueText(kScalingModeFixed, -5)}},
         {{kPuffSize, SizeValueText(kScalingModeFixed, 5)}}},
        {"adaptive puff size 0",
         {{kPuffSize, SizeValueText(kScalingModeAdaptive, 0)}},
         {{kPuffSize, SizeValueText(kScalingModeAdaptive, 5)}}},
        {"expansion", {{kExpansion, -50}}, {{kExpansion, -10}}},
        {"column length",
         {{kColumnLength, SizeValueText(kScalingModeFixed, 0)}},
         {{kColumnLength, SizeValueText(kScalingModeFixed, 5)}}},
    };
    const MaskMaker mask = [](int32_t bytes) { return MakeEllipseMask(Rect(20, 40, 100, 85), bytes, 3.0); };
    for (const Case& c : cases)
        for (int32_t type : {kWispy, kBillowing}) {
            SCOPED_TRACE(std::string(c.name) + (type == kWispy ? ", wispy" : ", billowing"));
            ParameterMap base = DefaultSmokeParameters();
            base[kSmokeType] = type;
            base[kMaskSelection] = false;
            // A length of 40 for the other cases. The column length case replaces it in both maps
            // and compares 0 with 5.
            base[kColumnLength] = SizeValueText(kScalingModeFixed, 40);
            const ParameterMap beyond = effecttest::WithValues(base, {c.name, c.beyond});
            const ParameterMap end = effecttest::WithValues(base, {c.name, c.end});
            const auto source = MakeTestImage(120, 90, 1, kRgba, 6);
            RenderTestOptions o;
            o.threads = 2;
            o.mask = mask(1);
            const RenderTestResult a = RenderForTest(MakeSmokeFilter(), source, kRgba, beyond, o);
            const RenderTestResult b = RenderForTest(MakeSmokeFilter(), source, kRgba, end, o);
            ASSERT_EQ(a.result.Code(), 0);
            ASSERT_EQ(b.result.Code(), 0);
            // Compares the two renders with each other rather than with a stored picture, so a
            // change to the look of the smoke does not break this test.
            const ImageComparison cmp = CompareImages(*a.output, *b.output);
            EXPECT_TRUE(cmp.Identical()) << cmp.Describe();
            // Two renders without smoke would also be identical. This makes sure that the held
            // value still draws, even in the case with the shortest column.
            EXPECT_GT(CompareImages(*source, *a.output).differingSamples, 100);
        }
}

TEST_F(SmokeRenderTest, ACancelledTaskStops)
{
    // Runs the stage task directly on a context of its own instead of through RenderForTest, so
    // the exception reaches the test as the task throws it.
    effecttest::ContextFixture<unsigned char, SmokeRenderStageTask<unsigned char>> f(DefaultSmokeParameters(),
                                                                                     Rect(0, 0, 40, 30));
    effecttest::AlwaysAborted aborted;
    // Set before the task is made and run, so the abort is already pending when the work begins.
    // Returning normally would fail the test: the task has to leave by RenderAbortException.
    f.context.abortTester = &aborted;
    EXPECT_THROW(f.MakeTask(Rect(0, 0, 40, 30))->Run(), RenderAbortException);
}

TEST_F(SmokeRenderTest, ExtremeValuesFinishOnTheOtherPaths)
{
    // The catalogue test covers the defaults (wispy, from the top edges,
    // masked); these settings take the billowing kernel and the unmasked
    // composition from the lower edges.
    const std::vector<effecttest::Setting> variants = {
        {"billowing", {{kSmokeType, kBillowing}}},
        {"billowing from the bottom, unmasked",
         {{kSmokeType, kBillowing}, {kStartFromBottom, true}, {kMaskSelection, false}}},
    };
    // The variants carry labels of their own here, since no Case table with a trace surrounds them
    // as in the tests above.
    effecttest::ExpectExtremeValuesFinish(MakeSmokeFilter(), DefaultSmokeParameters(), Declarations(), variants);
}

} // namespace
} // namespace didora::smoke
