// Brick Wall rendered end to end through the real tile drivers, and the task
// called directly: independence of threads and chunks, the selection merge,
// the placement of the courses, and extreme settings.

#include "effects/BrickWall/BrickWallFilter.h"
#include "effects/BrickWall/BrickWallRenderStageTask.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace didora::brickwall {
namespace {

using effecttest::BufferSample;
using effecttest::SizeValueText;

const auto MakeBrickFilter = &effecttest::MakeDeclaredEffect<BrickWallFilter>;
const auto DefaultBrickParameters = &effecttest::EffectDefaults<BrickWallFilter>;

class BrickWallRenderTest : public effecttest::RenderTestSuite {};

TEST_F(BrickWallRenderTest, EveryPatternAndVariantIsIndependentOfThreadsAndChunks)
{
    struct Variant {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
    };
    const Variant variants[] = {
        {"defaults", {}},
        {"seamless", {{kSeamless, true}}},
        {"flat mortar, shiny", {{kFlatMortar, true}, {kHighlight, 100}}},
        {"smooth", {{kSurfaceDetail, 0}, {kEdgeRoughness, 0}}},
        {"offsets",
         {{kOffsetX, SizeValueText(kScalingModeFixed, 7)}, {kOffsetY, SizeValueText(kScalingModeAdaptive, -40)}}},
        {"small bricks", {{kBrickHeight, SizeValueText(kScalingModeFixed, 4)}, {kAspectRatio, 1.0}}},
    };
    const int32_t patterns[] = {kPatternRunning, kPatternOneThird, kPatternStack,
                                kPatternCommon,  kPatternEnglish,  kPatternDutch};
    for (const Variant& v : variants) {
        for (int32_t pattern : patterns) {
            SCOPED_TRACE(std::string(v.name) + ", pattern " + std::to_string(pattern));
            ParameterMap map = DefaultBrickParameters();
            map[kPattern] = pattern;
            for (const auto& value : v.values)
                map[value.first] = value.second;
            RenderInvarianceOptions options;
            options.withMask = true;
            options.smallChunkEdge = 33;
            const RenderInvarianceReport report = CheckRenderInvariance(MakeBrickFilter(), map, options);
            EXPECT_TRUE(report.Identical()) << report.Describe();
        }
    }
}

TEST_F(BrickWallRenderTest, InnerSelectionAndOtherFormatsAreIndependentOfThreadsAndChunks)
{
    struct Case {
        const char* name;
        PixelFormat format;
        Rect selection;
    };
    const Case cases[] = {
        {"inner selection", PixelFormat(ColorModelRGB, 3, true), Rect(17, 11, 133, 101)},
        {"no alpha", PixelFormat(ColorModelRGB, 3, false), Rect()},
        {"grey with alpha", PixelFormat(ColorModelGray, 1, true), Rect(5, 5, 100, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderInvarianceOptions options;
        options.format = c.format;
        options.selection = c.selection;
        options.withMask = true;
        options.smallChunkEdge = 41;
        const RenderInvarianceReport report =
            CheckRenderInvariance(MakeBrickFilter(), DefaultBrickParameters(), options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

TEST_F(BrickWallRenderTest, DefaultSettingOnASoftShapeKeepsTheOutsideUntouched)
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        effecttest::ExpectSoftShapeRender(MakeBrickFilter(), DefaultBrickParameters(), bytes);
    }
}

TEST_F(BrickWallRenderTest, LayerTransparencyShapesTheResult)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(64, 48, bytes, format, 9);
        RenderTestOptions o;
        o.threads = 2;
        o.layerTransparencyIsMask = true;
        const RenderTestResult r = RenderForTest(MakeBrickFilter(), source, format, DefaultBrickParameters(), o);
        ASSERT_EQ(r.result.Code(), 0);
        // Every written pixel is opaque before the merge multiplies in the
        // source's alpha.
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                EXPECT_EQ(BufferSample(*r.output, x, y, 3), BufferSample(*source, x, y, 3)) << "at " << x << ", " << y;
    }
}

/// A setting whose picture depends on the brick layout alone: no noise on
/// faces, joints or colours, no rough edges.
ParameterMap PlainWall()
{
    ParameterMap map = DefaultBrickParameters();
    map[kSurfaceDetail] = 0;
    map[kEdgeRoughness] = 0;
    map[kColorVariation] = 0;
    map[kBrickHeight] = SizeValueText(kScalingModeFixed, 20);
    return map;
}

RenderTestResult RenderWall(const ParameterMap& map, int32_t bytes = 2, int32_t width = 90, int32_t height = 70)
{
    const PixelFormat format(ColorModelRGB, 3, false);
    return RenderForTest(MakeBrickFilter(), MakeTestImage(width, height, bytes, format, 1), format, map);
}

TEST_F(BrickWallRenderTest, OffsetsMoveTheBricksRightAndUp)
{
    // From no offset and from offsets beyond the panel's 100 px, which
    // render as stored.
    struct Case {
        int32_t fromX, fromY; ///< the offsets of the render compared with
        int32_t dx, dy;       ///< pixels right and up from there
    };
    const Case cases[] = {{0, 0, 5, 0}, {0, 0, 0, 3}, {0, 0, -4, -6}, {150, -130, 5, 3}, {-240, 400, -4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromX) + ", " + std::to_string(c.fromY) + " moved by " + std::to_string(c.dx) +
                     ", " + std::to_string(c.dy));
        ParameterMap from = PlainWall();
        from[kOffsetX] = SizeValueText(kScalingModeFixed, c.fromX);
        from[kOffsetY] = SizeValueText(kScalingModeFixed, c.fromY);
        const RenderTestResult base = RenderWall(from);
        ASSERT_EQ(base.result.Code(), 0);
        ParameterMap map = from;
        map[kOffsetX] = SizeValueText(kScalingModeFixed, c.fromX + c.dx);
        map[kOffsetY] = SizeValueText(kScalingModeFixed, c.fromY + c.dy);
        const RenderTestResult moved = RenderWall(map);
        ASSERT_EQ(moved.result.Code(), 0);
        for (int32_t y = 0; y < 70; ++y) {
            for (int32_t x = 0; x < 90; ++x) {
                const int32_t bx = x - c.dx;
                const int32_t by = y + c.dy;
                if (bx < 0 || bx >= 90 || by < 0 || by >= 70)
                    continue;
                for (int32_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(BufferSample(*moved.output, x, y, ch), BufferSample(*base.output, bx, by, ch))
                        << x << ", " << y;
            }
        }
    }
}

/// Renders of `map` with white bricks, once on black mortar and once on
/// white mortar. Heights do not depend on the colours and, without a
/// highlight, the lighting only scales each pixel: the ratio of the first to
/// the second is the brick coverage.
struct CoverageRenders {
    RenderTestResult blackMortar;
    RenderTestResult whiteMortar;
};

CoverageRenders RenderCoverage(const ParameterMap& map)
{
    ParameterMap white = map;
    white[kBrickColor] = QStringLiteral("RGB: 255 255 255 ");
    white[kMortarColor] = QStringLiteral("RGB: 255 255 255 ");
    ParameterMap black = white;
    black[kMortarColor] = QStringLiteral("RGB: 0 0 0 ");
    return {RenderWall(black), RenderWall(white)};
}

TEST_F(BrickWallRenderTest, LowestCourseEndsAtTheBottomOfTheArea)
{
    const CoverageRenders renders = RenderCoverage(PlainWall());
    const RenderTestResult& a = renders.blackMortar;
    const RenderTestResult& b = renders.whiteMortar;
    ASSERT_EQ(a.result.Code(), 0);
    ASSERT_EQ(b.result.Code(), 0);
    auto rowCoverage = [&](int32_t y) {
        double best = 0.0;
        for (int32_t x = 0; x < 90; ++x) {
            const double lit = static_cast<double>(BufferSample(*b.output, x, y, 0));
            if (lit > 0.0)
                best = std::max(best, BufferSample(*a.output, x, y, 0) / lit);
        }
        return best;
    };
    EXPECT_NEAR(rowCoverage(69), 0.5, 0.01); // the area's last row
    EXPECT_NEAR(rowCoverage(67), 1.0, 0.01); // brick faces above it
}

/// The share of the area's pixels that are mortar: those where the render
/// with black mortar is less than half the one with white mortar.
double MortarShare(const ParameterMap& map)
{
    const CoverageRenders renders = RenderCoverage(map);
    const RenderTestResult& a = renders.blackMortar;
    const RenderTestResult& b = renders.whiteMortar;
    EXPECT_EQ(a.result.Code(), 0);
    EXPECT_EQ(b.result.Code(), 0);
    if (!a.output || !b.output)
        return -1.0;
    int32_t mortar = 0;
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 90; ++x)
            if (2 * BufferSample(*a.output, x, y, 0) < BufferSample(*b.output, x, y, 0))
                ++mortar;
    return mortar / (90.0 * 70.0);
}

TEST_F(BrickWallRenderTest, AspectAndMortarBeyondThePanelRenderAsStored)
{
    // Stored values beyond the panels are drawn as stored: longer bricks
    // have fewer joints, thicker mortar covers more of the wall; an aspect
    // of 0 or below leaves no brick face, and values beyond the hard ranges
    // draw as their ends.
    struct Case {
        const char* name;
        int32_t code;
        QVariant lower, higher; ///< the value giving less mortar, the one giving more
    };
    const Case cases[] = {
        {"aspect beyond the panel's 8", kAspectRatio, 12.0, 8.0},
        {"aspect below the panel's 1", kAspectRatio, 1.0, 0.6},
        {"mortar beyond the panel's 100", kMortarThickness, 100, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap lower = PlainWall();
        lower[c.code] = c.lower;
        ParameterMap higher = PlainWall();
        higher[c.code] = c.higher;
        EXPECT_LT(MortarShare(lower) + 0.01, MortarShare(higher));
    }
    for (const double aspect : {0.0, -3.0}) {
        ParameterMap map = PlainWall();
        map[kAspectRatio] = aspect;
        EXPECT_GT(MortarShare(map), 0.99) << aspect;
    }
    ParameterMap huge = PlainWall();
    huge[kAspectRatio] = 1e300;
    ParameterMap cap = PlainWall();
    cap[kAspectRatio] = 1e6;
    const RenderTestResult a = RenderWall(huge);
    const RenderTestResult b = RenderWall(cap);
    ASSERT_EQ(a.result.Code(), 0);
    ASSERT_EQ(b.result.Code(), 0);
    EXPECT_TRUE(CompareImages(*a.output, *b.output).Identical());
}

TEST_F(BrickWallRenderTest, EightAndSixteenBitRendersAgree)
{
    effecttest::ExpectDepthsAgree(MakeBrickFilter, DefaultBrickParameters(), 3);
}

TEST(BrickWallTaskTest, KeepsToTheAreaAndStopsWhenCancelled)
{
    effecttest::ExpectTaskKeepsToTheArea<BrickWallRenderStageTask>(DefaultBrickParameters());
}

TEST_F(BrickWallRenderTest, PreviewScaleIsIndependentOfThreadsAndChunks)
{
    for (bool seamless : {false, true}) {
        for (double scale : {0.5, 1.6}) {
            SCOPED_TRACE(std::string(seamless ? "seamless" : "plain") + ", scale " + std::to_string(scale));
            ParameterMap map = DefaultBrickParameters();
            map[kSeamless] = seamless;
            effecttest::ExpectScaledRenderInvariance(MakeBrickFilter(), map, scale, 23);
        }
    }
}

TEST(BrickWallMortarTest, DepthFollowsThicknessUnlessTheMortarIsFlat)
{
    Settings s;
    s.flatMortar = true;
    s.mortarDepth = 100;
    s.mortarThickness = 20;
    EXPECT_EQ(MortarDepthFraction(s), 0.125);
    s.flatMortar = false;
    s.mortarDepth = 25; // a thickness of 20 allows the full depth up to 30
    EXPECT_EQ(MortarDepthFraction(s), 25.0 / 400.0);
    s.mortarDepth = 100;
    EXPECT_EQ(MortarDepthFraction(s), 30.0 / 400.0);
    s.mortarThickness = 60; // up to 170
    EXPECT_EQ(MortarDepthFraction(s), 100.0 / 400.0);
    s.mortarThickness = 45; // halfway up the ramp: 10 + 45 + 50
    EXPECT_EQ(MortarDepthFraction(s), 100.0 / 400.0);
    s.mortarDepth = 0;
    EXPECT_EQ(MortarDepthFraction(s), 0.0);
}
} // namespace
} // namespace didora::brickwall
