#include "ui/inpreview/QuadrilateralConstrainers.h"

#include "engines/PlaneGeometry.h"

#include <cmath>

namespace didora {

namespace {

QPointF& CornerOf(Quadrilateral& q, int index)
{
    switch (index) {
    case 0:
        return q.p0;
    case 1:
        return q.p1;
    case 2:
        return q.p2;
    default:
        return q.p3;
    }
}

bool IsCorner(int handle)
{
    return handle >= TopRightCorner && handle <= BottomRightCorner;
}

bool IsSide(int handle)
{
    return handle >= RightSide && handle <= TopSide;
}

/// The corner index a corner handle moves.
int CornerIndex(int handle)
{
    switch (handle) {
    case TopRightCorner:
        return 1;
    case TopLeftCorner:
        return 0;
    case BottomLeftCorner:
        return 2;
    default:
        return 3;
    }
}

/// The two corner indices of a side handle's side, first and second.
void SideCorners(int handle, int& first, int& second)
{
    switch (handle) {
    case RightSide:
        first = 1, second = 3;
        break;
    case LeftSide:
        first = 0, second = 2;
        break;
    case BottomSide:
        first = 2, second = 3;
        break;
    default:
        first = 0, second = 1;
        break;
    }
}

/// (b - a) 0.5 + a.
QPointF Mid(const QPointF& a, const QPointF& b)
{
    return (b - a) * 0.5 + a;
}

double Dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

bool Finite(const Quadrilateral& q)
{
    for (const QPointF& p : {q.p0, q.p1, q.p2, q.p3})
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return true;
}

/// The result when finite, else the figure as it was.
Quadrilateral FiniteOr(const Quadrilateral& result, const Quadrilateral& q)
{
    return Finite(result) ? result : q;
}

/// Moves the side of a side handle so that its midpoint lands on p.
Quadrilateral TranslateSide(int handle, const QPointF& p, const Quadrilateral& q)
{
    Quadrilateral r = q;
    int a = 0, b = 0;
    SideCorners(handle, a, b);
    const QPointF d = p - Mid(CornerOf(r, a), CornerOf(r, b));
    CornerOf(r, a) += d;
    CornerOf(r, b) += d;
    return FiniteOr(r, q);
}

/// The shared part of the two corner-sliding rules: the dragged corner's
/// index, the movement d along the side the pointer followed most, and that
/// side's far end. False for a side shorter than 1e-10 at the corner.
bool SlideAlongSide(const QuadrilateralDrag& drag, const Quadrilateral& q, int& corner, QPointF& d, int& farEnd)
{
    int n1 = 0, n2 = 0;
    switch (drag.handle) {
    case TopRightCorner:
        corner = 1, n1 = 0, n2 = 3;
        break;
    case TopLeftCorner:
        corner = 0, n1 = 1, n2 = 2;
        break;
    case BottomRightCorner:
        corner = 3, n1 = 1, n2 = 2;
        break;
    default:
        corner = 2, n1 = 0, n2 = 3;
        break;
    }
    Quadrilateral c = q;
    const QPointF at = CornerOf(c, corner);
    const QPointF w = drag.position - at;
    const QPointF e1 = CornerOf(c, n1) - at;
    const QPointF e2 = CornerOf(c, n2) - at;
    const double l1 = Dot(e1, e1);
    const double l2 = Dot(e2, e2);
    if (l1 < 1e-20 || l2 < 1e-20)
        return false;
    const QPointF d1 = e1 * (Dot(w, e1) / l1);
    const QPointF d2 = e2 * (Dot(w, e2) / l2);
    if (Dot(d1, d1) > Dot(d2, d2)) {
        d = d1;
        farEnd = n1;
    } else {
        d = d2;
        farEnd = n2;
    }
    return true;
}

/// The two corner-sliding rules: sides are moved; a corner slides along
/// the side the pointer followed most, and with `bothEnds` that side's far
/// end moves the other way.
Quadrilateral SlideCorner(const QuadrilateralDrag& drag, const Quadrilateral& q, bool bothEnds)
{
    if (IsSide(drag.handle))
        return TranslateSide(drag.handle, drag.position, q);
    if (!IsCorner(drag.handle))
        return q;
    int corner = 0, farEnd = 0;
    QPointF d;
    if (!SlideAlongSide(drag, q, corner, d, farEnd))
        return q;
    Quadrilateral r = q;
    CornerOf(r, corner) += d;
    if (bothEnds)
        CornerOf(r, farEnd) -= d;
    return FiniteOr(r, q);
}

} // namespace

Quadrilateral NullConstrainer::Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const
{
    if (IsSide(drag.handle))
        return TranslateSide(drag.handle, drag.position, q);
    if (!IsCorner(drag.handle))
        return q;
    Quadrilateral r = q;
    CornerOf(r, CornerIndex(drag.handle)) = drag.position;
    return FiniteOr(r, q);
}

Quadrilateral AspectRatioConstrainerWithCorner::Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const
{
    if (IsSide(drag.handle))
        return TranslateSide(drag.handle, drag.position, q);
    if (!IsCorner(drag.handle))
        return q;
    Quadrilateral r = q;
    const int c = CornerIndex(drag.handle);
    const int o = 3 - c; // p0 with p3, p1 with p2
    const QPointF origin = CornerOf(r, o);
    const QPointF v = CornerOf(r, c) - origin;
    const double length = std::sqrt(Dot(v, v));
    // A diagonal of no length has no direction to scale along.
    if (length < 1e-10)
        return q;
    const QPointF u = v / length;
    // The signed distance of the pointer from O along the diagonal: minus
    // its distance from the line through O square to the diagonal.
    const double s = -SignedDistanceToLine(Vector2<double>(drag.position.x(), drag.position.y()),
                                           Vector2<double>(origin.x(), origin.y()),
                                           Vector2<double>(origin.x() - u.y(), origin.y() + u.x()));
    CornerOf(r, c) = origin + u * s;
    const double k = s / length;
    for (int x = 0; x < 4; ++x)
        if (x != c && x != o)
            CornerOf(r, x) = origin + (CornerOf(r, x) - origin) * k;
    return FiniteOr(r, q);
}

Quadrilateral SideDragNormalDirectionOnlyConstrainer::Constrain(const QuadrilateralDrag& drag,
                                                                const Quadrilateral& q) const
{
    if (!IsSide(drag.handle))
        return q;
    Quadrilateral r = q;
    const double mL = Mid(q.p0, q.p2).x();
    const double mR = Mid(q.p1, q.p3).x();
    const double mT = Mid(q.p0, q.p1).y();
    const double mB = Mid(q.p2, q.p3).y();
    const QPointF p = drag.position;
    const auto factor = [](double numerator, double denominator) {
        return denominator == 0.0 ? 0.0 : numerator / denominator;
    };
    switch (drag.handle) {
    case RightSide: {
        const double f = factor(p.x() - mL, mR - mL);
        r.p1 = q.p0 + (q.p1 - q.p0) * f;
        r.p3 = q.p2 + (q.p3 - q.p2) * f;
        break;
    }
    case LeftSide: {
        const double f = factor(p.x() - mR, mL - mR);
        r.p0 = q.p1 + (q.p0 - q.p1) * f;
        r.p2 = q.p3 + (q.p2 - q.p3) * f;
        break;
    }
    case BottomSide: {
        const double f = factor(p.y() - mT, mB - mT);
        r.p2 = q.p0 + (q.p2 - q.p0) * f;
        r.p3 = q.p1 + (q.p3 - q.p1) * f;
        break;
    }
    default: {
        const double f = factor(p.y() - mB, mT - mB);
        r.p0 = q.p2 + (q.p0 - q.p2) * f;
        r.p1 = q.p3 + (q.p1 - q.p3) * f;
        break;
    }
    }
    return FiniteOr(r, q);
}

Quadrilateral BothEndsGetLongerConstrainer::Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const
{
    return SlideCorner(drag, q, true);
}

Quadrilateral PredominantDirectionConstrainer::Constrain(const QuadrilateralDrag& drag, const Quadrilateral& q) const
{
    return SlideCorner(drag, q, false);
}

} // namespace didora
