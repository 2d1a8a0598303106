// Chrome renders through the real drivers: the same picture for any thread
// count, chunking and preview scale at both depths for settings that take
// other paths than the defaults; the pixels it leaves alone; a setting
// without a map; map names that try to leave the map folders; the map kept
// between renders as snapshots; the layer's transparency as the shape. (The
// catalogue test covers the presets, reference images and extreme values.)

#include "effects/Chrome/ChromeFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include "image/core/FourCC.h"
#include "image/core/KWResult.h"
#include "surfaces/BevelSettings.h"
#include "surfaces/ReflectionMapFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace didora::chrome {
namespace {

const auto MakeChrome = &effecttest::MakeDeclaredEffect<ChromeFilter>;
const auto Defaults = &effecttest::EffectDefaults<ChromeFilter>;
const auto SizeText = &effecttest::SizeValueText;
using effecttest::Setting;
const auto With = &effecttest::WithSetting<ChromeFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);
const QString kMapOff = QStringLiteral("0*^*1*^*50*^*50*^*Indoor - Office Space.jpg");

class ChromeRenderTest : public effecttest::RenderTestSuite {};

TEST_F(ChromeRenderTest, OutputDoesNotDependOnThreadsOrChunks)
{
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"outside placement, fixed width",
         {{kPlacement, BevelPlacementOutside}, {kWidth, SizeText(kScalingModeFixed, 9)}}},
        {"pits", {{kSurface, BevelSurfacePits}, {kBumpSpacing, SizeText(kScalingModeFixed, 12)}}},
        {"lumps, tinted", {{kSurface, BevelSurfaceLumps}, {kBumpDepth, 80}, {kTintAmount, 60}}},
        {"rough", {{kSurface, BevelSurfaceRough}, {kBumpSpacing, SizeText(kScalingModeFixed, 6)}}},
        {"smoothed, rounded corners", {{kSmoothness, 60.0}, {kRoundCorners, 50}}},
        {"outside, smoothed, no map",
         {{kPlacement, BevelPlacementOutside}, {kSmoothness, 80.0}, {kReflectionMap, kMapOff}}},
    };
    effecttest::ExpectSettingsRenderInvariant<ChromeFilter>(settings, Rect(20, 15, 130, 95));
}

TEST_F(ChromeRenderTest, PreviewScaleRendersAlikeInOneOrManyChunks)
{
    const Setting outside = {"outside, fixed, rough",
                             {{kPlacement, BevelPlacementOutside},
                              {kWidth, SizeText(kScalingModeFixed, 12)},
                              {kSurface, BevelSurfaceRough}}};
    for (const ParameterMap& map : {Defaults(), With(outside)})
        effecttest::ExpectScaledRenderInvariance(MakeChrome(), map, 0.5, 24);
}

TEST_F(ChromeRenderTest, LeavesEverythingOutsideTheShapeAlone)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        effecttest::ExpectSoftShapeRender(MakeChrome(), Defaults(), bytes);
    }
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
    return RenderForTest(MakeChrome(), source, kRgba, map, o);
}

TEST_F(ChromeRenderTest, InsideBevelLeavesThePixelsOutsideTheSelectionAlone)
{
    // Inside placement: nothing beyond the selection rectangle is rendered,
    // and inside it the unselected pixels keep the source. Outside
    // placement: both change.
    const Rect selection(30, 20, 100, 75);
    const Rect all(0, 0, 120, 90);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        boost::shared_ptr<KWImageBuffer> source, mask;
        const RenderTestResult r = RenderInSelection(Defaults(), bytes, selection, source, mask);
        ASSERT_EQ(r.result.Code(), 0);
        EXPECT_EQ(effecttest::CountNonZeroPixels(*r.output, all), selection.Area());
        int64_t unselected = 0;
        for (int32_t y = selection.top; y < selection.bottom; ++y)
            for (int32_t x = selection.left; x < selection.right; ++x)
                if (effecttest::BufferSample(*mask, x, y, 0) == 0) {
                    ++unselected;
                    for (int32_t c = 0; c < 4; ++c)
                        ASSERT_EQ(effecttest::BufferSample(*r.output, x, y, c),
                                  effecttest::BufferSample(*source, x, y, c))
                            << x << ", " << y;
                }
        EXPECT_GT(unselected, 500);
        EXPECT_GT(effecttest::CountChangedPixels(*source, *r.output, selection), selection.Area() / 2);

        ParameterMap outside = Defaults();
        outside[kPlacement] = BevelPlacementOutside;
        outside[kWidth] = SizeText(kScalingModeFixed, 8);
        const RenderTestResult o = RenderInSelection(outside, bytes, selection, source, mask);
        ASSERT_EQ(o.result.Code(), 0);
        EXPECT_GT(effecttest::CountNonZeroPixels(*o.output, all), selection.Area() + 1000);
        EXPECT_GT(effecttest::CountChangedPixels(*source, *o.output, selection), selection.Area() * 9 / 10);
    }
}

/// The largest difference of a colour sample between two buffers inside
/// `within`, and how many pixels differ by more than `by` in some colour.
struct ColourDifference {
    int64_t largest = 0;
    int64_t pixelsBeyond = 0;
};

ColourDifference CompareColours(const KWImageBuffer& a, const KWImageBuffer& b, const Rect& within, int64_t by)
{
    ColourDifference d;
    for (int32_t y = within.top; y < within.bottom; ++y)
        for (int32_t x = within.left; x < within.right; ++x) {
            int64_t worst = 0;
            for (int32_t c = 0; c < 3; ++c)
                worst = std::max<int64_t>(
                    worst, std::llabs(effecttest::BufferSample(a, x, y, c) - effecttest::BufferSample(b, x, y, c)));
            d.largest = std::max(d.largest, worst);
            d.pixelsBeyond += worst > by ? 1 : 0;
        }
    return d;
}

TEST_F(ChromeRenderTest, WithoutAMapTheSurfaceKeepsTheSourceColour)
{
    // A flat plateau lit at the default 45 degrees gets no highlight and no
    // tint: without a map its pixels keep the source colour (up to the last
    // level of the float highlight step, composited at opacity 0); with one
    // they mirror the map.
    ParameterMap off = Defaults();
    off[kWidth] = SizeText(kScalingModeFixed, 6);
    off[kReflectionMap] = kMapOff;
    ParameterMap on = off;
    on[kReflectionMap] = Defaults().value(kReflectionMap);
    const Rect plateau(20, 20, 100, 70);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(120, 90, bytes, kRgba, 4);
        RenderTestOptions o;
        o.threads = 2;
        const RenderTestResult withoutMap = RenderForTest(MakeChrome(), source, kRgba, off, o);
        const RenderTestResult withMap = RenderForTest(MakeChrome(), source, kRgba, on, o);
        ASSERT_EQ(withoutMap.result.Code(), 0);
        ASSERT_EQ(withMap.result.Code(), 0);
        EXPECT_LE(CompareColours(*source, *withoutMap.output, plateau, 1).largest, 1);
        EXPECT_GT(CompareColours(*source, *withMap.output, plateau, bytes == 1 ? 10 : 1280).pixelsBeyond,
                  plateau.Area() / 2);
    }
}

TEST_F(ChromeRenderTest, MapNamesThatLeaveTheMapFoldersReadNothing)
{
    // A map file outside the folders, named by an absolute path and by a
    // relative path climbing out of the factory folder, renders as a name
    // that does not exist; the same picture inside the folder would show.
    const QString factory = ReflectionMapFolderPath(true);
    ASSERT_FALSE(factory.isEmpty());
    const QString inside = QStringLiteral("Sky - Blue Sky.jpg");
    QTemporaryDir outsideFolder;
    ASSERT_TRUE(outsideFolder.isValid());
    const QString outsideFile = outsideFolder.filePath(QStringLiteral("planted.jpg"));
    ASSERT_TRUE(QFile::copy(factory + QLatin1Char('/') + inside, outsideFile));
    const QString climbing = QDir(factory).relativeFilePath(outsideFile);
    ASSERT_TRUE(climbing.startsWith(QStringLiteral("..")));

    auto mapText = [](const QString& name) { return QStringLiteral("1*^*1*^*50*^*0*^*") + name; };
    auto render = [&](const QString& name) {
        ParameterMap map = Defaults();
        map[kReflectionMap] = mapText(name);
        return RenderForTest(MakeChrome(), MakeTestImage(64, 48, 1, kRgba, 3), kRgba, map);
    };
    const RenderTestResult missing = render(QStringLiteral("No Such Map.jpg"));
    const RenderTestResult real = render(inside);
    ASSERT_EQ(missing.result.Code(), 0);
    ASSERT_EQ(real.result.Code(), 0);
    EXPECT_FALSE(CompareImages(*missing.output, *real.output).Identical());
    for (const QString& name : {outsideFile, climbing, QStringLiteral("../ReflectionMaps/../../") + inside}) {
        SCOPED_TRACE(name.toStdString());
        const RenderTestResult r = render(name);
        ASSERT_EQ(r.result.Code(), 0);
        const ImageComparison c = CompareImages(*missing.output, *r.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
    }
}

TEST_F(ChromeRenderTest, KeepsTheMapBetweenRendersAsSnapshots)
{
    const auto filter = MakeChrome();
    auto& pipeline = dynamic_cast<ChromeRenderPipeline<unsigned char>&>(filter->RenderPipelineUint8());
    const auto source = MakeTestImage(48, 36, 1, kRgba, 5);
    ParameterMap map = Defaults();
    ASSERT_EQ(RenderForTest(filter, source, kRgba, map).result.Code(), 0);
    const ReflectionMapCache::MapPtr first = pipeline.cache.Held();
    ASSERT_TRUE(first);
    ASSERT_GE(first->levelCount, 1);

    // The same value and format: the same map, not loaded again.
    ASSERT_EQ(RenderForTest(filter, source, kRgba, map).result.Code(), 0);
    EXPECT_EQ(pipeline.cache.Held(), first);

    // Another map makes a new snapshot; the one a render still holds stays
    // as it was.
    const std::vector<ReflectionMapImagePtr> levels = first->levels;
    map[kReflectionMap] = QStringLiteral("1*^*1*^*50*^*10*^*Nature - Lake.jpg");
    const RenderTestResult other = RenderForTest(filter, source, kRgba, map);
    ASSERT_EQ(other.result.Code(), 0);
    EXPECT_NE(pipeline.cache.Held(), first);
    EXPECT_EQ(first->builtSpec.name, QStringLiteral("Indoor - Office Space.jpg"));
    EXPECT_EQ(first->levels, levels);

    // A new filter renders the second setting alike.
    const ImageComparison c = CompareImages(*other.output, *RenderForTest(MakeChrome(), source, kRgba, map).output);
    EXPECT_TRUE(c.Identical()) << c.Describe();
}

TEST_F(ChromeRenderTest, LayerTransparencyBoundsTheAlphaByTheBevel)
{
    // The layer's alpha is the shape: every pixel is replaced by the shaded
    // one, whose alpha is bounded by the bevel's coverage: 0 outside the
    // shape, full deep inside it (the mirrored map is opaque).
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const Rect bounds(0, 0, 80, 60);
        const auto mask = MakeEllipseMask(bounds, bytes, 6.0);
        auto source = MakeTestImage(80, 60, bytes, kRgba, 8);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                std::memcpy(source->SampleAddress(x, y, 3), mask->SampleAddress(x, y, 0), static_cast<size_t>(bytes));
        RenderTestOptions o;
        o.mask = mask;
        o.layerTransparencyIsMask = true;
        o.threads = 1;
        const RenderTestResult one = RenderForTest(MakeChrome(), source, kRgba, Defaults(), o);
        o.threads = 4;
        o.chunkEdge = 32;
        const RenderTestResult many = RenderForTest(MakeChrome(), source, kRgba, Defaults(), o);
        ASSERT_EQ(one.result.Code(), 0);
        ASSERT_EQ(many.result.Code(), 0);
        EXPECT_TRUE(CompareImages(*one.output, *many.output).Identical());
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const int64_t m = effecttest::BufferSample(*mask, x, y, 0);
                const int64_t a = effecttest::BufferSample(*one.output, x, y, 3);
                if (m == 0) {
                    EXPECT_EQ(a, 0) << x << ", " << y;
                }
                if (x >= 30 && x < 50 && y >= 25 && y < 35) {
                    EXPECT_EQ(a, maximum) << x << ", " << y;
                }
            }
    }
}

} // namespace
} // namespace didora::chrome
