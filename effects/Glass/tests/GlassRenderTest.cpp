// Glass renders through the real drivers: the same picture for any thread
// count, chunking and preview scale at both depths for settings that take
// other paths than the defaults; the pixels it leaves alone and those its
// drop shadow reaches; the reflection map on and off and named outside the
// map folders; the layer's transparency as the shape. (The catalogue test
// covers the presets, reference images and extreme values.)

#include "effects/Glass/GlassFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include "image/core/FourCC.h"
#include "surfaces/BevelSettings.h"
#include "surfaces/ReflectionMapFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace didora::glass {
namespace {

const auto MakeGlass = &effecttest::MakeDeclaredEffect<GlassFilter>;
const auto Defaults = &effecttest::EffectDefaults<GlassFilter>;
const auto SizeText = &effecttest::SizeValueText;
using effecttest::Setting;
const auto With = &effecttest::WithSetting<GlassFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
const QString kMapOn = QStringLiteral("1*^*1*^*60*^*10*^*Indoor - Loft.jpg");

class GlassRenderTest : public effecttest::RenderTestSuite {};

TEST_F(GlassRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"outside placement, fixed width, glowing shadow",
         {{kPlacement, BevelPlacementOutside}, {kWidth, SizeText(kScalingModeFixed, 9)}, {kShadowGlow, 60}}},
        {"reflection, opaque", {{kReflectionMap, kMapOn}, {kOpacity, 80}}},
        {"smoothed, rounded, no drop shadow", {{kSmoothness, 70.0}, {kRoundCorners, 50}, {kDropShadowOpacity, 0}}},
        {"no refraction, long shadow",
         {{kRefraction, 0}, {kShadowOffset, SizeText(kScalingModeFixed, 30)}, {kTinting, 100}}},
    };
    effecttest::ExpectSettingsRenderInvariant<GlassFilter>(settings, Rect(20, 15, 130, 95));
}

TEST_F(GlassRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    const Setting outside = {
        "outside, reflecting",
        {{kPlacement, BevelPlacementOutside}, {kWidth, SizeText(kScalingModeFixed, 12)}, {kReflectionMap, kMapOn}}};
    for (const ParameterMap& map : {Defaults(), With(outside)})
        effecttest::ExpectScaledRenderInvariance(MakeGlass(), map, 0.5, 24);
}

/// Renders on a 120 x 90 RGBA picture whose selection rectangle lies inside
/// it, through an ellipse mask (3-pixel feather) over that rectangle.
RenderTestResult RenderInSelection(const ParameterMap& map, int32_t bytes, const Rect& selection,
                                   boost::shared_ptr<KWImageBuffer>& source, boost::shared_ptr<KWImageBuffer>& mask)
{
    source = MakeTestImage(120, 90, bytes, kRgba, 2);
    mask = MakeEllipseMask(selection, bytes, 3.0);
    RenderTestOptions o;
    o.threads = 3;
    o.selection = selection;
    o.mask = mask;
    return RenderForTest(MakeGlass(), source, kRgba, map, o);
}

/// Counts the pixels of `selection` whose mask is 0, and those of them whose
/// samples differ from the source.
std::pair<int64_t, int64_t> UnselectedPixels(const KWImageBuffer& source, const KWImageBuffer& output,
                                             const KWImageBuffer& mask, const Rect& selection)
{
    int64_t unselected = 0, changed = 0;
    for (int32_t y = selection.top; y < selection.bottom; ++y)
        for (int32_t x = selection.left; x < selection.right; ++x) {
            if (effecttest::BufferSample(mask, x, y, 0) != 0)
                continue;
            ++unselected;
            for (int32_t c = 0; c < 4; ++c)
                if (effecttest::BufferSample(output, x, y, c) != effecttest::BufferSample(source, x, y, c)) {
                    ++changed;
                    break;
                }
        }
    return {unselected, changed};
}

TEST_F(GlassRenderTest, WithoutDropShadowTheGlassStaysInsideItsShape)
{
    // Inside placement, no drop shadow: the render area is the selection
    // rectangle and the unselected pixels in it keep the source. The drop
    // shadow reaches beyond the shape and the rectangle.
    const Rect selection(30, 20, 100, 75);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        ParameterMap map = Defaults();
        map[kDropShadowOpacity] = 0;
        boost::shared_ptr<KWImageBuffer> source, mask;
        const RenderTestResult r = RenderInSelection(map, bytes, selection, source, mask);
        ASSERT_EQ(r.result.Code(), 0);
        const auto plain = UnselectedPixels(*source, *r.output, *mask, selection);
        EXPECT_GT(plain.first, 500);
        EXPECT_EQ(plain.second, 0);
        EXPECT_GT(effecttest::CountChangedPixels(*source, *r.output, selection), selection.Area() / 2);
        EXPECT_EQ(effecttest::CountNonZeroPixels(*r.output, Rect(0, 0, 120, 90)), selection.Area());

        const RenderTestResult shadowed = RenderInSelection(Defaults(), bytes, selection, source, mask);
        ASSERT_EQ(shadowed.result.Code(), 0);
        EXPECT_GT(UnselectedPixels(*source, *shadowed.output, *mask, selection).second, 200);
    }
}

TEST_F(GlassRenderTest, ReflectsOnlyWhenTheMapIsOn)
{
    ParameterMap on = Defaults();
    on[kReflectionMap] = kMapOn;
    ParameterMap off = on;
    off[kReflectionMap] = QStringLiteral("0*^*1*^*60*^*10*^*Indoor - Loft.jpg"); // source 0, same strength
    ParameterMap weak = on;
    weak[kReflectionMap] = QStringLiteral("1*^*1*^*0*^*10*^*Indoor - Loft.jpg"); // strength 0
    const auto source = MakeTestImage(96, 72, 1, kRgba, 3);
    RenderTestOptions o;
    o.threads = 2;
    const RenderTestResult a = RenderForTest(MakeGlass(), source, kRgba, on, o);
    const RenderTestResult b = RenderForTest(MakeGlass(), source, kRgba, off, o);
    const RenderTestResult c = RenderForTest(MakeGlass(), source, kRgba, weak, o);
    const RenderTestResult d = RenderForTest(MakeGlass(), source, kRgba, Defaults(), o);
    ASSERT_EQ(a.result.Code(), 0);
    ASSERT_EQ(b.result.Code(), 0);
    ASSERT_EQ(c.result.Code(), 0);
    EXPECT_GT(CompareImages(*a.output, *b.output).differingSamples, 96 * 72);
    EXPECT_TRUE(CompareImages(*b.output, *d.output).Identical());
    // A map at strength 0 is composited at opacity 0: at most a level of
    // float rounding away from no map.
    EXPECT_TRUE(CompareImages(*b.output, *c.output).Within(1));
}

TEST_F(GlassRenderTest, MapNamesOutsideTheMapFoldersReadNothing)
{
    const QString factory = ReflectionMapFolderPath(true);
    ASSERT_FALSE(factory.isEmpty());
    QTemporaryDir outsideFolder;
    ASSERT_TRUE(outsideFolder.isValid());
    const QString planted = outsideFolder.filePath(QStringLiteral("planted.jpg"));
    ASSERT_TRUE(QFile::copy(factory + QStringLiteral("/Indoor - Loft.jpg"), planted));
    auto render = [&](const QString& name) {
        ParameterMap map = Defaults();
        map[kReflectionMap] = QStringLiteral("1*^*1*^*60*^*10*^*") + name;
        return RenderForTest(MakeGlass(), MakeTestImage(64, 48, 1, kRgba, 3), kRgba, map);
    };
    const RenderTestResult missing = render(QStringLiteral("No Such Map.jpg"));
    const RenderTestResult outside = render(planted);
    const RenderTestResult inside = render(QStringLiteral("Indoor - Loft.jpg"));
    EXPECT_TRUE(CompareImages(*missing.output, *outside.output).Identical());
    EXPECT_FALSE(CompareImages(*missing.output, *inside.output).Identical());
}

TEST_F(GlassRenderTest, LayerTransparencyCutsTheAlphaToTheGlass)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto mask = MakeEllipseMask(Rect(0, 0, 80, 60), bytes, 6.0);
        auto source = MakeTestImage(80, 60, bytes, kRgba, 8);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                std::memcpy(source->SampleAddress(x, y, 3), mask->SampleAddress(x, y, 0), static_cast<size_t>(bytes));
        ParameterMap map = Defaults();
        map[kDropShadowOpacity] = 0;
        RenderTestOptions o;
        o.mask = mask;
        o.layerTransparencyIsMask = true;
        o.threads = 1;
        const RenderTestResult one = RenderForTest(MakeGlass(), source, kRgba, map, o);
        o.threads = 4;
        o.chunkEdge = 32;
        const RenderTestResult many = RenderForTest(MakeGlass(), source, kRgba, map, o);
        ASSERT_EQ(one.result.Code(), 0);
        ASSERT_EQ(many.result.Code(), 0);
        EXPECT_TRUE(CompareImages(*one.output, *many.output).Identical());
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (effecttest::BufferSample(*mask, x, y, 0) == 0) {
                    EXPECT_EQ(effecttest::BufferSample(*one.output, x, y, 3), 0) << x << ", " << y;
                }
    }
}

} // namespace
} // namespace didora::glass
