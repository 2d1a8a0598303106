// Diamond Plate rendered end to end through the real tile drivers, and its
// task called directly: independence of threads, chunks and preview scale at
// 0, 45 and 90 degrees; seamless tiles; a plate without a map; where the
// progress starts; the area it keeps to. The factory presets' pictures are
// the reference images under tests/data.

#include "effects/DiamondPlate/DiamondPlateFilter.h"
#include "effects/DiamondPlate/DiamondPlateRenderStageTask.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace didora::diamondplate {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

const auto MakePlateFilter = &effecttest::MakeDeclaredEffect<DiamondPlateFilter>;
const auto DefaultPlateParameters = &effecttest::EffectDefaults<DiamondPlateFilter>;

class DiamondPlateRenderTest : public effecttest::RenderTestSuite {};

const QString kNoMap = QStringLiteral("0*^*1*^*100*^*0*^*Nature - Outdoor.jpg");

TEST_F(DiamondPlateRenderTest, SettingsAreIndependentOfThreadsAndChunks)
{
    const std::vector<effecttest::Setting> settings = {
        {"0 degrees", {{kOrientation, 0}}},
        {"45 degrees, seamless", {{kOrientation, 45}, {kSeamless, true}}},
        {"90 degrees, seamless, fixed size",
         {{kOrientation, 90}, {kSeamless, true}, {kFeatureSize, SizeValueText(kScalingModeFixed, 40)}}},
        {"30 degrees snapped, rough, no map",
         {{kOrientation, 30}, {kSeamless, true}, {kRoughness, 90}, {kReflectionMap, kNoMap}}},
        {"stubby, smooth, blurred map",
         {{kAspectRatio, 1.0},
          {kSmoothness, 100},
          {kTaper, 100},
          {kReflectionMap, QStringLiteral("1*^*1*^*40*^*30*^*Sky - Dusk.jpg")}}},
    };
    effecttest::ExpectSettingsRenderInvariant<DiamondPlateFilter>(settings, Rect(13, 9, 137, 103));
}

TEST_F(DiamondPlateRenderTest, PreviewScaleIsIndependentOfThreadsAndChunks)
{
    const std::vector<std::vector<std::pair<int32_t, QVariant>>> variants = {
        {}, {{kSeamless, true}, {kOrientation, 90}}, {{kReflectionMap, kNoMap}}};
    for (const auto& values : variants) {
        SCOPED_TRACE(values.size());
        effecttest::ExpectScaledRenderInvariance(MakePlateFilter(),
                                                 effecttest::WithValues(DefaultPlateParameters(), values), 0.5, 23);
    }
}

TEST_F(DiamondPlateRenderTest, AnAspectBeyondThePanelRendersAsStored)
{
    // 9 draws longer, thinner lozenges than the panel's 6; a ratio beyond the
    // hard range draws as its end.
    const PixelFormat format(ColorModelRGB, 3, true);
    const auto source = MakeTestImage(96, 72, 1, format, 4);
    auto render = [&](const QVariant& aspect) {
        ParameterMap map = DefaultPlateParameters();
        map[kAspectRatio] = aspect;
        map[kReflectionMap] = kNoMap;
        const RenderTestResult r = RenderForTest(MakePlateFilter(), source, format, map);
        EXPECT_EQ(r.result.Code(), 0);
        return r.output;
    };
    const auto six = render(6.0);
    const auto nine = render(9.0);
    const auto huge = render(1e300);
    const auto cap = render(1e6);
    ASSERT_TRUE(six && nine && huge && cap);
    EXPECT_FALSE(CompareImages(*six, *nine).Identical());
    EXPECT_TRUE(CompareImages(*huge, *cap).Identical());
}

TEST_F(DiamondPlateRenderTest, EightAndSixteenBitRendersAgree)
{
    effecttest::ExpectDepthsAgree(MakePlateFilter, DefaultPlateParameters(), 1);
}

TEST_F(DiamondPlateRenderTest, SeamlessPlatesTileWithoutSeams)
{
    // The whole picture is the selection; its render, laid 2 x 2, joins
    // like any two neighbouring columns or rows inside it.
    const PixelFormat format(ColorModelRGB, 3, false);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        bool seamless;
    };
    const Case cases[] = {
        {"0 degrees", {{kSeamless, true}, {kOrientation, 0}, {kRoughness, 60}}, true},
        {"45 degrees", {{kSeamless, true}, {kOrientation, 45}, {kRoughness, 60}}, true},
        {"90 degrees, stretched", {{kSeamless, true}, {kOrientation, 100}, {kAspectRatio, 5.0}}, true},
        {"not seamless, 30 degrees", {{kSeamless, false}, {kOrientation, 30}, {kRoughness, 60}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(bytes * 8);
            const auto source = MakeTestImage(161, 117, bytes, format, 5);
            const RenderTestResult r = RenderForTest(MakePlateFilter(), source, format,
                                                     effecttest::WithValues(DefaultPlateParameters(), c.values));
            ASSERT_EQ(r.result.Code(), KWResult::Done);
            const effecttest::TileJoins joins = effecttest::MeasureTileJoins(*r.output, 3);
            if (c.seamless) {
                EXPECT_LE(joins.columnJoin, joins.largestInside);
                EXPECT_LE(joins.rowJoin, joins.largestInside);
            } else {
                EXPECT_GT(std::max(joins.columnJoin, joins.rowJoin), joins.largestInside);
            }
        }
    }
}

TEST_F(DiamondPlateRenderTest, WithoutAMapTheMetalIsOnlyLit)
{
    // A metal of 4 : 2 : 1 keeps its proportions in every pixel when only the
    // light scales it; the map, the highlight and the tint would add other
    // colours. With source 0 the map's other fields change nothing.
    const PixelFormat format(ColorModelRGB, 3, true);
    ParameterMap map = DefaultPlateParameters();
    map[kMetalColor] = QStringLiteral("RGB: 128 64 32 ");
    map[kReflectionMap] = kNoMap;
    ParameterMap otherMap = map;
    otherMap[kReflectionMap] = QStringLiteral("0*^*0*^*20*^*70*^*Sky - Dusk.jpg");
    ParameterMap withMap = map;
    withMap[kReflectionMap] = QStringLiteral("1*^*1*^*100*^*0*^*Sky - Dusk.jpg");
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(90, 70, bytes, format, 2);
        const RenderTestResult plain = RenderForTest(MakePlateFilter(), source, format, map);
        const RenderTestResult other = RenderForTest(MakePlateFilter(), source, format, otherMap);
        const RenderTestResult mirrored = RenderForTest(MakePlateFilter(), source, format, withMap);
        ASSERT_EQ(plain.result.Code(), KWResult::Done);
        ASSERT_EQ(other.result.Code(), KWResult::Done);
        ASSERT_EQ(mirrored.result.Code(), KWResult::Done);
        EXPECT_TRUE(CompareImages(*plain.output, *other.output).Identical());
        int64_t proportional = 0, reflected = 0, lit = 0;
        const int64_t kMax = bytes == 1 ? 255 : 32768;
        for (int32_t y = 0; y < 70; ++y)
            for (int32_t x = 0; x < 90; ++x) {
                const int64_t r = BufferSample(*plain.output, x, y, 0);
                const int64_t g = BufferSample(*plain.output, x, y, 1);
                const int64_t b = BufferSample(*plain.output, x, y, 2);
                EXPECT_EQ(BufferSample(*plain.output, x, y, 3), kMax);
                proportional += (std::llabs(r - 2 * g) <= 1 && std::llabs(g - 2 * b) <= 1) ? 1 : 0;
                lit += r > 0 ? 1 : 0;
                const int64_t mr = BufferSample(*mirrored.output, x, y, 0);
                const int64_t mg = BufferSample(*mirrored.output, x, y, 1);
                const int64_t mb = BufferSample(*mirrored.output, x, y, 2);
                reflected += (std::llabs(mr - 2 * mg) > 1 || std::llabs(mg - 2 * mb) > 1) ? 1 : 0;
            }
        EXPECT_EQ(proportional, 90 * 70);
        EXPECT_GT(lit, 90 * 70 / 2);
        EXPECT_GT(reflected, 90 * 70 / 2);
    }
}

/// The mean of the prepared heights over the plate's area.
double MeanPreparedHeight(const ParameterMap& map, const Rect& full, double scale)
{
    const Rect scaled(0, 0, static_cast<int32_t>(full.Width() / scale), static_cast<int32_t>(full.Height() / scale));
    effecttest::ContextFixture<unsigned char, DiamondPlateRenderStageTask<unsigned char>> f(map, scaled);
    f.context.selectionRect = full;
    f.context.filterRect = full;
    f.context.imageRect = full;
    f.context.referenceRect = full;
    f.context.inverseScale = scale;
    ResolutionIndependence::DummyProgressUpdateSink progress;
    const PlateParallelFor serial = [](int count, const std::function<void(int)>& body) {
        for (int i = 0; i < count; ++i)
            body(i);
    };
    const auto prepared = PreparePlate(Settings::Read(map), f.context, nullptr, f.abort, progress, serial, 1);
    double sum = 0.0;
    const Rect& area = prepared->area;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            sum += *prepared->heights->SampleAddress(x, y);
    return sum / static_cast<double>(area.Area());
}

// The plate's heights are in render pixels: a copy rendered at a pixel scale
// s (a preview) stands s times lower over s times shorter distances, so its
// slopes, and its light, are the full picture's. A fine tread's lozenges are
// only a few pixels wide, where the roughness's scale reaches its floor of
// one full-resolution pixel; there the lozenges' bevels also keep their
// floor of a render pixel, which narrows the tops of a scaled copy's
// lozenges and lowers its mean height by up to a third.
TEST(DiamondPlateTaskTest, HeightsOfAScaledCopyAreTheFullPicturesOverTheScale)
{
    const Rect full(0, 0, 240, 180);
    struct Case {
        const char* name;
        double featureSize;
        double low;
        double high;
    };
    const Case cases[] = {{"fine tread", 24.0, 0.6, 1.2}, {"broad tread", 90.0, 0.92, 1.08}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(
            DefaultPlateParameters(), {{kReflectionMap, kNoMap},
                                       {kFeatureSize, SizeValueText(kScalingModeFixed, c.featureSize)},
                                       {kAspectRatio, 4.5}});
        const double picture = MeanPreparedHeight(map, full, 1.0);
        ASSERT_GT(picture, 0.0);
        for (const double scale : {2.0, 3.0}) {
            const double ratio = MeanPreparedHeight(map, full, scale) * scale / picture;
            EXPECT_GT(ratio, c.low) << scale;
            EXPECT_LT(ratio, c.high) << scale;
        }
    }
}

/// Every value a task reports, in order.
class RecordingSink : public ProgressUpdateSink {
public:
    void SetProgress(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

/// The progress the first task of one render on one thread reports on
/// `pipeline` (its stages built anew, as every render does): the task that
/// makes the render's preparation.
std::vector<double> ProgressOfOneRender(DiamondPlateRenderPipeline<unsigned char>& pipeline, const ParameterMap& map)
{
    effecttest::ContextFixture<unsigned char, DiamondPlateRenderStageTask<unsigned char>> f(map, Rect(0, 0, 40, 30));
    pipeline.BuildStages(map);
    std::vector<boost::shared_ptr<RenderStageTask<unsigned char>>> tasks;
    pipeline.Stages().front()->CreateTasks(tasks, 1, &f.context);
    EXPECT_FALSE(tasks.empty());
    boost::shared_ptr<RecordingSink> sink(new RecordingSink);
    tasks.front()->SetProgressSink(sink);
    tasks.front()->Run();
    return sink->values;
}

TEST(DiamondPlateTaskTest, ProgressStartsAtFifteenHundredthsWhenAMapIsSet)
{
    DiamondPlateRenderPipeline<unsigned char> pipeline(nullptr);
    const ParameterMap map = DefaultPlateParameters();
    // The first render prepares the map (reported below 0.15); the next finds
    // it held by the pipeline and starts at 0.15.
    const std::vector<double> first = ProgressOfOneRender(pipeline, map);
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.front(), 0.15);
    const std::vector<double> second = ProgressOfOneRender(pipeline, map);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), 0.15);
    EXPECT_GE(*std::min_element(second.begin(), second.end()), 0.15);
    EXPECT_EQ(second.back(), 1.0);

    ParameterMap noMap = map;
    noMap[kReflectionMap] = kNoMap;
    const std::vector<double> plain = ProgressOfOneRender(pipeline, noMap);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.front(), 0.0);
}

TEST(DiamondPlateTaskTest, KeepsToTheAreaAndStopsWhenCancelled)
{
    effecttest::ExpectTaskKeepsToTheArea<DiamondPlateRenderStageTask>(DefaultPlateParameters());
    effecttest::ExpectTaskKeepsToTheArea<DiamondPlateRenderStageTask>(
        effecttest::WithValues(DefaultPlateParameters(), {{kReflectionMap, kNoMap}, {kSeamless, true}}));
}

} // namespace
} // namespace didora::diamondplate
