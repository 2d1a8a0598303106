// Corona rendered end to end through the real tile drivers: independence of
// threads, chunks and preview scale from the centre and from the selection
// (on a mask of two blobs); the source kept under a full selection; the
// failure of a render radiating from an empty selection; the fall-off the
// distance transform writes; the exact compositing of the light.

#include "effects/Corona/CoronaRender.h"
#include "effects/Corona/CoronaFalloff.h"
#include "effects/Corona/CoronaFilter.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace didora::corona {
namespace {

using effecttest::BufferSample;
using effecttest::Setting;
using effecttest::SizeValueText;

// The three names point at helper templates instantiated for CoronaFilter. A function pointer
// carries no default arguments, so a call through them must pass every argument.
const auto MakeCoronaFilter = &effecttest::MakeDeclaredEffect<CoronaFilter>;
const auto DefaultCoronaParameters = &effecttest::EffectDefaults<CoronaFilter>;
const auto With = &effecttest::WithSetting<CoronaFilter>;

// Colour plus alpha makes four samples a pixel, which is why the loops that compare samples by
// hand run c from 0 to 3.
const PixelFormat kRgba(ColorModelRGB, 3, true);

// Adds nothing to the shared suite and only names the group. The tests that drive the falloff
// writers and the compositing directly use plain TEST, without this fixture.
class CoronaRenderTest : public effecttest::RenderTestSuite {};

/// A selection of two soft blobs of different size over (20, 15, 130, 95)
/// of a 150 x 110 picture.
boost::shared_ptr<KWImageBuffer> TwoBlobs(int32_t bytes)
{
    // Must cover both ellipses and equal the selection rectangle that the tests set beside this
    // mask. Columns 80 to 94 lie between the blobs and belong to neither, so the selection falls
    // into two separate parts.
    const Rect bounds(20, 15, 130, 95);
    const boost::shared_ptr<KWImageBuffer> big = MakeEllipseMask(Rect(20, 15, 80, 95), bytes, 3.0);
    const boost::shared_ptr<KWImageBuffer> small = MakeEllipseMask(Rect(95, 40, 130, 75), bytes, 3.0);
    boost::shared_ptr<KWImageBuffer> mask(new KWImageBuffer(bounds, bytes, 1));
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x) {
            // A pixel outside both ellipses stays unselected. The bounds checks come before each
            // read because the ellipse masks are smaller than the joined one and hold no samples
            // beyond their own rectangles.
            int64_t v = 0;
            if (big->bounds.ContainsPoint(IntPoint(x, y)))
                v = BufferSample(*big, x, y, 0);
            if (small->bounds.ContainsPoint(IntPoint(x, y)))
                v = std::max(v, BufferSample(*small, x, y, 0));
            // The value is stored at the mask's own depth. The two-byte case has to write through
            // a 16-bit pointer, since full selection there is 32768 and would not fit a byte.
            if (bytes == 1)
                *mask->SampleAddress(x, y, 0) = static_cast<uint8_t>(v);
            else
                *reinterpret_cast<uint16_t*>(mask->SampleAddress(x, y, 0)) = static_cast<uint16_t>(v);
        }
    return mask;
}

/// Settings that take every branch of both renderers.
const std::vector<Setting>& Variants()
{
    // Other tests pick entries 0 and 3 by index, as one render from the centre and one from the
    // selection. Add new variants at the end, or those tests silently change what they cover. An
    // empty list of values means the defaults.
    static const std::vector<Setting> variants = {
        {"centre, streaky (defaults)", {}},
        {"centre, turbulent, offset, unmasked",
         {{kCoronaType, kTurbulent},
          {kOffsetCenter, true},
          {kHorizontalOffset, SizeValueText(kScalingModeFixed, 12)},
          {kVerticalOffset, SizeValueText(kScalingModeFixed, -20)},
          {kMaskSelection, false}}},
        {"centre, no blur, stretched", {{kBlur, 0}, {kStretch, 80}, {kWaver, 0}}},
        {"selection, streaky", {{kFromSelection, true}, {kRadius, SizeValueText(kScalingModeFixed, 30)}}},
        {"selection, turbulent, no waver",
         {{kFromSelection, true}, {kCoronaType, kTurbulent}, {kWaver, 0}, {kBlur, 40}}},
        {"selection, unknown type, unmasked",
         {{kFromSelection, true}, {kCoronaType, FourCC("zzZZ")}, {kMaskSelection, false}}},
    };
    return variants;
}

TEST_F(CoronaRenderTest, OutputDoesNotDependOnThreadsOrChunksOnTwoBlobs)
{
    for (const Setting& s : Variants()) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(bytes * 8) + "-bit");
            const auto source = MakeTestImage(150, 110, bytes, kRgba, 3);
            RenderTestOptions o;
            o.selection = Rect(20, 15, 130, 95);
            o.mask = TwoBlobs(bytes);
            // The single-threaded render is the reference that the others are held against.
            // Options set here and not touched in the inner loop, the mask and selection among
            // them, are shared by all four renders.
            o.threads = 1;
            const RenderTestResult first = RenderForTest(MakeCoronaFilter(), source, kRgba, With(s), o);
            ASSERT_EQ(first.result.Code(), 0);
            // Guards against a hollow pass: if the effect drew nothing, all the renders would be
            // identical whatever the threads and chunks.
            EXPECT_GT(CompareImages(*source, *first.output).differingSamples, 1000);
            // Each pair is a thread count and a chunk edge. The second keeps the single thread of
            // the reference, so a failure there alone points to the cutting into chunks and not to
            // threading; the third changes both at once.
            for (const auto& cut : {std::make_pair(5, 0), std::make_pair(1, 32), std::make_pair(6, 40)}) {
                o.threads = cut.first;
                o.chunkEdge = cut.second;
                const RenderTestResult other = RenderForTest(MakeCoronaFilter(), source, kRgba, With(s), o);
                ASSERT_EQ(other.result.Code(), 0);
                const ImageComparison c = CompareImages(*first.output, *other.output);
                EXPECT_TRUE(c.Identical()) << cut.first << " threads, chunks " << cut.second << ": " << c.Describe();
            }
        }
    }
}

TEST_F(CoronaRenderTest, OutputDoesNotDependOnThreadsOrChunksWithoutASelection)
{
    // The masking is turned off because without a selection it would remove all the light, as
    // AFullSelectionOrNoneKeepsTheSourceOfMaskedLight shows. The output would then equal the
    // source and the comparison would prove nothing.
    const std::vector<Setting> unmasked = {
        {"centre", {{kMaskSelection, false}}},
        {"selection", {{kFromSelection, true}, {kMaskSelection, false}}},
    };
    effecttest::ExpectSettingsRenderInvariant<CoronaFilter>(unmasked, Rect());
}

TEST_F(CoronaRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    // One variant of each origin is enough here: the defaults radiate from the centre, entry 3
    // from the edge of the selection with a fixed radius of 30.
    for (const Setting& s : {Variants()[0], Variants()[3]}) {
        SCOPED_TRACE(s.name);
        effecttest::ExpectScaledRenderInvariance(MakeCoronaFilter(), With(s), 0.5, 24);
    }
}

TEST_F(CoronaRenderTest, AFullSelectionOrNoneKeepsTheSourceOfMaskedLight)
{
    for (const Setting& s : {Variants()[0], Variants()[3]}) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            // Both ways of selecting everything must agree: a mask at full strength over the whole
            // picture, and no mask at all. Neither variant touches kMaskSelection, so the light is
            // cut wherever the picture is selected, which here is everywhere.
            for (const bool withMask : {true, false}) {
                SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(bytes * 8) +
                             (withMask ? "-bit, full mask" : "-bit, no mask"));
                const auto source = MakeTestImage(90, 70, bytes, kRgba, 2);
                RenderTestOptions o;
                o.threads = 3;
                if (withMask)
                    o.mask = effecttest::RectangleMask(source->bounds, bytes, {{source->bounds, 1.0}});
                const RenderTestResult r = RenderForTest(MakeCoronaFilter(), source, kRgba, With(s), o);
                ASSERT_EQ(r.result.Code(), 0);
                const ImageComparison c = CompareImages(*source, *r.output);
                EXPECT_TRUE(c.Identical()) << c.Describe();
            }
        }
    }
}

TEST_F(CoronaRenderTest, RadiatingFromAnEmptySelectionFails)
{
    // Kept as specified: an empty selection has no edge to radiate from, and
    // the render reports the failure (-1); from the centre it renders.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(60, 40, bytes, kRgba, 2);
        RenderTestOptions o;
        o.selection = Rect(10, 10, 50, 30);
        // The rectangle of the selection is 40 x 20 pixels and not empty; it is the mask that
        // selects nothing, because no filled rectangle is passed to the helper. The failure
        // therefore has to come from the mask's content.
        o.mask = effecttest::RectangleMask(o.selection, bytes, {});
        EXPECT_EQ(
            RenderForTest(MakeCoronaFilter(), source, kRgba, With({"s", {{kFromSelection, true}}}), o).result.Code(),
            -1);
        // The control: the same picture, mask and options succeed from the centre, so the -1 above
        // belongs to the missing edge and not to the setup.
        EXPECT_EQ(RenderForTest(MakeCoronaFilter(), source, kRgba, DefaultCoronaParameters(), o).result.Code(), 0);
    }
}

TEST_F(CoronaRenderTest, AValueThatIsNoBooleanRendersFromTheCentre)
{
    const auto source = MakeTestImage(150, 110, 1, kRgba, 3);
    RenderTestOptions o;
    o.threads = 2;
    o.selection = Rect(20, 15, 130, 95);
    o.mask = TwoBlobs(1);
    // Two reference renders, one for each reading of the flag. Every odd value below must
    // reproduce one of them exactly.
    const RenderTestResult centre = RenderForTest(MakeCoronaFilter(), source, kRgba, DefaultCoronaParameters(), o);
    const RenderTestResult edge =
        RenderForTest(MakeCoronaFilter(), source, kRgba, With({"s", {{kFromSelection, true}}}), o);
    ASSERT_EQ(centre.result.Code(), 0);
    ASSERT_EQ(edge.result.Code(), 0);
    // Were the references alike, a value read the wrong way would still match and the cases could
    // not tell the two origins apart.
    ASSERT_FALSE(CompareImages(*edge.output, *centre.output).Identical());
    struct Case {
        QVariant value;
        bool fromSelection;
    };
    // Only text that spells true, whatever its case, or the digit 1 turns the flag on. Other
    // words, \"yes\" included, and a value that is not text at all count as false and do not fail
    // the render.
    const Case cases[] = {
        {QVariantMap(), false},         {QStringLiteral("maybe"), false}, {QStringLiteral("yes"), false},
        {QStringLiteral("True"), true}, {QStringLiteral("1"), true},      {QStringLiteral("false"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        const RenderTestResult text =
            RenderForTest(MakeCoronaFilter(), source, kRgba, With({"t", {{kFromSelection, c.value}}}), o);
        ASSERT_EQ(text.result.Code(), 0);
        EXPECT_TRUE(CompareImages(c.fromSelection ? *edge.output : *centre.output, *text.output).Identical());
    }
}

TEST_F(CoronaRenderTest, NoRadiusAndNoBlurDrawNoLight)
{
    // The light fades over ceil(radius + blur) pixels: with both 0 there is
    // nothing to fade over, and every pixel keeps the source. A blur alone
    // still draws.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(150, 110, bytes, kRgba, 3);
        RenderTestOptions o;
        o.threads = 2;
        o.selection = Rect(20, 15, 130, 95);
        o.mask = TwoBlobs(bytes);
        o.keepSourceOutside = true;
        for (const Setting& base : Variants()) {
            SCOPED_TRACE(std::string(base.name) + ", " + std::to_string(bytes * 8) + "-bit");
            // A copy, because Variants() returns one shared constant list and the entries added
            // below must not leak into other tests.
            Setting s = base;
            // The light is left uncut, so an unchanged picture can only mean that none was drawn.
            // The appended entries have to win over earlier ones with the same key: the streaky
            // selection variant already stores a radius of 30, which the 0 must replace.
            s.values.push_back({kMaskSelection, false});
            s.values.push_back({kRadius, SizeValueText(kScalingModeFixed, 0)});
            // The blur goes last on purpose, since the second render swaps it through
            // values.back().
            s.values.push_back({kBlur, 0});
            const RenderTestResult none = RenderForTest(MakeCoronaFilter(), source, kRgba, With(s), o);
            ASSERT_EQ(none.result.Code(), 0);
            const ImageComparison c = CompareImages(*source, *none.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
            // Replaces the blur of 0 and leaves the radius at 0, so the light now has ceil(0 + 30)
            // = 30 pixels to fade over.
            s.values.back() = {kBlur, 30};
            const RenderTestResult blurred = RenderForTest(MakeCoronaFilter(), source, kRgba, With(s), o);
            ASSERT_EQ(blurred.result.Code(), 0);
            EXPECT_FALSE(CompareImages(*source, *blurred.output).Identical());
        }
    }
}

TEST_F(CoronaRenderTest, FlareWidthsBelowThePanelRenderAsStored)
{
    const auto source = MakeTestImage(150, 110, 2, kRgba, 3);
    RenderTestOptions o;
    o.threads = 2;
    o.selection = Rect(20, 15, 130, 95);
    o.mask = TwoBlobs(2);
    for (const bool fromSelection : {false, true}) {
        SCOPED_TRACE(fromSelection);
        // Captures by reference, so each call uses the origin of the current pass and only the
        // flare width differs between the three renders.
        const auto render = [&](double width) {
            return RenderForTest(
                MakeCoronaFilter(), source, kRgba,
                With({"w", {{kFromSelection, fromSelection}, {kFlareWidth, SizeValueText(kScalingModeFixed, width)}}}),
                o);
        };
        const RenderTestResult zero = render(0);
        const RenderTestResult one = render(1);
        const RenderTestResult two = render(2);
        ASSERT_EQ(zero.result.Code(), 0);
        ASSERT_EQ(one.result.Code(), 0);
        // 1 px is finer than the panel's smallest 2 px, not raised to it.
        EXPECT_FALSE(CompareImages(*one.output, *two.output).Identical());
        // A stored width of 0 must still draw light, not merely return success.
        EXPECT_FALSE(CompareImages(*source, *zero.output).Identical());
    }
}

TEST_F(CoronaRenderTest, TheLightStaysOffAFullySelectedShape)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        // Full selection is 32768 at 16 bits, not 65535. With the wrong maximum no pixel would
        // count as inside and the check for zero changes would pass without testing anything.
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        const auto source = MakeTestImage(150, 110, bytes, kRgba, 3);
        RenderTestOptions o;
        o.threads = 3;
        o.selection = Rect(20, 15, 130, 95);
        o.mask = TwoBlobs(bytes);
        for (const bool fromSelection : {false, true}) {
            const RenderTestResult r =
                RenderForTest(MakeCoronaFilter(), source, kRgba, With({"s", {{kFromSelection, fromSelection}}}), o);
            ASSERT_EQ(r.result.Code(), 0);
            int64_t insideChanged = 0;
            int64_t outsideChanged = 0;
            for (int32_t y = 0; y < 110; ++y)
                for (int32_t x = 0; x < 150; ++x) {
                    // The mask covers only part of the picture; pixels beyond its rectangle count
                    // as unselected.
                    const int64_t m = o.mask->bounds.ContainsPoint(IntPoint(x, y)) ? BufferSample(*o.mask, x, y, 0) : 0;
                    bool changed = false;
                    for (int32_t c = 0; c < 4; ++c)
                        changed |= BufferSample(*source, x, y, c) != BufferSample(*r.output, x, y, c);
                    // A pixel adds at most 1 however many of its samples changed. Pixels on the
                    // soft rim, with a mask value between 0 and the maximum, are counted on
                    // neither side because some light may pass there.
                    if (m == maximum)
                        insideChanged += changed;
                    else if (m == 0)
                        outsideChanged += changed;
                }
            EXPECT_EQ(insideChanged, 0);
            // The picture has 16500 pixels. The lower bound shows that light was drawn around the
            // shapes, so the zero inside is not the result of an empty render.
            EXPECT_GT(outsideChanged, 3000);
        }
    }
}

TEST(CoronaFalloffTest, TheCentreFalloffOfEachType)
{
    // One pixel for each of the writer's three calls. The image is cleared once, before the cases,
    // so the third pixel stays 0 only if no case writes to it.
    SingleChannelImage<float> falloff(Rect(0, 0, 3, 1));
    falloff.Fill(0.0f);
    struct Case {
        const char* name;
        bool turbulentType;
        // A signed distance to the edge, negative inside. At 10 from the edge with D = 40 the
        // expected value is 1 - 10 / 40 = 0.75, which a float holds exactly, so the test can
        // compare without a tolerance.
        double d;
        float visited, inside;
    };
    // D = 40.
    const Case cases[] = {
        {"streaky outside", false, 10.0, 0.75f, 0.0f},
        {"streaky inside: symmetric", false, -10.0, 0.75f, 0.0f},
        {"turbulent outside", true, 10.0, 0.75f, 1.0f},
        {"turbulent inside: 1", true, -10.0, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CenterFalloffWriter w{&falloff, c.turbulentType, 40.0};
        w.VisitPixel(0, 0, c.d);
        w.InsidePixel(1, 0);
        w.OutsidePixel(2, 0); // writes nothing: the pixel keeps 0
        EXPECT_EQ(*falloff.SampleAddress(0, 0), c.visited);
        EXPECT_EQ(*falloff.SampleAddress(1, 0), c.inside);
        EXPECT_EQ(*falloff.SampleAddress(2, 0), 0.0f);
    }
}

TEST(CoronaFalloffTest, TheEdgeFalloffNearestPointsAndReach)
{
    // The origin is deliberately not (0, 0): nearest points are stored relative to it, so 15.4
    // becomes 5.4 in xs and 24.6 becomes 4.6 in ys.
    const Rect z(10, 20, 20, 30);
    SingleChannelImage<float> falloff(z), xs(z), ys(z), reach(z);
    for (SingleChannelImage<float>* i : {&falloff, &xs, &ys, &reach})
        i->Fill(0.0f);
    EdgeFalloffWriter w{&falloff, &xs, &ys, &reach, Rect(0, 0, 100, 100), kStreaky, 8.0};
    // A pixel 2 to the left of its nearest point (15.4, 24.6), inside.
    w.VisitPixel(13, 25, 15.4, 24.6, -2.0);
    EXPECT_FLOAT_EQ(*xs.SampleAddress(13, 25), 5.4f);
    EXPECT_FLOAT_EQ(*ys.SampleAddress(13, 25), 4.6f);
    // The fall-off keeps the sign of the distance, -2 / 8 = -0.25, while maxInsideDepth records
    // the same depth as a positive number.
    EXPECT_FLOAT_EQ(*falloff.SampleAddress(13, 25), -0.25f);
    EXPECT_EQ(w.maxInsideDepth, 0.25);
    // |p - n| / D offered to the nine pixels around (15, 25).
    const float g = static_cast<float>(std::sqrt(2.4 * 2.4 + 0.4 * 0.4) / 8.0);
    for (int32_t y = 24; y <= 26; ++y)
        for (int32_t x = 14; x <= 16; ++x)
            EXPECT_EQ(*reach.SampleAddress(x, y), g) << x << ", " << y;
    EXPECT_EQ(*reach.SampleAddress(17, 25), 0.0f);
    // A smaller offer does not lower the reach; a larger one raises it.
    w.VisitPixel(15, 26, 15.4, 24.6, 1.0);
    EXPECT_EQ(*reach.SampleAddress(15, 25), g);
    w.VisitPixel(19, 29, 15.4, 24.6, 5.0);
    EXPECT_GT(*reach.SampleAddress(15, 25), g);
    // Far beyond D outside: clamped to 1.
    w.VisitPixel(12, 22, 15.4, 24.6, 20.0);
    EXPECT_EQ(*falloff.SampleAddress(12, 22), 1.0f);
    // Unreached pixels: 1 outside; inside 1 for both known types, 0 else.
    w.OutsidePixel(10, 20);
    w.InsidePixel(11, 20);
    EXPECT_EQ(*falloff.SampleAddress(10, 20), 1.0f);
    EXPECT_EQ(*falloff.SampleAddress(11, 20), 1.0f);
    // Writes over the same pixel that has just received 1, so the 0 found afterwards proves a real
    // write and not an untouched pixel.
    EdgeFalloffWriter other{&falloff, &xs, &ys, &reach, Rect(0, 0, 100, 100), FourCC("zzZZ"), 8.0};
    other.InsidePixel(11, 20);
    EXPECT_EQ(*falloff.SampleAddress(11, 20), 0.0f);
    // The turbulent type offers no reach.
    reach.Fill(0.0f);
    EdgeFalloffWriter turbulent{&falloff, &xs, &ys, &reach, Rect(0, 0, 100, 100), kTurbulent, 8.0};
    turbulent.VisitPixel(13, 25, 15.4, 24.6, -2.0);
    EXPECT_EQ(*reach.SampleAddress(15, 25), 0.0f);
    // Copies merge their deepest inside value.
    EdgeFalloffWriter copy = w;
    copy.maxInsideDepth = 0.9;
    w.Merge(copy);
    EXPECT_EQ(w.maxInsideDepth, 0.9);
}

TEST(CoronaCompositeTest, TheLightOfAFalloffOverPixelsThroughTheMask)
{
    // L = 0.5: entry trunc(0.5 x 254) = 127 of the built-in gradient; a mask
    // of 255 removes the light, 0 leaves it whole, 128 lets (255 - 128) / 255
    // of its alpha through.
    InstallCopyingColorConversion();
    const PixelFormat rgba(ColorModelRGB, 3, true);
    CoronaLight<unsigned char> light;
    light.decision.cut = true;
    light.table = CoronaColorTable<unsigned char>(Settings::Read(DefaultCoronaParameters()), rgba);
    light.mask.reset(new SingleChannelImage<unsigned char>(Rect(0, 0, 3, 1)));
    *light.mask->SampleAddress(0, 0) = 255;
    *light.mask->SampleAddress(1, 0) = 0;
    *light.mask->SampleAddress(2, 0) = 128;
    // One pixel wider than the mask, so that x = 3 tests light falling beyond the mask's
    // rectangle.
    SingleChannelImage<float> falloff(Rect(0, 0, 4, 1));
    falloff.Fill(0.5f);
    Image<unsigned char> image(rgba, Rect(0, 0, 4, 1));
    image.Fill(0);
    // Over an opaque black backdrop the result is just the light's colour times its alpha, and the
    // alpha of the picture stays at 255.
    for (int32_t x = 0; x < 4; ++x)
        image.PixelAddress(x, 0)[3] = 255; // opaque black
    DummyAbortTester never;
    CompositeCoronaLight(light, falloff, image, image.Bounds(), never, 1);

    const unsigned char* entry = light.table->Entry(127);
    const int32_t a = entry[3];
    // With an alpha of 0 every expected colour below would be 0 and the test would pass without
    // any light.
    ASSERT_GT(a, 0);
    // Over opaque black: colour = entry x a / 255 (the over table), alpha 255.
    EXPECT_EQ(image.PixelAddress(0, 0)[0], 0);
    EXPECT_EQ(image.PixelAddress(1, 0)[0], entry[0] * a / 255);
    // The mask scales the alpha first and each division truncates. With an alpha of 200, 200 x 127
    // / 255 gives 99, and a colour of 240 then gives 240 x 99 / 255 = 93.
    EXPECT_EQ(image.PixelAddress(2, 0)[0], entry[0] * (a * 127 / 255) / 255);
    // Beyond the mask's rectangle the light is not cut.
    EXPECT_EQ(image.PixelAddress(3, 0)[0], entry[0] * a / 255);
    EXPECT_EQ(image.PixelAddress(1, 0)[3], 255);
}

} // namespace
} // namespace didora::corona
