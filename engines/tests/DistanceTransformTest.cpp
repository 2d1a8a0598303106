/*
 * Checks a mask distance transform by running it on small synthetic masks and comparing the stream
 * of callbacks with distances known from geometry. A recording subclass logs each callback in
 * order, and the tests read that log either as a sequence or indexed by pixel. Samples sit at
 * integer coordinates, so an edge between a full and an empty column falls at a half coordinate;
 * distances are negative on the selected side. A run sets the pool capacity first, then calls
 * Initialize with mask, maximum, rectangle and threshold, and then Compute. Most scenarios are
 * templated over sample type and distance type so that integer, float and double paths meet the
 * same expectations.
 */
#include "engines/DistanceTransform.h"

#include "engines/tests/MaskFixtures.h"
#include "image/core/Numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace didora {
namespace {

using namespace testing_masks;

// Visit carries a nearest point and a signed distance; Inside and Outside stand for pixels no
// contour reached within the maximum and tell only the side.
enum class Kind { Visit, Inside, Outside };

// One logged callback. The nearest point and the distance are meaningful only when kind is Visit;
// for the other two kinds they are stored as 0, so check kind before reading them.
struct Call {
    Kind kind;
    IntPoint pixel;
    double nearestX;
    double nearestY;
    double distance;
};

// Turns the three virtual callbacks into a flat log whose order is the order of the calls. It also
// exposes the inherited pool capacity so that a test can force the pool to grow.
template <typename TIn, typename TDist>
class RecordingTransform : public DistanceTransform<TIn, TDist> {
public:
    using Point = typename DistanceTransform<TIn, TDist>::Point;
    void VisitPixel(const IntPoint& pixel, const Point& nearest, TDist signedDistance) override
    {
        // Widening to double lets one Call type serve both float and double transforms, and no
        // value changes on the way.
        calls.push_back(Call{Kind::Visit, pixel, static_cast<double>(nearest.x), static_cast<double>(nearest.y),
                             static_cast<double>(signedDistance)});
    }
    void InsidePixel(const IntPoint& pixel) override { calls.push_back(Call{Kind::Inside, pixel, 0, 0, 0}); }
    void OutsidePixel(const IntPoint& pixel) override { calls.push_back(Call{Kind::Outside, pixel, 0, 0, 0}); }
    // Must run before Initialize to follow the order used throughout these tests. The this->
    // prefix is required because the member belongs to a base class that depends on the template
    // parameters.
    void SetInitialCapacity(int32_t capacity) { this->initialPoolCapacity = capacity; }
    int32_t Capacity() const { return this->PoolCapacity(); }

    std::vector<Call> calls;
};

// Runs one complete transform and returns its log by value, so the result outlives the transform.
// Maximum and threshold arrive as double and are narrowed to TDist here, which lets callers use
// the same literals for both distance types. The initial capacity is written on each run, with 0
// when the caller gives none.
template <typename TIn, typename TDist>
std::vector<Call> RunTransform(const SingleChannelImage<TIn>& mask, double maximum, const Rect& rect, double threshold,
                      ProgressUpdateSink* sink = nullptr, int32_t initialCapacity = 0)
{
    RecordingTransform<TIn, TDist> transform;
    transform.SetInitialCapacity(initialCapacity);
    transform.Initialize(mask, static_cast<TDist>(maximum), rect, static_cast<TDist>(threshold));
    DummyAbortTester abort;
    transform.Compute(abort, sink);
    return transform.calls;
}

std::map<std::pair<int, int>, Call> ByPixel(const std::vector<Call>& calls)
{
    std::map<std::pair<int, int>, Call> m;
    // emplace keeps the first call for a pixel and drops later ones, so duplicates vanish here;
    // ExpectOneCallPerPixel is the check that finds them. Looking up a pixel that got no callback
    // with at() throws, which fails the test.
    for (const Call& c : calls)
        m.emplace(std::make_pair(c.pixel.x, c.pixel.y), c);
    return m;
}

// Every pixel of rect exactly once; all visits first; the rest row by row.
void ExpectOneCallPerPixel(const std::vector<Call>& calls, const Rect& rect, double maximum, const std::string& what)
{
    // Counts calls per pixel. Together with the containment check, a count of 1 for each key and a
    // key total equal to the area prove that the rectangle is covered exactly.
    std::map<std::pair<int, int>, int> seen;
    bool restStarted = false;
    long lastRestOrder = -1;
    for (const Call& c : calls) {
        ASSERT_TRUE(rect.ContainsPoint(c.pixel)) << what << " pixel " << c.pixel.x << "," << c.pixel.y;
        ++seen[std::make_pair(c.pixel.x, c.pixel.y)];
        if (c.kind == Kind::Visit) {
            // The ASSERT macros return from this helper only, which is why it has to return void;
            // the calling test carries on afterwards.
            ASSERT_FALSE(restStarted) << what << ": a visit after the unreached pixels began";
            // The small slack absorbs rounding, notably for float distances. A NaN distance fails
            // here too, since comparisons with NaN are false.
            ASSERT_LE(std::fabs(c.distance), maximum + 1e-6) << what;
        } else {
            restStarted = true;
            // Raster index relative to the rectangle's own corner, so negative origins work. For
            // Rect(8, 5, 30, 22), 22 wide, pixel (10, 6) gives 1 * 22 + 2 = 24. Requiring strictly
            // rising values rather than consecutive ones leaves room for the pixels already
            // visited.
            const long order = static_cast<long>(c.pixel.y - rect.top) * rect.Width() + (c.pixel.x - rect.left);
            ASSERT_GT(order, lastRestOrder) << what << ": unreached pixels out of raster order";
            lastRestOrder = order;
        }
    }
    const long expected = rect.IsEmpty() ? 0 : static_cast<long>(rect.Width()) * rect.Height();
    EXPECT_EQ(static_cast<long>(seen.size()), expected) << what;
    for (const auto& kv : seen)
        ASSERT_EQ(kv.second, 1) << what << " pixel " << kv.first.first << "," << kv.first.second;
}

// Signed distance from a pixel to an ideal circle: negative inside, 0 on the circle, positive
// outside, the same sign convention as the transform.
double DiscDistance(double cx, double cy, double r, int x, int y)
{
    return std::hypot(x - cx, y - cy) - r;
}

// Builds an anti-aliased disc by scaling each pixel's coverage by full, so edge pixels hold
// intermediate samples and the contour can follow the circle more closely than whole pixels would
// allow.
template <typename T>
std::unique_ptr<SingleChannelImage<T>> DiscMask(const Rect& bounds, double cx, double cy, double r, double full)
{
    auto mask = MakeMask<T>(bounds);
    auto inside = [cx, cy, r](double px, double py) { return std::hypot(px - cx, py - cy) < r; };
    FillWith<T>(*mask, [&](int x, int y) {
        const double v = Coverage(inside, x, y) * full;
        // Integer samples round half up, float samples stay exact. Half coverage at full 255 is
        // 127.5 and becomes 128, which lies above the 127.5 threshold.
        return static_cast<T>(std::is_floating_point<T>::value ? v : std::floor(v + 0.5));
    });
    return mask;
}

TEST(DistanceTransformTest, EveryPixelOfTheRectangleGetsOneCallback)
{
    struct Case {
        const char* name;
        Rect maskRect;
        Rect rect;
        double maximum;
    };
    // The rectangles vary in how they overlap the mask and the maxima run from 0 to far past the
    // mask's size, because clipping and coordinate offsets are where a pixel could be skipped or
    // reported twice.
    const Case cases[] = {
        {"rect is the mask", Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), 4.0},
        {"rect inside", Rect(0, 0, 40, 30), Rect(8, 5, 30, 22), 3.0},
        {"rect reaches beyond the mask", Rect(0, 0, 40, 30), Rect(-6, -4, 46, 35), 5.0},
        {"rect wholly outside the mask", Rect(0, 0, 40, 30), Rect(60, 50, 70, 58), 4.0},
        {"maximum 0", Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), 0.0},
        {"maximum below 1", Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), 0.7},
        {"large maximum", Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), 100.0},
        {"negative origin", Rect(-20, -15, 20, 15), Rect(-25, -10, 10, 20), 6.0},
    };
    for (const Case& c : cases) {
        // The disc is centred on the mask, not on the requested rectangle, so the rectangle may
        // cut through the disc or miss it altogether.
        const double cx = (c.maskRect.left + c.maskRect.right) * 0.5;
        const double cy = (c.maskRect.top + c.maskRect.bottom) * 0.5;
        auto m8 = DiscMask<unsigned char>(c.maskRect, cx, cy, 9.3, 255.0);
        ExpectOneCallPerPixel(RunTransform<unsigned char, double>(*m8, c.maximum, c.rect, 127.5), c.rect, c.maximum,
                              std::string(c.name) + " 8-bit");
        ExpectOneCallPerPixel(RunTransform<unsigned char, float>(*m8, c.maximum, c.rect, 127.5), c.rect, c.maximum,
                              std::string(c.name) + " 8-bit float");
        auto m16 = DiscMask<unsigned short>(c.maskRect, cx, cy, 9.3, 32768.0);
        ExpectOneCallPerPixel(RunTransform<unsigned short, double>(*m16, c.maximum, c.rect, 16384), c.rect, c.maximum,
                              std::string(c.name) + " 16-bit");
        ExpectOneCallPerPixel(RunTransform<unsigned short, float>(*m16, c.maximum, c.rect, 16384), c.rect, c.maximum,
                              std::string(c.name) + " 16-bit float");
        auto mf = DiscMask<float>(c.maskRect, cx, cy, 9.3, 1.0);
        ExpectOneCallPerPixel(RunTransform<float, double>(*mf, c.maximum, c.rect, 0.5), c.rect, c.maximum,
                              std::string(c.name) + " float");
    }
}

TEST(DistanceTransformTest, EmptyRectangleGetsNoCallback)
{
    auto mask = DiscMask<unsigned char>(Rect(0, 0, 20, 20), 10, 10, 5, 255);
    // Left equals right, so the width is 0 although the height is 5. The extra parentheses keep
    // the preprocessor from splitting the macro argument at the template comma.
    EXPECT_TRUE((RunTransform<unsigned char, double>(*mask, 5, Rect(4, 4, 4, 9), 127.5)).empty());
}

// With one full sample and a threshold at half of full, the contour crosses halfway to each direct
// neighbour, giving a diamond with corners (9.5, 10), (10.5, 10), (10, 9.5) and (10, 10.5). The
// expected distances all follow from that shape.
template <typename TIn, typename TDist>
void CheckSinglePixel(TIn full, double threshold, double tolerance)
{
    auto mask = MakeMask<TIn>(Rect(0, 0, 21, 21));
    Set<TIn>(*mask, 10, 10, full);
    const auto calls = ByPixel(RunTransform<TIn, TDist>(*mask, 3.0, mask->Bounds(), threshold));
    const Call& centre = calls.at({10, 10});
    ASSERT_EQ(centre.kind, Kind::Visit);
    // The diamond's side from (9.5, 10) to (10, 9.5) comes closest to the centre at its midpoint
    // (9.75, 9.75), which is 0.25 away on both axes: sqrt(2) / 4, or about 0.354, negative because
    // the centre is selected.
    EXPECT_NEAR(centre.distance, -std::sqrt(2.0) / 4.0, tolerance);
    // From the first crossing cell of the walk; later cells tie and do not replace it.
    EXPECT_NEAR(centre.nearestX, 9.75, tolerance);
    EXPECT_NEAR(centre.nearestY, 9.75, tolerance);
    const int direct[4][2] = {{9, 10}, {11, 10}, {10, 9}, {10, 11}};
    for (const auto& d : direct) {
        const Call& c = calls.at({d[0], d[1]});
        ASSERT_EQ(c.kind, Kind::Visit);
        EXPECT_NEAR(c.distance, 0.5, tolerance) << d[0] << "," << d[1];
        // The nearest point is the diamond's corner, midway between this neighbour and the centre:
        // for (9, 10) it is (9.5, 10).
        EXPECT_NEAR(c.nearestX, (d[0] + 10) * 0.5, tolerance);
        EXPECT_NEAR(c.nearestY, (d[1] + 10) * 0.5, tolerance);
    }
    const int diagonal[4][2] = {{9, 9}, {11, 9}, {9, 11}, {11, 11}};
    for (const auto& d : diagonal) {
        const Call& c = calls.at({d[0], d[1]});
        ASSERT_EQ(c.kind, Kind::Visit);
        // From (9, 9) the side x + y = 19.5 lies (19.5 - 18) / sqrt(2) = 0.75 * sqrt(2) away,
        // about 1.06, and the foot of the perpendicular falls on the side itself.
        EXPECT_NEAR(c.distance, 0.75 * std::sqrt(2.0), tolerance) << d[0] << "," << d[1];
    }
    // Beyond the maximum: unselected and unreached.
    EXPECT_EQ(calls.at({10, 16}).kind, Kind::Outside);
    EXPECT_EQ(calls.at({0, 0}).kind, Kind::Outside);
}

TEST(DistanceTransformTest, SinglePixelGivesTheDiamondDistances)
{
    CheckSinglePixel<unsigned char, double>(255, 127.5, 1e-9);
    CheckSinglePixel<unsigned short, double>(32768, 16384, 1e-9);
    CheckSinglePixel<unsigned char, float>(255, 127.5, 1e-6);
    CheckSinglePixel<unsigned short, float>(32768, 16384, 1e-6);
    CheckSinglePixel<float, double>(1.0f, 0.5, 1e-9);
}

template <typename TIn, typename TDist>
void CheckStepEdge(TIn full, double threshold)
{
    // Selected left of x = 19.5; the rectangle stays clear of the mask's own
    // border so only the step's contour can reach it.
    auto mask = MakeMask<TIn>(Rect(0, 0, 40, 40));
    FillWith<TIn>(*mask, [full](int x, int) { return x < 20 ? full : TIn(0); });
    const Rect rect(10, 10, 30, 30);
    const double maximum = 5.0;
    const auto calls = RunTransform<TIn, TDist>(*mask, maximum, rect, threshold);
    ExpectOneCallPerPixel(calls, rect, maximum, "step edge");
    for (const Call& c : calls) {
        // Distances here are half integers, so none can equal the maximum of 5 and rounding cannot
        // move a pixel between the branches. Columns 15 to 24 are visited with -4.5 to 4.5,
        // columns 10 to 14 are Inside and 25 to 29 Outside.
        const double expected = c.pixel.x - 19.5;
        if (std::fabs(expected) <= maximum) {
            ASSERT_EQ(c.kind, Kind::Visit) << c.pixel.x << "," << c.pixel.y;
            EXPECT_NEAR(c.distance, expected, 1e-6) << c.pixel.x << "," << c.pixel.y;
            EXPECT_NEAR(c.nearestX, 19.5, 1e-6);
            EXPECT_NEAR(c.nearestY, c.pixel.y, 1e-6);
        } else {
            EXPECT_EQ(c.kind, expected < 0 ? Kind::Inside : Kind::Outside) << c.pixel.x << "," << c.pixel.y;
        }
    }
}

TEST(DistanceTransformTest, StepEdgeGivesHalfPixelDistancesBesideTheEdge)
{
    CheckStepEdge<unsigned char, double>(255, 127.5);
    CheckStepEdge<unsigned short, double>(32768, 16384);
    CheckStepEdge<unsigned char, float>(255, 127.5);
    CheckStepEdge<unsigned short, float>(32768, 16384);
    CheckStepEdge<float, double>(1.0f, 0.5);
}

// Returns the largest deviation from the ideal circle over the visited pixels; pixels not reached
// are checked for distance and side instead. The fractional centre and radius keep the disc from
// lining up with the sample grid.
template <typename TIn, typename TDist>
double WorstDiscError(double full, double threshold, double maximum)
{
    const double cx = 30.3;
    const double cy = 28.7;
    const double r = 12.4;
    auto mask = DiscMask<TIn>(Rect(0, 0, 64, 60), cx, cy, r, full);
    const Rect rect = mask->Bounds();
    const auto calls = RunTransform<TIn, TDist>(*mask, maximum, rect, threshold);
    ExpectOneCallPerPixel(calls, rect, maximum, "disc");
    double worst = 0.0;
    int visits = 0;
    for (const Call& c : calls) {
        const double analytic = DiscDistance(cx, cy, r, c.pixel.x, c.pixel.y);
        if (c.kind == Kind::Visit) {
            ++visits;
            worst = std::max(worst, std::fabs(c.distance - analytic));
            // The nearest point lies on the contour: about r from the centre.
            EXPECT_NEAR(std::hypot(c.nearestX - cx, c.nearestY - cy), r, 0.1);
        } else {
            // Unreached pixels lie beyond the maximum, on their own side.
            EXPECT_GT(std::fabs(analytic), maximum - 0.1);
            EXPECT_EQ(c.kind, analytic < 0 ? Kind::Inside : Kind::Outside);
        }
    }
    // Guards against an empty success: with no visits, worst would stay 0 and the caller's bound
    // would hold trivially.
    EXPECT_GT(visits, 500);
    return worst;
}

TEST(DistanceTransformTest, AntiAliasedDiscFollowsTheAnalyticDistance)
{
    EXPECT_LE((WorstDiscError<unsigned char, double>(255.0, 127.5, 8.0)), 0.1);
    EXPECT_LE((WorstDiscError<unsigned short, double>(32768.0, 16384, 8.0)), 0.1);
    EXPECT_LE((WorstDiscError<unsigned char, float>(255.0, 127.5, 8.0)), 0.1);
    EXPECT_LE((WorstDiscError<unsigned short, float>(32768.0, 16384, 8.0)), 0.1);
    EXPECT_LE((WorstDiscError<float, double>(1.0, 0.5, 8.0)), 0.1);
    // A maximum of 30 exceeds the disc's radius of 12.4, so distances also propagate through the
    // whole interior, where fronts from opposite sides meet.
    EXPECT_LE((WorstDiscError<unsigned char, double>(255.0, 127.5, 30.0)), 0.1);
}

TEST(DistanceTransformTest, SampleAtAnIntegerThresholdIsUnselectedForTracingButInsideAfterwards)
{
    auto mask = MakeMask<unsigned short>(Rect(0, 0, 9, 9));
    Set<unsigned short>(*mask, 4, 4, 16384);
    // The lone sample equals the threshold. Tracing needs a sample above it, so no contour arises
    // and nothing is visited even with a maximum of 3, yet the final side test counts equality as
    // inside.
    const auto calls = ByPixel(RunTransform<unsigned short, double>(*mask, 3.0, mask->Bounds(), 16384));
    EXPECT_EQ(calls.at({4, 4}).kind, Kind::Inside);
    EXPECT_EQ(calls.at({3, 4}).kind, Kind::Outside);

    // 8-bit at 127.5: 128 is selected by both tests, 127 by neither.
    auto m8 = MakeMask<unsigned char>(Rect(0, 0, 9, 9));
    Set<unsigned char>(*m8, 2, 2, 127);
    Set<unsigned char>(*m8, 6, 6, 128);
    // The maximum of 0.2 is below the 0.354 that a crossing halfway to the neighbours would give.
    // Pixel (6, 6) is therefore visited only if the crossing follows the sample values: 128
    // exceeds 127.5 by so little that the contour hugs the pixel.
    const auto calls8 = ByPixel(RunTransform<unsigned char, double>(*m8, 0.2, m8->Bounds(), 127.5));
    EXPECT_EQ(calls8.at({2, 2}).kind, Kind::Outside);
    ASSERT_EQ(calls8.at({6, 6}).kind, Kind::Visit);
    EXPECT_LT(calls8.at({6, 6}).distance, 0.0);
}

TEST(DistanceTransformTest, DistanceEqualToTheMaximumIsReported)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 30, 30));
    FillWith<unsigned char>(*mask, [](int x, int) { return static_cast<unsigned char>(x < 15 ? 255 : 0); });
    const Rect rect(10, 10, 20, 20);
    // The edge lies at x = 14.5, so columns 12 and 17 are exactly 2.5 away and must be visited,
    // while columns 11 and 18 at 3.5 must not. Half values are exact in binary, which permits the
    // strict comparison.
    const auto calls = ByPixel(RunTransform<unsigned char, double>(*mask, 2.5, rect, 127.5));
    EXPECT_EQ(calls.at({17, 12}).kind, Kind::Visit);
    EXPECT_DOUBLE_EQ(calls.at({17, 12}).distance, 2.5);
    EXPECT_EQ(calls.at({18, 12}).kind, Kind::Outside);
    EXPECT_EQ(calls.at({12, 12}).kind, Kind::Visit);
    EXPECT_DOUBLE_EQ(calls.at({12, 12}).distance, -2.5);
    EXPECT_EQ(calls.at({11, 12}).kind, Kind::Inside);
}

TEST(DistanceTransformTest, RectBeyondTheMaximumGetsOnlyInsideAndOutside)
{
    // The selection also touches the mask's border, which is contour too, so
    // the rectangles keep clear of it.
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 60, 30));
    FillWith<unsigned char>(*mask, [](int x, int) { return static_cast<unsigned char>(x < 30 ? 255 : 0); });
    // The edge is at x = 29.5 and the last column here is 23, which leaves 6.5; the mask's own
    // border is at least 6.5 away as well, beyond the maximum of 4.
    const Rect left(6, 8, 24, 22);
    // This half is unselected, so the mask's border forms no contour beside it and the rectangle
    // may run right up to it.
    const Rect right(36, 0, 60, 30);
    for (const Call& c : RunTransform<unsigned char, double>(*mask, 4.0, left, 127.5))
        EXPECT_EQ(c.kind, Kind::Inside);
    for (const Call& c : RunTransform<unsigned char, double>(*mask, 4.0, right, 127.5))
        EXPECT_EQ(c.kind, Kind::Outside);
}

TEST(DistanceTransformTest, PixelsBeyondTheMaskReadAsUnselected)
{
    // A fully selected mask: its contour is its own border.
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 10, 10), 255);
    // A single row, y = 2, reaching five columns past the mask on both sides. The contour runs at
    // -0.5 and 9.5 on each axis.
    const Rect rect(-5, 2, 15, 3);
    const auto calls = ByPixel(RunTransform<unsigned char, double>(*mask, 2.0, rect, 127.5));
    EXPECT_EQ(calls.at({-5, 2}).kind, Kind::Outside);
    EXPECT_EQ(calls.at({14, 2}).kind, Kind::Outside);
    // The closest contour is the top border, 2.5 above this pixel, just past the maximum of 2. A
    // row nearer the border would have been visited.
    EXPECT_EQ(calls.at({5, 2}).kind, Kind::Inside);
    EXPECT_DOUBLE_EQ(calls.at({10, 2}).distance, 0.5);
    EXPECT_DOUBLE_EQ(calls.at({11, 2}).distance, 1.5);
    EXPECT_DOUBLE_EQ(calls.at({0, 2}).distance, -0.5);
    EXPECT_DOUBLE_EQ(calls.at({-1, 2}).distance, 0.5);
}

TEST(DistanceTransformTest, PoolGrowthLeavesResultsUnchanged)
{
    // A busy pattern keeps many nodes active at once.
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 48, 40));
    uint32_t state = 7u;
    FillWith<unsigned char>(*mask, [&state](int, int) {
        // A linear congruential sequence that relies on unsigned wraparound, so the pattern is the
        // same on every run. The top byte is used because the low bits of such a sequence repeat
        // after short periods.
        state = state * 1664525u + 1013904223u;
        return static_cast<unsigned char>((state >> 24) & 0xff);
    });
    for (double maximum : {1.5, 4.0, 12.0}) {
        // Written out rather than run through RunTransform because the pool capacity has to be
        // read from the transform after Compute.
        RecordingTransform<unsigned char, double> small;
        small.SetInitialCapacity(1);
        small.Initialize(*mask, maximum, Rect(2, 3, 45, 38), 127.5);
        DummyAbortTester abort;
        small.Compute(abort, nullptr);
        EXPECT_GT(small.Capacity(), 1);

        // The reference starts with 1920 entries, one for each mask pixel, instead of 1.
        const auto reference = RunTransform<unsigned char, double>(*mask, maximum, Rect(2, 3, 45, 38), 127.5, nullptr,
                                                          static_cast<int32_t>(48 * 40));
        // Sizes are compared first so that indexing both logs is valid. The values are then
        // compared exactly and in order, since growing the pool must change neither the results
        // nor the order in which pixels are processed.
        ASSERT_EQ(small.calls.size(), reference.size());
        for (size_t i = 0; i < reference.size(); ++i) {
            ASSERT_EQ(small.calls[i].kind, reference[i].kind) << i;
            ASSERT_EQ(small.calls[i].pixel, reference[i].pixel) << i;
            ASSERT_EQ(small.calls[i].distance, reference[i].distance) << i;
            ASSERT_EQ(small.calls[i].nearestX, reference[i].nearestX) << i;
            ASSERT_EQ(small.calls[i].nearestY, reference[i].nearestY) << i;
        }
    }
}

TEST(DistanceTransformTest, ProgressStaysInRangeAndBelowOne)
{
    auto mask = DiscMask<unsigned char>(Rect(0, 0, 40, 40), 20, 20, 10, 255);
    RecordingSink sink;
    RunTransform<unsigned char, double>(*mask, 6.0, mask->Bounds(), 127.5, &sink);
    // Must stop the test when nothing was reported, because back() below is undefined on an empty
    // vector.
    ASSERT_FALSE(sink.values.empty());
    for (size_t i = 0; i < sink.values.size(); ++i) {
        EXPECT_GE(sink.values[i], 0.0);
        EXPECT_LT(sink.values[i], 1.0);
        if (i > 0) {
            EXPECT_GE(sink.values[i], sink.values[i - 1]) << i;
        }
    }
    // The seeding phase reaches its end (0.3), the last row of phase 3 lies below 1.
    EXPECT_NE(std::find(sink.values.begin(), sink.values.end(), 0.3), sink.values.end());
    // The last phase spans 0.6 to 1.0 and reports a row by its index, not by rows completed: row
    // 39 of 40 gives 0.6 + 0.4 * 0.975 = 0.99.
    EXPECT_NEAR(sink.values.back(), 0.6 + 0.4 * 39.0 / 40.0, 1e-12);
}

TEST(DistanceTransformTest, CancellationThrowsAndTheTransformStaysDestructible)
{
    auto mask = DiscMask<unsigned char>(Rect(0, 0, 40, 40), 20, 20, 10, 255);
    // Different counts stop the work at different stages. The transform is created inside the
    // loop, so its destructor runs right after each throw, on a computation that ended early.
    for (int abortAt : {0, 2, 7, 20}) {
        RecordingTransform<unsigned char, double> transform;
        transform.Initialize(*mask, 6.0, mask->Bounds(), 127.5);
        CountingAbortTester abort(abortAt);
        EXPECT_THROW(transform.Compute(abort, nullptr), RenderAbortException) << abortAt;
    }
}

TEST(DistanceTransformTest, OutsideValuesOfTheMaximumStayDefined)
{
    auto mask = DiscMask<unsigned char>(Rect(0, 0, 30, 30), 15, 15, 8, 255);
    const Rect rect = mask->Bounds();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // These values stress conversions: 5e9 does not fit a 32-bit integer, and 1e30 fits a float
    // although its square does not.
    for (double maximum : {nan, -3.0, 1e30, inf, 5e9}) {
        const auto calls = RunTransform<unsigned char, double>(*mask, maximum, rect, 127.5);
        // With a NaN bound each comparison in the helper would fail, so 0 is used, which allows
        // only visits at practically zero distance. For a negative maximum its magnitude is merely
        // an upper limit on what may be reported.
        ExpectOneCallPerPixel(calls, rect, std::isnan(maximum) ? 0.0 : std::fabs(maximum), "maximum");
        const auto callsF = RunTransform<unsigned char, float>(*mask, maximum, rect, 127.5);
        ExpectOneCallPerPixel(callsF, rect, std::isnan(maximum) ? 0.0 : std::fabs(maximum), "maximum float");
    }
    // Thresholds outside the sample range.
    for (double threshold : {nan, -10.0, 1e12}) {
        const auto calls = RunTransform<unsigned char, double>(*mask, 4.0, rect, threshold);
        // Only the number of callbacks is checked, 900 for this mask; which kind each pixel gets
        // is left open.
        EXPECT_EQ(calls.size(), static_cast<size_t>(rect.Area()));
    }
}

TEST(DistanceTransformTest, NaNSamplesOfAFloatMaskStillEnd)
{
    auto mask = DiscMask<float>(Rect(0, 0, 30, 30), 15, 15, 8, 1.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN grid spans columns 3 to 27 and rows 5 to 23, so it hits the disc's interior, its
    // edge and the empty surroundings. Reaching the check below shows that Compute ended, and the
    // helper also rejects a NaN distance on a visited pixel.
    for (int y = 5; y < 25; y += 3)
        for (int x = 3; x < 28; x += 2)
            Set<float>(*mask, x, y, nan);
    const auto calls = RunTransform<float, double>(*mask, 6.0, mask->Bounds(), 0.5);
    ExpectOneCallPerPixel(calls, mask->Bounds(), 6.0, "NaN samples");
}

} // namespace
} // namespace didora
