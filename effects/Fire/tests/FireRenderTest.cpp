// Fire rendered end to end through the real tile drivers: independence of
// threads, chunks and preview scale, the reach of the flames, what stays
// untouched, the colour table, and the pieces of the flame kernel with their
// worked values. The factory presets' pictures are the reference images
// under tests/data.

#include "effects/Fire/FireFilter.h"
#include "effects/Fire/FireFlames.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace didora::fire {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

// Pointers to the instantiated helper templates, so the tests below call them like plain functions
// without repeating the filter type.
const auto MakeFireFilter = &effecttest::MakeDeclaredEffect<FireFilter>;
const auto DefaultFireParameters = &effecttest::EffectDefaults<FireFilter>;

class FireRenderTest : public effecttest::RenderTestSuite {};

const PixelFormat kRgba(ColorModelRGB, 3, true);

/// A one-channel mask over `bounds`: full inside `inner`, 0 elsewhere.
boost::shared_ptr<KWImageBuffer> RectangleMask(const Rect& bounds, const Rect& inner, int32_t bytes)
{
    boost::shared_ptr<KWImageBuffer> mask(new KWImageBuffer(bounds, bytes, 1));
    // A fully selected 16-bit sample is 32768, not 65535. It does not fit a signed 16-bit integer,
    // so samples are handled as uint16_t.
    const uint32_t full = bytes == 1 ? 255 : 32768;
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x) {
            const uint32_t v = inner.ContainsPoint(x, y) ? full : 0;
            uint8_t* p = mask->SampleAddress(x, y, 0);
            if (bytes == 1) {
                *p = static_cast<uint8_t>(v);
            } else {
                // The value is narrowed before the copy, so that the two bytes copied are the
                // whole sample in either byte order; memcpy avoids writing a uint16_t through a
                // byte pointer that may not be aligned for it.
                const uint16_t w = static_cast<uint16_t>(v);
                std::memcpy(p, &w, 2);
            }
        }
    return mask;
}

/// Every render of `map` with the masks `makeMask(bytes)` over `selection`
/// (none when it gives null) equals the one-thread, one-chunk render: many
/// cells, small chunks, and both; at 8 and 16 bits.
void ExpectInvariant(const ParameterMap& map, const Rect& selection, const effecttest::MaskMaker& makeMask,
                     const PixelFormat& format = kRgba, bool layerTransparency = false)
{
    effecttest::ExpectMaskedRenderInvariance([] { return boost::shared_ptr<Filter>(MakeFireFilter()); }, map, selection,
                                             makeMask, format, layerTransparency);
}

TEST_F(FireRenderTest, IsIndependentOfThreadsAndChunks)
{
    const Rect rectangle(40, 50, 110, 95);
    // Masks are built on demand from the byte depth, since one case runs at 8 and at 16 bits. This
    // lambda captures the local rectangle by reference and must not outlive the test body.
    const auto rectangleMask = [&](int32_t bytes) { return RectangleMask(Rect(0, 0, 150, 110), rectangle, bytes); };
    const auto ellipseMask = [&](int32_t bytes) { return MakeEllipseMask(Rect(30, 40, 120, 100), bytes, 5.0); };
    const auto noMask = [](int32_t) { return boost::shared_ptr<KWImageBuffer>(); };
    struct Case {
        const char* name;
        effecttest::Setting setting;
        Rect selection;
        std::function<boost::shared_ptr<KWImageBuffer>(int32_t)> mask;
    };
    // The cases vary direction, edge, colour source and mask together. 90 points up and 0 right,
    // so 200 runs left and slightly down while 45 is a diagonal. Of the two cases with an empty
    // selection rectangle, one still brings a mask and the other has none.
    const Case cases[] = {
        {"90 degrees on a rectangle", {"", {{kDirection, 90}}}, Rect(), rectangleMask},
        {"defaults on an ellipse", {"", {}}, Rect(30, 40, 120, 100), ellipseMask},
        {"sideways, narrowing, soft", {"", {{kDirection, 200}, {kExpansion, -10}, {kSoftenEdges, 50}}},
         Rect(30, 40, 120, 100), ellipseMask},
        {"from the bottom, unmasked, whole picture",
         {"", {{kStartFromBottom, true}, {kMaskSelection, false}, {kColumnLength, SizeValueText(kScalingModeFixed, 60)}}},
         Rect(), noMask},
        {"own gradient, 45 degrees",
         {"", {{kNaturalColors, false}, {kDirection, 45}, {kGradient, QStringLiteral("ColorStops: 2 0 32768 0 0 80 255 0 0 "
                                                                                            "65536 32768 0 255 255 255 0 0 |OpacityStops: 2 0 32768 65536 65536 32768 0 |0.2")}}},
         Rect(30, 40, 120, 100), ellipseMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectInvariant(effecttest::WithSetting<FireFilter>(c.setting), c.selection, c.mask);
    }
}

TEST_F(FireRenderTest, OtherFormatsAndTheLayersTransparencyAreIndependentOfThreadsAndChunks)
{
    const auto mask = [](int32_t bytes) { return MakeEllipseMask(Rect(20, 30, 130, 100), bytes, 4.0); };
    const ParameterMap map = DefaultFireParameters();
    {
        SCOPED_TRACE("no alpha");
        ExpectInvariant(map, Rect(20, 30, 130, 100), mask, PixelFormat(ColorModelRGB, 3, false));
    }
    {
        SCOPED_TRACE("layer transparency");
        ExpectInvariant(map, Rect(20, 30, 130, 100), mask, kRgba, true);
    }
}

TEST_F(FireRenderTest, PreviewScaleIsIndependentOfThreadsAndChunks)
{
    // One direction points up and the other down to the left, so the scaled render is checked with
    // flames running both against and along the order of the rows.
    for (int32_t direction : {90, 250}) {
        SCOPED_TRACE(direction);
        ParameterMap map = DefaultFireParameters();
        map[kDirection] = direction;
        effecttest::ExpectScaledRenderInvariance(MakeFireFilter(), map, 0.5, 23);
    }
}

/// Fire with a render area as large as the picture, so that flames beyond
/// the reach it claims would show.
class UnboundedFireFilter : public FireFilter {
public:
    Rect ExpandRenderRect(const Rect& outputRect, const Rect&, double, const ParameterMap&) const override
    {
        // 1000 pixels on each side cover the 220 x 180 picture from any rectangle inside it, so
        // this area does not cut a flame off before the picture's edge does.
        return outputRect.Inflated(1000);
    }
};

// Two filters work together here: the unbounded one renders, and the ordinary one only states its
// reach for the same selection and parameters. A sample that differs from the source outside that
// reach belongs to a flame the ordinary filter would have cut off.
TEST_F(FireRenderTest, FlamesStayInsideTheRenderArea)
{
    struct Case {
        const char* name;
        effecttest::Setting setting;
    };
    const QString shortColumn = SizeValueText(kScalingModeFixed, 20);
    const Case cases[] = {
        {"up", {"", {{kDirection, 90}}}},
        {"right", {"", {{kDirection, 0}}}},
        {"tilted, wide, wavering", {"", {{kDirection, 37}, {kExpansion, 100}, {kWaver, 100}, {kFlameWidth, 100}}}},
        {"down, from the far edge", {"", {{kDirection, 290}, {kStartFromBottom, true}}}},
        {"hard and short", {"", {{kDirection, 150}, {kSoftenEdges, 0}, {kColumnLength, shortColumn}}}},
        {"soft, narrowing", {"", {{kDirection, 90}, {kSoftenEdges, 50}, {kExpansion, -10}}}},
    };
    const Rect picture(0, 0, 220, 180);
    const Rect selection(80, 70, 140, 120);
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            ParameterMap map = effecttest::WithSetting<FireFilter>(c.setting);
            // With masking on, flames pass behind fully selected pixels; turning it off lets
            // changes show there too, so the comparison covers the whole picture.
            map[kMaskSelection] = false;
            const auto source = MakeTestImage(picture.Width(), picture.Height(), bytes, kRgba, 8);
            RenderTestOptions o;
            o.threads = 3;
            o.selection = selection;
            // The mask is full only from (85, 75) to (135, 115), 5 pixels inside the selection
            // rectangle, so the edge the flames start from has unselected pixels around it within
            // the selection.
            o.mask = RectangleMask(selection, selection.Inflated(-5), bytes);
            // Built directly because MakeFireFilter gives the ordinary class; the parameters are
            // therefore declared by hand before the render.
            boost::shared_ptr<UnboundedFireFilter> unbounded(new UnboundedFireFilter());
            unbounded->DeclareParameters();
            const RenderTestResult r = RenderForTest(unbounded, source, kRgba, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            const Rect reach = MakeFireFilter()->ExpandRenderRect(selection, picture, 1.0, map);
            int64_t changed = 0;
            for (int32_t y = picture.top; y < picture.bottom; ++y)
                for (int32_t x = picture.left; x < picture.right; ++x)
                    for (int32_t ch = 0; ch < 4; ++ch) {
                        if (BufferSample(*r.output, x, y, ch) == BufferSample(*source, x, y, ch))
                            continue;
                        ++changed;
                        EXPECT_TRUE(reach.ContainsPoint(x, y)) << "changed at " << x << ", " << y;
                    }
            // Guards against a pass without flames. Samples are counted, not pixels: more than 300
            // samples can be as few as 76 pixels with all four channels changed.
            EXPECT_GT(changed, 300);
        }
    }
}

TEST_F(FireRenderTest, PixelsNoFlameReachesOrInsideTheSelectionStayExactly)
{
    struct Case {
        const char* name;
        std::function<boost::shared_ptr<KWImageBuffer>(int32_t)> mask;
        bool expectSomeChange;
    };
    const Rect picture(0, 0, 120, 100);
    const Rect selection(30, 40, 90, 80);
    const Case cases[] = {
        // No edge at all: nothing to start from, every density 0.
        {"empty selection", [&](int32_t b) { return RectangleMask(picture, Rect(), b); }, false},
        // 'FIdb': flames pass behind the fully selected pixels.
        {"hard rectangle", [&](int32_t b) { return RectangleMask(picture, selection, b); }, true},
    };
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const auto source = MakeTestImage(picture.Width(), picture.Height(), bytes, kRgba, 2);
            RenderTestOptions o;
            o.threads = 2;
            o.mask = c.mask(bytes);
            const RenderTestResult r = RenderForTest(MakeFireFilter(), source, kRgba, DefaultFireParameters(), o);
            ASSERT_EQ(r.result.Code(), 0);
            const int64_t full = bytes == 1 ? 255 : 32768;
            int64_t changed = 0;
            for (int32_t y = 0; y < picture.bottom; ++y)
                for (int32_t x = 0; x < picture.right; ++x)
                    for (int32_t ch = 0; ch < 4; ++ch) {
                        const bool same = BufferSample(*r.output, x, y, ch) == BufferSample(*source, x, y, ch);
                        changed += same ? 0 : 1;
                        // The mask has one channel while the picture has four: channel 0 of the
                        // mask decides for every channel of the pixel, alpha included.
                        if (BufferSample(*o.mask, x, y, 0) == full) {
                            EXPECT_TRUE(same) << "inside at " << x << ", " << y;
                        }
                    }
            // Without a selection edge a single changed sample anywhere is a failure, whereas the
            // rectangle must show more than 500.
            if (c.expectSomeChange) {
                EXPECT_GT(changed, 500);
            } else {
                EXPECT_EQ(changed, 0);
            }
        }
    }
}

TEST_F(FireRenderTest, WithTheLayersTransparencyFlamesShowOnlyWhereThePictureIsTransparent)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const int32_t full = bytes == 1 ? 255 : 32768;
        auto source = MakeTestImage(120, 100, bytes, kRgba, 4);
        // Opaque on the left half, transparent on the right.
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                const uint16_t a = x < 60 ? full : 0;
                uint8_t* p = source->SampleAddress(x, y, 3);
                if (bytes == 1)
                    *p = static_cast<uint8_t>(a);
                else
                    std::memcpy(p, &a, 2);
            }
        RenderTestOptions o;
        o.threads = 2;
        o.layerTransparencyIsMask = true;
        // The mask spans x 20 to 100 across the boundary at 60, 40 columns on each side, so flames
        // have an edge to start from in both halves and the opaque half shows that they stay
        // hidden there.
        o.mask = RectangleMask(Rect(0, 0, 120, 100), Rect(20, 60, 100, 90), bytes);
        const RenderTestResult r = RenderForTest(MakeFireFilter(), source, kRgba, DefaultFireParameters(), o);
        ASSERT_EQ(r.result.Code(), 0);
        int64_t changedRight = 0;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 120; ++x)
                for (int32_t ch = 0; ch < 4; ++ch) {
                    const bool same = BufferSample(*r.output, x, y, ch) == BufferSample(*source, x, y, ch);
                    // An opaque pixel keeps all four samples exactly, selected or not. On the
                    // transparent side changes are only counted, because places the flames do not
                    // reach stay as they were.
                    if (x < 60)
                        EXPECT_TRUE(same) << "opaque pixel changed at " << x << ", " << y;
                    else
                        changedRight += same ? 0 : 1;
                }
        EXPECT_GT(changedRight, 300);
    }
}

TEST(FireFlamesTest, ColumnProfileLookup)
{
    // Marks a missing sample and is also the answer where no sample applies. 1e9 is exact as a
    // float, so the comparison with the double 1e9 holds.
    const float kNone = 1e9f;
    const std::vector<float> profile = {10.0f, 14.0f, kNone, 20.0f, 22.0f, 30.0f};
    struct Case {
        double column;
        double expected;
    };
    // At 0.25 the result is 10 + 0.25 x (14 - 10) = 11, at 3.5 it is 20 + 0.5 x (22 - 20) = 21. At
    // 4.5 plain interpolation would give 26, but 22 is expected. -0.5 lies between index -1, which
    // does not exist, and index 0, so it takes 10; at -2.0 neither neighbour exists.
    const Case cases[] = {
        {0.0, 10.0},
        {0.25, 11.0},   // between two samples
        {1.5, 14.0},    // the next sample is missing
        {2.25, 20.0},   // this sample is missing: the next one
        {3.5, 21.0},
        {4.5, 22.0},    // the next index is the last one: no interpolation
        {5.0, 30.0},
        {6.0, 1e9},     // beyond the profile
        {-0.5, 10.0},   // before it: the next sample
        {-2.0, 1e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_DOUBLE_EQ(FireColumnProfileAt(profile, c.column), c.expected);
    }
    EXPECT_DOUBLE_EQ(FireColumnProfileAt({}, 0.0), 1e9);
}

TEST(FireFlamesTest, HeightFalloffStaysANumberWithinZeroAndOne)
{
    // The arguments are the distance above the base, the soft band, the fade below the base, the
    // column length and the curve. At distance 1 the fall-off has covered (1 + 2) / (4 + 2) = 3 /
    // 6; at distance 12 what is left of the column is (20 - 12) / (20 - 4) = 0.5.
    const BiasCurve curve(0.7);
    // Below the top of the soft band: the biased fall-off of the distance.
    EXPECT_DOUBLE_EQ(FireHeightFalloff(1.0, 4.0, 2.0, 20.0, curve), BiasedSmoothFalloff(3.0 / 6.0, 0.65));
    // Above it: the curve of what is left of the column.
    EXPECT_DOUBLE_EQ(FireHeightFalloff(12.0, 4.0, 2.0, 20.0, curve), curve.Apply(0.5));
    EXPECT_DOUBLE_EQ(FireHeightFalloff(40.0, 4.0, 2.0, 20.0, curve), 0.0);
    // A column no longer than its soft band: no upper part, including the
    // point exactly at the band's top, where the division was 0 / 0.
    for (double dy : {1.0, 1.5, 3.0}) {
        SCOPED_TRACE(dy);
        // NaN compares unequal to 0, so this also fails if 0 / 0 gets through.
        EXPECT_EQ(FireHeightFalloff(dy, 1.0, 0.6, 1.0, curve), 0.0);
        // With the column shorter than the band both differences are negative: at 1.5 the bare
        // division (0.5 - 1.5) / (0.5 - 1.0) would give 2, outside the range 0 to 1.
        EXPECT_EQ(FireHeightFalloff(dy, 1.0, 0.6, 0.5, curve), 0.0);
    }
    // No soft band and no fade below the base: nothing below it.
    EXPECT_EQ(FireHeightFalloff(-1.0, 0.0, 0.0, 5.0, curve), 0.0);
}

TEST(FireFlamesTest, DensityIndexesTheColourTableWithinItsBounds)
{
    struct Case {
        float density;
        int32_t index8;
        int32_t index16;
    };
    // The index is the density times the last index, cut to an integer: 0.5 x 32767 = 16383.5
    // gives 16383. Values outside 0 to 1 are held at the ends, and NaN goes to entry 0, because
    // converting it to an integer is undefined in C++.
    const Case cases[] = {
        {0.0f, 0, 0},
        {0.5f, 127, 16383},
        {1.0f, 254, 32767},
        {1.5f, 254, 32767},
        {-0.25f, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), 254, 32767},
        {-std::numeric_limits<float>::infinity(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        // The second argument is the last valid index, one less than the table's 255 or 32768
        // entries.
        EXPECT_EQ(FireColorTableIndex(c.density, 254), c.index8);
        EXPECT_EQ(FireColorTableIndex(c.density, 32767), c.index16);
    }
}

// Prepares a render without pixels: the context is given only a selection, a reference rectangle
// and the parameters, with no source, output or mask set. The caller's changes to the map count,
// despite the name. The context merely borrows the map, which must live through the call.
template <typename T>
boost::shared_ptr<const FirePreparation<T>> PrepareDefaults(const ParameterMap& map)
{
    RenderContext<T> context;
    context.scaledSelectionRect = Rect(0, 0, 60, 40);
    context.referenceRect = context.scaledSelectionRect;
    context.parameters = &map;
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    return PrepareFire<T>(Settings::Read(map), context, kRgba, abort, sink);
}

TEST(FireFlamesTest, ColourTableRunsFromTheGradientsStartAtFullDensity)
{
    InstallCopyingColorConversion();
    const ParameterMap map = DefaultFireParameters();
    {
        const auto p = PrepareDefaults<unsigned char>(map);
        ASSERT_EQ(p->tableEntries, 255);
        // An entry is four values, so entry 254, the last of 255, starts at offset 1016. The
        // pointer stays valid only while p holds the preparation.
        const unsigned char* dense = &p->colorTable[254 * 4];
        EXPECT_EQ(std::vector<int>(dense, dense + 4), (std::vector<int>{253, 252, 252, 255}));
        // Density 0: the far end, black and fully transparent.
        const unsigned char* thin = &p->colorTable[0];
        EXPECT_EQ(std::vector<int>(thin, thin + 4), (std::vector<int>{1, 1, 1, 0}));
    }
    {
        const auto p = PrepareDefaults<unsigned short>(map);
        ASSERT_EQ(p->tableEntries, 32768);
        const unsigned short* dense = &p->colorTable[32767 * 4];
        // The same colour at 16 bits: 253 / 255 x 32768 is 32511 and 252 / 255 x 32768 is 32382,
        // with 32768 as full alpha.
        EXPECT_EQ(std::vector<int>(dense, dense + 4), (std::vector<int>{32511, 32382, 32382, 32768}));
        EXPECT_EQ(p->colorTable[3], 0);
    }
}

TEST(FireFlamesTest, PreparationFindsTheRectanglesTopEdgeAndItsFlameGeometry)
{
    ParameterMap map = DefaultFireParameters();
    map[kDirection] = 90;
    map[kColumnLength] = SizeValueText(kScalingModeFixed, 30);
    const auto p = PrepareDefaults<unsigned char>(map);
    ASSERT_EQ(p->regions.size(), 1u);
    const FireRegionPlan& r = p->regions[0];
    // The only region is the top edge of the fully selected 60 x 40 rectangle.
    EXPECT_LE(r.bounds.top, 1);
    EXPECT_GE(r.bounds.Width(), 50);
    // Widest region: D = 1, b = 1, Lr = L; S = ceil(30 * 0.15) = 5;
    // F = min(0.3 * 5, 15) = 1.5.
    EXPECT_DOUBLE_EQ(r.columnLength, 30.0);
    EXPECT_DOUBLE_EQ(r.softBand, 5.0);
    EXPECT_DOUBLE_EQ(r.fade, 1.5);
    EXPECT_DOUBLE_EQ(r.intensity, 100 * 0.0030000000000000005 + 0.7);
    EXPECT_DOUBLE_EQ(r.flatPart, 0.75 * 0.8);
    // Flames rise a whole column length of 30 above the region; below it the fade of 1.5 is
    // rounded up to 2 pixels.
    EXPECT_EQ(r.grown.top, r.bounds.top - 30);
    EXPECT_EQ(r.grown.bottom, r.bounds.bottom + 2);
    EXPECT_EQ(p->waverFields.size(), 10u);
    EXPECT_EQ(p->intensityFields.size(), 10u);
    // The expected value is a widened float: 0.6f is about 0.60000002 as a double, far outside the
    // comparison's tolerance around 0.6.
    EXPECT_DOUBLE_EQ(p->intensityOffset, static_cast<double>(0.6f));
}

TEST_F(FireRenderTest, EveryRenderPreparesItsOwnData)
{
    // The stage holding a render's preparation is made anew for every render.
    const boost::shared_ptr<FireFilter> filter = MakeFireFilter();
    RenderPipeline<unsigned char>& pipeline = filter->RenderPipelineUint8();
    pipeline.BuildStages(DefaultFireParameters());
    // Holding this list keeps the first stage alive while the second is built. Otherwise a freed
    // stage's address could be used again and the two pointers could match by chance.
    const auto first = pipeline.Stages();
    pipeline.BuildStages(DefaultFireParameters());
    const auto second = pipeline.Stages();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    auto* a = dynamic_cast<FireRenderStage<unsigned char>*>(first[0].get());
    auto* b = dynamic_cast<FireRenderStage<unsigned char>*>(second[0].get());
    // A stage of another type gives null from dynamic_cast, so both are checked before their
    // addresses are compared.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
}

TEST_F(FireRenderTest, ExtremeValuesFinishOnTheOtherPaths)
{
    // The catalogue test covers the defaults; this setting takes the other
    // colour, edge and compositing paths.
    const std::vector<effecttest::Setting> variants = {
        {"own gradient, from the bottom, unmasked",
         {{kNaturalColors, false}, {kStartFromBottom, true}, {kMaskSelection, false}}},
    };
    effecttest::ExpectExtremeValuesFinish(MakeFireFilter(), DefaultFireParameters(), Declarations(), variants);
}

TEST_F(FireRenderTest, TinyColumnsAtAPreviewScaleRender)
{
    // At a tenth of the size a 20-pixel column is 2 pixels: narrow regions
    // halve it to no more than their soft band.
    ParameterMap map = DefaultFireParameters();
    map[kColumnLength] = SizeValueText(kScalingModeFixed, 20);
    map[kSoftenEdges] = 50;
    map[kMaskSelection] = false;
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(400, 300, bytes, kRgba, 2);
        RenderTestOptions o;
        o.scale = 0.1;
        o.threads = 2;
        // The scaled render is given the mask at both sizes, and they must describe the same
        // shape: 70 x 100 pixels at full size become 7 x 10 in a 40 x 30 picture.
        o.mask = RectangleMask(source->bounds, Rect(100, 100, 170, 200), bytes);
        o.scaledMask = RectangleMask(source->bounds.Scaled(0.1), Rect(10, 10, 17, 20), bytes);
        EXPECT_EQ(RenderForTest(MakeFireFilter(), source, kRgba, map, o).result.Code(), 0);
    }
}

} // namespace
} // namespace didora::fire
