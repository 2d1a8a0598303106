#pragma once
// A grid of fixed-capacity point bins that answers the neighbour queries of
// the point scatter and the Voronoi cells. Bins are sized from the minimum
// distance d between stored points so that one bin can never receive more
// than `capacity` points; storing is therefore a plain write.
//
// Two geometries: the tilable grid covers one tile of a periodic plane and
// measures distances on its torus; the non-tilable grid covers a rectangle of
// the plane with bins counted from the coordinate origin.
//
// Queries reuse one scratch vector, so one grid must not be queried from two
// threads at once.

#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "image/core/Vector2.h"

#include <cstdint>
#include <vector>

namespace didora {

class AccelerationGrid {
public:
    static constexpr int32_t kMaxCapacity = 8;
    /// Upper bound on the number of bins one grid may allocate; a larger grid
    /// throws std::bad_alloc instead (each bin holds eight points).
    static constexpr int64_t kMaxBins = int64_t(1) << 24;

    /// One sample of the bin image: `count` points (0..8) stored in order.
    struct Bin {
        int32_t count;
        DoublePoint points[kMaxCapacity];
    };
    using BinImage = SingleChannelImage<Bin>;

    AccelerationGrid(const AccelerationGrid&) = delete;
    AccelerationGrid& operator=(const AccelerationGrid&) = delete;

    /// Frees the bin image and the scratch vector.
    virtual ~AccelerationGrid();

    /// Squared distance of a and b (on the torus for the tilable grid).
    virtual double SquaredDistance(const DoublePoint& a, const DoublePoint& b) const = 0;
    /// a - b (the shortest wrapped offset for the tilable grid).
    virtual Vector2<double> Difference(const DoublePoint& a, const DoublePoint& b) const = 0;
    /// The bin coordinates of a point (not clipped to the bin rectangle).
    virtual IntPoint BinOf(const DoublePoint& p) const = 0;
    /// Appends the addresses of the bins under `box` (clipped, or wrapped on
    /// the torus), each piece in row order.
    virtual void BinsInBox(const DoubleRect& box, std::vector<Bin*>& out) = 0;

    /// Appends every stored point times 1 / scale: bins in row order, points
    /// of a bin in the order they were stored.
    void AllPoints(std::vector<DoublePoint>& out, double scale) const;
    /// Appends center + Difference(q, center) for each stored q with
    /// |Difference(q, center)| < radius; with skipSelf a point equal to
    /// center (both coordinates) is left out.
    void PointsWithin(double radius, const DoublePoint& center, std::vector<DoublePoint>& out, bool skipSelf);
    /// True when some stored q has SquaredDistance(p, q) < d * d (a point
    /// exactly d away does not count).
    bool HasPointCloserThan(const DoublePoint& p);
    /// The largest bin edge, as a multiple of d, at which a half-open square
    /// bin cannot hold more than `capacity` points pairwise at least d apart.
    double BinSizeFactor() const;
    /// Sets every bin's count to 0.
    void ClearBins();
    /// {BinOf(left, top), BinOf(right, bottom) + (1, 1)}, saturated to the
    /// int range.
    Rect BinRect(const DoubleRect& box) const;

    /// Stores p in bin BinOf(p) without a distance or capacity check: the
    /// caller has made sure that no stored point is closer than d. A point
    /// whose bin lies outside the bin rectangle is dropped.
    bool Store(const DoublePoint& p);
    /// The largest number of points the bins can hold.
    int64_t PointCapacity() const;
    /// False for a grid without bins (empty domain or unusable distance).
    bool HasBins() const { return !m_binRect.IsEmpty(); }

    const Rect& Domain() const { return m_domain; }
    double MinimumDistance() const { return m_distance; }
    int32_t Capacity() const { return m_capacity; }
    const Rect& BinRectangle() const { return m_binRect; }

    /// Destroys a bin image made on the heap (freeing its samples when it
    /// owns them) and frees the object; null is ignored.
    static void DeleteBinBuffer(BinImage* bins);

protected:
    /// domain, d and capacity (clamped to 1..8); no bins yet.
    AccelerationGrid(const Rect& domain, double minimumDistance, int32_t capacity);
    /// Creates and clears the bin image over `binRect`; throws std::bad_alloc
    /// beyond kMaxBins. An empty rect leaves the grid without bins.
    void CreateBins(const Rect& binRect);
    Bin* BinAt(int32_t x, int32_t y) const;
    void AppendBinsOf(const Rect& range, std::vector<Bin*>& out) const;

    BinImage* m_bins = nullptr;
    std::vector<Bin*> m_scratch;
    Rect m_domain;
    double m_distance = 0.0;
    double m_distanceSquared = 0.0;
    int32_t m_capacity = 1;
    Rect m_binRect;
};

/// Bins tile one period of the plane exactly; distances wrap.
class AccelerationGridTilable : public AccelerationGrid {
public:
    /// columns = ceil(width / (d f)), rows = ceil(height / (d f)) with f =
    /// BinSizeFactor(); bin rectangle {0, 0, columns, rows}.
    AccelerationGridTilable(const Rect& tile, double minimumDistance, int32_t capacity);

    double SquaredDistance(const DoublePoint& a, const DoublePoint& b) const override;
    Vector2<double> Difference(const DoublePoint& a, const DoublePoint& b) const override;
    IntPoint BinOf(const DoublePoint& p) const override;
    void BinsInBox(const DoubleRect& box, std::vector<Bin*>& out) override;

    double BinWidth() const { return m_binWidth; }
    double BinHeight() const { return m_binHeight; }

private:
    double m_binWidth = 0.0;
    double m_binHeight = 0.0;
};

/// Square bins of edge d f counted from the coordinate origin, covering the
/// domain; plain Euclidean distances.
class AccelerationGridNonTilable : public AccelerationGrid {
public:
    AccelerationGridNonTilable(const Rect& domain, double minimumDistance, int32_t capacity);

    double SquaredDistance(const DoublePoint& a, const DoublePoint& b) const override;
    Vector2<double> Difference(const DoublePoint& a, const DoublePoint& b) const override;
    IntPoint BinOf(const DoublePoint& p) const override;
    void BinsInBox(const DoubleRect& box, std::vector<Bin*>& out) override;

    double BinSize() const { return m_binSize; }

private:
    double m_binSize = 0.0;
};

} // namespace didora
