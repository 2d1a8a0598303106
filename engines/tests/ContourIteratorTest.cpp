/*
 * Checks the walk that stops at each 2 x 2 cell of samples straddling a threshold, on 8-bit,
 * 16-bit and float masks. Walk drives the iterator from BeginRect through Next until IsValid turns
 * false, testing corners and flags at every stop, and returns the cells in the order met.
 * ExpectedCells finds the same list by brute force from the image alone, so the two can be
 * compared whole. The other tests pin down hand-worked cells, progress values, empty rectangles
 * and NaN.
 */
#include "engines/ContourIterator.h"

#include "engines/tests/MaskFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace didora {
namespace {

using namespace testing_masks;

struct Cell {
    int x;
    int y;
    bool atLineStart;
    // Takes in the flag as well, so comparing two vectors of cells checks positions, order and
    // line starts at once.
    bool operator==(const Cell& o) const { return x == o.x && y == o.y && atLineStart == o.atLineStart; }
};

// Callers name T themselves: a literal such as 127 is an int and would clash with the mask's type
// in deduction. The checks are EXPECT_, since a fatal ASSERT_ needs a function returning void; a
// mismatch is therefore reported and the walk goes on.
template <typename T>
std::vector<Cell> Walk(const SingleChannelImage<T>& image, T threshold, const Rect& rect, ProgressUpdateSink* sink = nullptr,
                       double from = 0.0, double to = 1.0)
{
    ContourIterator<T> it(image, threshold);
    it.BeginRect(rect, sink, from, to);
    std::vector<Cell> cells;
    while (it.IsValid()) {
        // The corner pointers and flags describe the cell at (x, y).
        const T tl = image.GetValue(IntPoint(it.x, it.y));
        const T tr = image.GetValue(IntPoint(it.x + 1, it.y));
        const T bl = image.GetValue(IntPoint(it.x, it.y + 1));
        const T br = image.GetValue(IntPoint(it.x + 1, it.y + 1));
        EXPECT_EQ(*it.topLeft, tl);
        EXPECT_EQ(*it.topRight, tr);
        EXPECT_EQ(*it.bottomLeft, bl);
        EXPECT_EQ(*it.bottomRight, br);
        EXPECT_EQ(it.topLeftAbove, tl > threshold);
        EXPECT_EQ(it.topRightAbove, tr > threshold);
        EXPECT_EQ(it.bottomLeftAbove, bl > threshold);
        EXPECT_EQ(it.bottomRightAbove, br > threshold);
        // Recorded before Next(), which moves x, y and the flag on to the following cell.
        cells.push_back(Cell{it.x, it.y, it.AtLineStart()});
        it.Next();
    }
    return cells;
}

// The walk written out cell by cell: edges at the image's left and top move
// one cell outward, later rows start one cell further left.
template <typename T>
std::vector<Cell> ExpectedCells(const SingleChannelImage<T>& image, T threshold, const Rect& rect)
{
    std::vector<Cell> cells;
    // Has to come before the widening below: Rect(0, 0, 0, 6) at the image's left edge would
    // otherwise become one column wide and yield cells.
    if (rect.IsEmpty())
        return cells;
    Rect r = rect;
    if (r.left == image.Bounds().left)
        --r.left;
    if (r.top == image.Bounds().top)
        --r.top;
    for (int y = r.top; y < r.bottom; ++y) {
        // For Rect(6, 1, 7, 8) row 1 holds only x = 6, and rows 2 to 7 hold x = 5 and 6. Where the
        // left edge was moved outward, the extra column has both its sample columns outside the
        // image, so its cells are uniform and drop out below.
        for (int x = (y == r.top ? r.left : r.left - 1); x < r.right; ++x) {
            const bool a = image.GetValue(IntPoint(x, y)) > threshold;
            const bool b = image.GetValue(IntPoint(x + 1, y)) > threshold;
            const bool c = image.GetValue(IntPoint(x, y + 1)) > threshold;
            const bool d = image.GetValue(IntPoint(x + 1, y + 1)) > threshold;
            if (!(a == b && a == c && a == d))
                cells.push_back(Cell{x, y, y != r.top && x == r.left - 1});
        }
    }
    return cells;
}

TEST(ContourIteratorTest, UniformImageYieldsNoCell)
{
    auto zeros = MakeMask<unsigned char>(Rect(0, 0, 8, 6));
    ContourIterator<unsigned char> it(*zeros, 127);
    it.Begin();
    EXPECT_FALSE(it.IsValid());

    // All above the threshold, the outside value included.
    auto full = MakeMask<unsigned short>(Rect(-3, -2, 5, 4), 32768);
    // Without this the cells along the border could mix 32768 with a lower outside value and
    // straddle the threshold.
    full->outsideValue = 32768;
    ContourIterator<unsigned short> it16(*full, 16384);
    it16.Begin();
    EXPECT_FALSE(it16.IsValid());
}

TEST(ContourIteratorTest, SampleEqualToTheThresholdIsNotAbove)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 6, 6));
    Set<unsigned char>(*mask, 2, 2, 127);
    EXPECT_TRUE(Walk<unsigned char>(*mask, 127, Rect(1, 1, 5, 5)).empty());
    Set<unsigned char>(*mask, 2, 2, 128);
    // No flag is set, not even for (1, 2): row 2 starts one cell left of the rectangle, at x = 0,
    // and that cell is uniform.
    const auto cells = Walk<unsigned char>(*mask, 127, Rect(1, 1, 5, 5));
    // The four cells around the pixel.
    const std::vector<Cell> expected = {{1, 1, false}, {2, 1, false}, {1, 2, false}, {2, 2, false}};
    EXPECT_EQ(cells, expected);
}

TEST(ContourIteratorTest, WalksFollowTheCellOrderForEveryRectangle)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 12, 10));
    // A shape touching the left and top edges, one touching the right and
    // bottom edges, and a lone pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            Set<unsigned char>(*mask, x, y, 255);
    for (int y = 7; y < 10; ++y)
        for (int x = 9; x < 12; ++x)
            Set<unsigned char>(*mask, x, y, 200);
    // In the "one column" case this pixel gives (5, 4), (6, 4), (5, 5) and (6, 5), with the flag
    // set on the two cells at x = 5. In the "one row" case it gives (5, 5) and (6, 5), both
    // unflagged, because the first row has no extra cell.
    Set<unsigned char>(*mask, 6, 5, 255);
    struct Case {
        const char* name;
        Rect rect;
    };
    const Case cases[] = {
        {"whole image", Rect(0, 0, 12, 10)},
        {"inner", Rect(2, 2, 9, 8)},
        {"touching left only", Rect(0, 3, 7, 9)},
        {"touching top only", Rect(4, 0, 12, 6)},
        {"one column", Rect(6, 1, 7, 8)},
        {"one row", Rect(1, 5, 11, 6)},
    };
    for (const Case& c : cases) {
        const auto actual = Walk<unsigned char>(*mask, 127, c.rect);
        const auto expected = ExpectedCells<unsigned char>(*mask, 127, c.rect);
        EXPECT_EQ(actual, expected) << c.name;
    }
}

TEST(ContourIteratorTest, ShapeOnTheBorderGivesAClosedContour)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 5, 4), 255);
    const auto cells = Walk<unsigned char>(*mask, 127, mask->Bounds());
    // The ring of straddling cells: x from -1 to 4, y from -1 to 3.
    int expectedCount = 0;
    for (int y = -1; y < 4; ++y)
        for (int x = -1; x < 5; ++x)
            if (x == -1 || y == -1 || x == 4 || y == 3)
                ++expectedCount;
    // 6 x 5 cells less the 4 x 3 uniform ones inside make 18.
    EXPECT_EQ(static_cast<int>(cells.size()), expectedCount);
    EXPECT_EQ(cells.front().x, -1);
    EXPECT_EQ(cells.front().y, -1);
    EXPECT_EQ(cells.back().x, 4);
    EXPECT_EQ(cells.back().y, 3);
}

TEST(ContourIteratorTest, InnerWalkReadsTheColumnLeftOfItsRectangleFromTheSecondRow)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 10, 10));
    // Only column 2 is selected; the walk starts at column 3.
    for (int y = 0; y < 10; ++y)
        Set<unsigned char>(*mask, 2, y, 255);
    const auto cells = Walk<unsigned char>(*mask, 127, Rect(3, 3, 8, 7));
    // Rows 4..6 report their first cell (x = 2, left corners in column 2);
    // row 3 starts at x = 3 and reports nothing.
    const std::vector<Cell> expected = {{2, 4, true}, {2, 5, true}, {2, 6, true}};
    EXPECT_EQ(cells, expected);
}

TEST(ContourIteratorTest, ProgressOncePerRowAndNeverBeyondTheRange)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 6, 4));
    // Only cell rows 0 and 1 touch this pixel, so the five reports expected below include rows in
    // which no cell is found.
    Set<unsigned char>(*mask, 2, 1, 255);
    RecordingSink sink;
    Walk<unsigned char>(*mask, 127, mask->Bounds(), &sink, 0.2, 0.6);
    // Rows -1 .. 3 of cells: five row changes.
    ASSERT_EQ(sink.values.size(), 5u);
    for (size_t i = 0; i < sink.values.size(); ++i) {
        EXPECT_GE(sink.values[i], 0.2);
        // An exact bound, unlike EXPECT_DOUBLE_EQ below, which allows a few units in the last
        // place: a last value rounded just above 0.6 fails here.
        EXPECT_LE(sink.values[i], 0.6);
        if (i > 0) {
            EXPECT_GT(sink.values[i], sink.values[i - 1]);
        }
    }
    EXPECT_DOUBLE_EQ(sink.values.back(), 0.6);
    // First row: 7 cells (x = -1 .. 5) of a total of 7 x 5.
    EXPECT_DOUBLE_EQ(sink.values.front(), 0.2 + 0.4 * (7.0 / 35.0));
}

TEST(ContourIteratorTest, EmptyRectangleYieldsNoCellAndNoProgress)
{
    auto mask = MakeMask<unsigned char>(Rect(0, 0, 6, 6));
    // A set corner pixel makes the border cells around it straddle, so an empty rectangle that was
    // widened before being tested for emptiness would show up as a valid cell.
    Set<unsigned char>(*mask, 0, 0, 255);
    RecordingSink sink;
    // The third rectangle is inverted, with its right edge left of its left edge, and must count
    // as empty too.
    for (const Rect& r : {Rect(0, 0, 0, 6), Rect(0, 0, 6, 0), Rect(3, 3, 2, 5), Rect(0, 0, 0, 0)}) {
        ContourIterator<unsigned char> it(*mask, 127);
        it.BeginRect(r, &sink, 0.0, 1.0);
        EXPECT_FALSE(it.IsValid());
    }
    EXPECT_TRUE(sink.values.empty());
}

TEST(ContourIteratorTest, FloatNaNCountsAsNotAbove)
{
    auto mask = MakeMask<float>(Rect(0, 0, 5, 5), 0.0f);
    Set<float>(*mask, 2, 2, std::numeric_limits<float>::quiet_NaN());
    // Every ordered comparison with NaN is false, so a test turned round to !(value <= threshold)
    // would report four cells here. Walk compares corner values with ==, which NaN fails, so it
    // suits a NaN sample only while no reported cell touches it.
    EXPECT_TRUE(Walk<float>(*mask, 0.5f, Rect(1, 1, 4, 4)).empty());
    // The same pixel above the threshold gives its four cells, which shows that the walk does
    // reach it.
    Set<float>(*mask, 2, 2, 0.75f);
    EXPECT_EQ(Walk<float>(*mask, 0.5f, Rect(1, 1, 4, 4)).size(), 4u);
}

TEST(ContourIteratorTest, SixteenBitWalkMatchesTheCellOrder)
{
    auto mask = MakeMask<unsigned short>(Rect(-4, -3, 9, 8));
    uint32_t state = 99u;
    // A fixed seed gives the same mask on each run. Values run from 0 to 32768, about half of them
    // above 16384, so straddling cells are dense. The upper bits are taken because the low bits of
    // such a generator repeat after short periods.
    FillWith<unsigned short>(*mask, [&state](int, int) {
        state = state * 1664525u + 1013904223u;
        return static_cast<unsigned short>((state >> 16) % 32769u);
    });
    // With the image's corner at (-4, -3), the first rectangle widens at the left and top, the
    // second at neither, and the third at the left only; an edge test against 0 instead of the
    // image's bounds would fail.
    for (const Rect& r : {mask->Bounds(), Rect(-2, -1, 7, 6), Rect(-4, 0, 3, 8)}) {
        EXPECT_EQ((Walk<unsigned short>(*mask, 16384, r)), (ExpectedCells<unsigned short>(*mask, 16384, r)));
    }
}

} // namespace
} // namespace didora
