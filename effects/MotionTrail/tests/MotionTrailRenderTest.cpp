// Motion Trail rendered end to end through the real tile drivers:
// independence of threads, chunks and preview scale for settings that take
// other paths than the defaults, what stays untouched, alpha-first layouts,
// rectangles beyond 32767 pixels, and that a trail is drawn where it should.
// The factory presets' pictures are the reference images under tests/data.

#include "effects/MotionTrail/MotionTrailFilter.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "engines/RecursiveGaussianLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace didora::motiontrail {
namespace {

using effecttest::BufferSample;

const auto MakeFilter = &effecttest::MakeDeclaredEffect<MotionTrailFilter>;
const auto Defaults = &effecttest::EffectDefaults<MotionTrailFilter>;

class MotionTrailRenderTest : public effecttest::RenderTestSuite {};

const PixelFormat kRgba(ColorModelRGB, 3, true);

ParameterMap With(const QString& geometry, int32_t taper, int32_t compress, int32_t opacity, int32_t mask)
{
    ParameterMap map = Defaults();
    map[kGeometry] = geometry;
    map[kTaper] = taper;
    map[kCompressSides] = compress;
    map[kOpacity] = opacity;
    map[kMaskSelection] = mask;
    return map;
}

TEST_F(MotionTrailRenderTest, SettingsOnOtherPathsAreIndependentOfThreadsAndChunks)
{
    const std::vector<effecttest::Setting> settings = {
        {"bent, shrinking to nothing (levels change)",
         {{kGeometry, QStringLiteral("200|40 1179869540|0.5|0.6")}, {kTaper, 100}, {kCompressSides, 90}}},
        {"straight, no taper, opaque",
         {{kGeometry, QStringLiteral("330|30 1179870840|0.5|0")}, {kTaper, 0}, {kOpacity, 100}, {kMaskSelection, 0}}},
        {"long in pixels", {{kGeometry, QStringLiteral("90|120 1179870840|-0.5|1")}, {kTaper, 40}}},
    };
    effecttest::ExpectSettingsRenderInvariant<MotionTrailFilter>(settings, Rect(40, 30, 100, 80));
    // Without a selection the whole picture is the shape; the layer's
    // transparency too.
    for (const bool layer : {false, true}) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            const auto source = MakeTestImage(90, 70, bytes, kRgba, 4);
            RenderTestOptions one;
            one.layerTransparencyIsMask = layer;
            const ParameterMap map = With(QStringLiteral("120|25 1179870840|0.5|0.3"), 70, 50, 35, 50);
            const RenderTestResult a = RenderForTest(MakeFilter(), source, kRgba, map, one);
            RenderTestOptions many = one;
            many.threads = 5;
            many.chunkEdge = 31;
            const RenderTestResult b = RenderForTest(MakeFilter(), source, kRgba, map, many);
            ASSERT_EQ(a.result.Code(), 0);
            ASSERT_EQ(b.result.Code(), 0);
            const ImageComparison c = CompareImages(*a.output, *b.output);
            EXPECT_TRUE(c.Identical()) << c.Describe() << " layer " << layer << " bytes " << bytes;
        }
    }
    effecttest::ExpectScaledRenderInvariance(MakeFilter(), Defaults(), 0.5, 40);
}

TEST_F(MotionTrailRenderTest, DrawsTheTrailBehindTheShapeAndLeavesTheRestAlone)
{
    // A rectangle selected in the middle of a 160 x 60 picture, a trail 40
    // pixels to the right (direction 0).
    const Rect selection(40, 20, 70, 40);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(160, 60, bytes, PixelFormat(ColorModelRGB, 3, false), 2);
        RenderTestOptions o;
        o.selection = selection;
        o.mask = effecttest::RectangleMask(Rect(0, 0, 160, 60), bytes, {{selection, 1.0}});
        const ParameterMap map = With(QStringLiteral("0|40 1179870840|0.5|0"), 0, 0, 100, 100);
        const RenderTestResult r = RenderForTest(MakeFilter(), source, PixelFormat(ColorModelRGB, 3, false), map, o);
        ASSERT_EQ(r.result.Code(), 0);
        // Right of the shape, within the trail's reach: changed.
        EXPECT_GT(effecttest::CountChangedPixels(*source, *r.output, Rect(72, 24, 100, 36)), 300);
        // Left of the shape (beyond the blur) and far right: exactly the source.
        EXPECT_EQ(effecttest::CountChangedPixels(*source, *r.output, Rect(0, 0, 30, 60)), 0);
        EXPECT_EQ(effecttest::CountChangedPixels(*source, *r.output, Rect(125, 0, 160, 60)), 0);
        // 'MTma' 100 keeps the fully selected object in front of its trail.
        EXPECT_EQ(effecttest::CountChangedPixels(*source, *r.output, Rect(45, 25, 65, 35)), 0);
    }
}

TEST_F(MotionTrailRenderTest, AlphaFirstLayoutsGiveTheAlphaLastTrail)
{
    // The same picture with alpha after and before the colours: the trail
    // must not darken when alpha comes first.
    const ParameterMap map = With(QStringLiteral("300|30 1179870840|0.5|0"), 50, 50, 60, 30);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const PixelFormat last(ColorModelRGB, 3, true, 1, 1);
        const PixelFormat first(ColorModelRGB, 3, true, 1, 0);
        const auto a = MakeTestImage(90, 70, bytes, last, 8);
        const auto b = MakeTestImage(90, 70, bytes, last, 8);
        // b: the same samples with alpha moved to the front.
        for (int32_t y = 0; y < 70; ++y)
            for (int32_t x = 0; x < 90; ++x) {
                int64_t s[4];
                for (int c = 0; c < 4; ++c)
                    s[c] = BufferSample(*a, x, y, c);
                for (int c = 0; c < 4; ++c) {
                    const int64_t v = c == 0 ? s[3] : s[c - 1];
                    uint8_t* p = b->SampleAddress(x, y, c);
                    if (bytes == 1) {
                        *p = static_cast<uint8_t>(v);
                    } else {
                        const uint16_t w = static_cast<uint16_t>(v);
                        std::memcpy(p, &w, 2);
                    }
                }
            }
        RenderTestOptions o;
        o.selection = Rect(20, 15, 60, 50);
        o.mask = MakeEllipseMask(o.selection, bytes, 4.0);
        const RenderTestResult ra = RenderForTest(MakeFilter(), a, last, map, o);
        const RenderTestResult rb = RenderForTest(MakeFilter(), b, first, map, o);
        ASSERT_EQ(ra.result.Code(), 0);
        ASSERT_EQ(rb.result.Code(), 0);
        int64_t differing = 0;
        for (int32_t y = 0; y < 70; ++y)
            for (int32_t x = 0; x < 90; ++x)
                for (int c = 0; c < 4; ++c)
                    differing += BufferSample(*ra.output, x, y, c == 3 ? 3 : c) !=
                                         BufferSample(*rb.output, x, y, c == 3 ? 0 : c + 1)
                                     ? 1
                                     : 0;
        EXPECT_EQ(differing, 0) << bytes * 8 << " bits";
        EXPECT_GT(effecttest::CountChangedPixels(*a, *ra.output, Rect(0, 0, 90, 70)), 500);
    }
}

TEST_F(MotionTrailRenderTest, SelectionsBeyondThirtyTwoThousandPixelsDrawTheSameTrail)
{
    // The same shape on the same pixels near x = 0 and near x = 40000 of a
    // wide, low picture: the trail moves with the shape. (In 32-bit 16.16
    // fixed point, x = 40000 does not fit.) Positions there are floats with
    // 1/256 pixel steps, so the two trails may differ by a level or two.
    const ParameterMap map = With(QStringLiteral("180|12 1179870840|0.5|0"), 40, 50, 60, 50);
    const PixelFormat rgb(ColorModelRGB, 3, false);
    const int32_t width = 40060;
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(width, 24, bytes, rgb, 5);
        for (int32_t y = 0; y < 24; ++y)
            std::memcpy(source->SampleAddress(40000, y, 0), source->SampleAddress(0, y, 0),
                        static_cast<size_t>(60) * 3 * bytes);
        auto render = [&](int32_t left) {
            RenderTestOptions o;
            o.selection = Rect(left, 4, left + 20, 20);
            o.mask = MakeEllipseMask(o.selection, bytes, 3.0);
            o.threads = 2;
            return RenderForTest(MakeFilter(), source, rgb, map, o);
        };
        const RenderTestResult nearOrigin = render(30);
        const RenderTestResult far = render(40030);
        ASSERT_EQ(nearOrigin.result.Code(), 0);
        ASSERT_EQ(far.result.Code(), 0);
        int64_t worst = 0;
        int64_t changed = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 2; x < 58; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int64_t a = BufferSample(*nearOrigin.output, x, y, c);
                    const int64_t b = BufferSample(*far.output, 40000 + x, y, c);
                    changed += a != BufferSample(*source, x, y, c) ? 1 : 0;
                    worst = std::max<int64_t>(worst, std::abs(a - b));
                }
        EXPECT_GT(changed, 200);
        EXPECT_LE(worst, bytes == 1 ? 2 : 2 * 129) << bytes * 8 << " bits";
    }
}

TEST_F(MotionTrailRenderTest, VectorAndPlainKernelsDrawTheSameBits)
{
    // The vector loop and the plain one, over a bent shrinking trail (two
    // levels mixed, steps of one to two columns in the one and half that in
    // the other) and a straight one (whole columns), through a soft
    // selection.
    const ParameterMap maps[] = {With(QStringLiteral("200|35 1179869540|0.5|0.6"), 90, 70, 60, 40),
                                 With(QStringLiteral("30|40 1179870840|0.5|0"), 0, 50, 35, 50)};
    for (const ParameterMap& map : maps) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            const auto source = MakeTestImage(140, 100, bytes, kRgba, 9);
            RenderTestOptions o;
            o.selection = Rect(30, 20, 100, 80);
            o.mask = MakeEllipseMask(o.selection, bytes, 6.0);
            o.threads = 3;
            recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Baseline);
            const RenderTestResult plain = RenderForTest(MakeFilter(), source, kRgba, map, o);
            ASSERT_EQ(plain.result.Code(), 0);
            // 256-bit vectors four pixels at a time, 512-bit ones eight at a time.
            for (const auto width : {recursive_gaussian::VectorWidth::Avx2, recursive_gaussian::VectorWidth::Avx512}) {
                recursive_gaussian::LimitVectorWidth(width);
                const RenderTestResult vector = RenderForTest(MakeFilter(), source, kRgba, map, o);
                ASSERT_EQ(vector.result.Code(), 0);
                const ImageComparison c = CompareImages(*plain.output, *vector.output);
                EXPECT_TRUE(c.Identical())
                    << c.Describe() << " (" << bytes * 8 << " bits, width " << static_cast<int>(width) << ")";
            }
            recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Avx512);
        }
    }
}

TEST_F(MotionTrailRenderTest, PartsCoverTheOutputOnceWhateverTheThreads)
{
    // Columns of about 1500 pixels, parts of 32 rows listed column by column
    // from the top, and far fewer parts than rows for a huge output.
    struct Case {
        Rect bounds;
        int columns;
        int rows; ///< of every part but each column's last
    };
    const Case cases[] = {
        {Rect(0, 0, 6000, 4000), 4, 32},        {Rect(-70, 13, 30, 20), 1, 32}, {Rect(5, 0, 2249, 100), 1, 32},
        {Rect(5, 0, 2255, 100), 2, 32},         {Rect(0, 0, 3000, 31), 2, 32},  {Rect(0, 0, 1, 1), 1, 32},
        {Rect(0, 0, 100000, 100000), 67, 1648},
    };
    for (const Case& c : cases) {
        const auto parts = MotionTrailRenderStageTask<unsigned char>::SplitOutput(c.bounds, 1);
        EXPECT_EQ(parts, MotionTrailRenderStageTask<unsigned short>::SplitOutput(c.bounds, 32));
        ASSERT_FALSE(parts.empty());
        int64_t area = 0;
        int columns = 1;
        for (size_t i = 0; i < parts.size(); ++i) {
            const Rect& p = parts[i];
            ASSERT_FALSE(p.IsEmpty());
            EXPECT_EQ(Rect::Intersection(p, c.bounds), p);
            area += static_cast<int64_t>(p.Width()) * p.Height();
            const bool first = i == 0 || p.top == c.bounds.top;
            if (i > 0 && first) {
                // A new column starts where the last one ended.
                EXPECT_EQ(p.left, parts[i - 1].right);
                EXPECT_EQ(parts[i - 1].bottom, c.bounds.bottom);
                ++columns;
            } else if (i > 0) {
                EXPECT_EQ(p.top, parts[i - 1].bottom);
                EXPECT_EQ(p.left, parts[i - 1].left);
                EXPECT_EQ(p.right, parts[i - 1].right);
            }
            if (p.bottom != c.bounds.bottom) {
                EXPECT_EQ(p.Height(), c.rows);
            }
        }
        EXPECT_EQ(parts.front().left, c.bounds.left);
        EXPECT_EQ(parts.back().right, c.bounds.right);
        EXPECT_EQ(area, static_cast<int64_t>(c.bounds.Width()) * c.bounds.Height());
        EXPECT_EQ(columns, c.columns) << c.bounds.right;
    }
    EXPECT_TRUE(MotionTrailRenderStageTask<unsigned char>::SplitOutput(Rect(), 8).empty());

    // A trail across the cut between two columns draws as across chunks that
    // cut elsewhere.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(2300, 70, bytes, kRgba, 3);
        const ParameterMap map = With(QStringLiteral("10|60 1179870840|0.5|0.4"), 50, 50, 60, 50);
        RenderTestOptions whole;
        whole.threads = 4;
        const RenderTestResult a = RenderForTest(MakeFilter(), source, kRgba, map, whole);
        RenderTestOptions chunks = whole;
        chunks.chunkEdge = 512;
        const RenderTestResult b = RenderForTest(MakeFilter(), source, kRgba, map, chunks);
        ASSERT_EQ(a.result.Code(), 0);
        ASSERT_EQ(b.result.Code(), 0);
        const ImageComparison c = CompareImages(*a.output, *b.output);
        EXPECT_TRUE(c.Identical()) << c.Describe() << " bytes " << bytes;
        EXPECT_FALSE(CompareImages(*a.output, *source).Identical());
    }
}

} // namespace
} // namespace didora::motiontrail
