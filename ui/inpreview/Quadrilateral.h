#pragma once
// Four corners of a figure dragged over the preview (the outline of a
// shadow): p0 top-left, p1 top-right, p2 bottom-left, p3 bottom-right, in
// scene coordinates. The names give the corners' roles; after drags the
// figure may be any quadrilateral, crossed or mirrored. The sides are top
// p0-p1, bottom p2-p3, left p0-p2, right p1-p3.

#include <QPointF>

namespace didora {

struct Quadrilateral {
    QPointF p0; ///< top-left
    QPointF p1; ///< top-right
    QPointF p2; ///< bottom-left
    QPointF p3; ///< bottom-right

    bool operator==(const Quadrilateral& o) const { return p0 == o.p0 && p1 == o.p1 && p2 == o.p2 && p3 == o.p3; }
    bool operator!=(const Quadrilateral& o) const { return !(*this == o); }
};

} // namespace didora
