#pragma once
// Cellular (Worley) noise: the plane is cut into a grid of cells, each holding
// 1 to 9 random feature points, and queries return the distances from a point
// to its nearest features.
//
// A cell's features depend only on the lattice hash of its (wrapped) index,
// so there are 256 distinct layouts. The nine most recently generated cells
// are cached; the cache saves work and never changes a result, but it makes
// queries write the object: one CellField must not be queried from two
// threads at once.

#include "engines/NewField.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <memory>

namespace didora {

/// A feature found by NearestTwo: `distance` in the field's metric (squared
/// for the Euclidean metric 0), `id` = cell hash + index of the feature in its cell.
struct FeatureDistance {
    double distance = 0.0;
    int32_t id = 0;
};

/// A feature found by NearestFeatures.
struct FeatureRecord {
    double distanceSquared = 0.0;  ///< squared Euclidean distance in cell units, whatever the metric
    DoublePoint offset;            ///< sample point - feature point, in cell units
    int32_t id = 0;                ///< cell hash + index of the feature in its cell
    DoublePoint position;          ///< (cell x + feature x) * cellWidth, (cell y + feature y) * cellHeight,
                                   ///< the cell index wrapped when tileable (octave 0 pixels)
};

class CellField {
public:
    /// Owner of the permutation tables that hash cell coordinates: a NewField
    /// with modulus 256, not tileable, tile size (0, 0).
    class DummyField : public NewField {
    public:
        explicit DummyField(int32_t seed);
        ~DummyField() override = default;
    };

    struct CachedCell {
        int32_t cellHash = -1;
        int32_t pointCount = 0;
        DoublePoint points[10];
    };

    static constexpr int32_t kCacheEntries = 9;
    /// Octaves beyond this are treated as this one (periods must stay in int range).
    static constexpr int32_t kMaxOctave = 8;
    /// Largest number of cells fitted across a tile.
    static constexpr int32_t kMaxPeriod = 1 << 20;

    /// An empty field: Init must run before any query (a query on an empty
    /// field finds nothing and reports the start distances).
    CellField();
    ~CellField();

    CellField(const CellField&) = default;
    CellField& operator=(const CellField&) = default;

    /// Sets the field up and stores 0 in status. featureSize is the nominal
    /// cell size in the units of tileSize; when tileable at least two cells
    /// are fitted across and down the tile; both cell sizes are then divided
    /// by scale and kept within [1e-6, 1e9] sampled pixels. metric: 0 squared
    /// Euclidean, 1 Manhattan, 2 Chebyshev (other values: 0). Replaces
    /// everything, including the hash tables and the cache.
    void Init(int32_t& status, int32_t meanPointsPerCell, const DoublePoint& featureSize, int32_t seed, double scale,
              bool tileable, int32_t metric, IntPoint tileSize);
    /// The same for callers that also name an octave count; octaves are
    /// chosen per query, so the count is not stored.
    void Init(int32_t& status, int32_t meanPointsPerCell, const DoublePoint& featureSize, int32_t seed,
              int32_t octaveCount, double scale, bool tileable, int32_t metric, IntPoint tileSize);

    /// The nearest and second-nearest features of p (sampled pixels) at the
    /// given octave (coordinates and periods times 2^octave; octave limited
    /// to 0..kMaxOctave). Searches p's cell and those of its eight neighbours
    /// that could hold a nearer feature.
    void NearestTwo(const DoublePoint& p, FeatureDistance& first, FeatureDistance& second, int32_t octave);
    /// The two nearest features within one cell, for a sample at offsetInCell
    /// from the cell's corner in cell units (may lie outside [0, 1)). Both
    /// start at distance 100000; on equal distances the earlier feature wins.
    void NearestTwoInCell(const IntPoint& cell, const DoublePoint& offsetInCell, FeatureDistance& first,
                          FeatureDistance& second, int32_t octave);
    /// The four nearest features of p by squared Euclidean distance, ascending.
    void NearestFeatures(const DoublePoint& p, FeatureRecord& r1, FeatureRecord& r2, FeatureRecord& r3,
                         FeatureRecord& r4, int32_t octave);
    /// The four nearest features within one cell, ascending; places the cell
    /// cannot fill get distanceSquared 10000 (nothing else is written).
    void NearestFeaturesInCell(const IntPoint& cell, const DoublePoint& offsetInCell, FeatureRecord& r1,
                               FeatureRecord& r2, FeatureRecord& r3, FeatureRecord& r4, int32_t octave);

    /// Replaces r1..r4 by the four smallest of the ascending lists r1..r4 and
    /// m1..m4, ascending; on equal distances the record of m comes first.
    static void MergeNearestFeatures(FeatureRecord& r1, FeatureRecord& r2, FeatureRecord& r3, FeatureRecord& r4,
                                     const FeatureRecord& m1, const FeatureRecord& m2, const FeatureRecord& m3,
                                     const FeatureRecord& m4);
    /// Distance (cell units) from the sample point to the border of its
    /// Voronoi cell, estimated from the offsets u1..u4 of the four nearest
    /// features: the smallest distance to the bisectors between feature 1 and
    /// features 2, 3 and 4 (coincident features use the normal (1, 0)).
    static double BorderDistance(const DoublePoint& u1, const DoublePoint& u2, const DoublePoint& u3,
                                 const DoublePoint& u4);

    double poissonTable[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    int32_t metric = 0;
    double cellWidth = 1.0;   ///< cell size in sampled pixels
    double cellHeight = 1.0;
    bool tileable = false;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t periodX = 2;      ///< cells across the tile (tileable only)
    int32_t periodY = 2;
    double octaveFactor = 2.0;
    CachedCell featureCache[kCacheEntries];
    int16_t cacheNewest = -1;
    int16_t cacheSize = 0;
    std::shared_ptr<DummyField> hashField;

private:
    /// The features of cell (cx, cy) at the octave; wraps cx and cy in place
    /// when tileable and returns the cell's hash in `hash`.
    const CachedCell& CellFeatures(int32_t& cx, int32_t& cy, int32_t octave, int32_t& hash);

    /// A cell NearestFeatures searches: its index (wrapped when tileable)
    /// and its features.
    struct SearchedCell {
        int32_t cx = 0;
        int32_t cy = 0;
        CachedCell features;
    };
    /// The cells around the cell of NearestFeatures' last sample, each found
    /// on its first search: samples in one cell search the same nine, found
    /// once. Like the feature cache it never changes a result; Init empties
    /// it.
    struct Neighbourhood {
        int32_t ix = 0;
        int32_t iy = 0;
        int32_t octave = -1; ///< -1: holds nothing
        uint32_t found = 0;  ///< bit k: cells[k] is found (0: the centre, then in search order)
        SearchedCell cells[9];
    };
    /// The four nearest features found so far, ascending: their distances,
    /// the serial of the cell each came from and the index of the feature in
    /// that cell (-1: no feature yet). The records are made once the search
    /// ends.
    struct NearestPlaces {
        double distances[4];
        int32_t origins[4] = {0, 0, 0, 0};
        int32_t features[4] = {-1, -1, -1, -1};
    };
    /// Cell `serial` of the neighbourhood of (ix, iy), found if need be.
    const SearchedCell& NeighbourCell(int32_t serial, int32_t dx, int32_t dy);
    /// Puts the features of `cell` (the serial-th searched) into the places
    /// where they belong.
    static void InsertCellFeatures(const SearchedCell& cell, const DoublePoint& offsetInCell, NearestPlaces& places,
                                   int32_t serial);

    Neighbourhood m_neighbourhood;
};

} // namespace didora
