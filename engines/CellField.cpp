/*
 * Scatters repeatable random feature points over a grid of cells and searches them for the ones
 * nearest a sample. Init sets cell sizes, the point-count table and the hash tables, and has to
 * come before the queries. CellFeatures turns a cell's hash into its points and keeps recent cells
 * in a ring that both searches share. NearestTwo compares in the field's metric and merges a pair
 * per cell, while NearestFeatures keeps four places by squared Euclidean distance, remembers the
 * cells around its last sample and builds its records at the end. BorderDistance needs no field,
 * just four offsets.
 */
#include "engines/CellField.h"

#include "image/core/Numeric.h"
#include "image/core/RandomGenerator.h"

#include <cmath>

#include <emmintrin.h>

namespace didora {

namespace {

// Both start values lie far above what a search of the nine cells can yield: a feature there is at
// most 2 cells away on each axis, so its squared distance is at most 8.
constexpr double kStartDistance = 100000.0;
constexpr double kSentinelDistanceSquared = 10000.0;

int32_t ClampedOctave(int32_t octave)
{
    // The upper limit keeps wrapped periods in int range: kMaxPeriod * 2^8 = 2^28. The lower one
    // keeps the shifts by octave defined.
    return octave < 0 ? 0 : (octave > CellField::kMaxOctave ? CellField::kMaxOctave : octave);
}

/// Merges a neighbour's nearest pair (c1, c2) into (first, second).
void MergePair(FeatureDistance& first, FeatureDistance& second, const FeatureDistance& c1,
               const FeatureDistance& c2)
{
    // Both pairs must arrive ascending. Merging (1, 4) into (3, 5) gives (1, 3): once c1 wins, the
    // old second cannot matter, since the old first is no farther. In the other branch c2 can be
    // ignored because c1 is no farther than c2. Equal distances leave the present holder in place.
    if (first.distance > c1.distance) {
        const FeatureDistance oldFirst = first;
        first = c1;
        second = oldFirst.distance > c2.distance ? c2 : oldFirst;
    } else if (second.distance > c1.distance) {
        second = c1;
    }
}

/// The cell of a sample point at an octave, and its eight neighbours in the
/// order they are searched, each with the squared distance from the sample
/// to its nearest edge or corner. A neighbour is searched only when it may
/// hold a feature nearer than the farthest one kept; the same squared walls
/// serve every metric.
struct CellSearch {
    struct Neighbour {
        int32_t dx, dy;
        double wall;
    };
    int32_t ix = 0, iy = 0;
    double fx = 0.0, fy = 0.0;
    // The order is also an index: NearestFeatures treats entry k - 1 as serial k and keeps its
    // remembered cells under that number, so the entries must stay in the same order for every
    // sample.
    Neighbour neighbours[8];

    CellSearch(const DoublePoint& p, double cellWidth, double cellHeight, int32_t octave)
    {
        const double g = static_cast<double>(1 << octave);
        FieldLimits::SplitCoordinate((p.x / cellWidth) * g, ix, fx);
        FieldLimits::SplitCoordinate((p.y / cellHeight) * g, iy, fy);
        // For fx = 0.2 and fy = 0.7 the left wall is 0.04, the wall towards +y is 0.09 and the
        // corner between them 0.13.
        const double wx0 = fx * fx, wy0 = fy * fy;
        const double wx1 = (1.0 - fx) * (1.0 - fx), wy1 = (1.0 - fy) * (1.0 - fy);
        // Set in place: a list built aside and copied in costs a search as
        // much as its distances.
        neighbours[0] = Neighbour{-1, -1, wx0 + wy0};
        neighbours[1] = Neighbour{-1, 0, wx0};
        neighbours[2] = Neighbour{-1, 1, wx0 + wy1};
        neighbours[3] = Neighbour{0, -1, wy0};
        neighbours[4] = Neighbour{1, -1, wx1 + wy0};
        neighbours[5] = Neighbour{1, 0, wx1};
        neighbours[6] = Neighbour{1, 1, wx1 + wy1};
        neighbours[7] = Neighbour{0, 1, wy1};
    }
};

} // namespace

CellField::DummyField::DummyField(int32_t seed) : NewField(seed, false, IntPoint(0, 0), 256) {}

CellField::CellField() = default;

CellField::~CellField() = default;

void CellField::Init(int32_t& status, int32_t meanPointsPerCell, const DoublePoint& featureSize, int32_t seed,
                     int32_t /*octaveCount*/, double scale, bool tileable_, int32_t metric_, IntPoint tileSize)
{
    Init(status, meanPointsPerCell, featureSize, seed, scale, tileable_, metric_, tileSize);
}

void CellField::Init(int32_t& status, int32_t meanPointsPerCell, const DoublePoint& featureSize, int32_t seed,
                     double scale, bool tileable_, int32_t metric_, IntPoint tileSize)
{
    tileable = tileable_;
    tileWidth = tileSize.x;
    tileHeight = tileSize.y;
    metric = (metric_ >= 0 && metric_ <= 2) ? metric_ : 0;
    cellWidth = featureSize.x;
    cellHeight = featureSize.y;
    if (tileable) {
        // A tile of 100 with features of 30 gets round(3.33) = 3 cells of 33.33, so the grid
        // closes exactly at the tile's edge. The scale is applied afterwards and so does not
        // change the periods.
        periodX = FieldLimits::RoundedCount(tileWidth / featureSize.x, 2, kMaxPeriod);
        periodY = FieldLimits::RoundedCount(tileHeight / featureSize.y, 2, kMaxPeriod);
        cellWidth = static_cast<double>(tileWidth) / periodX;
        cellHeight = static_cast<double>(tileHeight) / periodY;
    }
    cellWidth /= scale;
    cellHeight /= scale;
    cellWidth = FieldLimits::SanitizedCellSize(cellWidth);
    cellHeight = FieldLimits::SanitizedCellSize(cellHeight);

    // Cumulative Poisson probabilities P(N <= k), term by term.
    const double m = meanPointsPerCell;
    // For a mean of 3 the table starts 0.050, 0.199, 0.423, 0.647, 0.815, 0.916. CellFeatures
    // looks up one random number in it to get a cell's point count.
    const double e = std::exp(-m);
    double factorial = 1.0;
    double cumulative = 0.0;
    for (int32_t k = 0; k <= 9; ++k) {
        if (k > 0)
            factorial *= k;
        cumulative += IntPow(m, k) * e / factorial;
        poissonTable[k] = cumulative;
    }
    // Every cell holds between 1 and 9 features.
    poissonTable[0] = 0.0;
    poissonTable[9] = 1.0;

    // Remembered cells were generated from the old table and hash, and neither store records which
    // setup it came from, so both must be emptied here. A fresh Neighbourhood has octave -1, which
    // no clamped octave equals.
    cacheNewest = -1;
    cacheSize = 0;
    m_neighbourhood = Neighbourhood();
    // Copies of a CellField share this object through the pointer. Making a new one, rather than
    // reseeding the old, leaves the other copies with their own tables.
    hashField = std::make_shared<DummyField>(seed);
    octaveFactor = 2.0;
    status = 0;
}

const CellField::CachedCell& CellField::CellFeatures(int32_t& cx, int32_t& cy, int32_t octave, int32_t& hash)
{
    if (tileable) {
        // The number of cells across the tile doubles with each octave, so the wrap has to grow
        // with it for the tile to repeat.
        const int32_t g = 1 << octave;
        cx = PositiveModulo(cx, periodX * g);
        cy = PositiveModulo(cy, periodY * g);
    }
    const int32_t h = hashField->LatticeHash(cx, cy);
    hash = h;

    // Goes from the newest entry back to the oldest. With cacheNewest = 1 and j = 3 the slot is (1
    // - 3 + 9) % 9 = 7; adding kCacheEntries keeps the remainder from going negative.
    for (int32_t j = 0; j < cacheSize; ++j) {
        const CachedCell& entry = featureCache[(cacheNewest - j + kCacheEntries) % kCacheEntries];
        if (entry.cellHash == h)
            return entry;
    }

    // The hash is the seed, so a cell dropped from the cache comes back identical. That also
    // depends on the order of the draws: first the count, then x and y of each point.
    RandomGenerator generator(h);
    const double u = generator.NextDouble();
    // Walks from 3 to the count whose table step holds u. With a mean of 3, u = 0.9 goes up to 5
    // and u = 0.1 down to 1. The loop bounds themselves keep n within 1 to 9.
    int32_t n = 3;
    while (n < 9 && u > poissonTable[n])
        ++n;
    while (n > 1 && poissonTable[n - 1] > u)
        --n;

    // Once the ring is full this takes the oldest slot, so a reference returned earlier may then
    // show another cell's features. Callers must finish with it or copy it before asking for
    // further cells.
    cacheNewest = static_cast<int16_t>((cacheNewest + 1) % kCacheEntries);
    cacheSize = static_cast<int16_t>(cacheSize + 1 < kCacheEntries ? cacheSize + 1 : kCacheEntries);
    CachedCell& entry = featureCache[cacheNewest];
    entry.cellHash = h;
    entry.pointCount = n;
    for (int32_t i = 0; i < n; ++i) {
        const double x = generator.NextDoubleInRange(0.0, 1.0);
        const double y = generator.NextDoubleInRange(0.0, 1.0);
        entry.points[i] = DoublePoint(x, y);
    }
    return entry;
}

void CellField::NearestTwoInCell(const IntPoint& cell, const DoublePoint& offsetInCell, FeatureDistance& first,
                                 FeatureDistance& second, int32_t octave)
{
    first = FeatureDistance{kStartDistance, 0};
    second = FeatureDistance{kStartDistance, 0};
    if (!hashField)
        return;

    // Copies, because CellFeatures wraps the indices in place and the caller's cell is const.
    int32_t cx = cell.x, cy = cell.y, h = 0;
    const CachedCell& features = CellFeatures(cx, cy, ClampedOctave(octave), h);
    const double ox = offsetInCell.x;
    const double oy = offsetInCell.y;
    for (int32_t i = 0; i < features.pointCount; ++i) {
        const double dx = features.points[i].x - ox;
        const double dy = features.points[i].y - oy;
        double d;
        if (metric == 1) {
            d = std::fabs(dx) + std::fabs(dy);
        } else if (metric == 2) {
            const double ax = std::fabs(dx), ay = std::fabs(dy);
            d = ax > ay ? ax : ay;
        } else {
            // Left squared, which saves a root and matches the squared walls NearestTwo compares
            // it with.
            d = dx * dx + dy * dy;
        }
        // The old first moves down before it is replaced. Distances 4, 1, 2 end as first 1 and
        // second 2. The id h + i is not unique across cells: hash 10 with index 3 and hash 12 with
        // index 1 both give 13.
        if (first.distance > d) {
            second = first;
            first = FeatureDistance{d, h + i};
        } else if (second.distance > d) {
            second = FeatureDistance{d, h + i};
        }
    }
}

void CellField::NearestTwo(const DoublePoint& p, FeatureDistance& first, FeatureDistance& second, int32_t octave)
{
    octave = ClampedOctave(octave);
    const CellSearch search(p, cellWidth, cellHeight, octave);
    // The sample's own cell goes first, since its features usually give the small distances that
    // let neighbours be skipped.
    NearestTwoInCell(IntPoint(search.ix, search.iy), DoublePoint(search.fx, search.fy), first, second, octave);
    FeatureDistance c1, c2;
    for (const CellSearch::Neighbour& n : search.neighbours) {
        // Tested against the second distance as it stands now, so each merge can rule out later
        // cells. If the centre holds a single feature, second is still 100000 and the next
        // neighbour is searched. Subtracting dx and dy below expresses the sample from the
        // neighbour's corner: fx = 0.2 seen from dx = -1 is 1.2.
        if (second.distance > n.wall) {
            NearestTwoInCell(IntPoint(search.ix + n.dx, search.iy + n.dy),
                             DoublePoint(search.fx - n.dx, search.fy - n.dy), c1, c2, octave);
            MergePair(first, second, c1, c2);
        }
    }
}

void CellField::NearestFeaturesInCell(const IntPoint& cell, const DoublePoint& offsetInCell, FeatureRecord& r1,
                                      FeatureRecord& r2, FeatureRecord& r3, FeatureRecord& r4, int32_t octave)
{
    // Pointers to the outputs let the insertion below shift them in a loop.
    FeatureRecord* places[4] = {&r1, &r2, &r3, &r4};
    for (FeatureRecord* r : places)
        r->distanceSquared = kSentinelDistanceSquared;
    if (!hashField)
        return;

    int32_t cx = cell.x, cy = cell.y, h = 0;
    const CachedCell& features = CellFeatures(cx, cy, ClampedOctave(octave), h);
    const double ox = offsetInCell.x;
    const double oy = offsetInCell.y;
    for (int32_t i = 0; i < features.pointCount; ++i) {
        const double px = features.points[i].x;
        const double py = features.points[i].y;
        FeatureRecord record;
        record.distanceSquared = (px - ox) * (px - ox) + (py - oy) * (py - oy);
        record.offset = DoublePoint(ox - px, oy - py);
        record.id = h + i;
        record.position = DoublePoint((cx + px) * cellWidth, (cy + py) * cellHeight);

        // Stable insertion: a point takes a place only when strictly nearer than its holder.
        int32_t slot = 0;
        while (slot < 4 && !(record.distanceSquared < places[slot]->distanceSquared))
            ++slot;
        if (slot == 4)
            continue;
        // Shifts from the back, so each record is copied on before it is overwritten; the fourth
        // drops out.
        for (int32_t k = 3; k > slot; --k)
            *places[k] = *places[k - 1];
        *places[slot] = record;
    }
}

void CellField::MergeNearestFeatures(FeatureRecord& r1, FeatureRecord& r2, FeatureRecord& r3, FeatureRecord& r4,
                                     const FeatureRecord& m1, const FeatureRecord& m2, const FeatureRecord& m3,
                                     const FeatureRecord& m4)
{
    // The outputs are r1 to r4 themselves, so the inputs have to be copied before the first write.
    const FeatureRecord a[4] = {r1, r2, r3, r4};
    const FeatureRecord b[4] = {m1, m2, m3, m4};
    FeatureRecord* out[4] = {&r1, &r2, &r3, &r4};
    int32_t i = 0, j = 0;
    for (int32_t k = 0; k < 4; ++k) {
        // Here i + j equals k, which is at most 3, so neither index runs past its list. Distances
        // 1, 4, 6, 8 merged with 1, 2, 9, 9 give 1, 1, 2, 4, the first of them from m.
        if (j >= 4 || (i < 4 && a[i].distanceSquared < b[j].distanceSquared))
            *out[k] = a[i++];
        else
            *out[k] = b[j++];
    }
}

const CellField::SearchedCell& CellField::NeighbourCell(int32_t serial, int32_t dx, int32_t dy)
{
    Neighbourhood& hood = m_neighbourhood;
    SearchedCell& cell = hood.cells[serial];
    // The serial must go with the same dx and dy each time, as the bit alone tells whether the
    // slot is filled. NearestFeatures has to set the hood's cell and octave beforehand.
    if (!(hood.found & (1u << serial))) {
        int32_t cx = hood.ix + dx, cy = hood.iy + dy, h = 0;
        // Copied by value: a reference into the ring could be overwritten while later neighbours
        // are generated.
        cell.features = CellFeatures(cx, cy, hood.octave, h);
        cell.cx = cx;
        cell.cy = cy;
        hood.found |= 1u << serial;
    }
    return cell;
}

void CellField::InsertCellFeatures(const SearchedCell& cell, const DoublePoint& offsetInCell, NearestPlaces& places,
                                   int32_t serial)
{
    const CachedCell& features = cell.features;
    const double ox = offsetInCell.x;
    const double oy = offsetInCell.y;
    double* distances = places.distances;
    int32_t* origins = places.origins;
    for (int32_t i = 0; i < features.pointCount; ++i) {
        const double px = features.points[i].x;
        const double py = features.points[i].y;
        const double d = (px - ox) * (px - ox) + (py - oy) * (py - oy);
        // Rejects strictly farther features only; one equal to the fourth place must still reach
        // the tie rule below.
        if (d > distances[3])
            continue;
        // Within a cell an earlier feature keeps its place on equal
        // distances; a feature of a later cell goes before an equal one of an
        // earlier cell (as MergeNearestFeatures puts m before r).
        int32_t slot = 0;
        while (slot < 4 && (origins[slot] == serial ? !(d < distances[slot]) : !(d <= distances[slot])))
            ++slot;
        if (slot == 4)
            continue;
        // The three arrays describe the same places and must shift together.
        for (int32_t k = 3; k > slot; --k) {
            distances[k] = distances[k - 1];
            origins[k] = origins[k - 1];
            places.features[k] = places.features[k - 1];
        }
        distances[slot] = d;
        origins[slot] = serial;
        places.features[slot] = i;
    }
}

void CellField::NearestFeatures(const DoublePoint& p, FeatureRecord& r1, FeatureRecord& r2, FeatureRecord& r3,
                                FeatureRecord& r4, int32_t octave)
{
    // The features of p's cell in order, then those of each neighbour
    // searched merged in: what NearestFeaturesInCell and MergeNearestFeatures
    // make of them, without the per-cell lists. A cell that cannot fill four
    // places leaves distance-10000 places that the neighbours' features (nine
    // or more in all) take before the end.
    octave = ClampedOctave(octave);
    NearestPlaces places;
    for (int32_t k = 0; k < 4; ++k)
        places.distances[k] = kSentinelDistanceSquared;
    FeatureRecord* records[4] = {&r1, &r2, &r3, &r4};
    if (!hashField) {
        // Every neighbour's empty list takes the places.
        for (FeatureRecord* r : records) {
            *r = FeatureRecord();
            r->distanceSquared = kSentinelDistanceSquared;
        }
        return;
    }
    const CellSearch search(p, cellWidth, cellHeight, octave);
    Neighbourhood& hood = m_neighbourhood;
    // Clearing the bits is enough to drop the old cells, since NeighbourCell refills a slot before
    // handing it out. Sizes and periods are not compared here; Init resets the neighbourhood when
    // they change.
    if (hood.octave != octave || hood.ix != search.ix || hood.iy != search.iy) {
        hood.ix = search.ix;
        hood.iy = search.iy;
        hood.octave = octave;
        hood.found = 0;
    }
    InsertCellFeatures(NeighbourCell(0, 0, 0), DoublePoint(search.fx, search.fy), places, 0);
    int32_t serial = 0;
    for (const CellSearch::Neighbour& n : search.neighbours) {
        ++serial;
        // The fourth place is the limit. While it is still empty it holds 10000, above any wall,
        // so the neighbour is searched.
        if (places.distances[3] > n.wall)
            InsertCellFeatures(NeighbourCell(serial, n.dx, n.dy), DoublePoint(search.fx - n.dx, search.fy - n.dy),
                               places, serial);
    }
    for (int32_t k = 0; k < 4; ++k) {
        FeatureRecord& record = *records[k];
        // Clears what the caller's record held before, so a place without a feature would report a
        // zero offset and id.
        record = FeatureRecord();
        record.distanceSquared = places.distances[k];
        const int32_t i = places.features[k];
        if (i < 0)
            continue;
        const int32_t serial = places.origins[k];
        const int32_t dx = serial == 0 ? 0 : search.neighbours[serial - 1].dx;
        const int32_t dy = serial == 0 ? 0 : search.neighbours[serial - 1].dy;
        // Its slot is filled for the current sample, because a serial gets into origins only after
        // NeighbourCell has returned that cell.
        const SearchedCell& cell = hood.cells[serial];
        const double ox = search.fx - dx;
        const double oy = search.fy - dy;
        const double px = cell.features.points[i].x;
        const double py = cell.features.points[i].y;
        record.offset = DoublePoint(ox - px, oy - py);
        record.id = cell.features.cellHash + i;
        record.position = DoublePoint((cell.cx + px) * cellWidth, (cell.cy + py) * cellHeight);
    }
}

double CellField::BorderDistance(const DoublePoint& u1, const DoublePoint& u2, const DoublePoint& u3,
                                 const DoublePoint& u4)
{
    // Per bisector between feature 1 and feature j: e = |u1 - uj|, the normal
    // (u1 - uj) / e (or (1, 0) below 1e-10) and |0.5 ((u1 + uj) . normal)|.
    // Two bisectors side by side in the lanes of one vector (2 and 3, then 4
    // twice), each lane by the same operations in the same order as one at
    // a time: half the square roots and divisions.
    const __m128d x1 = _mm_set1_pd(u1.x);
    const __m128d y1 = _mm_set1_pd(u1.y);
    // With u1 = (0.1, 0) and uj = (-0.5, 0), e is 0.6, the normal (1, 0) and the result |0.5 *
    // -0.4| = 0.2. The features lie at -0.1 and 0.5 from the sample, so their midpoint is indeed
    // 0.2 away.
    const auto toBisectors = [&](const DoublePoint& a, const DoublePoint& b) {
        const __m128d xj = _mm_setr_pd(a.x, b.x);
        const __m128d yj = _mm_setr_pd(a.y, b.y);
        const __m128d ex = _mm_sub_pd(x1, xj);
        const __m128d ey = _mm_sub_pd(y1, yj);
        const __m128d e = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(ex, ex), _mm_mul_pd(ey, ey)));
        const __m128d coincident = _mm_cmplt_pd(e, _mm_set1_pd(1e-10));
        // The division runs in both lanes even when e is 0; the mask then discards that lane's
        // quotient, so a NaN from 0 / 0 does not reach the result.
        const __m128d nx =
            _mm_or_pd(_mm_and_pd(coincident, _mm_set1_pd(1.0)), _mm_andnot_pd(coincident, _mm_div_pd(ex, e)));
        const __m128d ny = _mm_andnot_pd(coincident, _mm_div_pd(ey, e));
        const __m128d along = _mm_add_pd(_mm_mul_pd(_mm_add_pd(x1, xj), nx), _mm_mul_pd(_mm_add_pd(y1, yj), ny));
        // -0.0 has just the sign bit set, so and-not with it takes the absolute value.
        return _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_mul_pd(_mm_set1_pd(0.5), along));
    };
    const __m128d d23 = toBisectors(u2, u3);
    const double d2 = _mm_cvtsd_f64(d23);
    // The scalar read takes the low lane, so the upper one is moved down first.
    const double d3 = _mm_cvtsd_f64(_mm_unpackhi_pd(d23, d23));
    const double d4 = _mm_cvtsd_f64(toBisectors(u4, u4));
    const double d = d2 < d3 ? d2 : d3;
    return d < d4 ? d : d4;
}

} // namespace didora
