// The column geometry of Smoke with its worked values: profile reads,
// perspective widening, the edge distance and the coordinates inside a
// column, the widest region and the range maxima that bound the walk.

#include "effects/Smoke/SmokeColumns.h"
#include "effects/Smoke/SmokePreparation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::smoke {
namespace {

constexpr float kNone = MaskRegions::kNoSample;

/// A column over [left, left + w) with its bottom at `bottom`, limits A and
/// B around the centre line, flat profiles at row `edge` and x profile at
/// each column's own x.
SmokeColumn FlatColumn(int32_t left, int32_t w, int32_t bottom, float edge, double depth)
{
    SmokeColumn c;
    c.left = left;
    c.right = left + w;
    c.top = bottom - 1;
    c.bottom = bottom;
    c.width = w;
    c.cx = left + (w - 1) / 2.0;
    c.start = -(w - 1) / 2.0 - 0.5;
    c.end = (w - 1) / 2.0 + 0.5;
    c.centre = (c.start + c.end) / 2.0;
    c.halfExtent = std::max(c.end - c.centre, c.centre - c.start);
    c.depth = depth;
    c.columnDepth = depth;
    c.yProfile.assign(static_cast<size_t>(w), edge);
    for (int32_t i = 0; i < w; ++i)
        c.xProfile.push_back(static_cast<float>(left + i));
    return c;
}

TEST(SmokeColumnsTest, ProfileReads)
{
    const std::vector<float> p = {10.0f, 20.0f, kNone, 40.0f, 50.0f};
    struct Case {
        double e;
        float expected;
    };
    const Case cases[] = {
        {0.0, 10.0f},  {0.25, 12.5f}, // linear in single precision
        {1.5, 20.0f},                 // the next sample is missing: this column's
        {2.5, 40.0f},                 // this sample is missing: the next column's
        {3.25, 40.0f},                // between the last two columns: no mixing
        {-0.5, 10.0f},                // left of the profile: the first column
        {4.0, 50.0f},  {5.0, kNone},  // beyond the profile
        {-2.0, kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskRegions::ProfileAt(p, c.e), c.expected) << c.e;
    const std::vector<float> empty = {kNone, kNone, 7.0f};
    EXPECT_EQ(MaskRegions::ProfileAt(empty, 0.5), kNone);
}

TEST(SmokeColumnsTest, WithoutWideningTheColumnIsItsOwnStrip)
{
    // Depth 1e9: f = px - cx at every height; the column is the strip
    // strictly between cx + A and cx + B.
    const SmokeColumn c = FlatColumn(10, 21, 50, 49.0f, 1e9);
    double h = 0.0;
    ASSERT_TRUE(ColumnEdgeDistance(c, DoublePoint(15.0, -300.0), h));
    EXPECT_NEAR(h, 349.0, 1e-9);
    EXPECT_TRUE(ColumnEdgeDistance(c, DoublePoint(9.6, 0.0), h));
    EXPECT_FALSE(ColumnEdgeDistance(c, DoublePoint(9.49, 0.0), h));  // f below A
    EXPECT_FALSE(ColumnEdgeDistance(c, DoublePoint(30.51, 0.0), h)); // f above B
    EXPECT_TRUE(ColumnEdgeDistance(c, DoublePoint(30.4, 0.0), h));

    ColumnPoint at;
    ASSERT_TRUE(ColumnCoordinates(c, 100.0, DoublePoint(20.0, 49.0), at));
    EXPECT_NEAR(at.across, 0.0, 1e-9);
    EXPECT_NEAR(at.along, 1.0, 1e-9); // at the edge
    ASSERT_TRUE(ColumnCoordinates(c, 100.0, DoublePoint(20.0, -1.0), at));
    EXPECT_NEAR(at.along, 0.0, 1e-9); // half the span above it
    EXPECT_NEAR(at.dy, 50.0, 1e-9);
    EXPECT_NEAR(at.dx, 0.0, 1e-9);
    ASSERT_TRUE(ColumnCoordinates(c, 100.0, DoublePoint(20.0, -400.0), at));
    EXPECT_EQ(at.along, -1.0); // beyond the span
    ASSERT_TRUE(ColumnCoordinates(c, 100.0, DoublePoint(25.25, 0.0), at));
    EXPECT_NEAR(at.across, 5.25 / 10.5, 1e-7); // f = 5.25 / (1 + 1e-7)
}

TEST(SmokeColumnsTest, TheSecondDepthWidensTheColumnByItsReach)
{
    // SetColumnDepth(Lc, P): each side widens by 1.25 P over the length.
    SmokeColumn c = FlatColumn(0, 40, 100, 99.0f, 1e9);
    SetColumnDepth(c, 200.0, 16.0);
    EXPECT_DOUBLE_EQ(c.columnDepth, 40 * 0.4 * 200.0 / 16.0);
    double h = 0.0;
    // At 200 above the bottom the width is 40 (1 + 200 / 200) = 80: 20 more
    // on each side; just inside and just outside the right limit.
    const double right = c.cx + c.end * 2.0;
    EXPECT_TRUE(ColumnEdgeDistance(c, DoublePoint(right - 0.01, -100.0), h));
    EXPECT_FALSE(ColumnEdgeDistance(c, DoublePoint(right + 0.01, -100.0), h));
    // A reach of 0 or less: no widening.
    SetColumnDepth(c, 200.0, 0.0);
    EXPECT_EQ(c.columnDepth, 1e9);
    SetColumnDepth(c, 200.0, -3.0);
    EXPECT_EQ(c.columnDepth, 1e9);
}

TEST(SmokeColumnsTest, RegionDepthWidensWByTwoEAtTheSpan)
{
    // The search's depth w / 2 x U / E: a column w wide at its base is
    // w + 2E wide at the distance U above it.
    const int32_t w = 30;
    const double U = 120.0, E = 15.0;
    const SmokeColumn c = FlatColumn(0, w, 60, 59.0f, w / 2.0 * U / E);
    ColumnPoint at;
    const double y = 60.0 - U;
    const double outer = c.cx + c.end * (w + 2.0 * E) / w;
    EXPECT_TRUE(ColumnCoordinates(c, U, DoublePoint(outer - 0.01, y), at));
    EXPECT_NEAR(at.across, 1.0, 1e-3);
    EXPECT_FALSE(ColumnCoordinates(c, U, DoublePoint(outer + 0.01, y), at));
}

TEST(SmokeColumnsTest, PointsWithoutEdgeSamplesLieOutside)
{
    SmokeColumn c = FlatColumn(0, 10, 20, 19.0f, 1e9);
    c.yProfile[4] = kNone;
    c.yProfile[5] = kNone;
    double h;
    EXPECT_TRUE(ColumnEdgeDistance(c, DoublePoint(3.5, 0.0), h));
    EXPECT_FALSE(ColumnEdgeDistance(c, DoublePoint(4.5, 0.0), h)); // both neighbours missing
    c.xProfile[7] = kNone;
    c.xProfile[8] = kNone;
    ColumnPoint at;
    EXPECT_FALSE(ColumnCoordinates(c, 50.0, DoublePoint(7.2, 0.0), at));
}

TEST(SmokeColumnsTest, WidestRegionAndEmptyResults)
{
    MaskRegions regions;
    Transform2D frame;
    frame.SetRotationDegrees(6.0);
    InitSmokeRegions(regions, frame);
    EXPECT_EQ(regions.count, 0);
    EXPECT_FALSE(regions.filled);
    EXPECT_EQ(WidestRegion(regions), 0);
    EXPECT_EQ(regions.transform.m[1], frame.m[1]);
    for (int32_t w : {5, 17, 9}) {
        MaskRegion r;
        r.bounds = Rect(0, 0, w, 3);
        r.rowProfile.assign(static_cast<size_t>(w), 1.0f);
        regions.regions.push_back(r);
    }
    regions.count = 3;
    regions.filled = true;
    EXPECT_EQ(WidestRegion(regions), 17);
    ClearSmokeRegions(regions);
    EXPECT_TRUE(regions.regions.empty());
    EXPECT_FALSE(regions.filled);
    EXPECT_EQ(regions.count, 3); // left as it was
    EXPECT_EQ(WidestRegion(regions), 0);
}

TEST(SmokeColumnsTest, ProfileMaximumOverRanges)
{
    const std::vector<float> p = {3.0f, kNone, 9.0f, 1.0f, kNone, kNone, 4.0f, 2.0f, 8.5f};
    const ProfileMaximum table(p);
    for (int32_t first = 0; first < static_cast<int32_t>(p.size()); ++first)
        for (int32_t last = first; last < static_cast<int32_t>(p.size()); ++last) {
            float expected = -1.0f;
            for (int32_t i = first; i <= last; ++i)
                if (p[static_cast<size_t>(i)] != kNone)
                    expected = std::max(expected, p[static_cast<size_t>(i)]);
            float value = 0.0f;
            const bool found = table.Maximum(first, last, value);
            EXPECT_EQ(found, expected >= 0.0f) << first << ".." << last;
            if (found) {
                EXPECT_EQ(value, expected) << first << ".." << last;
            }
        }
}

} // namespace
} // namespace didora::smoke
