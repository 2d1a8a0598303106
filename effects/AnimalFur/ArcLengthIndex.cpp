/*
 * Turns a distance along a polygon's perimeter into an edge and a point, by a binary search over
 * cumulative edge lengths; Build has to run before lookups and again whenever the edge list
 * changes.
 */
#include "effects/AnimalFur/ArcLengthIndex.h"

#include "image/core/Numeric.h"

#include <iterator>

namespace didora::animalfur {

void ArcLengthIndex::Build(const PolygonEdgeList& edges)
{
    polygon = &edges;
    entries.clear();
    total = 0.0;
    for (auto it = edges.begin(); it != edges.end(); ++it) {
        total += it->Length();
        entries.emplace(total, it); // keeps an existing key's first edge
    }
}

std::pair<double, PolygonEdgeList::const_iterator> ArcLengthIndex::Locate(double position) const
{
    if (entries.empty() || !polygon)
        return {0.0, polygon ? polygon->end() : PolygonEdgeList::const_iterator()};
    // A polygon without length has a single entry at key 0, which the step back from the end below
    // then finds.
    double p = 0.0;
    if (total > 0.0)
        p = WrapCoordinate(position, total);
    // A position exactly on a corner belongs to the next edge: with lengths 3 and 4, p = 3 finds
    // key 7 at offset 0.
    auto it = entries.upper_bound(p);
    if (it == entries.end())
        it = std::prev(it); // only for rounding at the very end of the perimeter
    const double offset = it == entries.begin() ? p : p - std::prev(it)->first;
    return {offset, it->second};
}

DoublePoint ArcLengthIndex::PointAt(double position) const
{
    const auto located = Locate(position);
    if (!polygon || located.second == polygon->end())
        return DoublePoint();
    return located.second->line.PointAt(located.second->start + located.first);
}

} // namespace didora::animalfur
