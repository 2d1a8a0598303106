#pragma once
// How a drag of one of the eight handles of a shadow outline (one on each
// corner, one in the middle of each side) turns the pointer position into a
// new quadrilateral. Five rules:
//
//   NullConstrainer: a corner goes to the pointer; a side is moved without
//     turning or stretching so that its midpoint lands on the pointer.
//   AspectRatioConstrainerWithCorner: a corner drag scales the whole figure
//     about the opposite corner, keeping its shape (the corner lands on the
//     pointer's projection onto the diagonal; beyond the opposite corner the
//     figure is mirrored through it). Sides as NullConstrainer.
//   SideDragNormalDirectionOnlyConstrainer: a side slides along its two
//     neighbouring sides, its midpoint following the pointer's x (left and
//     right sides) or y (top and bottom); the opposite side stays. Corners
//     do nothing.
//   PredominantDirectionConstrainer: a corner slides along the one of its
//     two sides in whose direction the pointer moved most (the second side
//     on a tie). Sides as NullConstrainer.
//   BothEndsGetLongerConstrainer: as the last, and the far end of that side
//     moves the other way, so the side grows about its fixed midpoint.
//
// ConstrainedDragQuadrilateral<C> applies one rule to the corners it holds.
// A handle id outside 16..23 changes nothing. A figure too degenerate for
// the rule (a diagonal or a side at the dragged corner shorter than 1e-10)
// is returned unchanged, and so is any result that would not be finite.
// Pure functions; UI thread by use.

#include "ui/inpreview/Quadrilateral.h"

#include <QPointF>

namespace didora {

/// The grab point ids of the outline's handles.
enum QuadHandle : int {
    TopRightCorner = 16,    ///< p1
    TopLeftCorner = 17,     ///< p0
    BottomLeftCorner = 18,  ///< p2
    BottomRightCorner = 19, ///< p3
    RightSide = 20,         ///< p1-p3
    LeftSide = 21,          ///< p0-p2
    BottomSide = 22,        ///< p2-p3
    TopSide = 23,           ///< p0-p1
};

struct QuadrilateralDrag {
    int handle = 0;   ///< a QuadHandle
    QPointF position; ///< the pointer, in scene coordinates
};

class ConstrainedDragQuadrilateralInterface {
public:
    virtual ~ConstrainedDragQuadrilateralInterface() = default;
    /// Applies the drag to the current corners, keeps and returns the result.
    virtual Quadrilateral Drag(const QuadrilateralDrag& drag) = 0;
    virtual Quadrilateral Corners() const = 0;
};

struct NullConstrainer {
    Quadrilateral Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const;
};

struct AspectRatioConstrainerWithCorner {
    Quadrilateral Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const;
};

struct SideDragNormalDirectionOnlyConstrainer {
    Quadrilateral Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const;
};

struct BothEndsGetLongerConstrainer {
    Quadrilateral Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const;
};

struct PredominantDirectionConstrainer {
    Quadrilateral Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const;
};

template <class Constrainer>
class ConstrainedDragQuadrilateral : public ConstrainedDragQuadrilateralInterface {
public:
    explicit ConstrainedDragQuadrilateral(const Quadrilateral& start) : corners(start) {}

    Quadrilateral Drag(const QuadrilateralDrag& drag) override
    {
        corners = Constrainer{}.Constrain(drag, corners);
        return corners;
    }
    Quadrilateral Corners() const override { return corners; }

private:
    Quadrilateral corners;
};

} // namespace didora
