/*
 * Pins down the integer Rect, its real-valued counterpart DoubleRect and RectMapping by worked
 * results. Rects are half-open: right and bottom lie one past the last pixel, which decides the
 * expected values for containment, clamping and touching edges. Split results are compared as
 * whole vectors, so the order of the pieces is part of what is tested, not just their coverage.
 * Larger splits are checked by properties instead, with area sums and pairwise overlap tests.
 * Empty, inverted and oversized rects have expected results of their own.
 */
#include "image/core/Rect.h"
#include "image/tests/core/RectPrinters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <vector>

namespace didora {

namespace {

using Rects = std::vector<Rect>;

// Adds up in 64 bits. An equal sum alone does not prove coverage, because an overlap could hide a
// gap; callers that need proof also check containment and overlap.
int64_t AreaSum(const Rects& cells)
{
    int64_t sum = 0;
    for (const Rect& c : cells)
        sum += c.Area();
    return sum;
}

// Cells that merely share an edge do not overlap: their intersection has zero width or height and
// so counts as empty.
bool Overlap(const Rect& a, const Rect& b)
{
    return !Rect::Intersection(a, b).IsEmpty();
}

// ---- SplitIntoCells -------------------------------------------------------

struct CellCase {
    Rect rect;
    int n;
    Rects expected;
};

TEST(RectSplitIntoCells, WorkedResults)
{
    // When n does not fill a grid, one extra cell takes the rest as a full-width or full-height
    // strip. For n = 5 a 2 x 2 grid ends at y = 800 and the strip is 1000 x 200, a fifth of the
    // area; for n = 7 the strip is a column on the right, listed last. Rounding leftovers go to
    // the last column or row: 800 / 3 gives widths 266, 266 and 268.
    const CellCase cases[] = {
        {Rect(0, 0, 1000, 1000), 2, {Rect(0, 0, 1000, 500), Rect(0, 500, 1000, 1000)}},
        {Rect(0, 0, 1000, 1000), 3, {Rect(0, 0, 1000, 333), Rect(0, 333, 1000, 666), Rect(0, 666, 1000, 1000)}},
        {Rect(0, 0, 1000, 1000),
         4,
         {Rect(0, 0, 500, 500), Rect(500, 0, 1000, 500), Rect(0, 500, 500, 1000), Rect(500, 500, 1000, 1000)}},
        {Rect(0, 0, 1000, 1000),
         5,
         {Rect(0, 0, 500, 400), Rect(500, 0, 1000, 400), Rect(0, 400, 500, 800), Rect(500, 400, 1000, 800),
          Rect(0, 800, 1000, 1000)}},
        {Rect(0, 0, 1000, 1000),
         7,
         {Rect(0, 0, 429, 333), Rect(429, 0, 858, 333), Rect(0, 333, 429, 666), Rect(429, 333, 858, 666),
          Rect(0, 666, 429, 1000), Rect(429, 666, 858, 1000), Rect(858, 0, 1000, 1000)}},
        {Rect(0, 0, 1000, 1000),
         8,
         {Rect(0, 0, 500, 250), Rect(500, 0, 1000, 250), Rect(0, 250, 500, 500), Rect(500, 250, 1000, 500),
          Rect(0, 500, 500, 750), Rect(500, 500, 1000, 750), Rect(0, 750, 500, 1000),
          Rect(500, 750, 1000, 1000)}},
        {Rect(0, 0, 1000, 1000),
         10,
         {Rect(0, 0, 333, 300), Rect(333, 0, 666, 300), Rect(666, 0, 1000, 300), Rect(0, 300, 333, 600),
          Rect(333, 300, 666, 600), Rect(666, 300, 1000, 600), Rect(0, 600, 333, 900), Rect(333, 600, 666, 900),
          Rect(666, 600, 1000, 900), Rect(0, 900, 1000, 1000)}},
        {Rect(0, 0, 1920, 1080), 2, {Rect(0, 0, 960, 1080), Rect(960, 0, 1920, 1080)}},
        {Rect(0, 0, 1920, 1080),
         5,
         {Rect(0, 0, 384, 1080), Rect(384, 0, 768, 1080), Rect(768, 0, 1152, 1080), Rect(1152, 0, 1536, 1080),
          Rect(1536, 0, 1920, 1080)}},
        {Rect(0, 0, 800, 600),
         6,
         {Rect(0, 0, 266, 300), Rect(266, 0, 532, 300), Rect(532, 0, 800, 300), Rect(0, 300, 266, 600),
          Rect(266, 300, 532, 600), Rect(532, 300, 800, 600)}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " rect " << testing::PrintToString(c.rect));
        EXPECT_EQ(c.rect.SplitIntoCells(c.n), c.expected);
    }
}

TEST(RectSplitIntoCells, GridFillsRectAndRemainderCellIsEmpty)
{
    // The rect is 585 x 220. With 14 columns, 585 / 14 rounds down to 41, so the last column
    // starts at 451 + 13 * 41 = 984 and is 52 wide. The 4 rows of 55 use up the height exactly.
    const Rect r(451, -408, 1036, -188);
    const Rects cells = r.SplitIntoCells(57);
    ASSERT_EQ(cells.size(), 57u);
    // A 14 x 4 grid of 41 x 55 cells: the first row starts at the left edge
    // in steps of 41, the rows in steps of 55, the last column reaches the edge.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 14; ++j) {
            const Rect& c = cells[static_cast<size_t>(i * 14 + j)];
            EXPECT_EQ(c.left, 451 + j * 41);
            EXPECT_EQ(c.top, -408 + i * 55);
            EXPECT_EQ(c.bottom, -408 + (i + 1) * 55);
            EXPECT_EQ(c.right, j == 13 ? 1036 : 451 + (j + 1) * 41);
        }
    }
    // The grid holds 56 cells, so the 57th is a strip of zero height on the bottom edge. It is
    // still returned, which keeps the count at n.
    EXPECT_EQ(cells[56], Rect(451, -188, 1036, -188));
    EXPECT_EQ(AreaSum(cells), r.Area());
}

TEST(RectSplitIntoCells, AlwaysExactlyNCellsCoveringTheRect)
{
    const Rect rects[] = {Rect(0, 0, 1000, 1000), Rect(0, 0, 1920, 1080), Rect(-37, 11, 260, 101),
                          Rect(5, 5, 69, 400),    Rect(0, 0, 333, 17),    Rect(451, -408, 1036, -188),
                          Rect(-500, -500, -100, -250)};
    for (const Rect& r : rects) {
        for (int n = 1; n <= 17; ++n) {
            // Keeps to rects with at least n pixels on each side; smaller ones belong to the
            // degenerate test below. The 333 x 17 rect just qualifies at n = 17.
            if (r.Width() < n || r.Height() < n)
                continue;
            SCOPED_TRACE(testing::Message() << "n=" << n << " rect " << testing::PrintToString(r));
            const Rects cells = r.SplitIntoCells(n);
            ASSERT_EQ(cells.size(), static_cast<size_t>(n));
            // Three checks together prove an exact tiling: the areas add up to the rect, each cell
            // lies inside it, and no two cells overlap.
            EXPECT_EQ(AreaSum(cells), r.Area());
            for (size_t a = 0; a < cells.size(); ++a) {
                EXPECT_TRUE(cells[a].IsInside(r));
                for (size_t b = a + 1; b < cells.size(); ++b)
                    EXPECT_FALSE(Overlap(cells[a], cells[b])) << a << " and " << b;
            }
        }
    }
}

TEST(RectSplitIntoCells, DegenerateRects)
{
    // n = 1 returns the rect unchanged, even an empty or inverted one.
    for (const Rect& r : {Rect(3, 4, 3, 9), Rect(10, 10, 2, 2), Rect(0, 0, 7, 7)}) {
        const Rects one = r.SplitIntoCells(1);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0], r);
    }
    // Zero width or zero height: n copies of the rect.
    for (const Rect& r : {Rect(3, 4, 3, 90), Rect(-8, 4, 50, 4), Rect(0, 0, 0, 0)}) {
        const Rects cells = r.SplitIntoCells(6);
        ASSERT_EQ(cells.size(), 6u);
        for (const Rect& c : cells)
            EXPECT_EQ(c, r);
    }
    // Too small for the grid: still exactly n cells, each inside the rect.
    const Rect small(0, 0, 3, 3);
    // Nine pixels cannot give 16 non-empty disjoint cells, so only the count and containment are
    // checked here, not the shape of the cells.
    const Rects cells = small.SplitIntoCells(16);
    ASSERT_EQ(cells.size(), 16u);
    for (const Rect& c : cells)
        EXPECT_TRUE(c.IsInside(small));
    // Inverted rect (sides crossed, so the unsigned size wraps): n cells, no crash.
    EXPECT_EQ(Rect(10, 10, 2, 2).SplitIntoCells(5).size(), 5u);
    // A count below one is taken as one.
    EXPECT_EQ(Rect(0, 0, 9, 9).SplitIntoCells(0), Rects{Rect(0, 0, 9, 9)});
}

TEST(RectSplitIntoCells, HugeRectWrapsAreaWithoutCrashing)
{
    // 2^32 pixels or more: the area product wraps; the result is unspecified
    // but must still be exactly n rects.
    const Rect huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(huge.SplitIntoCells(7).size(), 7u);
    // 70000 * 70000 is 4,900,000,000, above 2^32 = 4,294,967,296, although each side is small.
    EXPECT_EQ(Rect(0, 0, 70000, 70000).SplitIntoCells(12).size(), 12u);
}

// ---- SplitIntoTiles and SplitIntoRows -------------------------------------

TEST(RectSplitIntoTiles, BottomRowFirstLeftToRight)
{
    struct Case {
        Rect rect;
        int edge;
        Rects expected;
    };
    // Tiles are laid from the left and bottom edges, so short ones end up at the right and top. A
    // height of 700 with edge 500 gives a bottom row from 200 to 700 and a top row only 200 high.
    // An empty or inverted rect gives no tiles at all, unlike SplitIntoCells, which returns n
    // rects even then.
    const Case cases[] = {
        {Rect(0, 0, 1000, 700),
         500,
         {Rect(0, 200, 500, 700), Rect(500, 200, 1000, 700), Rect(0, 0, 500, 200), Rect(500, 0, 1000, 200)}},
        {Rect(10, 20, 40, 30), 512, {Rect(10, 20, 40, 30)}},
        {Rect(-5, -5, 5, 5),
         4,
         {Rect(-5, 1, -1, 5), Rect(-1, 1, 3, 5), Rect(3, 1, 5, 5), Rect(-5, -3, -1, 1), Rect(-1, -3, 3, 1),
          Rect(3, -3, 5, 1), Rect(-5, -5, -1, -3), Rect(-1, -5, 3, -3), Rect(3, -5, 5, -3)}},
        {Rect(0, 0, 8, 8), 4, {Rect(0, 4, 4, 8), Rect(4, 4, 8, 8), Rect(0, 0, 4, 4), Rect(4, 0, 8, 4)}},
        {Rect(0, 0, 0, 100), 16, {}},
        {Rect(5, 5, 1, 1), 16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rect));
        EXPECT_EQ(c.rect.SplitIntoTiles(c.edge), c.expected);
    }
}

TEST(RectSplitIntoTiles, CountAndCoverage)
{
    // 1303 x 1026 pixels: the width is 2 * 512 + 279 and the height 2 * 512 + 2, so both
    // directions need a third, partial tile.
    const Rect r(-13, 7, 1290, 1033);
    const Rects tiles = r.SplitIntoTiles(512);
    ASSERT_EQ(tiles.size(), 3u * 3u);
    EXPECT_EQ(AreaSum(tiles), r.Area());
    EXPECT_EQ(tiles.front(), Rect(-13, 1033 - 512, -13 + 512, 1033));
}

TEST(RectSplitIntoRows, LastBandTakesTheRemainder)
{
    // The band height is 11 / 3 = 3, and the last band gets 3 + 2 = 5.
    EXPECT_EQ(Rect(2, 10, 30, 21).SplitIntoRows(3),
              (Rects{Rect(2, 10, 30, 13), Rect(2, 13, 30, 16), Rect(2, 16, 30, 21)}));
    EXPECT_EQ(Rect(0, 0, 5, 5).SplitIntoRows(1), Rects{Rect(0, 0, 5, 5)});
    // Fewer rows of pixels than bands: 2 / 3 is 0, so the leading bands are empty and the last one
    // takes the full height.
    EXPECT_EQ(Rect(0, 0, 5, 2).SplitIntoRows(3),
              (Rects{Rect(0, 0, 5, 0), Rect(0, 0, 5, 0), Rect(0, 0, 5, 2)}));
    EXPECT_EQ(Rect(2, 10, 30, 21).SplitIntoStrips(3), Rect(2, 10, 30, 21).SplitIntoRows(3));
}

TEST(RectSplitForms, RectAsFirstArgumentGivesTheSameSplits)
{
    const Rect r(-3, 7, 250, 190);
    EXPECT_EQ(Rect::SplitIntoCells(r, 6), r.SplitIntoCells(6));
    EXPECT_EQ(Rect::SplitIntoTiles(r, 64), r.SplitIntoTiles(64));
    EXPECT_EQ(Rect::SplitIntoStrips(r, 4), r.SplitIntoRows(4));
    EXPECT_EQ(Rect::United(Rect(0, 0, 1, 1), Rect(4, 4, 5, 5)), Rect(0, 0, 5, 5));
    EXPECT_TRUE(Rect::SameSize(Rect(0, 0, 2, 3), Rect(5, 5, 7, 8)));
    EXPECT_EQ(Rect::TorusDelta(Rect(0, 0, 10, 10), DoublePoint(9, 0), DoublePoint(0, 0)), DoublePoint(-1, 0));
}

// ---- Torus ----------------------------------------------------------------

TEST(RectTorus, SplitOnTorus)
{
    const Rect period(0, 0, 100, 100);
    // Both axes cross the period edge: x splits into 90..100 and 0..10, y into 95..100 and 0..5.
    // The pieces run through the y ranges for one x range before going on to the next.
    EXPECT_EQ(period.SplitOnTorus(Rect(90, 95, 110, 105)),
              (Rects{Rect(90, 95, 100, 100), Rect(90, 0, 100, 5), Rect(0, 95, 10, 100), Rect(0, 0, 10, 5)}));
    // At 110 x 220 the rect is larger than the period both ways, so the whole period comes back
    // once instead of overlapping pieces.
    EXPECT_EQ(period.SplitOnTorus(Rect(-50, -20, 60, 200)), Rects{period});
    EXPECT_EQ(period.SplitOnTorus(Rect(210, 330, 240, 350)), Rects{Rect(10, 30, 40, 50)});
    EXPECT_TRUE(period.SplitOnTorus(Rect(5, 5, 5, 50)).empty());
    // Right edge on a period boundary: the second range is empty but returned.
    EXPECT_EQ(period.SplitOnTorus(Rect(50, 10, 100, 20)), (Rects{Rect(50, 10, 100, 20), Rect(0, 10, 0, 20)}));
    // Offset period.
    const Rect shifted(10, 20, 30, 40);
    // Wrapping is relative to the period's own corner: with left 10 and width 20, x = 5 lands on
    // 25, so 5..15 becomes 25..30 and 10..15.
    EXPECT_EQ(shifted.SplitOnTorus(Rect(5, 25, 15, 30)), (Rects{Rect(25, 25, 30, 30), Rect(10, 25, 15, 30)}));

    // The rect already in the vector must survive, because WrapIntoPieces appends to its output
    // and does not clear it.
    std::vector<Rect> appended{Rect(1, 1, 2, 2)};
    period.WrapIntoPieces(Rect(90, 0, 110, 10), appended);
    EXPECT_EQ(appended, (Rects{Rect(1, 1, 2, 2), Rect(90, 0, 100, 10), Rect(0, 0, 10, 10)}));
}

TEST(RectTorus, DeltaDistanceAndNearestCopy)
{
    const Rect period(0, 0, 10, 20);
    // Half a period: the plain offset comes first and wins the tie.
    EXPECT_EQ(period.TorusDelta(DoublePoint(7, 3), DoublePoint(2, 3)), DoublePoint(5, 0));
    EXPECT_EQ(period.TorusDelta(DoublePoint(2, 3), DoublePoint(7, 3)), DoublePoint(-5, 0));
    // The plain offset is (8, 18); going the other way round is shorter on both axes, 8 - 10 = -2
    // and 18 - 20 = -2. The squared distance is then 4 + 4 = 8.
    EXPECT_EQ(period.TorusDelta(DoublePoint(9, 19), DoublePoint(1, 1)), DoublePoint(-2, -2));
    EXPECT_DOUBLE_EQ(TorusDistanceSquared(period, DoublePoint(9, 19), DoublePoint(1, 1)), 8.0);
    EXPECT_DOUBLE_EQ(TorusDistanceSquared(period, DoublePoint(1, 2), DoublePoint(3, 5)), 13.0);
    // The first point stays fixed and the second is shifted by whole periods, so the result may
    // lie outside the period: (9 - 10, 19 - 20) = (-1, -1).
    EXPECT_EQ(NearestTorusCopy(period, DoublePoint(1, 1), DoublePoint(9, 19)), DoublePoint(-1, -1));
    EXPECT_EQ(NearestTorusCopy(period, DoublePoint(4, 4), DoublePoint(5, 6)), DoublePoint(5, 6));
}

// ---- Set operations -------------------------------------------------------

TEST(RectSetOperations, IntersectAndUnite)
{
    Rect a(0, 0, 10, 10);
    a.Intersect(Rect(5, -5, 20, 5));
    EXPECT_EQ(a, Rect(5, 0, 10, 5));
    Rect b(0, 0, 10, 10);
    // Rects that only touch give the default Rect, not a zero-width one at x = 10, so empty
    // intersections compare equal wherever they arise.
    b.Intersect(Rect(10, 0, 20, 10));
    EXPECT_EQ(b, Rect());
    Rect out(1, 2, 3, 4);
    Rect::Intersection(Rect(0, 0, 4, 4), Rect(2, 2, 8, 8), out);
    EXPECT_EQ(out, Rect(2, 2, 4, 4));
    EXPECT_EQ(Rect::Intersection(Rect(0, 0, 4, 4), Rect(5, 5, 8, 8)), Rect());

    // United gives the bounding box, gap included. An empty operand is ignored, so its coordinates
    // do not stretch the result.
    EXPECT_EQ(Rect(0, 0, 2, 2).United(Rect(5, -1, 6, 1)), Rect(0, -1, 6, 2));
    EXPECT_EQ(Rect(3, 3, 3, 9).United(Rect(7, 7, 1, 1)), Rect(7, 7, 1, 1)); // empty with empty: the other
    EXPECT_EQ(Rect(0, 0, 2, 2).United(Rect(9, 9, 9, 9)), Rect(0, 0, 2, 2));
}

TEST(RectSetOperations, Subtract)
{
    const Rect a(0, 0, 10, 10);
    EXPECT_TRUE(a.Subtract(a).empty());
    EXPECT_EQ(a.Subtract(Rect(20, 20, 30, 30)), Rects{a});
    EXPECT_TRUE(Rect(5, 5, 5, 5).Subtract(Rect(20, 20, 30, 30)).empty());
    // Centred hole: top, right, bottom, left.
    EXPECT_EQ(a.Subtract(Rect(3, 3, 7, 7)),
              (Rects{Rect(0, 0, 7, 3), Rect(7, 0, 10, 7), Rect(3, 7, 10, 10), Rect(0, 3, 3, 10)}));
    // The four pieces form a pinwheel in which each takes one corner, so none is counted twice: 4
    // * 21 = 84 = 100 - 16.
    const Rects pieces = a.Subtract(Rect(3, 3, 7, 7));
    EXPECT_EQ(AreaSum(pieces), 100 - 16);
    // Cut off the right half.
    EXPECT_EQ(a.Subtract(Rect(5, -5, 50, 50)), Rects{Rect(0, 0, 5, 10)});
}

TEST(RectSetOperations, Containment)
{
    const Rect r(0, 0, 10, 5);
    EXPECT_TRUE(r.ContainsPoint(IntPoint(0, 0)));
    EXPECT_TRUE(r.ContainsPoint(IntPoint(9, 4)));
    EXPECT_FALSE(r.ContainsPoint(IntPoint(10, 4)));
    // The plain tests accept anything below right and bottom, so 9.5 is in. The inclusive ones
    // stop at the last pixel coordinate, 9 and 4 here, so 9.5 is out while 9.0 is in.
    EXPECT_TRUE(r.ContainsDoublePoint(DoublePoint(9.5, 4.5)));
    EXPECT_FALSE(r.ContainsInclusive(DoublePoint(9.5, 4.0)));
    EXPECT_TRUE(r.ContainsInclusive(DoublePoint(9.0, 4.0)));
    EXPECT_TRUE(r.ContainsPoint(9, 4));
    EXPECT_FALSE(r.ContainsDoublePoint(10.0, 0.0));
    EXPECT_TRUE(r.ContainsPointF(9.5f, 4.5f));
    EXPECT_FALSE(r.ContainsPointF(10.0f, 0.0f));
    EXPECT_TRUE(r.ContainsInclusiveF(9.0f, 0.0f));
    EXPECT_FALSE(r.ContainsInclusiveF(-0.5f, 0.0f));
    // An empty rect counts as inside any rect, however far away, which lets empty cells pass the
    // containment checks above.
    EXPECT_TRUE(Rect(3, 3, 3, 3).IsInside(Rect(100, 100, 101, 101)));
    EXPECT_TRUE(Rect(1, 1, 4, 4).IsInside(r));
    EXPECT_FALSE(Rect(1, 1, 4, 6).IsInside(r));
    EXPECT_TRUE(Rect(1, 1, 3, 4).SameSize(Rect(10, 20, 12, 23)));
    EXPECT_EQ(Rect(5, 6, 8, 10).AtOrigin(), Rect(0, 0, 3, 4));
    EXPECT_TRUE(Rect().IsEmpty());
    EXPECT_TRUE(Rect(5, 0, 2, 9).IsEmpty());
}

// ---- Moving and scaling ---------------------------------------------------

TEST(RectMoveAndScale, IntegerOperations)
{
    Rect r(1, 2, 3, 4);
    r.Offset(IntPoint(10, -10));
    EXPECT_EQ(r, Rect(11, -8, 13, -6));
    EXPECT_EQ(Rect(0, 0, 10, 10).Inflated(-2), Rect(2, 2, 8, 8));
    EXPECT_EQ(Rect(0, 0, 10, 10).InflatedXY(1, 3), Rect(-1, -3, 11, 13));
    Rect m(-3, 1, 5, 7);
    m *= 2;
    EXPECT_EQ(m, Rect(-6, 2, 10, 14));
    Rect d(-7, 7, 9, 10);
    d /= 2;
    EXPECT_EQ(d, Rect(-3, 3, 4, 5)); // truncation toward zero
    Rect up(-3, 3, 5, 8);
    up.DivideRoundUp(2);
    EXPECT_EQ(up, Rect(-1, 2, 3, 4)); // (-3 + 1) / 2 = -1
    // Left and top round up while right and bottom round down, so the result never reaches past
    // the exact quotient: 1/4 and 3/4 become 1, 9/4 and 8/4 become 2.
    Rect in(1, 3, 9, 8);
    in.DivideInward(4);
    EXPECT_EQ(in, Rect(1, 1, 2, 2));
    Rect zero(1, 2, 3, 4);
    // Division by zero is defined to leave the rect as it was.
    zero /= 0;
    EXPECT_EQ(zero, Rect(1, 2, 3, 4));
}

TEST(RectMoveAndScale, RealOperations)
{
    EXPECT_EQ(Rect(-3, 1, 5, 7).Scaled(0.5), Rect(-1, 1, 3, 4)); // floor(-1.5 + 0.5) = -1
    Rect o(-3, 1, 5, 7);
    // The exact quotients are -1.5, 0.5, 2.5 and 3.5. Left and top take the floor, right and
    // bottom the ceiling, so the result covers the exact rect.
    o.DivideOutward(2.0);
    EXPECT_EQ(o, Rect(-2, 0, 3, 4));
    Rect xy(-3, 1, 5, 7);
    xy.DivideOutwardXY(2.0, 4.0);
    EXPECT_EQ(xy, Rect(-2, 0, 3, 2));
    // A quarter turn sends (x, y) to (-y, x), so 10 x 4 becomes 4 x 10. The cosine of this double
    // is about 6e-17, not 0, which leaves x slightly above 0 for corner (10, 0), and rounding
    // outward makes it 1.
    Rect rot(0, 0, 10, 4);
    rot.RotateAbout(1.5707963267948966, IntPoint(0, 0));
    EXPECT_EQ(rot, Rect(-4, 0, 1, 10)); // ceil of a tiny positive x at the corner
    Rect same(2, 3, 7, 9);
    same.RotateAbout(0.0, IntPoint(100, -100));
    EXPECT_EQ(same, Rect(2, 3, 7, 9));
}

TEST(RectPoints, ClampAndReflect)
{
    const Rect r(0, 0, 10, 10);
    EXPECT_EQ(r.ClampPoint(IntPoint(-5, 12)), IntPoint(0, 9));
    EXPECT_EQ(r.ReflectIntPoint(IntPoint(-3, 4)), IntPoint(3, 4));
    // The mirror is the last pixel, 9, not the edge at 10: 2 * 9 - 12 = 6.
    EXPECT_EQ(r.ReflectIntPoint(IntPoint(12, 4)), IntPoint(6, 4));
    // x goes from -30 to 30 and is clamped to 9; y goes from 40 to 18 - 40 = -22 and is clamped to
    // 0.
    EXPECT_EQ(r.ReflectIntPoint(IntPoint(-30, 40)), IntPoint(9, 0)); // mirrored once, then clamped
    EXPECT_EQ(r.ReflectPoint(DoublePoint(-0.5, 9.5)), DoublePoint(0.5, 8.5)); // 9.5 lies past the last row 9
    EXPECT_EQ(r.ReflectPoint(DoublePoint(4.25, 8.75)), DoublePoint(4.25, 8.75));
    EXPECT_EQ(r.ReflectPoint(DoublePoint(-30.0, 2.0)), DoublePoint(9.0, 2.0));
}

TEST(RectPoints, WrapPoint)
{
    const Rect r(10, -5, 20, 5);
    EXPECT_EQ(r.WrapPoint(IntPoint(12, 0)), IntPoint(12, 0));
    EXPECT_EQ(r.WrapPoint(IntPoint(20, 5)), IntPoint(10, -5));
    EXPECT_EQ(r.WrapPoint(IntPoint(9, -6)), IntPoint(19, 4));
    // Far and negative offsets must wrap too, although % in C++ keeps the sign of the dividend.
    // For x, -1000001 - 10 leaves -1 modulo 10, which counts as 9 and gives 19; for y, 1000003 + 5
    // leaves 8 and gives 3.
    EXPECT_EQ(r.WrapPoint(IntPoint(-1000001, 1000003)), IntPoint(19, 3));
    EXPECT_EQ(Rect(3, 3, 3, 3).WrapPoint(IntPoint(8, 9)), IntPoint(3, 3)); // no period: defined
}

TEST(DoubleRectTest, Operations)
{
    DoubleRect d(0, 0, 1, 1);
    d.Include(DoublePoint(-2, 3));
    EXPECT_EQ(d, DoubleRect(-2, 0, 1, 3));
    d.Inflate(0.5);
    EXPECT_EQ(d, DoubleRect(-2.5, -0.5, 1.5, 3.5));
    d.InflateXY(1, 0);
    EXPECT_EQ(d, DoubleRect(-3.5, -0.5, 2.5, 3.5));

    // Turning 4 x 2 about its centre (2, 1) gives 2 x 4 around the same point. A tolerance is
    // needed because the sine and cosine are inexact.
    DoubleRect c(0, 0, 4, 2);
    c.RotateAboutCenter(1.5707963267948966);
    EXPECT_NEAR(c.left, 1, 1e-12);
    EXPECT_NEAR(c.top, -1, 1e-12);
    EXPECT_NEAR(c.right, 3, 1e-12);
    EXPECT_NEAR(c.bottom, 3, 1e-12);
}

TEST(RectMappingTest, Ratios)
{
    // Ratios use the distance between first and last pixels, size minus one: 20 / 10 and 8 / 4.
    // That way the last source pixel (10, 4) maps exactly onto the last target pixel (120, 108).
    const RectMapping m(Rect(0, 0, 11, 5), Rect(100, 100, 121, 109));
    EXPECT_DOUBLE_EQ(m.xRatio, 2.0);
    EXPECT_DOUBLE_EQ(m.yRatio, 2.0);
    EXPECT_DOUBLE_EQ(m.xInverse, 0.5);
    EXPECT_DOUBLE_EQ(m.yInverse, 0.5);
    EXPECT_EQ(m.Map(DoublePoint(10, 4)), DoublePoint(120, 108));
    EXPECT_EQ(m.Unmap(DoublePoint(120, 108)), DoublePoint(10, 4));

    // A side one pixel long has a span of 0. Where that span would be the divisor, the ratio is
    // set to 0.5; yRatio divides 0 by 9 and stays a true 0.
    const RectMapping thin(Rect(3, 0, 4, 10), Rect(0, 0, 1, 1));
    EXPECT_DOUBLE_EQ(thin.xRatio, 0.5);
    EXPECT_DOUBLE_EQ(thin.yRatio, 0.0);
    EXPECT_DOUBLE_EQ(thin.xInverse, 0.5);
    EXPECT_DOUBLE_EQ(thin.yInverse, 0.5);
}

} // namespace
} // namespace didora
