#pragma once
// Finds the point at a given distance along the perimeter of a polygon (the
// rings of small spots around Leopard rosettes). The index refers into the
// polygon's list and must not outlive it.

#include "engines/ParametricLine.h"

#include <map>
#include <utility>

namespace didora::animalfur {

class ArcLengthIndex {
public:
    /// Indexes `polygon`'s edges in list order: total += each edge's length,
    /// entry (total, edge); a key that is already present keeps its first
    /// edge, so a zero-length edge after the first gets no entry.
    void Build(const PolygonEdgeList& polygon);

    /// The edge that holds the point `position` along the perimeter, and the
    /// distance of that point from the edge's start. The position is wrapped
    /// into [0, total) first (WrapCoordinate), so negative positions and
    /// positions beyond the total go round the perimeter. Answers (0, the
    /// polygon's end) when the index is empty.
    std::pair<double, PolygonEdgeList::const_iterator> Locate(double position) const;

    /// The point at `position` along the perimeter: the located edge's line at
    /// start + offset. The first edge's start for an index without length.
    DoublePoint PointAt(double position) const;

    double Total() const { return total; }

    /// Cumulative length at the end of an edge -> that edge.
    std::map<double, PolygonEdgeList::const_iterator> entries;
    double total = 0.0;

private:
    const PolygonEdgeList* polygon = nullptr;
};

} // namespace didora::animalfur
