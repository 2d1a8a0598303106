// The five drag rules of a quadrilateral outline, on the 10 x 10 square
// p0 (0, 0), p1 (10, 0), p2 (0, 10), p3 (10, 10), with the worked values of
// each rule, and degenerate figures that must come back unchanged.

#include "ui/inpreview/QuadrilateralConstrainers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace didora {
namespace {

// The corners are given row by row, not around the outline. Swapping the last two arguments of a
// square gives a crossed figure.
Quadrilateral Quad(QPointF p0, QPointF p1, QPointF p2, QPointF p3)
{
    Quadrilateral q;
    q.p0 = p0;
    q.p1 = p1;
    q.p2 = p2;
    q.p3 = p3;
    return q;
}

const Quadrilateral kSquare = Quad({0, 0}, {10, 0}, {0, 10}, {10, 10});

// Unscoped, so that a rule converts to the number shown in the failure trace.
enum Rule { Null, Aspect, SideNormal, BothEnds, Predominant };

// Every call builds a new wrapper around q, so no case sees the corners left by an earlier drag.
Quadrilateral Apply(Rule rule, const Quadrilateral& q, int handle, QPointF p)
{
    const QuadrilateralDrag drag{handle, p};
    switch (rule) {
    case Null:
        return ConstrainedDragQuadrilateral<NullConstrainer>(q).Drag(drag);
    case Aspect:
        return ConstrainedDragQuadrilateral<AspectRatioConstrainerWithCorner>(q).Drag(drag);
    case SideNormal:
        return ConstrainedDragQuadrilateral<SideDragNormalDirectionOnlyConstrainer>(q).Drag(drag);
    case BothEnds:
        return ConstrainedDragQuadrilateral<BothEndsGetLongerConstrainer>(q).Drag(drag);
    default:
        return ConstrainedDragQuadrilateral<PredominantDirectionConstrainer>(q).Drag(drag);
    }
}

// The tolerance absorbs rounding, for example from the aspect rule, which takes a square root and
// scales by a unit vector. A NaN coordinate fails too, since it is near nothing.
void ExpectQuad(const Quadrilateral& got, const Quadrilateral& expected)
{
    const QPointF g[] = {got.p0, got.p1, got.p2, got.p3};
    const QPointF e[] = {expected.p0, expected.p1, expected.p2, expected.p3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(g[i].x(), e[i].x(), 1e-9) << "p" << i;
        EXPECT_NEAR(g[i].y(), e[i].y(), 1e-9) << "p" << i;
    }
}

TEST(QuadrilateralConstrainersTest, WorkedDragsOfTheSquare)
{
    struct Case {
        const char* name;
        Rule rule;
        int handle;
        QPointF to;
        Quadrilateral expected;
    };
    // For "aspect", the pointer (20, 16) projects onto the diagonal from p0 at (18, 18), a scale
    // of 1.8. For "predominant", the pointer moved (3, 1) from p1, so the top side wins with 3
    // against 1; "both ends" also takes 3 from p0's x. At (13, 3) both parts are 3, and the tie
    // goes to the second side listed for that corner, p1-p3. For "null side", the midpoint (10, 5)
    // goes to (15, 7), so both ends move by (5, 2).
    const Case cases[] = {
        {"null corner", Null, TopLeftCorner, {3, 4}, Quad({3, 4}, {10, 0}, {0, 10}, {10, 10})},
        {"null side", Null, RightSide, {15, 7}, Quad({0, 0}, {15, 2}, {0, 10}, {15, 12})},
        {"side along x only", SideNormal, RightSide, {15, 7}, Quad({0, 0}, {15, 0}, {0, 10}, {15, 10})},
        {"top side from the bottom", SideNormal, TopSide, {4, -5}, Quad({0, -5}, {10, -5}, {0, 10}, {10, 10})},
        {"left side", SideNormal, LeftSide, {-5, 0}, Quad({-5, 0}, {10, 0}, {-5, 10}, {10, 10})},
        {"bottom side", SideNormal, BottomSide, {0, 20}, Quad({0, 0}, {10, 0}, {0, 20}, {10, 20})},
        {"side rule ignores corners", SideNormal, TopLeftCorner, {3, 4}, kSquare},
        {"aspect", Aspect, BottomRightCorner, {20, 16}, Quad({0, 0}, {18, 0}, {0, 18}, {18, 18})},
        {"aspect mirrored", Aspect, BottomRightCorner, {-5, -5}, Quad({0, 0}, {-5, 0}, {0, -5}, {-5, -5})},
        {"aspect top right", Aspect, TopRightCorner, {20, -10}, Quad({0, -10}, {20, -10}, {0, 10}, {20, 10})},
        {"aspect side", Aspect, BottomSide, {5, 12}, Quad({0, 0}, {10, 0}, {0, 12}, {10, 12})},
        {"predominant", Predominant, TopRightCorner, {13, 1}, Quad({0, 0}, {13, 0}, {0, 10}, {10, 10})},
        {"both ends", BothEnds, TopRightCorner, {13, 1}, Quad({-3, 0}, {13, 0}, {0, 10}, {10, 10})},
        {"tie: the right side", BothEnds, TopRightCorner, {13, 3}, Quad({0, 0}, {10, 3}, {0, 10}, {10, 7})},
        {"tie: the bottom side", Predominant, BottomLeftCorner, {2, 12}, Quad({0, 0}, {10, 0}, {2, 10}, {10, 10})},
        {"both ends side", BothEnds, TopSide, {5, -2}, Quad({0, -2}, {10, -2}, {0, 10}, {10, 10})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectQuad(Apply(c.rule, kSquare, c.handle, c.to), c.expected);
    }
}

TEST(QuadrilateralConstrainersTest, UnknownHandlesAndDegenerateFiguresComeBackUnchanged)
{
    // The largest finite double: one more multiplication by 10 overflows, which is how a finite
    // pointer can lead to an infinite result.
    const double huge = std::numeric_limits<double>::max();
    const Quadrilateral point = Quad({5, 5}, {5, 5}, {5, 5}, {5, 5});
    // The top side shorter than 1e-10, and a figure flattened onto a line.
    const Quadrilateral shortTop = Quad({0, 0}, {1e-11, 0}, {0, 10}, {10, 10});
    // p2 lies on p0 and p3 on p1, so the top and bottom sides coincide and their midpoints have
    // the same y.
    const Quadrilateral flat = Quad({0, 0}, {10, 0}, {0, 0}, {10, 0});
    const Rule all[] = {Null, Aspect, SideNormal, BothEnds, Predominant};
    struct Case {
        const char* name;
        Quadrilateral q;
        int handle;
        QPointF to;
        // The rules that must hand the figure back. The others may move it and need only give
        // finite corners, so an empty list asks for finiteness alone.
        std::vector<Rule> unchangedBy;
    };
    // With shortTop the aspect rule is not listed, because the diagonal p1-p2 is still about 10
    // long and can be scaled. With corners p0 and p3 both at (5, 5) it is the other way round: the
    // diagonal has no length, but both sides at p0 do, so the sliding rules still work. A NaN
    // pointer passes through the arithmetic and is caught by the final finite check, or never read
    // where the side rule ignores corners.
    const Case cases[] = {
        {"handle 24", kSquare, 24, {3, 4}, {Null, Aspect, SideNormal, BothEnds, Predominant}},
        {"handle 15", kSquare, 15, {3, 4}, {Null, Aspect, SideNormal, BothEnds, Predominant}},
        {"all corners equal", point, TopRightCorner, {13, 1}, {Aspect, SideNormal, BothEnds, Predominant}},
        {"all corners equal, side", point, LeftSide, {13, 1}, {}},
        {"side shorter than 1e-10", shortTop, TopRightCorner, {13, 1}, {SideNormal, BothEnds, Predominant}},
        {"diagonal of no length", Quad({5, 5}, {10, 0}, {0, 10}, {5, 5}), TopLeftCorner, {13, 1}, {Aspect, SideNormal}},
        {"flat figure, side", flat, BottomSide, {5, 1e300}, {}},
        {"pointer at the double's end", kSquare, RightSide, {huge, huge}, {}},
        {"pointer at the double's end, corner", kSquare, BottomRightCorner, {-huge, huge}, {SideNormal}},
        {"pointer not a number",
         kSquare,
         TopLeftCorner,
         {std::nan(""), 3},
         {Null, Aspect, SideNormal, BothEnds, Predominant}},
    };
    for (const Case& c : cases) {
        for (Rule rule : all) {
            SCOPED_TRACE(std::string(c.name) + ", rule " + std::to_string(rule));
            const Quadrilateral got = Apply(rule, c.q, c.handle, c.to);
            for (const QPointF& p : {got.p0, got.p1, got.p2, got.p3})
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
            if (std::find(c.unchangedBy.begin(), c.unchangedBy.end(), rule) != c.unchangedBy.end()) {
                // This comparison rests on QPointF's ==, which allows for small rounding
                // differences.
                EXPECT_TRUE(got == c.q);
            }
        }
    }
    // A figure of no height: the dragged side falls onto the opposite one.
    ExpectQuad(Apply(SideNormal, flat, BottomSide, {5, 7}), flat);
}

TEST(QuadrilateralConstrainersTest, ASideDraggedAcrossAFigureOfNoWidthOrHeightFallsOntoTheOppositeSide)
{
    // Crossed figures whose side midpoints coincide: the midpoints of the
    // left and right sides both lie at x 5 (no width), or those of the top
    // and bottom sides both at y 5 (no height). The side rule has nothing to
    // scale by and lays the dragged side onto the opposite one.
    const Quadrilateral noWidth = Quad({0, 0}, {10, 0}, {10, 10}, {0, 10});
    // The top midpoint is (0 + 10) / 2 = 5 and the bottom one (10 + 0) / 2 = 5, so the difference
    // the rule divides by is exactly 0.
    const Quadrilateral noHeight = Quad({0, 0}, {10, 10}, {0, 10}, {10, 0});
    struct Case {
        const char* name;
        Quadrilateral q;
        int handle;
        QPointF to;
        Quadrilateral expected;
    };
    // With a zero divisor the factor is taken as 0, whatever the pointer says. For "right side",
    // p1 becomes p0 + (p1 - p0) * 0 = (0, 0) and p3 becomes p2, (10, 10); the left side stays.
    const Case cases[] = {
        {"right side", noWidth, RightSide, {8, 3}, Quad({0, 0}, {0, 0}, {10, 10}, {10, 10})},
        {"left side", noWidth, LeftSide, {1, 3}, Quad({10, 0}, {10, 0}, {0, 10}, {0, 10})},
        {"bottom side", noHeight, BottomSide, {3, 8}, Quad({0, 0}, {10, 10}, {0, 0}, {10, 10})},
        {"top side", noHeight, TopSide, {3, 1}, Quad({0, 10}, {10, 0}, {0, 10}, {10, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectQuad(Apply(SideNormal, c.q, c.handle, c.to), c.expected);
    }
}

TEST(QuadrilateralConstrainersTest, TheWrapperKeepsItsCornersBetweenDrags)
{
    ConstrainedDragQuadrilateral<NullConstrainer> outline(kSquare);
    // The drags go through the base class, so the virtual calls are tested along with the stored
    // corners.
    ConstrainedDragQuadrilateralInterface& drag = outline;
    drag.Drag({TopLeftCorner, {1, 1}});
    // The right side's midpoint goes from (10, 5) to (12, 5), moving p1 and p3 by (2, 0). p0 stays
    // at (1, 1) from the first drag; a wrapper that started again from the square would give (0,
    // 0).
    drag.Drag({RightSide, {12, 5}});
    ExpectQuad(drag.Corners(), Quad({1, 1}, {12, 0}, {0, 10}, {12, 10}));
}

} // namespace
} // namespace didora
