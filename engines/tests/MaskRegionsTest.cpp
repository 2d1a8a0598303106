/*
 * Exercises MaskRegions on small synthetic masks, from marking edge pixels to the per-column
 * profiles built from them. Helpers draw a mask of known geometry, thin wrappers run the engine
 * with a fresh abort tester, and the tests compare the regions with positions worked out by hand.
 * The labelling is checked first, including the limit on the number of regions and a comparison of
 * banded runs with a one-thread run. The profile helpers are then tested on literal vectors, and
 * the complete edge and perspective searches on sines, boxes and a triangle. Each test builds its
 * own masks and regions, so the tests can run in any order.
 */
#include "engines/MaskRegions.h"

#include "engines/ConnectedComponents.h"
#include "engines/tests/MaskFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace didora {
namespace {

using namespace testing_masks;

// The box is half-open: columns l to r - 1 and rows t to b - 1, so its width is r - l.
// SampleAddress is written without a bounds check here, so the caller must keep the box inside the
// mask.
template <typename T>
void Box(SingleChannelImage<T>& mask, int l, int t, int r, int b, T value)
{
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            Set<T>(mask, x, y, value);
}

// Runs the labelling alone, with no progress sink and the default thread count, so points are
// still there to inspect afterwards. FindEdges below runs the complete search, which empties them.
template <typename T>
int LabelRegions(MaskRegions& regions, const SingleChannelImage<T>& mask, bool bottomEdges, T threshold, double slope)
{
    // A start value other than 0 means that a returned 0 was really written by the call.
    int status = 99;
    DummyAbortTester abort;
    regions.LabelRegions<T>(status, mask, bottomEdges, threshold, slope, abort, nullptr);
    return status;
}

// Builds the points in raster order, left to right within a row and rows downward. The result is
// compared as a vector, so the order of a region's points is checked along with their positions.
std::vector<IntPoint> RowsOfPoints(int left, int right, int top, int bottom)
{
    std::vector<IntPoint> v;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            v.push_back(IntPoint(x, y));
    return v;
}

TEST(MaskRegionsTest, FilledRectangleMarksTheTwoRowsOfItsUpperOrLowerSide)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 30, 20));
    // Covers columns 8 to 19 and rows 6 to 13. Both sides are well inside the mask, so the mask's
    // border plays no part in the result.
    Box<unsigned char>(*mask, 8, 6, 20, 14, 255);

    MaskRegions upper;
    ASSERT_EQ(LabelRegions<unsigned char>(upper, *mask, false, 127, 0.0), 0);
    ASSERT_EQ(upper.count, 1);
    ASSERT_EQ(upper.regions.size(), 1u);
    const MaskRegion& top = upper.regions[0];
    // The marks reach one pixel beyond the box because a 3 x 3 neighbourhood there already touches
    // it: columns 7 to 20, and rows 5 and 6, one on either side of the edge. Row 7 sees equal rows
    // above and below and stays unmarked.
    EXPECT_EQ(top.bounds, Rect(7, 5, 21, 7));
    EXPECT_EQ(top.points, RowsOfPoints(7, 21, 5, 7));
    // Column 7 holds two marked points, (7, 5) and (7, 6). The upper one is expected, and likewise
    // (20, 5) on the right, so ties within a column go to the first point in raster order.
    EXPECT_EQ(top.leftmost, IntPoint(7, 5));
    EXPECT_EQ(top.rightmost, IntPoint(20, 5));

    MaskRegions lower;
    ASSERT_EQ(LabelRegions<unsigned char>(lower, *mask, true, 127, 0.0), 0);
    ASSERT_EQ(lower.count, 1);
    // The lower side mirrors the upper one: row 13 is the last row of the box and row 14 the first
    // below it.
    EXPECT_EQ(lower.regions[0].bounds, Rect(7, 13, 21, 15));
    EXPECT_EQ(lower.regions[0].points, RowsOfPoints(7, 21, 13, 15));

    // 16-bit twin at its own threshold.
    auto mask16 = MakeMask<unsigned short>(Rect(0, 0, 30, 20));
    Box<unsigned short>(*mask16, 8, 6, 20, 14, 32768);
    MaskRegions upper16;
    ASSERT_EQ(LabelRegions<unsigned short>(upper16, *mask16, false, 16384, 0.0), 0);
    ASSERT_EQ(upper16.count, 1);
    EXPECT_EQ(upper16.regions[0].bounds, Rect(7, 5, 21, 7));
}

// Anti-aliased shape left of the line x = x0 + k * y (selected side left).
std::unique_ptr<SingleChannelImage<unsigned char>> SlantedEdge(double x0, double k)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 60, 50));
    // Captures x0 and k by value. At k = 1 and x0 = 5 the shape ends at x = 13 on row 8 and at x =
    // 47 on row 42.
    auto inside = [x0, k](double px, double py) { return px < x0 + k * py; };
    // Coverage counts 256 sub-samples, and adding 0.5 before the floor rounds to the nearest
    // level. A half-covered pixel gives 127.5 + 0.5 = 128, just above the threshold of 127 used
    // with this mask.
    FillWith<unsigned char>(*mask, [&](int x, int y) {
        return static_cast<unsigned char>(std::floor(Coverage(inside, x, y) * 255.0 + 0.5));
    });
    return mask;
}

// Counts marked points across the whole region list, however they are split into regions, so a
// test can ask whether an edge was marked without depending on how it was divided.
int MarkedInside(const MaskRegions& regions, const Rect& area)
{
    int n = 0;
    for (const MaskRegion& r : regions.regions)
        for (const IntPoint& p : r.points)
            if (area.ContainsPoint(p))
                ++n;
    return n;
}

// The area leaves out eight rows at the top and bottom of the mask, where the shape is cut off by
// the mask's border and could be marked for reasons unrelated to the slant.
TEST(MaskRegionsTest, SlopeBoundsHowSteepAMarkedEdgeMayBe)
{
    // The shape grows rightward going down: its edge faces up and to the right.
    const Rect middle(0, 8, 60, 42);
    auto diagonal = SlantedEdge(5.0, 1.0);   // 45 degrees: |gx| = gy
    auto steep = SlantedEdge(20.0, 0.05);    // |gx| about 10 x gy
    MaskRegions a;
    LabelRegions<unsigned char>(a, *diagonal, false, 127, 0.15);
    EXPECT_GT(MarkedInside(a, middle), 20);
    MaskRegions b;
    LabelRegions<unsigned char>(b, *steep, false, 127, 0.15);
    EXPECT_EQ(MarkedInside(b, middle), 0);
    MaskRegions c;
    // The same steep mask with a limit of 0 is marked again, which shows that the slope limit
    // alone emptied the previous result.
    LabelRegions<unsigned char>(c, *steep, false, 127, 0.0);
    EXPECT_GT(MarkedInside(c, middle), 20);
}

// A search that finds nothing sets count to 0 but leaves the two old entries in regions. After
// such a run count is the number to trust, and regions.size() may be larger.
TEST(MaskRegionsTest, AllZeroMaskFindsNothingAndKeepsOldRegions)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 20, 20));
    MaskRegions regions;
    regions.regions.resize(2);
    regions.count = 2;
    EXPECT_EQ(LabelRegions<unsigned char>(regions, *mask, false, 127, 0.0), 0);
    EXPECT_EQ(regions.count, 0);
    EXPECT_EQ(regions.regions.size(), 2u);

    // Too small to hold the 3 x 3 sums: nothing is read, nothing found.
    auto tiny = MakeMask<unsigned char>(Rect(0, 0, 4, 9), 255);
    // The mask is full of 255 against an outside value of 0, so only its width of 4 keeps it from
    // having edges to find. The smallest mask walked in the band tests is 5 x 5.
    EXPECT_EQ(LabelRegions<unsigned char>(regions, *tiny, false, 127, 0.0), 0);
    EXPECT_EQ(regions.count, 0);
}

TEST(MaskRegionsTest, LabelsStopBeforeTheReservedValues)
{
    // Single dots 4 apart, in rows of 260: each marks the three pixels above
    // it, one region per dot. Up to 65533 dots every dot is a region; beyond
    // that the later dots belong to none. Labelling in bands of rows must
    // give the same regions as one raster pass on both sides of the limit.
    const int n = 260;
    // The cases sit exactly at the limit, one dot past it and well past it (260 * 260 = 67600
    // dots), each with one thread and with several.
    struct Case {
        int dots;
        int threads;
    };
    const Case cases[] = {{65533, 1}, {65533, 2}, {65533, 8}, {65534, 1},
                          {65534, 3}, {65534, 8}, {n * n, 1}, {n * n, 8}};
    for (const Case& c : cases) {
        // The last dot of a full row is at 4 * 259 + 4 = 1040, so a side of 1046 leaves five
        // pixels beyond it and the border cannot disturb the marks.
        auto mask = MakeMask<unsigned char>(Rect(0, 0, 4 * n + 6, 4 * n + 6));
        // Dots at x = 4 and x = 8 mark columns 3 to 5 and 7 to 9. The free column 6 keeps the
        // regions from touching, and the rows are apart in the same way.
        for (int k = 0; k < c.dots; ++k)
            Set<unsigned char>(*mask, 4 * (k % n) + 4, 4 * (k / n) + 4, 255);
        MaskRegions regions;
        int status = 99;
        DummyAbortTester abort;
        regions.LabelRegions<unsigned char>(status, *mask, false, 127, 0.0, abort, nullptr, c.threads);
        ASSERT_EQ(status, 0);
        // The expected count is the same for 65533 dots and for more. Asserting it first also
        // protects the indexing of region 65532 below.
        ASSERT_EQ(regions.count, 65533) << c.dots << " dots, threads " << c.threads;
        // Region k must belong to dot k, since both follow raster order. Dot 65532 is in column 12
        // of row 252, so x = 52 and y = 1012, and its region is Rect(51, 1011, 54, 1012).
        for (const int k : {0, 4321, 65532}) {
            const int x = 4 * (k % n) + 4;
            const int y = 4 * (k / n) + 4;
            EXPECT_EQ(regions.regions[static_cast<size_t>(k)].bounds, Rect(x - 1, y - 1, x + 2, y))
                << c.dots << " dots, threads " << c.threads << ", region " << k;
            EXPECT_EQ(regions.regions[static_cast<size_t>(k)].points.size(), 3u);
        }
    }
}

/// Soft-edged ellipses and scattered specks at random places of `bounds`,
/// scaled to T's range: many regions, edges of every slope.
template <typename T>
std::unique_ptr<SingleChannelImage<T>> Blobs(const Rect& bounds, int blobs, int specks, unsigned seed)
{
    auto mask = MakeMask<T>(bounds);
    // The generator's sequence is fixed by the C++ standard but the distribution's is not, so
    // masks may differ between standard libraries. Tests on them should compare runs with each
    // other and not with stored numbers.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double top = static_cast<double>(std::numeric_limits<T>::max());
    for (int k = 0; k < blobs; ++k) {
        const double cx = bounds.left + unit(random) * bounds.Width();
        const double cy = bounds.top + unit(random) * bounds.Height();
        // The added 1.0 keeps both radii away from zero, which the division below relies on, even
        // on very small bounds.
        const double rx = 1.0 + unit(random) * bounds.Width() * 0.3;
        const double ry = 1.0 + unit(random) * bounds.Height() * 0.3;
        for (int y = bounds.top; y < bounds.bottom; ++y) {
            for (int x = bounds.left; x < bounds.right; ++x) {
                const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
                // Full value up to d = 0.75, then a linear fall to 0 at d = 1. At d = 0.875 this
                // gives 0.5, which is stored as 127 in 8 bits because the cast drops the fraction
                // of 127.5.
                const double v = std::min(1.0, std::max(0.0, (1.0 - d) * 4.0));
                const T old = Get<T>(*mask, x, y);
                // Taking the larger value lets overlapping ellipses merge, where overwriting would
                // cut the soft rim of the later one into the earlier one.
                Set<T>(*mask, x, y, std::max(old, static_cast<T>(v * top)));
            }
        }
    }
    for (int k = 0; k < specks; ++k) {
        // unit stays below 1, so the truncated offset is at most Width() - 1 and the speck lands
        // inside the mask.
        const int x = bounds.left + static_cast<int>(unit(random) * bounds.Width());
        const int y = bounds.top + static_cast<int>(unit(random) * bounds.Height());
        // A speck replaces what is there, so it can make a hole in an ellipse as well as a dot
        // outside one.
        Set<T>(*mask, x, y, static_cast<T>(unit(random) * top));
    }
    return mask;
}

// Takes the one-thread result as the reference and expects the same regions in the same order from
// 2, 3 and 8 threads. It returns void because the fatal ASSERT macros need that. A failed ASSERT
// leaves only this helper, so the caller goes on with its next mask.
template <typename T>
void ExpectTheRegionsOfOneThreadOnAny(const char* name, const SingleChannelImage<T>& mask, bool bottomEdges,
                                      T threshold, double slope)
{
    DummyAbortTester abort;
    int status = 99;
    MaskRegions one;
    one.LabelRegions<T>(status, mask, bottomEdges, threshold, slope, abort, nullptr, 1);
    ASSERT_EQ(status, 0) << name;
    for (const int threads : {2, 3, 8}) {
        MaskRegions many;
        many.LabelRegions<T>(status, mask, bottomEdges, threshold, slope, abort, nullptr, threads);
        ASSERT_EQ(status, 0) << name;
        // Both sizes must agree before the loop, which indexes the two region lists with the same
        // i.
        ASSERT_EQ(many.count, one.count) << name << " threads " << threads;
        ASSERT_EQ(many.regions.size(), one.regions.size()) << name << " threads " << threads;
        for (size_t i = 0; i < one.regions.size(); ++i) {
            EXPECT_EQ(many.regions[i].points, one.regions[i].points)
                << name << " threads " << threads << " region " << i;
            EXPECT_EQ(many.regions[i].bounds, one.regions[i].bounds)
                << name << " threads " << threads << " region " << i;
            EXPECT_EQ(many.regions[i].leftmost, one.regions[i].leftmost) << name << " region " << i;
            EXPECT_EQ(many.regions[i].rightmost, one.regions[i].rightmost) << name << " region " << i;
        }
    }
}

/// Solid below a comb of `teeth` V-shaped valleys whose bottoms lie at
/// different depths, beside blobs: each valley's upper edge is one region
/// whose two arms start apart at the top and meet only at its bottom, bands
/// of rows below, and the regions between them in raster order start on rows
/// the arms cross.
template <typename T>
std::unique_ptr<SingleChannelImage<T>> Valleys(const Rect& bounds, int teeth, unsigned seed)
{
    auto mask = Blobs<T>(bounds, 4, 60, seed);
    const double top = static_cast<double>(std::numeric_limits<T>::max());
    const double toothWidth = static_cast<double>(bounds.Width()) / teeth;
    for (int x = bounds.left; x < bounds.right; ++x) {
        // tooth numbers the valley that column x falls in, and u is the position within it, from 0
        // at its left end to just below 1.
        const int tooth = static_cast<int>((x - bounds.left) / toothWidth);
        const double u = (x - bounds.left) / toothWidth - tooth;
        // Multiplying by 7 modulo teeth shuffles the depths, and they all differ as long as teeth
        // is not a multiple of 7. With 9 teeth on rows 0 to 259, tooth 0 has its bottom at 3 + 252
        // * 0.3 = 78.6 and tooth 1 at about 215.8.
        const double bottom = bounds.top + 3 + (bounds.Height() - 8) * (0.3 + 0.7 * ((tooth * 7) % teeth) / teeth);
        // The edge is at bounds.top + 3 where u = 0, reaches bottom at u = 0.5 and climbs back
        // toward the top as u nears 1. Rows count downward, so this draws a V.
        const double edge = bounds.top + 3 + (bottom - bounds.top - 3) * (1.0 - std::fabs(2.0 * u - 1.0));
        for (int y = bounds.top; y < bounds.bottom; ++y)
            if (y >= edge)
                Set<T>(*mask, x, y, static_cast<T>(top));
    }
    return mask;
}

// The edge walk, the labelling and the collection in bands of rows (several
// threads) find the regions the walker and one raster pass over the whole
// mask (one thread) find: masks from fewer rows than bands to many bands,
// shapes crossing band edges, regions whose parts meet many bands below
// where they start, specks, both edge sides and slopes, both depths.
TEST(MaskRegionsTest, BandsOfRowsFindTheRegionsOfOneWalk)
{
    struct Case {
        const char* name;
        Rect bounds;
        int blobs;
        int specks;
        bool bottomEdges;
        double slope;
        int valleys; // 0: blobs and specks only
    };
    const Case cases[] = {
        {"smallest walk", Rect(0, 0, 5, 5), 1, 3, false, 0.0, 0},
        {"fewer rows than bands", Rect(3, -2, 40, 9), 3, 20, true, 0.0, 0},
        {"one row per band", Rect(-4, 7, 61, 35), 5, 40, false, 0.15, 0},
        {"several rows per band", Rect(-5, 10, 120, 177), 12, 300, true, 0.15, 0},
        {"wide and tall", Rect(0, 0, 301, 203), 25, 2000, false, 0.0, 0},
        {"specks only", Rect(2, 2, 90, 130), 0, 3000, true, 0.0, 0},
        {"valleys meeting late", Rect(0, 0, 240, 260), 0, 0, false, 0.0, 9},
        {"narrow valleys", Rect(-3, 5, 400, 150), 0, 0, false, 0.3, 31},
    };
    // The seed is raised before each mask, so the 8-bit and 16-bit masks of a case differ too.
    // Inserting a case changes the masks of the cases after it.
    unsigned seed = 7;
    for (const Case& c : cases) {
        // With valleys set, the case's blobs and specks are ignored: Valleys draws its own 4 blobs
        // and 60 specks.
        auto mask8 = c.valleys > 0 ? Valleys<unsigned char>(c.bounds, c.valleys, ++seed)
                                   : Blobs<unsigned char>(c.bounds, c.blobs, c.specks, ++seed);
        ExpectTheRegionsOfOneThreadOnAny<unsigned char>(c.name, *mask8, c.bottomEdges, 127, c.slope);
        auto mask16 = c.valleys > 0 ? Valleys<unsigned short>(c.bounds, c.valleys, ++seed)
                                    : Blobs<unsigned short>(c.bounds, c.blobs, c.specks, ++seed);
        ExpectTheRegionsOfOneThreadOnAny<unsigned short>(c.name, *mask16, c.bottomEdges, 16384, c.slope);
    }
}

// Samples within three columns are averaged, with the window cut off at the ends: the first result
// is (50 + 50 + 51 + 51) / 4 = 50.5 and the second 254 / 5 = 50.8. The step from 20 to 40 stays
// sharp, so samples that far apart do not mix. Missing samples stay missing and do not affect the
// 5 beside them.
TEST(MaskRegionsTest, SmoothProfile)
{
    const float none = MaskRegions::kNoSample;
    struct Case {
        std::vector<float> in;
        std::vector<float> out;
    };
    const Case cases[] = {
        {{50, 50, 51, 51, 52}, {50.5f, 50.8f, 50.8f, 50.8f, 51.0f}},
        {{20, 20, 40, 40}, {20, 20, 40, 40}},
        {{none, 5, none}, {none, 5, none}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> p = c.in;
        MaskRegions::SmoothProfile(p);
        ASSERT_EQ(p.size(), c.out.size());
        for (size_t i = 0; i < p.size(); ++i)
            EXPECT_FLOAT_EQ(p[i], c.out[i]) << i;
    }
}

// The position is rounded to the nearest column with halves going up, so 2.5, 3.2 and 2.6 all
// address column 3. A column keeps the smallest value offered, and a first value replaces
// kNoSample.
TEST(MaskRegionsTest, SetProfileMin)
{
    const float none = MaskRegions::kNoSample;
    std::vector<float> p(5, none);
    MaskRegions::SetProfileMin(p, 2.5, 7);
    EXPECT_EQ(p[3], 7.0f);
    MaskRegions::SetProfileMin(p, 3.2, 9);
    EXPECT_EQ(p[3], 7.0f);
    MaskRegions::SetProfileMin(p, 2.6, 4);
    EXPECT_EQ(p[3], 4.0f);
    // Rounds to column -1, and 4.5 on the next line to column 5. Both are just outside the five
    // columns and must leave the profile alone.
    MaskRegions::SetProfileMin(p, -0.6, 1);
    MaskRegions::SetProfileMin(p, 4.5, 1);
    // Neither NaN nor 1e300 fits an integer, and converting such a double is undefined in C++, so
    // the range has to be checked before the conversion.
    MaskRegions::SetProfileMin(p, std::numeric_limits<double>::quiet_NaN(), 1);
    MaskRegions::SetProfileMin(p, 1e300, 1);
    EXPECT_EQ(p, (std::vector<float>{none, none, none, 4.0f, none}));
}

TEST(MaskRegionsTest, EdgeOffsetInterpolatesAndHoldsTheEnds)
{
    MaskRegions regions;
    regions.regions.resize(1);
    regions.count = 1;
    MaskRegion& r = regions.regions[0];
    // Profile entry i belongs to column 100 + i, so the samples sit at x = 100, 101, 102 and 103.
    r.bounds = Rect(100, 0, 104, 30);
    r.rowProfile = {8, 10, 14, 20};
    // A quarter of the way from 10 (column 101) to 14 (column 102) gives 11, and the point's y is
    // subtracted from that.
    EXPECT_DOUBLE_EQ(regions.EdgeOffset(0, 101.25, 3.0), 11.0 - 3.0);
    EXPECT_DOUBLE_EQ(regions.EdgeOffset(0, DoublePoint(102.0, 1.0)), 13.0);
    EXPECT_DOUBLE_EQ(regions.EdgeOffset(0, 97.0, 2.0), 8.0 - 2.0);
    EXPECT_DOUBLE_EQ(regions.EdgeOffset(0, 99.5, 2.0), 8.0 - 2.0);
    EXPECT_DOUBLE_EQ(regions.EdgeOffset(0, 106.0, 25.0), 20.0 - 25.0);
    // 103.5 is still inside the bounds but past the last sample at 103, so the last value is held
    // and not extrapolated.
    EXPECT_DOUBLE_EQ(regions.EdgeOffset(0, 103.5, 0.0), 20.0);
    // NaN takes the first column's value, so the result stays finite.
    EXPECT_DOUBLE_EQ(regions.EdgeOffset(0, std::numeric_limits<double>::quiet_NaN(), 0.0), 8.0);
    // An index outside the region list, on either side, gives an offset of 0.
    EXPECT_EQ(regions.EdgeOffset(1, 101.0, 0.0), 0.0);
    EXPECT_EQ(regions.EdgeOffset(-1, 101.0, 0.0), 0.0);
}

// Runs the complete search, from labelling to sorted regions with profiles, and returns its
// status. The sink is optional, for tests that also look at the progress values.
template <typename T>
int FindEdges(MaskRegions& regions, const SingleChannelImage<T>& mask, const Rect& rect, T threshold, bool bottomEdges,
              int order, double slope, double scale, ProgressUpdateSink* sink = nullptr)
{
    int status = 99;
    DummyAbortTester abort;
    regions.FindEdgeRegions<T>(status, abort, sink, rect, mask, threshold, bottomEdges, order, slope, scale);
    return status;
}

// Swings between row 32 and row 48 with a period of 100 columns. Rows count downward, so the
// maximum at x = 25 is the lowest point in the picture and x = 75 the highest.
double SineEdge(double x)
{
    return 40.0 + 8.0 * std::sin(2.0 * 3.14159265358979 * x / 100.0);
}

template <typename T>
std::unique_ptr<SingleChannelImage<T>> SineMask(double full)
{
    // Selected below the sine.
    auto mask = MakeMask<T>(Rect(0, 0, 200, 80));
    auto inside = [](double px, double py) { return py > SineEdge(px); };
    FillWith<T>(*mask, [&](int x, int y) { return static_cast<T>(std::floor(Coverage(inside, x, y) * full + 0.5)); });
    return mask;
}

// The threshold passed in is about half of full, so the selection changes where a pixel is about
// half covered, which is on the sine itself.
template <typename T>
void CheckSineEdge(double full, T threshold)
{
    auto mask = SineMask<T>(full);
    MaskRegions regions;
    RecordingSink sink;
    ASSERT_EQ(FindEdges<T>(regions, *mask, mask->Bounds(), threshold, false, 2, 0.0, 1.0, &sink), 0);
    EXPECT_TRUE(regions.filled);
    ASSERT_GE(regions.count, 1);
    // The longest region runs along the whole sine.
    const MaskRegion* edge = &regions.regions[0];
    // The sort order puts no particular region first, so the widest one is looked up. On equal
    // widths the earlier region stays.
    for (const MaskRegion& r : regions.regions)
        if (r.bounds.Width() > edge->bounds.Width())
            edge = &r;
    EXPECT_LE(edge->bounds.left, 5);
    EXPECT_GE(edge->bounds.right, 195);
    ASSERT_EQ(static_cast<int>(edge->rowProfile.size()), edge->bounds.Width());
    // The points are dropped once the row profile has been made from them. The column profile is
    // filled by the perspective search and stays empty here.
    EXPECT_TRUE(edge->points.empty());
    EXPECT_TRUE(edge->columnProfile.empty());
    // Each column holds the row of the lowest edge pixel: the row just below
    // the smoothed edge, which lies on the sine.
    double worst = 0.0;
    // The ten columns at each end are skipped, since the region may start as late as column 5 and
    // end as early as 195.
    for (int x = 10; x < 190; ++x) {
        const float row = edge->rowProfile[static_cast<size_t>(x - edge->bounds.left)];
        ASSERT_NE(row, MaskRegions::kNoSample) << x;
        worst = std::max(worst, std::fabs(row - (SineEdge(x) + 0.5)));
    }
    EXPECT_LE(worst, 1.0);
    // Troughs and crests of the profile sit where the sine has them.
    auto at = [edge](int x) { return edge->rowProfile[static_cast<size_t>(x - edge->bounds.left)]; };
    EXPECT_GT(at(25), at(50) + 6.0);
    EXPECT_LT(at(75), at(50) - 6.0);
    EXPECT_GT(at(125), at(150) + 6.0);
    // EdgeOffset: positive above the edge, about 0 on it.
    EXPECT_NEAR(regions.EdgeOffset(static_cast<int>(edge - &regions.regions[0]), 60.0, SineEdge(60.0)), 0.5, 1.0);
    // The sine is at about row 35.3 in column 60, so a point on row 10 lies about 25 rows above
    // the edge.
    EXPECT_GT(regions.EdgeOffset(static_cast<int>(edge - &regions.regions[0]), 60.0, 10.0), 20.0);
    EXPECT_EQ(sink.values.back(), 1.0);
}

TEST(MaskRegionsTest, EdgeProfileRowsFollowASineShapedEdge)
{
    CheckSineEdge<unsigned char>(255.0, 127);
    CheckSineEdge<unsigned short>(32768.0, 16384);
}

// Three boxes with upper edges of different lengths, found in label order
// A (top 10), C (top 20), B (top 30).
std::unique_ptr<SingleChannelImage<unsigned char>> ThreeBoxes()
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 100, 60));
    Box<unsigned char>(*mask, 5, 10, 35, 20, 255);   // A: 30 wide
    Box<unsigned char>(*mask, 45, 30, 55, 40, 255);  // B: 10 wide
    Box<unsigned char>(*mask, 65, 20, 85, 30, 255);  // C: 20 wide
    return mask;
}

// Tells the boxes apart by their left side. They start at columns 5, 45 and 65, so the cuts at 40
// and 60 leave five columns for marks that begin a little to the left.
char Name(const MaskRegion& r)
{
    if (r.bounds.left < 40)
        return 'A';
    return r.bounds.left < 60 ? 'B' : 'C';
}

// Point counts follow the length of the upper edge, so A (30 wide) has the most and B (10 wide)
// the fewest. Bottom descending starts with B because its edge lies lowest.
TEST(MaskRegionsTest, RegionOrdersAndTheirCountsRunOppositeToComponents)
{
    auto mask = ThreeBoxes();
    struct Case {
        int order;
        const char* names;
    };
    const Case cases[] = {
        {0, "ACB"},  // label order
        {1, "ACB"},  // top ascending
        {2, "BCA"},  // bottom descending
        {3, "ACB"},  // number of points descending
        {4, "BCA"},  // number of points ascending
    };
    for (const Case& c : cases) {
        MaskRegions regions;
        ASSERT_EQ(FindEdges<unsigned char>(regions, *mask, mask->Bounds(), 127, false, c.order, 0.0, 1.0), 0);
        ASSERT_EQ(regions.count, 3);
        std::string names;
        for (const MaskRegion& r : regions.regions)
            names += Name(r);
        EXPECT_EQ(names, c.names) << "order " << c.order;
    }

    // The component labeller's codes 3 and 4 sort the other way round.
    ConnectedComponents components;
    int status = 0;
    DummyAbortTester abort;
    // Components count the whole box area: 30 * 10 = 300 for A, 100 for B and 200 for C. Code 3
    // puts the smallest first here but the largest first for edge regions, so the codes of the two
    // engines cannot be exchanged.
    components.Label<unsigned char>(status, abort, nullptr, *mask, 3, 1.0);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(components.components.front().pixelCount, 100);  // B first: ascending
    components.Label<unsigned char>(status, abort, nullptr, *mask, 4, 1.0);
    EXPECT_EQ(components.components.front().pixelCount, 300);  // A first: descending
}

TEST(MaskRegionsTest, ScaleTwoHalvesBoundsAndProfiles)
{
    auto mask = SineMask<unsigned char>(255.0);
    MaskRegions full;
    ASSERT_EQ(FindEdges<unsigned char>(full, *mask, mask->Bounds(), 127, false, 2, 0.0, 1.0), 0);
    MaskRegions half;
    ASSERT_EQ(FindEdges<unsigned char>(half, *mask, mask->Bounds(), 127, false, 2, 0.0, 2.0), 0);
    ASSERT_EQ(half.count, full.count);
    for (int i = 0; i < full.count; ++i) {
        const MaskRegion& f = full.regions[i];
        const MaskRegion& h = half.regions[i];
        Rect expected = f.bounds;
        expected.DivideOutward(2.0);
        EXPECT_EQ(h.bounds, expected);
        ASSERT_EQ(static_cast<int>(h.rowProfile.size()), h.bounds.Width());
        for (size_t k = 0; k < h.rowProfile.size(); ++k) {
            // Column k at half size takes full-size sample 2k, and its row is halved as well.
            // Rounding the bounds outward can add a column: for 10 samples and k = 5, the index 10
            // is held at the last one, 9.
            const size_t source = std::min(2 * k, f.rowProfile.size() - 1);
            EXPECT_FLOAT_EQ(h.rowProfile[k], static_cast<float>(f.rowProfile[source] / 2.0)) << k;
        }
    }
}

TEST(MaskRegionsTest, FindEdgeRegionsOnAnEmptyMask)
{
    auto mask = MakeMask<unsigned short>(Rect(0, 0, 30, 30));
    MaskRegions regions;
    RecordingSink sink;
    ASSERT_EQ(FindEdges<unsigned short>(regions, *mask, mask->Bounds(), 16384, false, 2, 0.0, 1.0, &sink), 0);
    // filled tells that the search ran to its end, not that it found something, so it is true here
    // beside a count of 0.
    EXPECT_TRUE(regions.filled);
    EXPECT_EQ(regions.count, 0);
    EXPECT_LE(sink.values.back(), 0.5);  // nothing after the labelling
}

TEST(MaskRegionsTest, CancellationLeavesThePasses)
{
    auto mask = ThreeBoxes();
    // The numbers count questions to the abort tester, so the cancellations fall at different
    // points of the search. The last case needs a run that asks at least 231 times: if the engine
    // is changed to ask less often, nothing is thrown and this test fails.
    for (int abortAt : {0, 50, 120, 200, 230}) {
        MaskRegions regions;
        int status = 0;
        CountingAbortTester abort(abortAt);
        EXPECT_THROW(regions.FindEdgeRegions<unsigned char>(status, abort, nullptr, mask->Bounds(), *mask, 127, false,
                                                            2, 0.0, 1.0),
                     RenderAbortException)
            << abortAt;
    }
}

// With a perspective strength of 0 the mapping leaves each point in its own column, so the column
// profile can be predicted exactly and only the two end columns stay without samples.
TEST(MaskRegionsTest, PerspectiveZeroKeepsColumnsButDropsTheEndColumns)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 100, 80));
    Box<unsigned char>(*mask, 20, 30, 61, 50, 255);
    MaskRegions regions;  // identity transform
    int status = 99;
    DummyAbortTester abort;
    RecordingSink sink;
    regions.FindRegionsInPerspective<unsigned char>(status, abort, &sink, mask->Bounds(), *mask, 0.0, 9.2, false, 1.0,
                                                    0.0);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(regions.filled);
    EXPECT_EQ(regions.depthScale, 10.0);
    // The mask's bounds of 100 x 80 grown by three pixels on each side.
    EXPECT_EQ(regions.workBounds, Rect(-3, -3, 103, 83));
    ASSERT_GE(regions.count, 1);
    const MaskRegion& top = regions.regions[0];
    EXPECT_GE(top.bounds.top, 27);
    EXPECT_LE(top.bounds.bottom, 36);
    EXPECT_EQ(top.depth, 1e9);
    EXPECT_FALSE(top.marked);
    const int n = top.bounds.Width();
    ASSERT_EQ(static_cast<int>(top.rowProfile.size()), n);
    ASSERT_EQ(static_cast<int>(top.columnProfile.size()), n);
    EXPECT_EQ(top.rowProfile.front(), MaskRegions::kNoSample);
    EXPECT_EQ(top.rowProfile.back(), MaskRegions::kNoSample);
    // Just inside the first and last columns' offsets -w and +w.
    EXPECT_GT(top.mappedLeft, -(n - 1) / 2.0);
    // Offsets are measured from the middle column. For n = 45 they run from -22 to 22, so
    // mappedLeft must lie above -22 and at most at -21, and mappedRight mirrors that.
    EXPECT_LE(top.mappedLeft, -(n - 1) / 2.0 + 1.0);
    EXPECT_LT(top.mappedRight, (n - 1) / 2.0);
    EXPECT_GE(top.mappedRight, (n - 1) / 2.0 - 1.0);
    EXPECT_DOUBLE_EQ(top.centre, (top.mappedLeft + top.mappedRight) / 2.0);
    // Four columns are left out at each end, which keeps the check clear of the empty end columns.
    for (int c = 4; c < n - 4; ++c) {
        // Each point maps onto its own column: the smallest x of column c is left + c.
        EXPECT_FLOAT_EQ(top.columnProfile[static_cast<size_t>(c)], static_cast<float>(top.bounds.left + c)) << c;
        EXPECT_GE(top.rowProfile[static_cast<size_t>(c)], top.bounds.top) << c;
        EXPECT_LT(top.rowProfile[static_cast<size_t>(c)], top.bounds.bottom) << c;
    }
    EXPECT_TRUE(top.points.empty());
    EXPECT_EQ(sink.values.back(), 1.0);
}

TEST(MaskRegionsTest, PerspectivePullsUpperPointsTowardTheMiddle)
{
    // The triangle has its tip at (40, 10) and widens by one column per side and row, reaching
    // columns 1 to 79 on row 49.
    auto mask = MakeMask<unsigned short>(Rect(0, 0, 80, 60));
    // A triangle: its upper edges slope up toward the middle.
    for (int y = 10; y < 50; ++y)
        for (int x = 40 - (y - 10); x <= 40 + (y - 10); ++x)
            if (x >= 0 && x < 80)
                Set<unsigned short>(*mask, x, y, 32768);
    int status = 0;
    DummyAbortTester abort;
    MaskRegions flat;
    flat.FindRegionsInPerspective<unsigned short>(status, abort, nullptr, mask->Bounds(), *mask, 0.0, 10.0, false,
                                                  1.0, 0.0);
    MaskRegions deep;
    deep.FindRegionsInPerspective<unsigned short>(status, abort, nullptr, mask->Bounds(), *mask, 4.0, 10.0, false,
                                                  1.0, 0.0);
    ASSERT_GE(flat.count, 1);
    ASSERT_EQ(deep.count, flat.count);
    const MaskRegion& f = flat.regions[0];
    const MaskRegion& d = deep.regions[0];
    // Half the region's width times the depth scale of 10, divided by the strength of 4. A region
    // 80 columns wide would get 40 * 10 / 4 = 100.
    EXPECT_DOUBLE_EQ(d.depth, std::fabs(f.bounds.Width() * 0.5 * 10.0) / 4.0);
    // Upper points move toward the middle: a mapped column left of the
    // middle takes its smallest x from further out.
    const size_t quarter = static_cast<size_t>(f.bounds.Width() / 4);
    ASSERT_NE(f.columnProfile[quarter], MaskRegions::kNoSample);
    ASSERT_NE(d.columnProfile[quarter], MaskRegions::kNoSample);
    // Without perspective this column holds its own x, which makes it the baseline for the shift
    // tested next.
    EXPECT_NEAR(f.columnProfile[quarter], f.bounds.left + static_cast<float>(quarter), 0.01);
    EXPECT_LT(d.columnProfile[quarter], f.columnProfile[quarter] - 2.0f);

    // Scale 2 halves depth and bounds and narrows the extent by one column each side.
    MaskRegions half;
    half.FindRegionsInPerspective<unsigned short>(status, abort, nullptr, mask->Bounds(), *mask, 4.0, 10.0, false,
                                                  2.0, 0.0);
    ASSERT_EQ(half.count, deep.count);
    EXPECT_DOUBLE_EQ(half.regions[0].depth, d.depth / 2.0);
    Rect expected = d.bounds;
    expected.DivideOutward(2.0);
    EXPECT_EQ(half.regions[0].bounds, expected);
}

} // namespace
} // namespace didora
