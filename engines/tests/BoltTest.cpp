/*
 * Checks a lightning bolt drawing engine from slider values to finished pixels. Settings go into
 * BoltParameters, BoltBuilder appends paths of points to it, and BoltRenderer turns those paths
 * into coverage and composites the coverage onto an image. Many checks rely on determinism: the
 * same settings and seed must rebuild the same points, and a picture must come out identical
 * whole, in tiles, or in bands on several threads. The tests that composite onto an image share a
 * global colour conversion hook, so a fixture swaps it in and puts the old one back. The last
 * tests exercise the drawing primitives and the float variant directly.
 */
#include "engines/BoltBuilder.h"
#include "engines/BoltRenderer.h"
#include "engines/SingleChannelDrawing.h"

#include "effects/framework/core/RenderException.h"
#include "engines/tests/MaskFixtures.h"
#include "image/core/ColorConversion.h"
#include "image/core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace didora {
namespace {

using testing_masks::CountingAbortTester;
using testing_masks::RecordingSink;

// Compares two bolts point by point and with exact equality, since equal seeds must give equal
// bits and not just close values. The sizes are asserted before indexing, so a shorter path is
// never read past its end. A failed ASSERT leaves only this helper; the calling test carries on. A
// NaN coordinate fails the check even when both sides hold it.
void ExpectSamePaths(const BoltParameters& a, const BoltParameters& b)
{
    ASSERT_EQ(a.paths.size(), b.paths.size());
    for (size_t i = 0; i < a.paths.size(); ++i) {
        ASSERT_EQ(a.paths[i].size(), b.paths[i].size()) << "path " << i;
        for (size_t j = 0; j < a.paths[i].size(); ++j) {
            const BoltPoint& p = a.paths[i][j];
            const BoltPoint& q = b.paths[i][j];
            ASSERT_EQ(p.x, q.x);
            ASSERT_EQ(p.y, q.y);
            ASSERT_EQ(p.width, q.width);
            ASSERT_EQ(p.flash, q.flash);
        }
    }
}

// Totals the points over the main paths and their branches, so a test can bound the work of a
// build without knowing how it is split into paths.
size_t PointCount(const BoltParameters& bolt)
{
    size_t n = 0;
    for (const BoltPath& path : bolt.paths)
        n += path.size();
    return n;
}

// ---- settings ---------------------------------------------------------------------

TEST(BoltTest, SettingsAreDerivedFromTheSliders)
{
    // One slider position and the three values derived from it. The expected numbers are compared
    // as doubles within a few units in the last place.
    struct Case {
        double jaggedness;
        double jitter, bend, spread;
    };
    // Bend and spread share the factor 0.009 x jaggedness + 0.1, which runs from 0.1 to 1. At 50
    // it is 0.55, so the bend is about 1.5708 x 0.55 = 0.864 and the spread is (0.3 + 0.6 x 0.55)
    // x 3.2 = 2.016. The jitter is simply 0.002 x jaggedness. A NaN slider counts as 0, like a
    // negative one.
    const Case cases[] = {
        {0.0, 0.0, 0.15707963270000003, 1.152},
        {100.0, 0.2, 1.5707963270000005, 2.880000000000001},
        {50.0, 0.1, 1.570796327 * (0.009000000000000001 * 50 + 0.1),
         (0.29999999999999993 - (-0.6000000000000001 * (0.009000000000000001 * 50 + 0.1))) * 3.2},
        // Beyond the sliders' range the jaggedness is clamped: a jitter above
        // the range would make subdivided segments grow.
        {1e9, 0.2, 1.5707963270000005, 2.880000000000001},
        {-5.0, 0.0, 0.15707963270000003, 1.152},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.15707963270000003, 1.152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jaggedness);
        const BoltParameters bolt(Rect(0, 0, 10, 10), 40, 50, c.jaggedness, 4.0);
        EXPECT_DOUBLE_EQ(bolt.jitter, c.jitter);
        EXPECT_DOUBLE_EQ(bolt.bend, c.bend);
        EXPECT_DOUBLE_EQ(bolt.spread, c.spread);
        EXPECT_EQ(bolt.branching, 40);
        // The angle slider is converted to radians: 50 gives about 0.942, and the minimum is 0.6
        // of that, about 0.565. Both are compared exactly, so reordering the multiplications in
        // the constructor could fail here.
        EXPECT_EQ(bolt.maxBranchAngle, 0.018849555924 * 50);
        EXPECT_EQ(bolt.minBranchAngle, 0.6 * bolt.maxBranchAngle);
        EXPECT_EQ(bolt.step, 4.0);
        // The constructor only derives settings; paths appear when BoltBuilder runs, and repeated
        // calls on one object add to what is there.
        EXPECT_TRUE(bolt.paths.empty());
    }
}

TEST(BoltTest, BranchScheduleFollowsTheBranching)
{
    const BranchSchedule none(0, 7);
    EXPECT_EQ(none.firstOffset, 1.0);
    // With branching 0 the first branch position is pushed to 1.0 or beyond. The straight bolt
    // test below, also at branching 0, shows that no side branch results.
    EXPECT_GE(none.next, 1.0);
    // A second generator with the same seed repeats the schedule's draw, which pins it as the
    // first number taken from that seed. An extra draw before it would change the branches of
    // existing seeds.
    RandomGenerator g(7);
    EXPECT_EQ(none.next, 1.0 + g.NextDoubleTo(1.2));

    const BranchSchedule ten(10, 7);
    EXPECT_EQ(ten.firstOffset, 0.0);
    const BranchSchedule full(100, 7);
    EXPECT_EQ(full.spacing, 0.30000000000000004);
    // Branching above 100 gives the spacing of 100, so an absurd value cannot crowd the branches
    // closer than about 0.3.
    const BranchSchedule beyond(1e6, 7);
    EXPECT_EQ(beyond.spacing, full.spacing);
}

// ---- main bolts ---------------------------------------------------------------------

TEST(BoltTest, StraightMainBoltWithoutJaggedness)
{
    // Jaggedness 0 makes the jitter 0, so each midpoint stays on the straight line and positions
    // and widths can be computed by hand.
    BoltParameters bolt(Rect(0, 0, 100, 100), 0, 50, 0, 4.0);
    // The arguments are the start, the end, whether the end goes without a flash, and the seed.
    // The start is passed with its flash flag off, yet the built path has it on, because Build
    // sets the flags of the main bolt itself.
    BoltBuilder::Build(bolt, BoltPoint(10, 20, 6, false), BoltPoint(50, 20, 2, false), false, 3);
    ASSERT_EQ(bolt.paths.size(), 1u); // branching 0: no side branches
    const BoltPath& path = bolt.paths[0];
    // 40 pixels halved until no piece exceeds a step: 16 pieces of 2.5.
    ASSERT_EQ(path.size(), 17u);
    EXPECT_EQ(path.front().x, 10);
    EXPECT_EQ(path.front().width, 6);
    EXPECT_TRUE(path.front().flash);
    EXPECT_EQ(path.back().x, 50);
    EXPECT_EQ(path.back().width, 2); // sqrt(0) = 0: exactly the end width
    EXPECT_TRUE(path.back().flash);  // endWithoutFlash false
    for (size_t i = 1; i < path.size(); ++i) {
        EXPECT_EQ(path[i].y, 20);
        EXPECT_DOUBLE_EQ(path[i].x, 10 + 2.5 * i);
        // Interior points must not flash. The size test leaves out the last point, whose flag was
        // checked above.
        EXPECT_FALSE(i + 1 < path.size() && path[i].flash);
        // t is the fraction of the bolt still ahead, and the width falls with its square root. At
        // i = 4 the point is at x = 20, t is 0.75 and the width is 2 + 0.866 x 4, about 5.46; at i
        // = 16 t is 0 and the width is 2.
        const double t = 1.0 - 2.5 * i / 40.0;
        EXPECT_DOUBLE_EQ(path[i].width, 2 + std::sqrt(t) * 4);
    }

    BoltParameters tapered(Rect(0, 0, 100, 100), 0, 50, 0, 4.0);
    // The same line with the end flash turned off and an end width of 0, so the bolt must run out
    // to a true point.
    BoltBuilder::Build(tapered, BoltPoint(10, 20, 6, false), BoltPoint(50, 20, 0, false), true, 3);
    EXPECT_FALSE(tapered.paths[0].back().flash);
    EXPECT_EQ(tapered.paths[0].back().width, 0);
}

TEST(BoltTest, JaggedMainBoltStaysWithinItsStepsAndBranches)
{
    BoltParameters bolt(Rect(0, 0, 300, 200), 80, 60, 70, 4.0);
    BoltBuilder::Build(bolt, BoltPoint(20, 30, 5, false), BoltPoint(260, 170, 1, false), false, 12345);
    // A hard assertion, because the loops below would prove little on a bolt that has hardly any
    // branches.
    ASSERT_GT(bolt.paths.size(), 3u);
    const BoltPath& main = bolt.paths.back(); // appended after its branches
    EXPECT_EQ(main.front().x, 20);
    EXPECT_EQ(main.back().x, 260);
    EXPECT_EQ(main.back().y, 170);
    for (size_t i = 1; i < main.size(); ++i) {
        const double d = std::hypot(main[i].x - main[i - 1].x, main[i].y - main[i - 1].y);
        // No rounding allowance is needed here: pieces are halved until their measured length is
        // within the step. The branch check further down allows 1e-9, since a walk advances by a
        // computed direction times the step and may round slightly above it.
        EXPECT_LE(d, 4.0);
        EXPECT_LE(main[i].width, main[i - 1].width); // narrowing toward the end
    }
    // Branches start on the main bolt, never flash, and stay in the rect grown by their width.
    for (size_t p = 0; p + 1 < bolt.paths.size(); ++p) {
        // The condition p + 1 < size skips the main bolt, which is the last path, and avoids the
        // unsigned wrap that size - 1 would give on an empty list.
        const BoltPath& branch = bolt.paths[p];
        EXPECT_FALSE(branch.front().flash);
        for (size_t i = 1; i < branch.size(); ++i) {
            // A branch may leave the rectangle by its own width rounded up: at width 1.3 the
            // margin is 2, so x may run from -2 up to but not including 302. The right side is
            // exclusive, as with the rectangle itself. The start point is not tested, as it lies
            // on the main bolt.
            const double grow = std::ceil(branch[i].width);
            EXPECT_GE(branch[i].x, -grow);
            EXPECT_LT(branch[i].x, 300 + grow);
            EXPECT_LE(std::hypot(branch[i].x - branch[i - 1].x, branch[i].y - branch[i - 1].y), 4.0 + 1e-9);
        }
    }
}

TEST(BoltTest, SameSeedSameBoltDifferentSeedDifferentBolt)
{
    // Builds a main bolt and then a free walk into the same object, so one comparison covers both
    // builders. The walk gets seed + 1 and depth 0, so it may grow sub-branches too.
    auto make = [](int32_t seed) {
        BoltParameters bolt(Rect(0, 0, 200, 200), 70, 50, 60, 4.0);
        BoltBuilder::Build(bolt, BoltPoint(10, 100, 4, false), BoltPoint(190, 120, 0, false), true, seed);
        BoltBuilder::Subdivide(bolt, BoltPoint(100, 10, 3, false), DoublePoint(0, 1), 120, seed + 1, 0);
        return bolt;
    };
    const BoltParameters a = make(42);
    const BoltParameters b = make(42);
    ExpectSamePaths(a, b);
    const BoltParameters c = make(43);
    // Two seeds count as different when either the number of paths or one sampled point differs.
    // The last path is the walk, up to 30 steps of 4 along its length of 120, and index 5 is far
    // enough along for the random bends to show.
    EXPECT_FALSE(c.paths.size() == a.paths.size() && c.paths.back()[5].y == a.paths.back()[5].y);
}

TEST(BoltTest, StartEqualToEndGivesOneLeafAndAnEmptyBranch)
{
    // Branching is at its maximum, so the zero length is the only thing that keeps the branch from
    // growing. The main bolt still gets both end points, because the first piece is already no
    // longer than a step and is emitted without halving.
    BoltParameters bolt(Rect(0, 0, 100, 100), 100, 50, 50, 4.0);
    BoltBuilder::Build(bolt, BoltPoint(30, 30, 3, false), BoltPoint(30, 30, 1, false), false, 9);
    ASSERT_EQ(bolt.paths.size(), 2u);
    ASSERT_EQ(bolt.paths[0].size(), 1u); // the branch: length 0, its start only
    const BoltPath& main = bolt.paths[1];
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main[1].x, 30);
    EXPECT_EQ(main[1].width, 1);
}

// ---- branch walks ---------------------------------------------------------------------

TEST(BoltTest, WalksThatCannotStepHoldOnlyTheirStart)
{
    struct Case {
        const char* name;
        BoltPoint start;
        DoublePoint direction;
        double length;
        double step;
    };
    // Each row stops the walk before its first step for a different reason. In the second, a
    // straight step of 4 from x = 99 lands at 103, past the right edge of 100 even when grown by
    // ceil(0.5) = 1. The NaN rows require loop conditions that are false for NaN; a test written
    // the other way round could keep walking.
    const Case cases[] = {
        {"shorter than a step", BoltPoint(50, 50, 2, true), DoublePoint(1, 0), 3.9, 4.0},
        {"first step leaves the rect", BoltPoint(99, 50, 0.5, false), DoublePoint(1, 0), 50, 4.0},
        {"zero step", BoltPoint(50, 50, 2, false), DoublePoint(1, 0), 50, 0.0},
        {"NaN step", BoltPoint(50, 50, 2, false), DoublePoint(1, 0), 50, std::nan("")},
        {"NaN length", BoltPoint(50, 50, 2, false), DoublePoint(1, 0), std::nan(""), 4.0},
        {"NaN direction", BoltPoint(50, 50, 2, false), DoublePoint(std::nan(""), 0), 50, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoltParameters bolt(Rect(0, 0, 100, 100), 100, 50, 50, c.step);
        BoltBuilder::Subdivide(bolt, c.start, c.direction, c.length, 5, 0);
        // One path although the branching is 100 and the depth 0: a walk that takes no step has no
        // point from which a sub-branch could start.
        ASSERT_EQ(bolt.paths.size(), 1u);
        ASSERT_EQ(bolt.paths[0].size(), 1u);
        EXPECT_EQ(bolt.paths[0][0].flash, c.start.flash); // the start keeps its flag
    }
}

TEST(BoltTest, WalksBranchOnlyWhileShallowerThanFour)
{
    BoltParameters bolt(Rect(0, 0, 400, 400), 100, 60, 40, 3.0);
    // The last argument is the depth. At 4 the walk grows no sub-branches despite the highest
    // branching, which bounds the recursion. Length 300 with step 3 allows up to 100 steps, so the
    // 50 points asked for below show a walk that really ran.
    BoltBuilder::Subdivide(bolt, BoltPoint(200, 10, 4, false), DoublePoint(0, 1), 300, 77, 4);
    EXPECT_EQ(bolt.paths.size(), 1u);
    EXPECT_GT(bolt.paths[0].size(), 50u);

    BoltParameters shallower(Rect(0, 0, 400, 400), 100, 60, 40, 3.0);
    // Only the depth differs from the call above, so an extra path can only come from the depth
    // limit.
    BoltBuilder::Subdivide(shallower, BoltPoint(200, 10, 4, false), DoublePoint(0, 1), 300, 77, 3);
    EXPECT_GT(shallower.paths.size(), 1u);
    // The walk itself is the same with or without its sub-branches.
    const BoltPath& walk = shallower.paths.back();
    // Equal walks at both depths mean that sub-branches draw from generators of their own. If one
    // took numbers from its parent's generator, the parent would bend differently after the first
    // branch.
    ASSERT_EQ(walk.size(), bolt.paths[0].size());
    for (size_t i = 0; i < walk.size(); ++i)
        EXPECT_EQ(walk[i].x, bolt.paths[0][i].x);
}

TEST(BoltTest, SubBranchSeedsWrapAndDrawInTheDocumentedOrder)
{
    // Rebuild the first sub-branch of a walk from the documented draws: its
    // generator is seeded with seed + D + 23 and the sub-walk with seed + D,
    // both wrapping in 32 bits (the seed is near the top of the range).
    const int32_t seed = 2147483646;
    BoltParameters bolt(Rect(0, 0, 400, 400), 100, 70, 30, 3.0);
    const DoublePoint direction(0.6, 0.8);
    const double length = 200;
    // Depth 3 puts the sub-branches at depth 4, where they cannot branch again. Paths are appended
    // after their own branches, so the first path is the first sub-branch and the last one is the
    // walk itself.
    BoltBuilder::Subdivide(bolt, BoltPoint(50, 40, 5, false), direction, length, seed, 3);
    ASSERT_GT(bolt.paths.size(), 1u);
    const BoltPath& walk = bolt.paths.back();
    const BoltPath& first = bolt.paths.front(); // depth 4: no sub-branches of its own

    // Finds D, the index of the walk point where the first branch begins. Exact comparison works
    // because the branch starts on that very point. The search begins at 1, so a D of 0 means no
    // match and is rejected below.
    size_t d = 0;
    for (size_t i = 1; i < walk.size(); ++i) {
        if (walk[i].x == first[0].x && walk[i].y == first[0].y) {
            d = i;
            break;
        }
    }
    ASSERT_GT(d, 0u);
    // The length left at point D after D steps, one taken off here and D - 1 in the loop. With D =
    // 3 that is 200 - 3 - 2 x 3 = 191.
    double remaining = length - bolt.step;
    for (size_t i = 1; i < d; ++i)
        remaining -= bolt.step;

    // The sum is formed in unsigned arithmetic, where wrapping is defined; signed overflow would
    // be undefined. With D = 5, 2147483646 + 5 becomes -2147483645 as a 32-bit signed number.
    const int32_t subSeed = static_cast<int32_t>(static_cast<uint32_t>(seed) + static_cast<uint32_t>(d));
    RandomGenerator g(static_cast<int32_t>(static_cast<uint32_t>(subSeed) + 23u));
    // The draws must stay in this order: angle, side, then the factor f further down. Each one
    // advances the generator, so swapping two would give a different branch from the same seed.
    double a = g.NextDoubleInRange(bolt.minBranchAngle, bolt.maxBranchAngle);
    if (g.NextBool(0.5))
        a = -a;
    // Multiplying by the spread and then normalising cancel out on paper, but they can change the
    // last bits of the direction. The comparison at the end is exact, so the detour is repeated
    // here.
    const double px = direction.x * bolt.spread, py = direction.y * bolt.spread;
    const double pl = std::sqrt(px * px + py * py);
    const DoublePoint u(px / pl, py / pl);
    // Rotates the unit direction by a. For u = (1, 0) the result is (cos a, -sin a), so a positive
    // angle turns toward smaller y.
    const DoublePoint branchDirection(u.x * std::cos(a) + u.y * std::sin(a), u.y * std::cos(a) - u.x * std::sin(a));
    // One factor shortens the branch and thins it: with f = 0.5 it starts at half the walk's width
    // at that point and may run half of the remaining length.
    const double f = g.NextDoubleInRange(0.4, 0.8);
    // Confirms that the seed really wrapped for this D, so the test does exercise the overflow
    // path. With D = 1 the sum would still be the largest positive value.
    EXPECT_LT(subSeed, 0);

    BoltParameters again(Rect(0, 0, 400, 400), 100, 70, 30, 3.0);
    BoltBuilder::Subdivide(again, BoltPoint(walk[d].x, walk[d].y, walk[d].width * f, false), branchDirection,
                           f * remaining, subSeed, 4);
    ASSERT_EQ(again.paths.size(), 1u);
    // ExpectSamePaths takes whole bolts, so the single branch is wrapped in one of its own.
    BoltParameters firstOnly(Rect(0, 0, 400, 400), 100, 70, 30, 3.0);
    firstOnly.paths.push_back(first);
    ExpectSamePaths(again, firstOnly);
}

TEST(BoltTest, AbsurdInputsStayBounded)
{
    // A bolt millions of steps long is split no finer than a millionth of its length.
    BoltParameters longBolt(Rect(0, 0, 100, 100), 0, 50, 50, 4.0);
    // At a step of 4 this bolt would need some 250 million pieces. Twenty halvings bring 1e9 down
    // to about 954, below a millionth of the length, which is 1000. Jitter can leave some pieces
    // longer and cost one more halving, hence the bound of 2^21 pieces plus the start point.
    BoltBuilder::Build(longBolt, BoltPoint(0, 0, 1, false), BoltPoint(1e9, 0, 1, false), false, 1);
    ASSERT_EQ(longBolt.paths.size(), 1u);
    EXPECT_LE(longBolt.paths[0].size(), (size_t(1) << 21) + 1);

    // A walk of absurd length in a huge rect stops after 2^20 steps.
    BoltParameters longWalk(Rect(-1000000000, -1000000000, 1000000000, 1000000000), 0, 50, 50, 3.0);
    BoltBuilder::Subdivide(longWalk, BoltPoint(0, 0, 1, false), DoublePoint(1, 0), 1e12, 3, 0);
    ASSERT_EQ(longWalk.paths.size(), 1u);
    EXPECT_EQ(longWalk.paths[0].size(), (size_t(1) << 20) + 1);

    // NaN and infinite points end at once.
    BoltParameters broken(Rect(0, 0, 100, 100), 100, 50, 50, 4.0);
    // Both calls add to the same object, so the limit of 8 points covers the two bolts with their
    // branches. Subdividing must stop when a length is NaN or infinite, since halving never brings
    // such a piece below the step.
    BoltBuilder::Build(broken, BoltPoint(0, 0, 1, false), BoltPoint(std::nan(""), 5, 1, false), false, 1);
    BoltBuilder::Build(broken, BoltPoint(0, 0, 1, false), BoltPoint(INFINITY, 5, 1, false), false, 1);
    EXPECT_LE(PointCount(broken), 8u);

    // Extreme seeds wrap instead of overflowing.
    for (int32_t seed : {INT32_MAX, INT32_MIN, -1, 2147483646}) {
        BoltParameters a(Rect(0, 0, 200, 200), 100, 50, 50, 4.0);
        BoltParameters b(Rect(0, 0, 200, 200), 100, 50, 50, 4.0);
        BoltBuilder::Build(a, BoltPoint(10, 10, 3, false), BoltPoint(190, 150, 1, false), false, seed);
        BoltBuilder::Build(b, BoltPoint(10, 10, 3, false), BoltPoint(190, 150, 1, false), false, seed);
        ExpectSamePaths(a, b);
    }
}

// ---- renderer ---------------------------------------------------------------------

/// Same-model conversions copy the components; this stands in for the host.
void CopyingHook(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    // When the models differ the target is left as it was, so this hook only serves renders whose
    // colours are already in the image's model. Four components are copied whatever the pixel
    // format, so both arrays must hold at least four.
    if (sourceModel == targetModel) {
        for (int i = 0; i < 4; ++i)
            target[i] = source[i];
    }
}

// Installs the copying hook for the length of one test. The hook is global, so the previous
// function is restored afterwards and tests in other files find it unchanged.
class BoltRenderTest : public ::testing::Test {
protected:
    // exchange stores the new hook and returns the old one in a single atomic step, leaving no gap
    // between reading and replacing it.
    void SetUp() override { m_previousHook = ColorConversionHook.exchange(&CopyingHook); }
    void TearDown() override { ColorConversionHook.store(m_previousHook); }

private:
    ColorConversionFunction m_previousHook = nullptr;
};

/// A Lightning-like bolt with flashes plus Electrify-like arcs.
BoltParameters MakeBolt(const Rect& rect, int32_t seed)
{
    BoltParameters bolt(rect, 60, 50, 55, 4.0);
    // The positions are offsets from the rectangle's edges, so the shape grows with the render
    // scale. Both ends flash, since the end flash is not suppressed, even though the end width is
    // 0.
    BoltBuilder::Build(bolt, BoltPoint(rect.left + 15, rect.top + 20, 3, false),
                       BoltPoint(rect.right - 25, rect.bottom - 30, 0, false), false, seed);
    // An arc that starts near the bottom and climbs, at most 12 steps of 4 within its length of
    // 50. The half-pixel start exercises positions between pixel centres, and seed + 7 keeps it
    // independent of the main bolt's seed.
    BoltBuilder::Subdivide(bolt, BoltPoint(rect.left + 60.5, rect.bottom - 10.5, 2.5, false), DoublePoint(0, -1),
                           50, seed + 7, 0);
    return bolt;
}

// Fills from absolute coordinates, so a tile gets the same background as that part of the whole
// picture, which the tile comparisons depend on. At x = 10, y = 5, channel 1 the sum is 478,
// stored as 222 in 8 bits and as 478 in 16. Coordinates must not be negative, because % would then
// give negative values.
template <typename T>
void FillBackground(Image<T>& image)
{
    constexpr int32_t M = SampleTraits<T>::kMax;
    const Rect& b = image.Bounds();
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x) {
            T* p = image.PixelAddress(x, y);
            for (int32_t c = 0; c < image.format.samplesPerPixel; ++c)
                p[c] = static_cast<T>((x * 37 + y * 11 + c * 53) % (M + 1));
            // Alpha varies by pixel but stays above half: in 8 bits at x = 10, y = 5 it is 255 -
            // 35 = 220, and the lowest possible value is 129. Compositing is thus tested on partly
            // transparent pixels.
            if (image.format.hasAlpha)
                p[image.format.colorChannels] = static_cast<T>(M - (x * 3 + y) % (M / 2));
        }
    }
}

// The selected block covers x 71 to 109 and y 41 to 89, since the comparisons are strict. It
// crosses the tile seams at x = 80 and y = 60, so a glow computed per tile from a cut-off mask
// would show as a difference.
template <typename T>
SingleChannelImage<T> MakeMask(const Rect& rect)
{
    constexpr int32_t M = SampleTraits<T>::kMax;
    SingleChannelImage<T> mask(rect);
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            *mask.SampleAddress(x, y) = static_cast<T>((x > 70 && x < 110 && y > 40 && y < 90) ? M : 0);
    return mask;
}

// One render setup. The scale divides path coordinates down to image pixels; the mask is always
// passed along, and useMask decides whether it counts.
struct RenderCase {
    const char* name;
    double scale;
    double glow;
    bool useMask;
    bool alpha;
};

// The reference render, with fixed values for what the cases do not vary. RenderCoverage and
// CompositeCoverage must be called with the same values elsewhere, or the pixel comparisons fail.
// The area is separate from the destination because the glow is worked out over the area even when
// only a tile is drawn.
template <typename T>
void RenderOnce(const BoltParameters& bolt, Image<T>& destination, const Rect& area, const RenderCase& c,
                const SingleChannelImage<T>& mask)
{
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    BoltRenderer::Render<T>(bolt, destination, area, c.scale, 0.8, c.glow, 0.5, 0.6, 6.0, KWColor(250, 250, 255),
                            KWColor(40, 60, 255), c.useMask, mask, abort, sink, 0.1, 1.0);
}

/// Runs the bands on `count` threads at once, each taking every count-th band
/// from the last one down.
BoltBandRunner ThreadsRunner(int count)
{
    // The count is captured by value, as the returned function outlives this call. The threads
    // take the band count and body by reference but their own index t by copy, because t changes
    // as the loop goes on.
    return [count](int bands, const std::function<void(int)>& body) {
        std::vector<std::thread> threads;
        for (int t = 0; t < count; ++t)
            threads.emplace_back([&, t] {
                // With 8 bands and 3 threads, thread 0 takes 7, 4, 1, thread 1 takes 6, 3, 0 and
                // thread 2 takes 5, 2, so each band runs exactly once. A thread beyond the band
                // count starts below 0 and does nothing. The unusual order exposes bands that
                // depend on an earlier one.
                for (int i = bands - 1 - t; i >= 0; i -= count)
                    body(i);
            });
        // Joining before returning keeps the referenced body alive while it runs, and lets the
        // caller count on finished bands before it starts its next phase.
        for (std::thread& thread : threads)
            thread.join();
    };
}

// Draws one bolt in three ways: whole, tile by tile, and tile by tile from a coverage prepared
// once. The whole render is the reference, and the other two must match it in every sample.
template <typename T>
void CheckWholeEqualsTiles()
{
    // The cases pick different routes through the renderer: with and without a blur, with the mask
    // adding to the glow, with and without alpha, and with paths at twice the image's resolution,
    // where the bolt spans 320 x 240 for a picture of 160 x 120.
    const RenderCase cases[] = {
        {"blurred glow", 1.0, 6.0, false, true},
        {"wide glow, no alpha", 1.0, 20.0, false, false},
        {"mask feeds the glow", 1.0, 4.0, true, true},
        {"preview scale", 2.0, 9.0, false, true},
        {"glow too small to blur", 1.0, 0.005, false, true},
    };
    const Rect full(0, 0, 160, 120);
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Path coordinates are full-resolution pixels; the render covers full / scale.
        const Rect fullRes(0, 0, static_cast<int32_t>(full.right * c.scale),
                           static_cast<int32_t>(full.bottom * c.scale));
        const BoltParameters bolt = MakeBolt(fullRes, 2024);
        const SingleChannelImage<T> mask = MakeMask<T>(full);
        const PixelFormat format(ColorModelRGB, 3, c.alpha);

        Image<T> whole(format, full);
        FillBackground(whole);
        RenderOnce(bolt, whole, full, c, mask);

        // The coverage prepared once over the whole picture (as an effect
        // prepares it per chunk, its bands on several threads) serves every
        // tile.
        SingleChannelImage<T> coverage(full);
        {
            DummyAbortTester abort;
            ResolutionIndependence::DummyProgressUpdateSink sink;
            // Takes the settings RenderOnce uses but no colours: coverage holds only strengths,
            // and the colours come in when it is composited. The runner works on 4 threads while
            // the reference uses none, so band order must not matter.
            BoltRenderer::RenderCoverage<T>(bolt, coverage, full, c.scale, 0.8, c.glow, 0.5, 0.6, 6.0, c.useMask, mask,
                                            abort, sink, 0.1, 0.3, 0.6, ThreadsRunner(4));
        }

        // The four tiles meet at (80, 60) without overlap and together cover the picture.
        const Rect tiles[] = {Rect(0, 0, 80, 60), Rect(80, 0, 160, 60), Rect(0, 60, 80, 120), Rect(80, 60, 160, 120)};
        size_t changed = 0;
        for (const Rect& tileRect : tiles) {
            Image<T> prepared(format, tileRect);
            FillBackground(prepared);
            {
                DummyAbortTester abort;
                ResolutionIndependence::DummyProgressUpdateSink sink;
                // The coverage is larger than the tile, so its samples must be looked up by
                // absolute position and not from the tile's corner. Progress continues at 0.6,
                // where the coverage phase ended.
                BoltRenderer::CompositeCoverage<T>(coverage, prepared, KWColor(250, 250, 255), KWColor(40, 60, 255),
                                                   c.useMask, mask, abort, sink, 0.6, 1.0);
            }
            Image<T> tile(format, tileRect);
            FillBackground(tile);
            Image<T> before(format, tileRect);
            FillBackground(before);
            // Every tile rebuilds the same bolt from the same seed.
            const BoltParameters again = MakeBolt(fullRes, 2024);
            // The area stays the whole picture while the destination is one tile. Passing the tile
            // as the area would lose glow from parts of the bolt just outside it and leave seams.
            RenderOnce(again, tile, full, c, mask);
            for (int32_t y = tileRect.top; y < tileRect.bottom; ++y) {
                for (int32_t x = tileRect.left; x < tileRect.right; ++x) {
                    for (int32_t s = 0; s < format.samplesPerPixel; ++s) {
                        ASSERT_EQ(tile.PixelAddress(x, y)[s], whole.PixelAddress(x, y)[s])
                            << "pixel " << x << "," << y << " sample " << s;
                        ASSERT_EQ(prepared.PixelAddress(x, y)[s], whole.PixelAddress(x, y)[s])
                            << "prepared, pixel " << x << "," << y << " sample " << s;
                    }
                    // Counts pixels whose first sample moved away from the background. Without
                    // this, a renderer that drew nothing would pass the equality checks.
                    changed += tile.PixelAddress(x, y)[0] != before.PixelAddress(x, y)[0] ? 1 : 0;
                }
            }
        }
        EXPECT_GT(changed, 200u); // the bolt really covers part of the picture
    }
}

TEST_F(BoltRenderTest, WholeRenderEqualsFourTiles8Bit) { CheckWholeEqualsTiles<unsigned char>(); }
TEST_F(BoltRenderTest, WholeRenderEqualsFourTiles16Bit) { CheckWholeEqualsTiles<unsigned short>(); }

template <typename T>
void CheckCoreAndMask()
{
    constexpr int32_t M = SampleTraits<T>::kMax;
    const Rect rect(0, 0, 60, 40);
    // Without branching or jaggedness this is a straight bar of constant width along y = 20 from x
    // = 5 to 55, so it is known which pixels lie in its core.
    BoltParameters bolt(rect, 0, 0, 0, 4.0);
    BoltBuilder::Build(bolt, BoltPoint(5, 20, 4, false), BoltPoint(55, 20, 4, false), true, 1);
    const PixelFormat format(ColorModelRGB, 3, true);

    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    // A single-pixel mask is enough because useMask is false; nothing may require it to cover the
    // image.
    SingleChannelImage<T> noMask(Rect(0, 0, 1, 1));
    Image<T> image(format, rect);
    // Fill sets alpha as well, so the image starts at a quarter of full opacity and the core must
    // raise it to the maximum.
    image.Fill(static_cast<T>(M / 4));
    BoltRenderer::Render<T>(bolt, image, rect, 1.0, 1.0, 1.0, 0.5, 0.5, 8.0, KWColor(200, 100, 50),
                            KWColor(0, 0, 255), false, noMask, abort, sink, 0.0, 1.0);
    // Inside the core: the inner colour at full alpha replaces the pixel.
    const T* core = image.PixelAddress(30, 20);
    if (M == 255) {
        EXPECT_EQ(core[0], 200);
        EXPECT_EQ(core[1], 100);
        EXPECT_EQ(core[2], 50);
    } else {
        // The 8-bit colour is rescaled to the 16-bit maximum of 32768 with rounding: (200 x 32768
        // + 128) / 255 gives 25700.
        EXPECT_EQ(core[0], (200 * 32768 + 128) / 255);
    }
    EXPECT_EQ(core[3], M);
    // Far from the bolt: unchanged.
    const T* far = image.PixelAddress(30, 2);
    EXPECT_EQ(far[0], M / 4);
    EXPECT_EQ(far[3], M / 4);

    // With the mask: where it is M the pixel stays; its edge glows outward.
    SingleChannelImage<T> mask(rect);
    mask.Fill(0);
    // The bottom edge is exclusive, so rows 0 to 11 are selected and row 13 is the second row
    // outside.
    mask.FillRect(static_cast<T>(M), Rect(0, 0, 60, 12));
    Image<T> masked(format, rect);
    masked.Fill(static_cast<T>(M / 4));
    // Has no paths, since Build is never called on it. Whatever changes in this render must come
    // from the mask's own glow.
    BoltParameters nothing(rect, 0, 0, 0, 4.0);
    BoltRenderer::Render<T>(nothing, masked, rect, 1.0, 1.0, 2.0, 0.5, 0.5, 8.0, KWColor(200, 100, 50),
                            KWColor(0, 0, 255), true, mask, abort, sink, 0.0, 1.0);
    EXPECT_EQ(masked.PixelAddress(30, 5)[2], M / 4);  // inside the selection: untouched
    // The blue channel is read because the glow colour is pure blue, which makes even a faint tint
    // move it.
    EXPECT_NE(masked.PixelAddress(30, 13)[2], M / 4); // just outside: tinted by the glow
    EXPECT_EQ(masked.PixelAddress(30, 35)[2], M / 4); // far outside: untouched
}

/// The coverage formed and composited in bands of rows on 2, 3 and 8 threads
/// gives the pixels of the render on one thread: the bolt crosses the bands'
/// seams, and its glow reaches past the destination's edges into the area.
/// Also when the bolt is made by one piece of the first band loop.
template <typename T>
void CheckBandsOnThreadsDrawAsOneThread()
{
    // Cases again chosen for blur, mask, alpha and scale. The one with the mask lets it both feed
    // the glow while coverage is formed and hold back pixels while compositing, so both banded
    // phases use it.
    const RenderCase cases[] = {
        {"blurred glow", 1.0, 6.0, false, true},
        {"mask feeds and dims the glow", 1.0, 4.0, true, true},
        {"wide glow, no alpha", 1.0, 20.0, false, false},
        {"preview scale", 2.0, 9.0, false, true},
    };
    const Rect area(0, 0, 160, 200);
    // The whole area, and a part of it whose rows and columns start inside
    // the bolt's glow.
    const Rect destinations[] = {area, Rect(23, 37, 141, 181)};
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect fullRes(0, 0, static_cast<int32_t>(area.right * c.scale),
                           static_cast<int32_t>(area.bottom * c.scale));
        const BoltParameters bolt = MakeBolt(fullRes, 77);
        const SingleChannelImage<T> mask = MakeMask<T>(area);
        const PixelFormat format(ColorModelRGB, 3, c.alpha);
        for (const Rect& rect : destinations) {
            SCOPED_TRACE(testing::Message() << "destination at " << rect.left << "," << rect.top);
            Image<T> one(format, rect);
            FillBackground(one);
            // The reference is drawn without a band runner, and straight into a destination that
            // may be smaller than the area.
            RenderOnce(bolt, one, area, c, mask);
            Image<T> before(format, rect);
            FillBackground(before);
            size_t changed = 0;
            for (int32_t y = rect.top; y < rect.bottom; ++y)
                for (int32_t x = rect.left; x < rect.right; ++x)
                    changed += one.PixelAddress(x, y)[0] != before.PixelAddress(x, y)[0] ? 1 : 0;
            EXPECT_GT(changed, 500u); // the bolt really covers part of the picture

            // The bolt given made, and made by one band piece while the
            // others clear and map the work images (which are then handed
            // back to be freed later).
            for (const auto& [threads, madeInBands] : {std::pair(2, false), std::pair(3, false), std::pair(8, false),
                                                       std::pair(2, true), std::pair(3, true), std::pair(8, true)}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, bolt made in the bands: " << madeInBands);
                const BoltBandRunner runner = ThreadsRunner(threads);
                DummyAbortTester abort;
                ResolutionIndependence::DummyProgressUpdateSink formSink;
                SingleChannelImage<T> coverage(rect);
                // Has the same settings as the finished bolt but no paths yet. It is passed to the
                // render before it is filled, so the renderer must run makeBolt before it reads
                // the paths.
                BoltParameters made(fullRes, 60, 50, 55, 4.0);
                // Stays empty when the bolt is given ready-made, and an empty function tells the
                // renderer there is nothing to make.
                std::function<void()> makeBolt;
                if (madeInBands)
                    makeBolt = [&] { made = MakeBolt(fullRes, 77); };
                BoltWorkMemory work;
                BoltRenderer::RenderCoverage<T>(madeInBands ? made : bolt, coverage, area, c.scale, 0.8, c.glow, 0.5,
                                                0.6, 6.0, c.useMask, mask, abort, formSink, 0.1, 0.3, 0.6, runner,
                                                makeBolt, madeInBands ? &work : nullptr);
                // Work images come back only when a place for them is passed; otherwise this
                // variable was never handed over and must still be null.
                EXPECT_EQ(madeInBands, work != nullptr); // the work images handed back, not freed
                RecordingSink sink;
                Image<T> banded(format, rect);
                FillBackground(banded);
                BoltRenderer::CompositeCoverage<T>(coverage, banded, KWColor(250, 250, 255), KWColor(40, 60, 255),
                                                   c.useMask, mask, abort, sink, 0.6, 1.0, runner);
                // Asserted and not merely expected, because back() on an empty vector is
                // undefined.
                ASSERT_FALSE(sink.values.empty());
                EXPECT_DOUBLE_EQ(sink.values.back(), 1.0);
                for (int32_t y = rect.top; y < rect.bottom; ++y)
                    for (int32_t x = rect.left; x < rect.right; ++x)
                        for (int32_t s = 0; s < format.samplesPerPixel; ++s)
                            ASSERT_EQ(banded.PixelAddress(x, y)[s], one.PixelAddress(x, y)[s])
                                << "pixel " << x << "," << y << " sample " << s;
            }
        }
    }
}

TEST_F(BoltRenderTest, BandsOnThreadsDrawAsOneThread8Bit)
{
    CheckBandsOnThreadsDrawAsOneThread<unsigned char>();
}
TEST_F(BoltRenderTest, BandsOnThreadsDrawAsOneThread16Bit)
{
    CheckBandsOnThreadsDrawAsOneThread<unsigned short>();
}

TEST_F(BoltRenderTest, CoreReplacesAndMaskProtects8Bit) { CheckCoreAndMask<unsigned char>(); }
TEST_F(BoltRenderTest, CoreReplacesAndMaskProtects16Bit) { CheckCoreAndMask<unsigned short>(); }

TEST_F(BoltRenderTest, ProgressRunsThroughThreePhasesAndCancellationThrows)
{
    const Rect rect(0, 0, 80, 60);
    const BoltParameters bolt = MakeBolt(rect, 5);
    const PixelFormat format(ColorModelRGB, 3, false);
    SingleChannelImage<unsigned char> noMask(Rect(0, 0, 1, 1));
    DummyAbortTester never;

    // The first glow is wide enough to need a blur and the second is too small for one, so the
    // middle third of the progress is seen both used and skipped.
    for (double glow : {5.0, 0.001}) {
        SCOPED_TRACE(glow);
        Image<unsigned char> image(format, rect);
        image.Fill(10);
        RecordingSink sink;
        BoltRenderer::Render<unsigned char>(bolt, image, rect, 1.0, 1.0, glow, 0.5, 0.5, 6.0, KWColor(),
                                            KWColor(), false, noMask, never, sink, 0.2, 0.8);
        ASSERT_FALSE(sink.values.empty());
        // Progress may stand still but not run backwards; 1e-12 allows for rounding in the sums.
        for (size_t i = 1; i < sink.values.size(); ++i)
            EXPECT_GE(sink.values[i], sink.values[i - 1] - 1e-12);
        // The first report already lies past the start value, so progress is reported after some
        // work and not on entry.
        EXPECT_GT(sink.values.front(), 0.2);
        EXPECT_DOUBLE_EQ(sink.values.back(), 0.8);
        // The range 0.2 to 0.8 is split at 0.398 and 0.596. Reports that fall exactly on a split
        // belong to the neighbouring phases, so the 1e-9 margins leave them out of the blur count.
        const double third = 0.2 + 0.33 * 0.6, twoThirds = 0.2 + 0.66 * 0.6;
        size_t inBlur = 0;
        for (double v : sink.values)
            inBlur += (v > third + 1e-9 && v < twoThirds - 1e-9) ? 1 : 0;
        if (glow < 0.01) {
            EXPECT_EQ(inBlur, 0u); // no blur: straight from the first third to the composite
        } else {
            EXPECT_GT(inBlur, 0u);
        }
    }

    Image<unsigned char> image(format, rect);
    image.Fill(10);
    // Zero makes the tester ask for cancellation from its first query.
    CountingAbortTester abortAtOnce(0);
    ResolutionIndependence::DummyProgressUpdateSink sink;
    EXPECT_THROW(BoltRenderer::Render<unsigned char>(bolt, image, rect, 1.0, 1.0, 5.0, 0.5, 0.5, 6.0, KWColor(),
                                                     KWColor(), false, noMask, abortAtOnce, sink, 0.0, 1.0),
                 RenderAbortException);
    // Cancelling before the composite must leave the caller's pixels as they were, so the first
    // sample of each pixel is still the fill value.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x)
            ASSERT_EQ(image.PixelAddress(x, y)[0], 10);
}

TEST_F(BoltRenderTest, AbsurdArgumentsDoNotBreakTheRender)
{
    const Rect rect(0, 0, 40, 30);
    const BoltParameters bolt = MakeBolt(rect, 5);
    const PixelFormat format(ColorModelRGB, 3, true);
    SingleChannelImage<unsigned short> mask(rect);
    mask.Fill(65535); // above the 16-bit maximum
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double scale, opacity, glow, width;
    };
    // Zero and NaN scale, NaN opacity, NaN and negative glow, and zero width. Each row spoils one
    // argument and keeps the others ordinary, so a failure points to that argument.
    const Case cases[] = {{0.0, 1.0, 5.0, 6.0}, {nan, 1.0, 5.0, 6.0}, {1.0, nan, 5.0, 6.0},
                          {1.0, 1.0, nan, 6.0}, {1.0, 1.0, 5.0, 0.0}, {1.0, 1.0, -4.0, 6.0}};
    for (const Case& c : cases) {
        Image<unsigned short> image(format, rect);
        image.Fill(1000);
        // The area is a 10 x 10 block inside a 40 x 30 destination, so most pixels have no
        // coverage to look up and must be handled without reading outside it.
        BoltRenderer::Render<unsigned short>(bolt, image, Rect(10, 10, 20, 20) /* not holding the tile */, c.scale,
                                             c.opacity, c.glow, 0.5, 0.5, c.width, KWColor(), KWColor(), true, mask,
                                             never, sink, 0.0, 1.0);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_LE(image.PixelAddress(x, y)[3], 32768);
    }
}

TEST(BoltDrawingTest, FlashPerspectiveFlattensTheEllipse)
{
    SingleChannelImage<double> image(Rect(0, 0, 41, 41));
    // Radii 16 across and 4 down: the flash reaches exactly zero one radius from the centre. At x
    // = 35 the distance is 15/16 and something is drawn, at x = 36 it is 1 and nothing is;
    // vertically the same holds at y = 23 and y = 24.
    image.Fill(0.0);
    // flashPerspective 1: ry = (1 - 0.75) rx.
    DrawFlash(image, DoublePoint(20, 20), DoublePoint(16, 4), 100.0);
    EXPECT_DOUBLE_EQ(*image.SampleAddress(20, 20), 100.0);
    EXPECT_GT(*image.SampleAddress(35, 20), 0.0);
    EXPECT_EQ(*image.SampleAddress(36, 20), 0.0);
    EXPECT_GT(*image.SampleAddress(20, 23), 0.0);
    EXPECT_EQ(*image.SampleAddress(20, 24), 0.0);
    // o = 0.5 is where the two pieces meet: t = 0.5.
    EXPECT_DOUBLE_EQ(*image.SampleAddress(28, 20), 50.0);
    // A brighter pixel stays.
    *image.SampleAddress(20, 20) = 300.0;
    // Drawing keeps the larger of the old and new values, so overlapping flashes do not add up or
    // darken each other.
    DrawFlash(image, DoublePoint(20, 20), DoublePoint(16, 4), 100.0);
    EXPECT_EQ(*image.SampleAddress(20, 20), 300.0);

    // Zero radii and NaN centres draw nothing and write no NaN.
    DrawFlash(image, DoublePoint(10, 10), DoublePoint(0, 0), 100.0);
    DrawFlash(image, DoublePoint(10.5, 10), DoublePoint(0, 3), 100.0);
    DrawFlash(image, DoublePoint(std::nan(""), 10), DoublePoint(3, 3), 100.0);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            ASSERT_FALSE(std::isnan(*image.SampleAddress(x, y)));
}

TEST(BoltDrawingTest, DoubleSegmentsMatchTheFloatForm)
{
    SingleChannelImage<double> d(Rect(0, 0, 50, 50));
    SingleChannelImage<float> f(Rect(0, 0, 50, 50));
    d.Fill(0.0);
    f.Fill(0.0f);
    DrawTaperedSegment(d, DoublePoint(5.5, 7.25), 0.6, DoublePoint(41, 38), 3.5, 1.0);
    DrawDisc(d, DoublePoint(41, 38), 3.5, 1.0);
    // The float form takes an additional flag and rectangle, switched off and empty here, so both
    // forms draw the same plain shape.
    DrawTaperedSegment(f, DoublePoint(5.5, 7.25), 0.6, DoublePoint(41, 38), 3.5, 1.0f, false, Rect());
    DrawDisc(f, DoublePoint(41, 38), 3.5, 1.0f, false, Rect());
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(static_cast<float>(*d.SampleAddress(x, y)), *f.SampleAddress(x, y));
    // A hairline of half-width 0.5 peaks at half the intensity.
    SingleChannelImage<double> hair(Rect(0, 0, 20, 20));
    hair.Fill(0.0);
    // Widths below 1 are drawn one pixel wide at reduced strength, here 255 x 0.5, so thin lines
    // fade and do not break up.
    DrawTaperedSegment(hair, DoublePoint(2, 10), 0.5, DoublePoint(18, 10), 0.5, 255.0);
    EXPECT_DOUBLE_EQ(*hair.SampleAddress(10, 10), 127.5);
}

TEST(BoltDrawingTest, DiscsGiveEveryPixelExactlyTheFormulasValue)
{
    // The double disc skips the square root inside its inner circle and
    // beyond its rim; every sample must still be max(old, clamp(e - d) x peak).
    RandomGenerator random(77);
    // The radii straddle 1, where the drawing changes from dimming to widening. At 0.3 the disc
    // keeps an extent of 1 and its peak drops to 0.3 of the intensity; just above 1 the fully
    // covered inner circle is almost nothing.
    const double radii[] = {0.3, 1.0, 1.0000001, 1.5, 2.5, 7.25, 40.7, 144.3};
    for (double radius : radii) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::to_string(radius) + " #" + std::to_string(round));
            const Rect rect(-20, -10, 180, 170);
            SingleChannelImage<double> drawn(rect);
            SingleChannelImage<double> expected(rect);
            for (int32_t y = rect.top; y < rect.bottom; ++y)
                for (int32_t x = rect.left; x < rect.right; ++x) {
                    // Old values range from below zero to above the usual peak of 255. Large ones
                    // must survive, while negative ones inside the disc's box are raised to 0 even
                    // beyond the rim, which a shortcut past the rim could miss.
                    const double v = random.NextDoubleInRange(-40.0, 300.0);
                    *drawn.SampleAddress(x, y) = v;
                    *expected.SampleAddress(x, y) = v;
                }
            // The centre may fall up to 10 pixels outside the image, so clipped discs and complete
            // misses are covered too.
            const DoublePoint c(random.NextDoubleInRange(-30.0, 190.0), random.NextDoubleInRange(-20.0, 180.0));
            const double intensity = round == 0 ? 255.0 : random.NextDoubleInRange(0.0, 40000.0);
            DrawDisc(drawn, c, radius, intensity);
            const double e = std::max(radius, 1.0);
            const double peak = intensity * std::min(radius, 1.0);
            for (int32_t y = rect.top; y < rect.bottom; ++y)
                for (int32_t x = rect.left; x < rect.right; ++x) {
                    // Only pixels in the disc's bounding box are touched, with the far edges
                    // exclusive. For a centre at x = 10.3 and an extent of 2.5 these are columns 7
                    // to 12.
                    if (x < std::floor(c.x - e) || x >= std::ceil(c.x + e) || y < std::floor(c.y - e) ||
                        y >= std::ceil(c.y + e))
                        continue;
                    const double dx = x - c.x;
                    const double dy = y - c.y;
                    // The rim fades over one pixel. With radius 7.25, a distance of 5 gives 2.25
                    // and is clamped to full strength, 6.75 gives 0.5, and 8 gives nothing.
                    const double t = e - std::sqrt(dx * dx + dy * dy);
                    const double v = (t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0) * peak;
                    double* sample = expected.SampleAddress(x, y);
                    if (v > *sample)
                        *sample = v;
                }
            for (int32_t y = rect.top; y < rect.bottom; ++y)
                for (int32_t x = rect.left; x < rect.right; ++x)
                    ASSERT_EQ(*drawn.SampleAddress(x, y), *expected.SampleAddress(x, y)) << x << ", " << y;
        }
    }
}

TEST(BoltVariantTest, DrawsTheMaskOrReportsCancellation)
{
    const Rect rect(0, 0, 64, 64);
    BoltParameters bolt(rect, 50, 50, 50, 6.0);
    // Runs from x = 50 to x = 80 on a target 64 wide, so part of it can only appear by wrapping.
    BoltBuilder::Build(bolt, BoltPoint(50, 10, 0.5, false), BoltPoint(80, 40, 3, false), true, 17);

    SingleChannelImage<float> target(rect);
    target.Fill(0.0f);
    RecordingSink sink;
    // Starts as Failed, so the Cancelled read below must have been set by the call. Unlike Render,
    // this variant reports cancellation through the result and does not throw.
    KWResult result = KWResult::Failed;
    CountingAbortTester cancelled(0);
    BoltRenderer::RenderVariant(bolt, result, target, 1.0, 1.0, 3.0, 2.0, true, rect, cancelled, sink, 0.0, 0.5);
    EXPECT_EQ(result.Code(), KWResult::Cancelled);
    EXPECT_TRUE(sink.values.empty());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(*target.SampleAddress(x, y), 0.0f);

    // Cancelled before the second path: the first is drawn, then 1.
    BoltParameters two(rect, 0, 50, 50, 6.0);
    // Each Build appends one path, as branching is 0, giving two lines at y = 5 and y = 50 that
    // can be told apart by sampling one pixel on each.
    BoltBuilder::Build(two, BoltPoint(5, 5, 2, false), BoltPoint(30, 5, 2, false), true, 1);
    BoltBuilder::Build(two, BoltPoint(5, 50, 2, false), BoltPoint(30, 50, 2, false), true, 1);
    CountingAbortTester secondPath(2);
    BoltRenderer::RenderVariant(two, result, target, 1.0, 1.0, 3.0, 2.0, false, rect, secondPath, sink, 0.0, 0.5);
    EXPECT_EQ(result.Code(), KWResult::Cancelled);
    EXPECT_GT(*target.SampleAddress(15, 5), 0.0f);
    EXPECT_EQ(*target.SampleAddress(15, 50), 0.0f);

    // Complete, wrapping across the right edge (the bolt runs to x = 80).
    target.Fill(0.0f);
    CountingAbortTester never(std::numeric_limits<int>::max());
    BoltRenderer::RenderVariant(bolt, result, target, 1.0, 1.0, 3.0, 2.0, true, rect, never, sink, 0.0, 0.5);
    EXPECT_EQ(result.Code(), KWResult::Done);
    // The same sink served the two cancelled runs. A single value now means that neither of them
    // reported progress and that the complete run reports just once, at its end value.
    ASSERT_EQ(sink.values.size(), 1u);
    EXPECT_EQ(sink.values[0], 0.5);
    float wrappedPart = 0.0f;
    // Columns 0 to 9 correspond to x = 64 to 73 on the unwrapped bolt. The bolt starts at x = 50
    // and heads right, so the full-strength sample expected here comes from the wrapped part.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 10; ++x)
            wrappedPart = std::max(wrappedPart, *target.SampleAddress(x, y));
    EXPECT_EQ(wrappedPart, 1.0f);
}

} // namespace
} // namespace didora
