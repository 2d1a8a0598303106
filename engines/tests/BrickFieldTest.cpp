/*
 * Tests how a brick field turns a sample point into a course, a column, a position within the
 * brick, a distance to the nearest joint and a brick identity. A table of width factors and
 * offsets per bond drives a small model of the expected cell, which is compared with CellAt on
 * positive and negative courses. Further tests cover fitting whole bricks into a tile, repetition
 * at the tile period, equal walls from equal seeds, and fallback for unknown patterns and unusable
 * sizes.
 */
#include "engines/BrickField.h"
#include "engines/tests/FieldTestModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tiling and bad-size tests loop over this list, so a bond that is missing here is not covered
// by them.
const int32_t kAllPatterns[] = {BrickField::kRunning, BrickField::kOneThirdRunning, BrickField::kStack,
                                BrickField::kCommon,  BrickField::kEnglish,         BrickField::kDutch,
                                BrickField::kBoards};

// Width factor k and course offset o of each bond, course by course.
struct BondCase {
    int32_t pattern;
    int row;
    // Bricks per stretcher width: 2 means that the course is laid in half-width bricks.
    double k;
    // Added after the multiplication by k, so it counts in bricks of that course. An English
    // header course with k = 2 and o = 0.5 is shifted by only a quarter of a stretcher.
    double o;
};

// The sign of an offset matters even where the joints coincide, because it changes the column
// number and with it the brick's identity. Running courses 1 and -1 use 0.5 and -0.5, while Dutch
// course -1 uses +0.5.
const BondCase kBonds[] = {
    {BrickField::kStack, 0, 1, 0},
    {BrickField::kStack, 1, 1, 0},
    {BrickField::kStack, -1, 1, 0},
    {BrickField::kRunning, 0, 1, 0},
    {BrickField::kRunning, 1, 1, 0.5},
    {BrickField::kRunning, -1, 1, -0.5},
    {BrickField::kRunning, 2, 1, 0},
    {BrickField::kRunning, -2, 1, 0},
    {BrickField::kOneThirdRunning, 0, 1, 0},
    {BrickField::kOneThirdRunning, 1, 1, 1.0 / 3},
    {BrickField::kOneThirdRunning, -1, 1, -1.0 / 3},
    {BrickField::kOneThirdRunning, 4, 1, 0},
    {BrickField::kEnglish, 0, 1, 0},
    {BrickField::kEnglish, 1, 2, 0.5},
    {BrickField::kEnglish, -1, 2, -0.5},
    {BrickField::kEnglish, 2, 1, 0},
    {BrickField::kDutch, 0, 1, 0},
    {BrickField::kDutch, 1, 2, 0.5},
    {BrickField::kDutch, 2, 1, 0.5},
    {BrickField::kDutch, 3, 2, 0.5},
    {BrickField::kDutch, 4, 1, 0},
    {BrickField::kDutch, -1, 2, 0.5},
    {BrickField::kDutch, -2, 1, 0.5},
    {BrickField::kDutch, -3, 2, 0.5},
    {BrickField::kDutch, -4, 1, 0},
    {BrickField::kCommon, 0, 2, 0.5},
    {BrickField::kCommon, 1, 1, 0.5},
    {BrickField::kCommon, 2, 1, 0},
    {BrickField::kCommon, 3, 1, 0.5},
    {BrickField::kCommon, 5, 1, 0.5},
    {BrickField::kCommon, 6, 2, 0.5},
    {BrickField::kCommon, 12, 2, 0.5},
    {BrickField::kCommon, -1, 1, -0.5},
    {BrickField::kCommon, -6, 2, 0.5},
    {BrickField::kBoards, 0, 1, 0.5},
    {BrickField::kBoards, 1, 1, 0.5},
    {BrickField::kBoards, -1, 1, 0.5},
};

TEST(BrickField, SevenBondsLayTheirCourses)
{
    const double cw = 40, rh = 20;
    for (const BondCase& c : kBonds) {
        SCOPED_TRACE(FourCCToString(c.pattern) + " course " + std::to_string(c.row));
        const BrickField field(DoublePoint(cw, rh), c.pattern, 9, 1.0, false, IntPoint(0, 0));
        const fieldmodel::Tables tables(9, 256);
        ASSERT_EQ(field.pattern, c.pattern);
        const double y = c.row * rh + 5;  // a quarter down the course
        // Negative positions are included because the column has to be rounded down, not towards
        // zero.
        for (double x : {13.0, -27.0, 0.0, 101.5, -400.25}) {
            BrickCell cell;
            field.CellAt(DoublePoint(x, y), cell);
            // Position along the course in units of its own bricks. For x = -27 on English course
            // 1: -0.675 * 2 + 0.5 = -0.85, so the column is -1, the fraction 0.15, the joint
            // distance 0.15 / 2 = 0.075 and the centre (-1 + 0.5 - 0.5) * 40 / 2 = -20.
            const double X = x / cw * c.k + c.o;
            const int column = static_cast<int>(std::floor(X));
            const double fx = X - column;
            EXPECT_EQ(cell.row, c.row);
            EXPECT_EQ(cell.column, column) << "x " << x;
            EXPECT_NEAR(cell.fractionX, fx, 1e-12);
            EXPECT_DOUBLE_EQ(cell.fractionY, 0.25);
            // Dividing by k turns the distance back into stretcher widths, so a joint has the same
            // thickness on header and stretcher courses.
            EXPECT_NEAR(cell.jointDistanceX, std::min(fx, 1 - fx) / c.k, 1e-12);
            EXPECT_DOUBLE_EQ(cell.jointDistanceY, 0.25);
            EXPECT_NEAR(cell.centre.x, (column + 0.5 - c.o) * cw / c.k, 1e-9);
            EXPECT_DOUBLE_EQ(cell.centre.y, (c.row + 0.5) * rh);
            // The identity comes from the seeded tables alone, by column and course; the model is
            // built with the field's seed, 9.
            EXPECT_EQ(cell.brickId, tables.Hash(column, c.row));
            // The centre lies inside its own brick.
            BrickCell atCentre;
            // Feeding the centre back in checks that it uses the same offset and width factor as
            // the column; a mismatch would land in another brick or away from fraction 0.5.
            field.CellAt(cell.centre, atCentre);
            EXPECT_EQ(atCentre.column, cell.column);
            EXPECT_EQ(atCentre.row, cell.row);
            EXPECT_NEAR(atCentre.fractionX, 0.5, 1e-9);
        }
    }
}

TEST(BrickField, JointsOfNamedBonds)
{
    BrickCell a, b;
    // Stack: joints at multiples of the brick width on every course.
    const BrickField stack(DoublePoint(40, 20), BrickField::kStack, 1, 1.0, false, IntPoint(0, 0));
    for (int row : {-3, 0, 5}) {
        stack.CellAt(DoublePoint(80, row * 20 + 3), a);
        EXPECT_EQ(a.jointDistanceX, 0.0);
    }
    // Running: course -1 has the joints of course 1, column numbers one lower.
    const BrickField running(DoublePoint(40, 20), BrickField::kRunning, 1, 1.0, false, IntPoint(0, 0));
    // 13 / 40 = 0.325. Course 1 adds 0.5 and gives 0.825 in column 0; course -1 subtracts 0.5 and
    // gives -0.175, which is fraction 0.825 in column -1.
    running.CellAt(DoublePoint(13, 25), a);
    running.CellAt(DoublePoint(13, -15), b);
    EXPECT_NEAR(a.fractionX, b.fractionX, 1e-12);
    EXPECT_EQ(a.column, b.column + 1);
    // One-third running: course -1 is shifted the other way from course 1.
    const BrickField third(DoublePoint(30, 20), BrickField::kOneThirdRunning, 1, 1.0, false, IntPoint(0, 0));
    third.CellAt(DoublePoint(20, 25), a);  // X = 2/3 + 1/3 = 1: a joint
    // Rounding may put X just below or just above 1, but the distance to the joint is near zero on
    // both sides, so only the distance is checked and not the column.
    EXPECT_NEAR(a.jointDistanceX, 0.0, 1e-12);
    third.CellAt(DoublePoint(20, -15), b);  // X = 2/3 - 1/3
    EXPECT_NEAR(b.jointDistanceX, 1.0 / 3, 1e-12);
    // English: header courses of half-width bricks shifted by a quarter stretcher;
    // the joint distance stays in stretcher widths.
    const BrickField english(DoublePoint(40, 20), BrickField::kEnglish, 1, 1.0, false, IntPoint(0, 0));
    // On this header course X = x / 40 * 2 + 0.5. The three samples at 10, 20 and 30 give 1.0, 1.5
    // and 2.0: a joint, the middle of column 1 (0.5 / 2 = 0.25 stretchers from a joint) and the
    // start of column 2.
    english.CellAt(DoublePoint(10, 25), a);
    EXPECT_EQ(a.jointDistanceX, 0.0);
    english.CellAt(DoublePoint(20, 25), a);
    EXPECT_DOUBLE_EQ(a.jointDistanceX, 0.25);
    english.CellAt(DoublePoint(30, 25), b);
    EXPECT_EQ(b.column, a.column + 1);
}

TEST(BrickField, TileFitPerPattern)
{
    struct Case {
        int32_t pattern;
        DoublePoint brick;
        IntPoint tile;
        int bricks, courses;
    };
    // Bonds that repeat over several courses need a whole number of repeats in the tile, and the
    // brick count grows with the courses to keep the bricks' proportions. With 30 / 25 = 1.2
    // courses, Dutch goes up to 4; 400 / 60 = 6.67 bricks times 4 / 1.2 is 22.2, so 22. At height
    // 300 the 12 courses already fit the listed bonds and 7 bricks remain.
    const Case cases[] = {
        {BrickField::kBoards, DoublePoint(60, 25), IntPoint(400, 300), 7, 12},
        {BrickField::kStack, DoublePoint(60, 25), IntPoint(400, 300), 7, 12},
        {BrickField::kRunning, DoublePoint(60, 25), IntPoint(400, 300), 7, 12},
        {BrickField::kDutch, DoublePoint(60, 25), IntPoint(400, 300), 7, 12},
        {BrickField::kCommon, DoublePoint(60, 25), IntPoint(400, 300), 7, 12},
        {BrickField::kBoards, DoublePoint(60, 25), IntPoint(400, 30), 7, 2},
        {BrickField::kStack, DoublePoint(60, 25), IntPoint(400, 30), 7, 1},
        {BrickField::kRunning, DoublePoint(60, 25), IntPoint(400, 30), 11, 2},
        {BrickField::kOneThirdRunning, DoublePoint(60, 25), IntPoint(400, 30), 11, 2},
        {BrickField::kEnglish, DoublePoint(60, 25), IntPoint(400, 30), 11, 2},
        {BrickField::kDutch, DoublePoint(60, 25), IntPoint(400, 30), 22, 4},
        {BrickField::kCommon, DoublePoint(60, 25), IntPoint(400, 30), 33, 6},
        {BrickField::kBoards, DoublePoint(40, 20), IntPoint(333, 97), 8, 5},
        {BrickField::kRunning, DoublePoint(40, 20), IntPoint(333, 97), 7, 4},
        {BrickField::kCommon, DoublePoint(40, 20), IntPoint(333, 97), 10, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FourCCToString(c.pattern));
        // The scale must not change how many bricks fit; it only shrinks the cell, for example 400
        // / 7 at scale 1 and half of that at scale 2.
        for (double scale : {1.0, 2.0}) {
            const BrickField field(c.brick, c.pattern, 4, scale, true, c.tile);
            EXPECT_EQ(field.brickGrid, Rect(0, 0, c.bricks, c.courses));
            EXPECT_DOUBLE_EQ(field.cellWidth, static_cast<double>(c.tile.x) / c.bricks / scale);
            EXPECT_DOUBLE_EQ(field.rowHeight, static_cast<double>(c.tile.y) / c.courses / scale);
        }
    }
    // A fitted Dutch wall of any height has a positive multiple of four courses.
    for (int h = 1; h < 700; h += 7) {
        // The lowest heights hold far less than one course of 11, which would round to none; the
        // fit still has to give one full repeat.
        const BrickField dutch(DoublePoint(30, 11), BrickField::kDutch, 4, 1.0, true, IntPoint(256, h));
        EXPECT_EQ(dutch.brickGrid.bottom % 4, 0) << h;
        EXPECT_GE(dutch.brickGrid.bottom, 4);
    }
    // Untiled fields keep the brick size.
    const BrickField plain(DoublePoint(60, 25), BrickField::kDutch, 4, 2.0, false, IntPoint(400, 30));
    EXPECT_EQ(plain.cellWidth, 30.0);
    EXPECT_EQ(plain.rowHeight, 12.5);
}

TEST(BrickField, TileableWallsRepeatWithTheirColours)
{
    for (int32_t pattern : kAllPatterns) {
        SCOPED_TRACE(FourCCToString(pattern));
        for (double scale : {1.0, 2.0}) {
            const BrickField field(DoublePoint(60, 25), pattern, 15, scale, true, IntPoint(400, 300));
            // The tile measured in the field's own coordinates; at scale 2 the wall repeats after
            // 200 by 150.
            const double px = 400 / scale, py = 300 / scale;
            // Counts the samples that pass the joint test below, so that the loop cannot succeed
            // by skipping nearly everything.
            int compared = 0;
            for (double y = 0.5; y < py; y += 3.7) {
                for (double x = 0.25; x < px; x += 4.3) {
                    BrickCell a, b, c;
                    field.CellAt(DoublePoint(x, y), a);
                    field.CellAt(DoublePoint(x + px, y), b);
                    field.CellAt(DoublePoint(x + 2 * px, y + py), c);
                    if (a.jointDistanceX < 1e-6 || a.jointDistanceY < 1e-6)
                        continue;  // on a joint rounding may pick either brick
                    ++compared;
                    ASSERT_EQ(a.brickId, b.brickId) << x << "," << y;
                    ASSERT_EQ(a.brickId, c.brickId) << x << "," << y;
                    ASSERT_NEAR(a.fractionX, b.fractionX, 1e-9);
                    ASSERT_NEAR(a.jointDistanceY, c.jointDistanceY, 1e-9);
                }
            }
            EXPECT_GT(compared, 1000);
            // Column B carries the identity of column 0, course C that of course 0.
            BrickCell first, wrapped;
            // The point keeps clear of joints in each bond: by the kBonds table, X on course 0 is
            // 0.3, or 0.8 for kBoards and 1.1 for kCommon. The second point is moved by the whole
            // grid, counted in cells instead of pixels.
            field.CellAt(DoublePoint(0.3 * field.cellWidth, 0.5 * field.rowHeight), first);
            field.CellAt(DoublePoint(0.3 * field.cellWidth + field.brickGrid.right * field.cellWidth,
                                     0.5 * field.rowHeight + field.brickGrid.bottom * field.rowHeight),
                         wrapped);
            EXPECT_EQ(first.brickId, wrapped.brickId);
        }
    }
}

TEST(BrickField, SameSeedSameWallAndTablesInDrawOrder)
{
    const fieldmodel::Tables tables(-21, 256);
    const BrickField a(DoublePoint(50, 20), BrickField::kEnglish, -21, 1.0, false, IntPoint(0, 0));
    const BrickField b(DoublePoint(50, 20), BrickField::kEnglish, -21, 1.0, false, IntPoint(0, 0));
    // Comparing entry by entry also pins the order of the random draws; the same values in other
    // places would give every seed a different wall.
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(a.permutation[i], tables.permutation[i]);
        ASSERT_EQ(a.hashTable[i], tables.hash[i]);
    }
    for (int y = -100; y < 100; y += 7) {
        for (int x = -100; x < 100; x += 9) {
            BrickCell ca, cb;
            a.CellAt(DoublePoint(x, y), ca);
            b.CellAt(DoublePoint(x, y), cb);
            ASSERT_EQ(ca.brickId, cb.brickId);
            ASSERT_EQ(ca.fractionX, cb.fractionX);
        }
    }
}

TEST(BrickField, UnknownPatternsAndBadSizesStaySafe)
{
    const BrickField unknown(DoublePoint(40, 20), FourCC("XXXX"), 1, 1.0, true, IntPoint(200, 100));
    EXPECT_EQ(unknown.pattern, BrickField::kRunning);
    // A small number is not one of the pattern codes and must end in the same fallback as an
    // unknown code.
    const BrickField legacyIndex(DoublePoint(40, 20), 3, 1, 1.0, false, IntPoint(0, 0));
    EXPECT_EQ(legacyIndex.pattern, BrickField::kRunning);

    struct Case {
        DoublePoint brick;
        double scale;
        bool tileable;
        IntPoint tile;
    };
    // Zero, negative and NaN sizes or scales, and empty or negative tiles. The last case asks for
    // about 9e300 bricks across a tile of 9, far beyond an int, and for almost no courses down it.
    const Case cases[] = {
        {DoublePoint(0, 0), 1.0, false, IntPoint(0, 0)},     {DoublePoint(-10, 5), 1.0, true, IntPoint(100, 100)},
        {DoublePoint(kNaN, kNaN), 1.0, true, IntPoint(100, 100)}, {DoublePoint(40, 20), 0.0, false, IntPoint(0, 0)},
        {DoublePoint(40, 20), kNaN, true, IntPoint(100, 100)}, {DoublePoint(40, 20), 1.0, true, IntPoint(0, 0)},
        {DoublePoint(40, 20), 1.0, true, IntPoint(-50, 30)},  {DoublePoint(1e-300, 1e300), 1.0, true, IntPoint(9, 9)},
    };
    for (const Case& c : cases) {
        for (int32_t pattern : kAllPatterns) {
            const BrickField field(c.brick, pattern, 1, c.scale, c.tileable, c.tile);
            // Positions are measured in these cells, so a zero, negative or infinite size would
            // spoil each later lookup.
            EXPECT_TRUE(field.cellWidth > 0 && std::isfinite(field.cellWidth));
            EXPECT_TRUE(field.rowHeight > 0 && std::isfinite(field.rowHeight));
            // The far point gives cell numbers beyond 32 bits for ordinary brick sizes, and NaN
            // has no cell at all. Both must still give an id that can index a table of 256
            // entries.
            for (const DoublePoint& p : {DoublePoint(0, 0), DoublePoint(-1e15, 3e15), DoublePoint(kNaN, 1)}) {
                BrickCell cell;
                field.CellAt(p, cell);
                EXPECT_GE(cell.brickId, 0);
                EXPECT_LT(cell.brickId, 256);
                EXPECT_TRUE(std::isfinite(cell.jointDistanceX) && std::isfinite(cell.centre.x));
            }
        }
    }
}

} // namespace
} // namespace didora
