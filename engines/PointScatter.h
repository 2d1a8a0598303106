#pragma once
// Random points over a rectangle, no two closer than a minimum spacing
// (Poisson-disc sampling by dart throwing), and the Voronoi cells of those
// points.
//
// Plain mode scatters over the rectangle grown by a margin of
// ceil(2.5 * spacing) on every side, so that cells of points near the edge see
// their neighbours beyond it. Tile mode scatters over the rectangle itself as
// one period of a seamless plane: distances and neighbours wrap around.
//
// The scatter is deterministic for a given seed, rectangle, spacing and flags.
// One scatter belongs to one render task: its queries share scratch vectors.

#include "engines/AccelerationGrid.h"
#include "engines/ParametricLine.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RandomGenerator.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace didora {

class AbortTester;

class PointScatter {
public:
    /// Builds the scatter and its empty grid. In tile mode the spacing becomes
    /// min(spacing, min(width, height) / 5). capacity is clamped to 1..8.
    /// A spacing that is not a positive number, or an empty rectangle, gives a
    /// scatter that stores no points. Throws std::bad_alloc when the grid
    /// cannot be allocated (also when it would need more than
    /// AccelerationGrid::kMaxBins bins).
    PointScatter(int32_t seed, const Rect& rect, double spacing, bool tileable, unsigned capacity);

    PointScatter(const PointScatter&) = delete;
    PointScatter& operator=(const PointScatter&) = delete;

    /// Throws darts until the target count ceil(area / (density * spacing^2))
    /// of the scattered domain is stored, or until one point cannot be placed
    /// within its allowance of 20 + attemptStep * (k + 1) darts (k points
    /// stored before it by this call). Every 1000 darts it calls
    /// abort.ThrowIfAborted() and, when points were added since the last
    /// report, reports progressFrom + placed / n * (progressTo - progressFrom).
    /// Returns the number of points stored by this call that lie inside rect.
    /// A negative attemptStep counts as 0.
    int32_t Scatter(AbortTester& abort, ProgressUpdateSink& progress, double progressFrom, double progressTo,
                    int32_t attemptStep, double density);

    /// Clears out, then every stored point (margin included) times 1 / scale.
    void AllPoints(std::vector<DoublePoint>& out, double scale) const;
    /// Clears out; tile mode: every stored point; plain mode: the points with
    /// rect.left <= x < rect.right and rect.top <= y < rect.bottom; each times
    /// 1 / scale.
    void PointsInRect(std::vector<DoublePoint>& out, double scale) const;

    /// The Voronoi cell of `point` among the stored points within 2.5
    /// spacings (at their nearest copies in tile mode), every bisector moved
    /// toward `point` by min(gap, 0.49 * spacing). Edges clockwise on the
    /// image, every coordinate and parameter divided by scale. The cell is
    /// left empty when it is unbounded, collapses or has fewer than 3 edges.
    /// In plain mode a point outside rect is also bounded by the domain sides.
    void BuildCell(const DoublePoint& point, double gap, PolygonEdgeList& cell, double scale);

    bool Tileable() const { return m_tileable; }
    const Rect& RequestedRect() const { return m_rect; }
    /// The rectangle actually scattered: rect, or rect grown by the margin.
    const Rect& Domain() const { return m_domain; }
    /// The spacing in use (reduced in tile mode).
    double Spacing() const { return m_spacing; }
    double NeighbourRadius() const { return m_neighbourRadius; }
    AccelerationGrid& Grid() { return *m_grid; }
    const AccelerationGrid& Grid() const { return *m_grid; }

private:
    bool m_tileable;
    Rect m_rect;
    Rect m_domain;
    double m_spacing;
    double m_neighbourRadius = 0.0;
    RandomGenerator m_random;
    std::unique_ptr<AccelerationGrid> m_grid;
    std::vector<DoublePoint> m_neighbours;
};

} // namespace didora
