#pragma once
// The outline of a star, polygon or gear with n tips: a closed chain of 2n
// edges, each between a tip and a valley (the inner corner between two
// tips), each made of one to three quadratic curve pieces.
//
// Star frame: the centre is the origin; a point at radius r and angle a is
// (r cos a, -r sin a), so angles run counter-clockwise on the image (y
// downward). Tip i sits at angle i x 6.283185307 / n, the valley after it
// 3.1415926535 / n further. Those two constants are used as written, not
// full-precision 2 pi and pi: the last edge ends about 1.8e-10 radians short
// of tip 0 (joining the edges' curve lists closes that gap).
//
// Edge 2i runs from tip i to valley i (tip first), edge 2i + 1 from valley i
// to tip (i + 1) mod n; walking the edges in order walks the outline once.
// The shape comes from the two widths: neither set (Plain) gives one side
// piece per edge; a gap width adds a straight valley floor (Gapped); a tip
// width a straight flat tip (FlatTipped); both give three pieces
// (GappedFlatTipped). The side piece bows outward for a positive bulge and
// inward for a negative one. Irregularity and alternation vary the tip and
// valley radii with a generator seeded by `seed`, so one seed gives one
// star.
//
// The outline knows nothing of images. Building it allocates only its own
// vectors (std::bad_alloc when memory runs out); two builds from the same
// arguments are identical, on any thread. Read-only once built.

#include "engines/QuadraticBezierConnectedCurveList.h"
#include "image/core/Vector2.h"

#include <vector>

namespace didora::star {

enum StarOutlineShape { Plain = 0, Gapped = 1, FlatTipped = 2, GappedFlatTipped = 3 };

/// A corner of an edge, with the point that, with the corner, draws the line
/// between the regions of the two pieces meeting there.
struct StarEdgeVertex {
    double x = 0.0;
    double y = 0.0;
    double boundaryX = 0.0; ///< the star's centre at an edge's first and last vertex
    double boundaryY = 0.0;
    double bulge = 0.0; ///< of the piece that ends here: the bulge for a side piece, else 0
};

struct StarEdge {
    int vertexCount = 0;
    std::vector<StarEdgeVertex> vertices;     ///< in travel order; first and last are the edge's ends
    QuadraticBezierConnectedCurveList curves; ///< the pieces in travel order
    QuadraticCurve sideCurve{};               ///< a copy of the side piece
    Vector2<double> valley;
    Vector2<double> tip;
};

class StarOutline {
public:
    /// Builds the outline of `sides` tips: valleys at nominal radius
    /// `innerRadius`, tips at `outerRadius` (pixels); `gapWidth` half the
    /// width of a valley floor at `innerRadius`, `tipWidth` half the width of
    /// a flat tip at `outerRadius` (0: none; any other value, NaN included,
    /// sets the shape); `bulge` in -1..1; `irregularity` c and `alternation` e
    /// in 0..1. A side count below 1 builds no edges.
    StarOutline(int sides, double innerRadius, double outerRadius, double gapWidth, double tipWidth, double bulge,
                double irregularity, int seed, double alternation);

    int shape = Plain;
    int edgeCount = 0;
    int vertexCount = 2;
    std::vector<StarEdge> edges;
};

} // namespace didora::star
