// Wood rendered end to end through the real tile drivers, and its model
// called directly: the grain angle and ring spacing of boards and seamless
// tiles, the boards' shifts, the knot table, the ring spacing's floor, the
// grain threshold, independence of threads, chunks and preview scale, and
// the merge with the source. The factory presets' pictures are the
// reference images under tests/data.

#include "effects/Wood/WoodFilter.h"
#include "effects/Wood/WoodPattern.h"
#include "effects/Wood/WoodRenderStageTask.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/Numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace didora::wood {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

const auto MakeWoodFilter = &effecttest::MakeDeclaredEffect<WoodFilter>;
const auto DefaultWoodParameters = &effecttest::EffectDefaults<WoodFilter>;

using WoodFixture8 = effecttest::ContextFixture<unsigned char, WoodRenderStageTask<unsigned char>>;

class WoodRenderTest : public effecttest::RenderTestSuite {};

constexpr double kDegree = 0.017453292;

TEST(WoodPatternTest, GrainAngleAndRingSpacing)
{
    // A 400 x 300 area, rings 31 pixels apart.
    const double aw = 400.0;
    const double ah = 300.0;
    const double s = 31.0;
    struct Case {
        const char* name;
        int32_t orientation;
        bool boards;
        bool seamless;
        double angle;
        double spacing;
        bool swap;
    };
    const double b30 = std::atan(ah * 6 / (8 * aw));
    const double b135 = std::atan(ah * 9 / (-7 * aw));
    const Case cases[] = {
        {"plain", 37, false, false, 37 * kDegree, s, false},
        {"seamless, 0 degrees", 0, false, true, 0.0, ah / RoundToInt(ah / s), false},
        {"seamless, 90 degrees", 90, false, true, 1.570796327, aw / RoundToInt(aw / s), false},
        // m = 6 rings across, t = 8 down.
        {"seamless, 30 degrees", 30, false, true, b30, aw * std::sin(b30) / 6, false},
        // The sign that results is kept: the spacing comes out negative.
        {"seamless, 135 degrees", 135, false, true, b135, aw * std::sin(b135) / 9, false},
        // Boards round the orientation to quarter turns; no seamless fit.
        {"boards, 100 degrees", 100, true, false, 90 * kDegree, s, true},
        {"boards, 100 degrees, seamless", 100, true, true, 90 * kDegree, s, true},
        {"boards, 180 degrees", 190, true, false, 180 * kDegree, s, false},
        {"boards, 270 degrees", 265, true, false, 270 * kDegree, s, true},
        // Only 90 and 270 turn the boards, not -90 or 450.
        {"boards, -90 degrees", -90, true, false, -90 * kDegree, s, false},
        {"boards, 450 degrees", 450, true, false, 450 * kDegree, s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrainFrame f = FitGrainFrame(s, c.orientation, c.boards, c.seamless, aw, ah);
        EXPECT_DOUBLE_EQ(f.angle, c.angle);
        EXPECT_DOUBLE_EQ(f.spacing, c.spacing);
        EXPECT_EQ(f.swap, c.swap);
    }
    EXPECT_LT(FitGrainFrame(s, 135, false, true, aw, ah).spacing, 0.0);
}

TEST(WoodPatternTest, SeamlessFitOfAThinAreaKeepsOneRing)
{
    // Fewer than half a ring across: the count rounds to 0, which divided.
    const GrainFrame f = FitGrainFrame(31.0, 0, false, true, 400.0, 10.0);
    EXPECT_EQ(f.angle, 0.0);
    EXPECT_EQ(f.spacing, 10.0);
}

WoodArea AreaOf(const Rect& full, double pixelScale = 1.0)
{
    WoodArea area;
    area.reference = full;
    area.full = full;
    area.render = Rect(FloorToInt(full.left / pixelScale + 0.5), FloorToInt(full.top / pixelScale + 0.5),
                       FloorToInt(full.right / pixelScale + 0.5), FloorToInt(full.bottom / pixelScale + 0.5));
    area.pixelScale = pixelScale;
    return area;
}

Settings SettingsWith(const std::vector<std::pair<int32_t, QVariant>>& values)
{
    return Settings::Read(effecttest::WithValues(DefaultWoodParameters(), values));
}

TEST(WoodPatternTest, KnotsAreBoundedByTheTable)
{
    ParameterMap map = DefaultWoodParameters();
    map[kKnotCount] = 1000000;
    const WoodPattern many(Settings::Read(map), AreaOf(Rect(0, 0, 200, 150)));
    EXPECT_EQ(many.knotCount, kKnotTableSize);
    EXPECT_TRUE(many.UsesKnots());
    // Seamless tiles ignore the knots.
    map[kSeamless] = true;
    EXPECT_FALSE(WoodPattern(Settings::Read(map), AreaOf(Rect(0, 0, 200, 150))).UsesKnots());
    EXPECT_FALSE(WoodPattern(SettingsWith({}), AreaOf(Rect(0, 0, 200, 150))).UsesKnots());
}

TEST(WoodPatternTest, RingSpacingIsAtLeastOnePixel)
{
    // An empty reference rectangle makes the adaptive spacing 0, and every
    // ring phase r / 0 NaN.
    WoodArea area = AreaOf(Rect(0, 0, 60, 40));
    area.reference = Rect();
    const WoodPattern pattern(SettingsWith({{kKnotCount, 3}}), area);
    EXPECT_EQ(pattern.frame.spacing, 1.0);
    EXPECT_EQ(pattern.axis.ringUnit, 1.0);
    for (int32_t y = -1; y <= 40; ++y)
        for (int32_t x = -1; x <= 60; ++x) {
            const WoodSample v = pattern.Evaluate<false, true>(x, y);
            ASSERT_TRUE(std::isfinite(v.color) && std::isfinite(v.height)) << x << ", " << y;
        }
}

TEST(WoodPatternTest, AKnotOfNoSizeAddsNothing)
{
    // Sizes below the panel's are read as stored; at 0 the knots vanish
    // instead of dividing their distances by 0.
    const WoodArea area = AreaOf(Rect(0, 0, 60, 40));
    for (const QString& size : {SizeValueText(kScalingModeFixed, 0), SizeValueText(kScalingModeAdaptive, 0)}) {
        SCOPED_TRACE(size.toStdString());
        const WoodPattern pattern(SettingsWith({{kKnotCount, 5}, {kKnotSize, size}}), area);
        ASSERT_TRUE(pattern.UsesKnots());
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const WoodSample with = pattern.Evaluate<false, true>(x, y);
                const WoodSample without = pattern.Evaluate<false, false>(x, y);
                ASSERT_EQ(with.color, without.color) << x << ", " << y;
                ASSERT_EQ(with.height, without.height) << x << ", " << y;
            }
    }
    // A small knot still darkens the wood around it.
    const WoodPattern small(SettingsWith({{kKnotCount, 5}, {kKnotSize, SizeValueText(kScalingModeFixed, 4)}}), area);
    int32_t changed = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x)
            changed += small.Evaluate<false, true>(x, y).color != small.Evaluate<false, false>(x, y).color;
    EXPECT_GT(changed, 0);
}

TEST(WoodPatternTest, GrainThresholdAndBoardSpread)
{
    struct Case {
        int32_t density;
        double threshold;
    };
    for (const Case& c : {Case{0, 1.7}, Case{100, 0.3}, Case{32, 1.7 - 0.014 * 32}}) {
        SCOPED_TRACE(c.density);
        const WoodPattern pattern(SettingsWith({{kGrainDensity, c.density}}), AreaOf(Rect(0, 0, 50, 50)));
        EXPECT_DOUBLE_EQ(pattern.grainThreshold, c.threshold);
    }
    const WoodPattern pattern(SettingsWith({{kBoardVariation, 40}}), AreaOf(Rect(0, 0, 50, 50)));
    EXPECT_DOUBLE_EQ(pattern.boardSpread, 0.3);
}

TEST(WoodPatternTest, WithoutKnotsOrGrainColourAndHeightAreTheRingProfile)
{
    // No knots and no grain: S = H = N, the ring profile, at every pixel;
    // knots bend the colour away from the height near them.
    const WoodPattern plain(SettingsWith({{kGrainOpacity, 0}}), AreaOf(Rect(0, 0, 120, 90)));
    const WoodPattern knotted(
        SettingsWith({{kGrainOpacity, 0}, {kKnotCount, 6}, {kKnotSize, SizeValueText(kScalingModeFixed, 60)}}),
        AreaOf(Rect(0, 0, 120, 90)));
    int32_t differing = 0;
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x) {
            const WoodSample v = plain.Evaluate<false, false>(x, y);
            ASSERT_EQ(v.color, v.height) << x << ", " << y;
            ASSERT_GE(v.color, 0.0f);
            ASSERT_LE(v.color, 1.0f);
            const WoodSample k = knotted.Evaluate<false, true>(x, y);
            differing += k.color != k.height;
        }
    EXPECT_GT(differing, 100);
}

TEST(WoodPatternTest, PixelsOfOneBoardShareTheirShift)
{
    const WoodArea area = AreaOf(Rect(0, 0, 200, 150));
    const std::vector<std::pair<int32_t, QVariant>> boards = {{kBoards, true},
                                                              {kBoardWidth, SizeValueText(kScalingModeFixed, 80)},
                                                              {kBoardLength, SizeValueText(kScalingModeFixed, 30)},
                                                              {kOrientation, 0}};
    const WoodPattern pattern(SettingsWith(boards), area);
    std::vector<std::pair<int32_t, QVariant>> otherSeed = boards;
    otherSeed.emplace_back(kRandomSeed, 2);
    const WoodPattern reseeded(SettingsWith(otherSeed), area);

    int32_t sameBoard = 0;
    int32_t moved = 0;
    for (int32_t y = 0; y < 150; y += 7) {
        for (int32_t x = 0; x < 200; x += 9) {
            BrickCell a, b;
            pattern.BoardAt(x, y, a);
            pattern.BoardAt(x + 3, y + 2, b);
            const BoardShift sa = pattern.ShiftAt(x, y);
            const BoardShift sb = pattern.ShiftAt(x + 3, y + 2);
            if (a.column == b.column && a.row == b.row) {
                ++sameBoard;
                ASSERT_EQ(sa.brightness, sb.brightness);
                ASSERT_EQ(sa.dx, sb.dx);
                ASSERT_EQ(sa.dy, sb.dy);
            }
            ASSERT_GE(sa.brightness, -pattern.boardSpread);
            ASSERT_LT(sa.brightness, pattern.boardSpread);
            ASSERT_GE(sa.dx, 0.0);
            ASSERT_LT(sa.dx, 200.0);
            ASSERT_LE(std::fabs(sa.dy), 10.0 * pattern.frame.spacing);
            moved += reseeded.ShiftAt(x, y).dx != sa.dx;
        }
    }
    EXPECT_GT(sameBoard, 100);
    EXPECT_GT(moved, 100);
}

TEST(WoodPatternTest, TurnedBoardsExchangeTheCoordinates)
{
    const WoodArea area = AreaOf(Rect(0, 0, 200, 150));
    const std::vector<std::pair<int32_t, QVariant>> boards = {{kBoards, true},
                                                              {kBoardWidth, SizeValueText(kScalingModeFixed, 80)},
                                                              {kBoardLength, SizeValueText(kScalingModeFixed, 30)}};
    std::vector<std::pair<int32_t, QVariant>> turned = boards;
    turned.emplace_back(kOrientation, 100);
    std::vector<std::pair<int32_t, QVariant>> flat = boards;
    flat.emplace_back(kOrientation, 0);
    const WoodPattern a(SettingsWith(turned), area);
    const WoodPattern b(SettingsWith(flat), area);
    ASSERT_TRUE(a.frame.swap);
    ASSERT_FALSE(b.frame.swap);
    for (int32_t y = 0; y < 150; y += 11)
        for (int32_t x = 0; x < 150; x += 13) {
            BrickCell ca, cb;
            a.BoardAt(x, y, ca);
            b.BoardAt(y, x, cb);
            ASSERT_EQ(ca.brickId, cb.brickId);
            ASSERT_EQ(ca.jointDistanceX, cb.jointDistanceX);
        }
    // Boards and tiles put the log's axis 200 area heights away.
    EXPECT_DOUBLE_EQ(a.axis.centre.y, 150.0 * 200.0);
    const WoodPattern log(SettingsWith({}), area);
    EXPECT_DOUBLE_EQ(log.axis.centre.y, 74.5);
}

// Every board shows its own stretch of the log, moved along the grain by a
// random distance in full-resolution pixels. A scaled copy (a preview) must
// move it by as much of the picture: its boards show the full picture's
// rings, not rings of another stretch.
TEST(WoodPatternTest, BoardsOfAScaledCopyShowTheFullPicturesRings)
{
    const std::vector<std::pair<int32_t, QVariant>> boards = {{kBoards, true},
                                                              {kOrientation, 0},
                                                              {kGrainOpacity, 0},
                                                              {kRingThickness, SizeValueText(kScalingModeFixed, 24)},
                                                              {kBoardWidth, SizeValueText(kScalingModeFixed, 120)},
                                                              {kBoardLength, SizeValueText(kScalingModeFixed, 60)}};
    const Rect full(0, 0, 480, 360);
    const WoodPattern picture(SettingsWith(boards), AreaOf(full));
    for (const double scale : {2.0, 3.0}) {
        SCOPED_TRACE(scale);
        const WoodArea area = AreaOf(full, scale);
        const WoodPattern copy(SettingsWith(boards), area);
        double difference = 0.0;
        int32_t n = 0;
        for (int32_t y = area.render.top; y < area.render.bottom; y += 3) {
            for (int32_t x = area.render.left; x < area.render.right; x += 3) {
                const int32_t fx = static_cast<int32_t>(x * scale);
                const int32_t fy = static_cast<int32_t>(y * scale);
                BrickCell a, b;
                copy.BoardAt(x, y, a);
                picture.BoardAt(fx, fy, b);
                ASSERT_EQ(a.brickId, b.brickId) << x << ", " << y;
                difference +=
                    std::fabs(copy.Evaluate<true, false>(x, y).color - picture.Evaluate<true, false>(fx, fy).color);
                ++n;
            }
        }
        // The same rings a pixel or so apart: far below the half a colour
        // step that a random stretch of the log gives on average.
        EXPECT_LT(difference / n, 0.06);
    }
}

TEST_F(WoodRenderTest, SettingsAndFormatsAreIndependentOfThreadsAndChunks)
{
    const std::vector<effecttest::Setting> settings = {
        {"boards across", {{kBoards, true}, {kOrientation, 0}, {kBoardLength, SizeValueText(kScalingModeFixed, 25)}}},
        {"boards turned", {{kBoards, true}, {kOrientation, 95}, {kDarkenSeams, 100}}},
        {"boards, seamless", {{kBoards, true}, {kSeamless, true}, {kOrientation, 270}}},
        {"knots", {{kKnotCount, 8}, {kKnotSize, SizeValueText(kScalingModeFixed, 30)}, {kOrientation, 20}}},
        {"seamless, 30 degrees", {{kSeamless, true}, {kOrientation, 30}}},
        {"seamless, 135 degrees", {{kSeamless, true}, {kOrientation, 135}, {kGrainAspect, 20.0}}},
        {"no grain, no contrast", {{kGrainOpacity, 0}, {kContrast, 0}}},
    };
    effecttest::ExpectSettingsRenderInvariant<WoodFilter>(settings, Rect(13, 9, 137, 103));

    for (const PixelFormat& format : {PixelFormat(ColorModelRGB, 3, false), PixelFormat(ColorModelGray, 1, true),
                                      PixelFormat(ColorModelCMYK, 4, false)}) {
        SCOPED_TRACE(format.colorModel);
        RenderInvarianceOptions options;
        options.format = format;
        options.withMask = true;
        options.smallChunkEdge = 37;
        const RenderInvarianceReport report = CheckRenderInvariance(MakeWoodFilter(), DefaultWoodParameters(), options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

/// The joins of a 2 x 2 tiling of `b` (last column against first, last row
/// against first) and the largest step between neighbouring columns, and
/// between neighbouring rows, inside it: mean absolute differences of the
/// colour samples.
struct AxisJoins {
    double columnJoin = 0.0;
    double rowJoin = 0.0;
    double largestColumnPair = 0.0;
    double largestRowPair = 0.0;
};

AxisJoins MeasureAxisJoins(const KWImageBuffer& b, int32_t colourChannels)
{
    const Rect& r = b.bounds;
    auto columns = [&](int32_t i, int32_t j) {
        double sum = 0.0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t c = 0; c < colourChannels; ++c)
                sum += std::llabs(BufferSample(b, i, y, c) - BufferSample(b, j, y, c));
        return sum / (static_cast<double>(r.Height()) * colourChannels);
    };
    auto rows = [&](int32_t i, int32_t j) {
        double sum = 0.0;
        for (int32_t x = r.left; x < r.right; ++x)
            for (int32_t c = 0; c < colourChannels; ++c)
                sum += std::llabs(BufferSample(b, x, i, c) - BufferSample(b, x, j, c));
        return sum / (static_cast<double>(r.Width()) * colourChannels);
    };
    AxisJoins joins;
    joins.columnJoin = columns(r.right - 1, r.left);
    joins.rowJoin = rows(r.bottom - 1, r.top);
    for (int32_t x = r.left; x + 1 < r.right; ++x)
        joins.largestColumnPair = std::max(joins.largestColumnPair, columns(x, x + 1));
    for (int32_t y = r.top; y + 1 < r.bottom; ++y)
        joins.largestRowPair = std::max(joins.largestRowPair, rows(y, y + 1));
    return joins;
}

TEST_F(WoodRenderTest, SeamlessTilesJoinLikeAnyTwoRowsOrColumns)
{
    // The whole picture is the tile; laid 2 x 2, its last row meets its first
    // like any two neighbouring rows inside it, and so do the columns. The
    // grain runs along one axis, so each join is measured against the pairs
    // of its own axis: rows along vertical grain change far less than
    // columns, and a seam across the grain would hide among the columns.
    const PixelFormat format(ColorModelRGB, 3, false);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        bool seamless;
    };
    const Case cases[] = {
        {"vertical grain (defaults)", {{kSeamless, true}}, true},
        {"vertical grain, wide rings",
         {{kSeamless, true}, {kRingThickness, SizeValueText(kScalingModeFixed, 60)}},
         true},
        {"horizontal grain", {{kSeamless, true}, {kOrientation, 0}}, true},
        {"upside down", {{kSeamless, true}, {kOrientation, 270}, {kGrainAspect, 20.0}}, true},
        {"not seamless", {{kSeamless, false}, {kOrientation, 90}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(bytes * 8);
            const auto source = MakeTestImage(161, 117, bytes, format, 5);
            const RenderTestResult r = RenderForTest(MakeWoodFilter(), source, format,
                                                     effecttest::WithValues(DefaultWoodParameters(), c.values));
            ASSERT_EQ(r.result.Code(), KWResult::Done);
            const AxisJoins joins = MeasureAxisJoins(*r.output, 3);
            if (c.seamless) {
                EXPECT_LE(joins.columnJoin, joins.largestColumnPair);
                EXPECT_LE(joins.rowJoin, joins.largestRowPair);
            } else {
                EXPECT_GT(joins.columnJoin, joins.largestColumnPair);
            }
        }
    }
}

TEST_F(WoodRenderTest, PreviewScaleIsIndependentOfThreadsAndChunks)
{
    const std::vector<std::vector<std::pair<int32_t, QVariant>>> variants = {
        {}, {{kBoards, true}}, {{kSeamless, true}, {kOrientation, 45}}, {{kKnotCount, 5}}};
    for (const auto& values : variants) {
        SCOPED_TRACE(values.size());
        effecttest::ExpectScaledRenderInvariance(MakeWoodFilter(),
                                                 effecttest::WithValues(DefaultWoodParameters(), values), 0.5, 23);
    }
}

TEST_F(WoodRenderTest, DefaultSettingOnASoftShapeKeepsTheOutsideUntouched)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        effecttest::ExpectSoftShapeRender(MakeWoodFilter(), DefaultWoodParameters(), bytes);
    }
}

TEST_F(WoodRenderTest, EightAndSixteenBitRendersAgree)
{
    effecttest::ExpectDepthsAgree(MakeWoodFilter, DefaultWoodParameters(), 1);
    effecttest::ExpectDepthsAgree(MakeWoodFilter, effecttest::WithValues(DefaultWoodParameters(), {{kBoards, true}}),
                                  1);
}

TEST(WoodTaskTest, KeepsToTheAreaAndStopsWhenCancelled)
{
    effecttest::ExpectTaskKeepsToTheArea<WoodRenderStageTask>(DefaultWoodParameters());
    effecttest::ExpectTaskKeepsToTheArea<WoodRenderStageTask>(
        effecttest::WithValues(DefaultWoodParameters(), {{kBoards, true}, {kKnotCount, 3}}));
}

TEST(WoodTaskTest, ExtremeKnotCountAndNoRingSpacingRender)
{
    ParameterMap map = DefaultWoodParameters();
    map[kKnotCount] = 1 << 30;
    map[kRingThickness] = SizeValueText(kScalingModeAdaptive, 0);
    WoodFixture8 f(map, Rect(0, 0, 40, 30));
    f.context.referenceRect = Rect();
    f.MakeTask(f.output->Bounds())->Run();
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(f.output->PixelAddress(x, y)[3], 255) << x << ", " << y;
}

} // namespace
} // namespace didora::wood
