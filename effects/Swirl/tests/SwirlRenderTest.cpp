// Swirl rendered end to end through the real tile drivers: independence of
// threads, chunks and preview scale for settings that take other paths than
// the defaults, a uniform picture that stays itself, what the selection and
// the layer's transparency leave alone. The factory presets' pictures are the
// reference images under tests/data.

#include "effects/Swirl/SwirlFilter.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace didora::swirl {
namespace {

using effecttest::BufferSample;

const auto MakeFilter = &effecttest::MakeDeclaredEffect<SwirlFilter>;
const auto Defaults = &effecttest::EffectDefaults<SwirlFilter>;

class SwirlRenderTest : public effecttest::RenderTestSuite {};

const PixelFormat kRgba(ColorModelRGB, 3, true);

QString ImageSource()
{
    return QStringLiteral("%1|RGB: 10 20 30 |RGB: 192 192 192 ").arg(kLayerFillMode2);
}

TEST_F(SwirlRenderTest, SettingsOnOtherPathsAreIndependentOfThreadsAndChunks)
{
    const std::vector<effecttest::Setting> settings = {
        {"image colours along image features",
         {{kColorSource, ImageSource()}, {kPattern, kPatternImage}, {kFeatureSize, QStringLiteral("6 1179869540")}}},
        {"seamless noise", {{kSeamless, true}, {kTwist, 30}, {kSmearLength, QStringLiteral("25 1179870840")}}},
        {"seamless image gradients (another code)",
         {{kPattern, FourCC("XXxx")}, {kSeamless, true}, {kColorSource, ImageSource()}}},
    };
    effecttest::ExpectSettingsRenderInvariant<SwirlFilter>(settings, Rect(20, 10, 130, 95));
    effecttest::ExpectScaledRenderInvariance(MakeFilter(), Defaults(), 0.5, 40);
}

TEST_F(SwirlRenderTest, AUniformPictureWithoutDetailStaysItself)
{
    // Every walk point of a uniform picture has its colour: zero strength.
    ParameterMap map = Defaults();
    map[kColorSource] = ImageSource();
    map[kStreakDetail] = 0;
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const PixelFormat rgb(ColorModelRGB, 3, false);
        boost::shared_ptr<KWImageBuffer> source(new KWImageBuffer(Rect(0, 0, 60, 40), bytes, 3));
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x)
                for (int c = 0; c < 3; ++c) {
                    const uint16_t v = static_cast<uint16_t>(bytes == 1 ? 40 + 70 * c : 5000 + 9000 * c);
                    std::memcpy(source->SampleAddress(x, y, c), &v, static_cast<size_t>(bytes));
                }
        for (const int32_t pattern : {kPatternRandom, kPatternImage}) {
            map[kPattern] = pattern;
            const RenderTestResult r = RenderForTest(MakeFilter(), source, rgb, map);
            ASSERT_EQ(r.result.Code(), 0);
            const ImageComparison c = CompareImages(*source, *r.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

TEST_F(SwirlRenderTest, PixelsTheSmearDoesNotWriteKeepTheSource)
{
    // An elliptic selection: the pixels of its rectangle where the mask is 0
    // are not smeared.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(100, 80, bytes, kRgba, 3);
        const Rect selection(30, 20, 70, 60);
        RenderTestOptions o;
        o.selection = selection;
        o.mask = MakeEllipseMask(selection, bytes, 4.0);
        o.threads = 3;
        auto unselected = [&](int32_t x, int32_t y) { return BufferSample(*o.mask, x, y, 0) == 0; };
        // With the selection the merge gives the source back where it is 0.
        const RenderTestResult masked = RenderForTest(MakeFilter(), source, kRgba, Defaults(), o);
        ASSERT_EQ(masked.result.Code(), 0);
        EXPECT_GT(effecttest::CountChangedPixels(*source, *masked.output, Rect(40, 30, 60, 50)), 300);
        // The layer's transparency as the shape as well: nothing is merged.
        // Unsmeared pixels keep their straight colours (converted as if
        // premultiplied they would brighten), and every alpha is multiplied by
        // the source's: the colour layer carries the source's alpha already,
        // so it comes out squared over the maximum (intended).
        o.layerTransparencyIsMask = true;
        ParameterMap map = Defaults();
        map[kColorSource] = ImageSource();
        const RenderTestResult r = RenderForTest(MakeFilter(), source, kRgba, map, o);
        ASSERT_EQ(r.result.Code(), 0);
        int64_t unsmeared = 0;
        int64_t colourChanged = 0;
        int64_t alphaWrong = 0;
        for (int32_t y = selection.top; y < selection.bottom; ++y)
            for (int32_t x = selection.left; x < selection.right; ++x) {
                const int64_t a = BufferSample(*source, x, y, 3);
                const int64_t squared = bytes == 1 ? a * a / 255 : (a * a) >> 15;
                alphaWrong += BufferSample(*r.output, x, y, 3) != squared ? 1 : 0;
                if (!unselected(x, y))
                    continue;
                ++unsmeared;
                for (int c = 0; c < 3; ++c) {
                    colourChanged += BufferSample(*r.output, x, y, c) != BufferSample(*source, x, y, c) ? 1 : 0;
                    colourChanged += BufferSample(*masked.output, x, y, c) != BufferSample(*source, x, y, c) ? 1 : 0;
                }
            }
        EXPECT_GT(unsmeared, 100);
        EXPECT_EQ(alphaWrong, 0);
        EXPECT_EQ(colourChanged, 0);
    }
}

} // namespace
} // namespace didora::swirl
