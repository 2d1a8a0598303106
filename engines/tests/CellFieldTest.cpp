/*
 * Tests a cellular feature field, which scatters one to nine points in each grid cell by the
 * cell's hash, and the noise built on it. Expected values come from an independent model of the
 * seeded tables and from a brute-force search over the 3 x 3 block of cells around a sample. The
 * field keeps generated cells between queries, so several tests check that query order, a change
 * of octave or a new Init does not alter a result. Others cover merging of nearest lists, the
 * distance to cell borders, tile fitting and unusable input.
 */
#include "engines/CellField.h"
#include "engines/CellNoiseField.h"
#include "engines/tests/FieldTestModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace didora {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Starts status at -1 so that Init has to write the 0 itself. The literal 3 is the mean number of
// features per cell, which the table test below relies on.
CellField MakeField(int32_t seed, DoublePoint feature, double scale, bool tileable, int32_t metric,
                    IntPoint tile)
{
    CellField field;
    int32_t status = -1;
    field.Init(status, 3, feature, seed, scale, tileable, metric, tile);
    EXPECT_EQ(status, 0);
    return field;
}

TEST(CellField, PoissonTableForMeanThree)
{
    const CellField field = MakeField(1, DoublePoint(10, 10), 1.0, false, 0, IntPoint(0, 0));
    // Cumulative Poisson probabilities for mean 3, with both ends replaced. Entry 1 is the chance
    // of at most one feature, 4 * exp(-3) = 0.199148. Entry 0 would be 0.049787 but is 0, which
    // gives that share to cells with one feature.
    const double expected[10] = {0, 0.199148, 0.423190, 0.647232, 0.815263,
                                 0.916082, 0.966491, 0.988095, 0.996197, 1};
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(field.poissonTable[k], expected[k], 5e-7) << "entry " << k;
    // The ends must be exact, not just close: 0 means that no cell is empty, and 1 means that no
    // draw falls beyond nine features.
    EXPECT_EQ(field.poissonTable[0], 0.0);
    EXPECT_EQ(field.poissonTable[9], 1.0);
    EXPECT_EQ(field.octaveFactor, 2.0);
    EXPECT_EQ(field.cacheSize, 0);
    EXPECT_EQ(field.cacheNewest, -1);
}

TEST(CellField, CellFeaturesFollowTheirHash)
{
    CellField field = MakeField(77, DoublePoint(10, 10), 1.0, false, 0, IntPoint(0, 0));
    const fieldmodel::Tables tables(77, 256);
    int counts[10] = {};
    for (int cx = -40; cx < 40; ++cx) {
        const int h = tables.Hash(cx, 3);
        ASSERT_EQ(field.hashField->LatticeHash(cx, 3), h);
        FeatureDistance first, second;
        // Called to bring the cell into the cache; the two distances are not used. The cached
        // points are then compared with the model.
        field.NearestTwoInCell(IntPoint(cx, 3), DoublePoint(0.5, 0.5), first, second, 0);
        const fieldmodel::CellFeatures model = fieldmodel::FeaturesForHash(h, field.poissonTable);
        // The cell is either newly generated (newest entry) or already cached.
        const CellField::CachedCell* found = nullptr;
        // Cached cells are recognised by hash and not by coordinates, since the hash alone decides
        // their features.
        for (const CellField::CachedCell& c : field.featureCache)
            if (c.cellHash == h)
                found = &c;
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->pointCount, model.count);
        ASSERT_GE(model.count, 1);
        ASSERT_LE(model.count, 9);
        ++counts[model.count];
        for (int i = 0; i < model.count; ++i) {
            EXPECT_EQ(found->points[i].x, model.x[i]);
            EXPECT_EQ(found->points[i].y, model.y[i]);
        }
    }
    // Mean 3: one to nine features, most cells with two to four.
    EXPECT_GT(counts[2] + counts[3] + counts[4], counts[1] + counts[5] + counts[6] + counts[7] + counts[8]);
}

/// Brute force over the 3 x 3 block of cells around p, from the model.
struct BruteForce {
    struct Hit {
        // Distance in the chosen metric: the squared Euclidean distance for metric 0, and the sum
        // of the absolute differences for metric 1.
        double distance;
        // Always the squared Euclidean distance, since NearestFeatures is compared by it.
        double d2;
        // Hash of the cell plus the index of the feature in it, so two cells with one hash share
        // their ids.
        int id;
        double ox, oy;  // sample - feature, cell units
        double posX, posY;
    };
    std::vector<Hit> hits;

    // Takes the cell sizes, the periods and the count table from the field, but builds the hash
    // tables itself from the seed. As no cell is empty, the nine cells give at least nine hits,
    // and the four nearest are always there to read.
    BruteForce(const CellField& field, int32_t seed, DoublePoint p, int metric)
    {
        const fieldmodel::Tables tables(seed, 256);
        const double X = p.x / field.cellWidth, Y = p.y / field.cellHeight;
        const int ix = static_cast<int>(std::floor(X)), iy = static_cast<int>(std::floor(Y));
        const double fx = X - ix, fy = Y - iy;
        // Visit order: own cell, then the neighbours in the engine's order, so
        // equal distances resolve the same way.
        const int order[9][2] = {{0, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& d : order) {
            int cx = ix + d[0], cy = iy + d[1];
            // Only the hash and the reported position use the wrapped cell. The offsets below use
            // the unwrapped step, otherwise a neighbour across the tile edge would seem a whole
            // tile away.
            if (field.tileable) {
                cx = fieldmodel::Wrap(cx, field.periodX);
                cy = fieldmodel::Wrap(cy, field.periodY);
            }
            const int h = tables.Hash(cx, cy);
            const fieldmodel::CellFeatures f = fieldmodel::FeaturesForHash(h, field.poissonTable);
            // The sample as seen from the neighbour's corner: with fx = 0.2, the cell to the left
            // sees it at 1.2 and the cell to the right at -0.8.
            const double ox = fx - d[0], oy = fy - d[1];
            for (int i = 0; i < f.count; ++i) {
                const double dx = f.x[i] - ox, dy = f.y[i] - oy;
                double m = dx * dx + dy * dy;
                if (metric == 1)
                    m = std::fabs(dx) + std::fabs(dy);
                hits.push_back({m, dx * dx + dy * dy, h + i, ox - f.x[i], oy - f.y[i], (cx + f.x[i]) * field.cellWidth,
                                (cy + f.y[i]) * field.cellHeight});
            }
        }
    }
    std::vector<Hit> SortedBy(bool byMetric) const
    {
        std::vector<Hit> s = hits;
        // The sort has to be stable, so that equal distances stay in visit order and the ids of
        // tied features can be compared.
        std::stable_sort(s.begin(), s.end(), [byMetric](const Hit& a, const Hit& b) {
            return byMetric ? a.distance < b.distance : a.d2 < b.d2;
        });
        return s;
    }
};

struct GeometryCase {
    int32_t seed;
    DoublePoint feature;
    double scale;
    bool tileable;
    IntPoint tile;
};

// The samples of the tests that use this table run below zero and past the tile's edges, so the
// tiled entries are also checked across the wrap.
const GeometryCase kGeometry[] = {
    {5, DoublePoint(20, 20), 1.0, false, IntPoint(0, 0)},
    {-9, DoublePoint(13, 29), 2.0, false, IntPoint(0, 0)},
    {31, DoublePoint(25, 15), 1.0, true, IntPoint(100, 60)},
    {31, DoublePoint(300, 300), 1.0, true, IntPoint(100, 60)},  // at least two cells per tile
};

TEST(CellField, NearestTwoMatchesABruteForceSearch)
{
    for (int metric : {0, 1}) {
        for (const GeometryCase& g : kGeometry) {
            CellField field = MakeField(g.seed, g.feature, g.scale, g.tileable, metric, g.tile);
            for (double y = -47.3; y < 90; y += 5.9) {
                for (double x = -61.1; x < 120; x += 7.3) {
                    FeatureDistance first, second;
                    field.NearestTwo(DoublePoint(x, y), first, second, 0);
                    const auto sorted = BruteForce(field, g.seed, DoublePoint(x, y), metric).SortedBy(true);
                    // Distances are compared exactly, which requires the model to form them from
                    // the same differences and products as the field.
                    ASSERT_EQ(first.distance, sorted[0].distance) << x << "," << y << " metric " << metric;
                    ASSERT_EQ(second.distance, sorted[1].distance) << x << "," << y << " metric " << metric;
                    // With two equal distances either feature may be named first, so ids are
                    // compared only when the order is clear.
                    if (sorted[0].distance != sorted[1].distance) {
                        ASSERT_EQ(first.id, sorted[0].id);
                        ASSERT_EQ(second.id, sorted[1].id);
                    }
                }
            }
        }
    }
}

TEST(CellField, NearestFeaturesAndBorderDistanceMatchABruteForceSearch)
{
    for (const GeometryCase& g : kGeometry) {
        CellField field = MakeField(g.seed, g.feature, g.scale, g.tileable, 0, g.tile);
        for (double y = -33.7; y < 80; y += 6.1) {
            for (double x = -41.9; x < 110; x += 6.7) {
                FeatureRecord r[4];
                field.NearestFeatures(DoublePoint(x, y), r[0], r[1], r[2], r[3], 0);
                const auto sorted = BruteForce(field, g.seed, DoublePoint(x, y), 0).SortedBy(false);
                for (int k = 0; k < 4; ++k) {
                    // Distance and id must match exactly. Offset and position are allowed
                    // rounding, as the model may reach them by other steps.
                    ASSERT_EQ(r[k].distanceSquared, sorted[k].d2) << x << "," << y << " place " << k;
                    ASSERT_EQ(r[k].id, sorted[k].id);
                    ASSERT_NEAR(r[k].offset.x, sorted[k].ox, 1e-12);
                    ASSERT_NEAR(r[k].offset.y, sorted[k].oy, 1e-12);
                    ASSERT_NEAR(r[k].position.x, sorted[k].posX, 1e-9);
                    ASSERT_NEAR(r[k].position.y, sorted[k].posY, 1e-9);
                }
                double expected = 1e300;
                for (int j = 1; j < 4; ++j) {
                    const double ex = r[0].offset.x - r[j].offset.x, ey = r[0].offset.y - r[j].offset.y;
                    const double e = std::sqrt(ex * ex + ey * ey);
                    // The offsets run from feature to sample, so half their sum is the sample
                    // relative to the midpoint of the two features, and its projection on the unit
                    // vector between them is the distance to their bisector. For offsets (0.25, 0)
                    // and (-0.75, 0): half the sum is -0.25, so the distance is 0.25.
                    const double d = std::fabs(0.5 * ((r[0].offset.x + r[j].offset.x) * ex / e +
                                                      (r[0].offset.y + r[j].offset.y) * ey / e));
                    expected = std::min(expected, d);
                }
                ASSERT_NEAR(CellField::BorderDistance(r[0].offset, r[1].offset, r[2].offset, r[3].offset), expected,
                            1e-12);
            }
        }
    }
}

TEST(CellField, NearestFeaturesIsTheMergeOfTheCellsSearched)
{
    // The search merges each neighbour that may hold a nearer feature into
    // the list of the sample's own cell; every field of every record has the
    // bits of that composition (lattice-aligned samples and octaves above 0
    // included), whatever order ties take. The searched field keeps the cells
    // around its last sample: one field walks the samples at octave 0, at
    // octave 2, then at both in turns of four samples along each row (runs
    // that stay in a cell, and a change of octave at the origin where both
    // octaves' cells are (0, 0)), after it was asked the first sample with
    // another seed and set up again by Init (what it kept must go with the
    // old seed).
    const auto same = [](const FeatureRecord& a, const FeatureRecord& b) {
        // Comparing bytes instead of values tells 0.0 from -0.0, which == would accept as equal.
        return std::memcmp(&a.distanceSquared, &b.distanceSquared, sizeof(double)) == 0 && a.id == b.id &&
               std::memcmp(&a.offset, &b.offset, sizeof(DoublePoint)) == 0 &&
               std::memcmp(&a.position, &b.position, sizeof(DoublePoint)) == 0;
    };
    for (const GeometryCase& g : kGeometry) {
        CellField field = MakeField(g.seed + 1, g.feature, g.scale, g.tileable, 0, g.tile);
        CellField reference = MakeField(g.seed, g.feature, g.scale, g.tileable, 0, g.tile);
        {
            FeatureRecord r[4];
            // This is the first sample of the walk below, so cells kept from the other seed would
            // be reused at once if Init failed to drop them.
            field.NearestFeatures(DoublePoint(-45.0, -40.0), r[0], r[1], r[2], r[3], 0);
            int32_t status = -1;
            field.Init(status, 3, g.feature, g.seed, g.scale, g.tileable, 0, g.tile);
            ASSERT_EQ(status, 0);
        }
        for (int32_t walk = 0; walk < 3; ++walk) {
            for (int32_t row = 0; row < 48; ++row) {
                for (int32_t column = 0; column < 42; ++column) {
                    const double x = -45.0 + 3.75 * column, y = -40.0 + 2.5 * row;
                    // Walk 0 stays at octave 0 and walk 1 at octave 2. Walk 2 starts with column 0
                    // at octave 2, then columns 1 to 4 use octave 0, 5 to 8 octave 2, and so on;
                    // column 12, where x is 0, is the last of an octave 0 run.
                    const int32_t octave = walk < 2 ? 2 * walk : (((column + 3) / 4) % 2 == 0 ? 2 : 0);
                    FeatureRecord r[4];
                    field.NearestFeatures(DoublePoint(x, y), r[0], r[1], r[2], r[3], octave);

                    // Each octave halves the cell size, so octave 2 puts four cells where octave 0
                    // has one.
                    const double grow = static_cast<double>(1 << octave);
                    const double cx = x / reference.cellWidth * grow, cy = y / reference.cellHeight * grow;
                    const int32_t ix = static_cast<int32_t>(std::floor(cx)), iy = static_cast<int32_t>(std::floor(cy));
                    const double fx = cx - std::floor(cx), fy = cy - std::floor(cy);
                    FeatureRecord e[4], m[4];
                    // The own cell is searched first because its fourth distance decides which
                    // neighbours are worth visiting.
                    reference.NearestFeaturesInCell(IntPoint(ix, iy), DoublePoint(fx, fy), e[0], e[1], e[2], e[3],
                                                    octave);
                    // The order has to stay as it is: a merge places later cells first on equal
                    // distances, so another order could change which record wins.
                    const int32_t order[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
                    for (const auto& d : order) {
                        // Squared gap between the sample and the neighbour's nearest edge, a lower
                        // bound for any feature in it. With fx = 0.2 the left cells are at least
                        // 0.04 away and the right ones 0.64; a corner cell adds the vertical gap.
                        const double wx = d[0] < 0 ? fx * fx : (d[0] > 0 ? (1.0 - fx) * (1.0 - fx) : 0.0);
                        const double wy = d[1] < 0 ? fy * fy : (d[1] > 0 ? (1.0 - fy) * (1.0 - fy) : 0.0);
                        // Skips a neighbour that cannot hold anything nearer than the current
                        // fourth place. The bound tightens as merges lower e[3], so the test is
                        // made again for each neighbour.
                        if (!(e[3].distanceSquared > wx + wy))
                            continue;
                        reference.NearestFeaturesInCell(IntPoint(ix + d[0], iy + d[1]),
                                                        DoublePoint(fx - d[0], fy - d[1]), m[0], m[1], m[2], m[3],
                                                        octave);
                        // Updates the e list in place, which the next skip test reads.
                        CellField::MergeNearestFeatures(e[0], e[1], e[2], e[3], m[0], m[1], m[2], m[3]);
                    }
                    for (int k = 0; k < 4; ++k)
                        ASSERT_TRUE(same(r[k], e[k])) << x << "," << y << " octave " << octave << " place " << k;
                }
            }
        }
    }
}

TEST(CellField, MergePutsTheNewCellFirstOnEqualDistances)
{
    // The ids tell the source of a record: 10 to 13 are in the list already, 20 to 23 come from
    // the new cell.
    auto record = [](double d, int id) {
        FeatureRecord r;
        r.distanceSquared = d;
        r.id = id;
        return r;
    };
    struct Case {
        double r[4];
        double m[4];
        int ids[4];
    };
    // In the first case the old 1 stays first, then both new 2s pass the old 2, giving 10, 20, 21,
    // 11. In the last case 10000 stands for a place without a feature, and the new one of those
    // again goes before the old.
    const Case cases[] = {
        {{1, 2, 3, 4}, {2, 2, 5, 6}, {10, 20, 21, 11}},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {10, 11, 12, 13}},
        {{5, 6, 7, 8}, {1, 2, 3, 4}, {20, 21, 22, 23}},
        {{1, 3, 5, 7}, {1, 3, 5, 7}, {20, 10, 21, 11}},
        {{0.5, 10000, 10000, 10000}, {0.7, 0.8, 10000, 10000}, {10, 20, 21, 22}},
    };
    for (const Case& c : cases) {
        FeatureRecord r1 = record(c.r[0], 10), r2 = record(c.r[1], 11), r3 = record(c.r[2], 12),
                      r4 = record(c.r[3], 13);
        // The first four records are both input and result; the last four are only read.
        CellField::MergeNearestFeatures(r1, r2, r3, r4, record(c.m[0], 20), record(c.m[1], 21), record(c.m[2], 22),
                                        record(c.m[3], 23));
        EXPECT_EQ(r1.id, c.ids[0]);
        EXPECT_EQ(r2.id, c.ids[1]);
        EXPECT_EQ(r3.id, c.ids[2]);
        EXPECT_EQ(r4.id, c.ids[3]);
        EXPECT_LE(r1.distanceSquared, r2.distanceSquared);
        EXPECT_LE(r2.distanceSquared, r3.distanceSquared);
        EXPECT_LE(r3.distanceSquared, r4.distanceSquared);
    }
}

TEST(CellField, ResultsDoNotDependOnQueryOrder)
{
    // Two fields with equal settings are needed because each query changes what a field keeps;
    // sharing one would let the first pass prepare the cells for the second.
    CellField raster = MakeField(12, DoublePoint(9, 9), 1.0, true, 0, IntPoint(90, 63));
    CellField scattered = MakeField(12, DoublePoint(9, 9), 1.0, true, 0, IntPoint(90, 63));
    std::vector<DoublePoint> points;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            points.emplace_back(x - 10.5, y * 1.3 - 7);
    // Both passes write at the index of the point, not of the query, so the results line up. The
    // stride 1237 shares no factor with the 3600 points, so the scrambled pass visits each point
    // once.
    std::vector<FeatureDistance> a(points.size() * 2), b(points.size() * 2);
    for (size_t i = 0; i < points.size(); ++i)
        raster.NearestTwo(points[i], a[2 * i], a[2 * i + 1], 0);
    // A fixed scramble of the order: stride through the list.
    for (size_t n = 0, i = 0; n < points.size(); ++n, i = (i + 1237) % points.size())
        scattered.NearestTwo(points[i], b[2 * i], b[2 * i + 1], 0);
    // Exact equality is required: kept cells may save work but must not change a single bit.
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].distance, b[i].distance);
        ASSERT_EQ(a[i].id, b[i].id);
    }
}

TEST(CellField, CellsWithEqualHashesHoldEqualFeatures)
{
    CellField field = MakeField(3, DoublePoint(10, 10), 1.0, false, 0, IntPoint(0, 0));
    int pairs = 0;
    // Hashes take 256 values, so if they are spread evenly about 16 of the 4095 cells tried share
    // the hash of cell 0. The search ends early at 20 pairs.
    for (int cx = 1; cx < 4096 && pairs < 20; ++cx) {
        if (field.hashField->LatticeHash(cx, 7) != field.hashField->LatticeHash(0, 7))
            continue;
        ++pairs;
        for (double o : {0.1, 0.5, 0.93}) {
            FeatureDistance f0, s0, f1, s1;
            FeatureRecord r0[4], r1[4];
            // The sample is given relative to its cell, so two cells with the same features must
            // give the same distances wherever they lie.
            field.NearestTwoInCell(IntPoint(0, 7), DoublePoint(o, 1 - o), f0, s0, 0);
            field.NearestTwoInCell(IntPoint(cx, 7), DoublePoint(o, 1 - o), f1, s1, 0);
            EXPECT_EQ(f0.distance, f1.distance);
            EXPECT_EQ(f0.id, f1.id);
            EXPECT_EQ(s0.distance, s1.distance);
            field.NearestFeaturesInCell(IntPoint(0, 7), DoublePoint(o, o), r0[0], r0[1], r0[2], r0[3], 0);
            field.NearestFeaturesInCell(IntPoint(cx, 7), DoublePoint(o, o), r1[0], r1[1], r1[2], r1[3], 0);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(r0[k].distanceSquared, r1[k].distanceSquared);
        }
    }
    // Without a single pair the loop would have compared nothing and the test would pass without
    // meaning.
    EXPECT_GT(pairs, 0);
}

TEST(CellField, TileFitKeepsAtLeastTwoCells)
{
    struct Case {
        DoublePoint feature;
        IntPoint tile;
        double scale;
        // Cells per tile in each direction, after rounding.
        int periodX, periodY;
        double cellWidth, cellHeight;
    };
    // 100 / 30 = 3.33 rounds to 3 cells, while 100 / 300 would round to 0 and is raised to 2. In
    // the last case 60 / 7 = 8.57 becomes 9 cells, and scale 2 halves the cell height to 60 / 9 /
    // 2 = 3.33.
    const Case cases[] = {
        {DoublePoint(30, 30), IntPoint(100, 60), 1.0, 3, 2, 100.0 / 3, 30.0},
        {DoublePoint(300, 300), IntPoint(100, 60), 1.0, 2, 2, 50.0, 30.0},
        {DoublePoint(10, 7), IntPoint(100, 60), 2.0, 10, 9, 5.0, 60.0 / 9 / 2},
    };
    for (const Case& c : cases) {
        const CellField field = MakeField(1, c.feature, c.scale, true, 0, c.tile);
        EXPECT_EQ(field.periodX, c.periodX);
        EXPECT_EQ(field.periodY, c.periodY);
        EXPECT_DOUBLE_EQ(field.cellWidth, c.cellWidth);
        EXPECT_DOUBLE_EQ(field.cellHeight, c.cellHeight);
    }
    // The octave count some callers name is accepted and changes nothing.
    CellField withOctaves;
    int32_t status = -1;
    withOctaves.Init(status, 3, DoublePoint(10, 7), 1, 1, 2.0, true, 0, IntPoint(100, 60));
    EXPECT_EQ(status, 0);
    // The same period and cell width as the third case above, which has the same feature size,
    // tile and scale.
    EXPECT_EQ(withOctaves.periodY, 9);
    EXPECT_DOUBLE_EQ(withOctaves.cellWidth, 5.0);
}

TEST(CellNoiseField, ValuesFollowTheNearestDistances)
{
    const double a = 0.8;
    CellNoiseField dots(DoublePoint(16, 16), a, 4, 1.0, false, IntPoint(0, 0));
    CrumpleCellNoiseField crinkles(DoublePoint(16, 16), a, 4, 1.0, false, IntPoint(0, 0));
    ManhattanCellNoiseField diamonds(DoublePoint(16, 16), a, 4, 1.0, false, IntPoint(0, 0));
    // Plain fields with the same seed and sizes supply the distances from which the noise values
    // are worked out again.
    CellField euclid = MakeField(4, DoublePoint(16, 16), 1.0, false, 0, IntPoint(0, 0));
    CellField manhattan = MakeField(4, DoublePoint(16, 16), 1.0, false, 1, IntPoint(0, 0));
    EXPECT_EQ(dots.valueScale, a);
    EXPECT_EQ(dots.bias, 0.11);
    EXPECT_EQ(crinkles.valueScale, 3 * a);
    EXPECT_EQ(diamonds.valueScale, 1.5 * a);
    EXPECT_EQ(diamonds.bias, 0.33);
    EXPECT_EQ(diamonds.cells.metric, 1);
    // Records that the two metrics differ somewhere; if the metric were ignored, this would stay
    // false.
    bool manhattanDiffers = false;
    for (int y = -30; y < 60; y += 4) {
        for (int x = -30; x < 60; x += 3) {
            FeatureDistance f1, f2, m1, m2;
            euclid.NearestTwo(DoublePoint(x, y), f1, f2, 0);
            manhattan.NearestTwo(DoublePoint(x, y), m1, m2, 0);
            const double dot = dots.ValueAtPixel(IntPoint(x, y));
            // The products are grouped to match the exact comparison; regrouping them may change
            // the last bit and fail the test.
            ASSERT_EQ(dot, a * 3 * (f1.distance - 0.11));
            // The lowest value belongs to a sample right on a feature: 3 * a * (0 - 0.11) = -0.33
            // * a, or -0.264 for a = 0.8.
            ASSERT_GE(dot, -0.33 * a);
            ASSERT_EQ(dots.ValueAtPoint(DoublePoint(x, y)), dot);
            ASSERT_EQ(crinkles.ValueAtPixel(IntPoint(x, y)), (f2.distance - f1.distance - 0.11) * (3 * a));
            ASSERT_EQ(diamonds.ValueAtPixel(IntPoint(x, y)), (m1.distance - 0.33) * (1.5 * a));
            manhattanDiffers = manhattanDiffers || m1.distance != f1.distance;
        }
    }
    EXPECT_TRUE(manhattanDiffers);

    // The lattice noise of the NoiseField part is untouched.
    const NoiseField<double> lattice(DoublePoint(16, 16), a, 4, 1.0, false, IntPoint(0, 0), true);
    // Built from the same arguments as the plain lattice field, so both must give identical
    // lattice noise.
    const CellNoiseField quintic(DoublePoint(16, 16), a, 4, 1.0, false, IntPoint(0, 0), true);
    for (int i = -10; i < 40; i += 3)
        EXPECT_EQ(quintic.LatticeNoiseAtPixel(IntPoint(i, 2 * i)), lattice.LatticeNoiseAtPixel(IntPoint(i, 2 * i)));
}

TEST(CellNoiseField, TileableCellNoiseRepeatsAtTheTilePeriod)
{
    struct Case {
        DoublePoint feature;
        IntPoint tile;
        double scale;
    };
    // The last case has features far larger than the tile, so it repeats only if the cells are
    // shrunk to fit.
    const Case cases[] = {
        {DoublePoint(20, 20), IntPoint(100, 60), 1.0},
        {DoublePoint(13, 31), IntPoint(100, 60), 2.0},
        {DoublePoint(500, 500), IntPoint(64, 48), 1.0},
    };
    for (const Case& c : cases) {
        CellNoiseField dots(c.feature, 1.0, 8, c.scale, true, c.tile);
        CrumpleCellNoiseField crinkles(c.feature, 1.0, 8, c.scale, true, c.tile);
        // The period in field coordinates: a tile of 100 at scale 2 repeats after 50.
        const double px = c.tile.x / c.scale, py = c.tile.y / c.scale;
        for (double y = -20.25; y < 70; y += 4.5) {
            for (double x = -25.5; x < 110; x += 5.25) {
                const double v = dots.ValueAtPoint(DoublePoint(x, y));
                // A tolerance is needed here because adding the period rounds the sample position,
                // so the fraction within the cell can differ in its last bits.
                ASSERT_NEAR(dots.ValueAtPoint(DoublePoint(x + px, y)), v, 1e-9) << x << "," << y;
                ASSERT_NEAR(dots.ValueAtPoint(DoublePoint(x - px, y + py)), v, 1e-9);
                const double w = crinkles.ValueAtPoint(DoublePoint(x, y));
                ASSERT_NEAR(crinkles.ValueAtPoint(DoublePoint(x + 2 * px, y - py)), w, 1e-9);
            }
        }
    }
}

TEST(CellField, BorderDistanceHasTheBitsOfTheFormula)
{
    // The bisectors are measured two at a time in vector lanes: every result
    // has the bits of the formula taken one bisector at a time. Offsets from
    // a walk over cells, coincident and nearly coincident features (either
    // side of the 1e-10 cut), signed zeros, ties between bisectors and NaN.
    const auto toBisector = [](const DoublePoint& u1, const DoublePoint& uj) {
        const double ex = u1.x - uj.x;
        const double ey = u1.y - uj.y;
        const double e = std::sqrt(ex * ex + ey * ey);
        // Coincident features have no direction between them, so the bisector is taken as
        // vertical, with normal (1, 0), which also avoids dividing by zero.
        double nx = 1.0, ny = 0.0;
        // Written as a negated comparison so that a NaN length takes the division and the NaN
        // carries on; with e >= 1e-10 it would fall back to the fixed normal.
        if (!(e < 1e-10)) {
            nx = ex / e;
            ny = ey / e;
        }
        return std::fabs(0.5 * ((u1.x + uj.x) * nx + (u1.y + uj.y) * ny));
    };
    const auto formula = [&](const DoublePoint& u1, const DoublePoint& u2, const DoublePoint& u3,
                             const DoublePoint& u4) {
        const double d2 = toBisector(u1, u2), d3 = toBisector(u1, u3), d4 = toBisector(u1, u4);
        // The order of the operands decides what NaN does, because a comparison with NaN is false
        // and picks the right-hand value. A NaN in d2 is dropped in favour of d3, while a NaN in
        // d4 becomes the result.
        const double d = d2 < d3 ? d2 : d3;
        return d < d4 ? d : d4;
    };
    // In the second entry the features are 5e-11 and 2e-10 apart, one on each side of the 1e-10
    // cut.
    std::vector<std::array<DoublePoint, 4>> cases = {
        {DoublePoint(0.3, 0.4), DoublePoint(0.3, 0.4), DoublePoint(2, 2), DoublePoint(-2, 3)},
        {DoublePoint(0.3, 0.4), DoublePoint(0.3 + 5e-11, 0.4), DoublePoint(0.3, 0.4 + 2e-10), DoublePoint(-2, 3)},
        {DoublePoint(-0.0, 0.0), DoublePoint(0.0, -0.0), DoublePoint(-0.0, -0.0), DoublePoint(1, 0)},
        {DoublePoint(0.25, 0), DoublePoint(-0.75, 0), DoublePoint(0.25, 9), DoublePoint(0.25, -9)},
        {DoublePoint(0.5, 0.5), DoublePoint(-0.5, 0.5), DoublePoint(0.5, -0.5), DoublePoint(-0.5, -0.5)},
        {DoublePoint(kNaN, 0.2), DoublePoint(0.1, 0.2), DoublePoint(0.3, 0.4), DoublePoint(0.5, 0.6)},
        {DoublePoint(0.1, 0.2), DoublePoint(0.1, kNaN), DoublePoint(0.3, 0.4), DoublePoint(0.5, 0.6)},
        {DoublePoint(0.1, 0.2), DoublePoint(0.3, 0.4), DoublePoint(0.5, 0.6), DoublePoint(kNaN, kNaN)},
    };
    CellField field = MakeField(17, DoublePoint(9, 7), 1.0, false, 0, IntPoint(0, 0));
    for (double y = -20.0; y < 30; y += 1.7) {
        for (double x = -25.0; x < 35; x += 2.3) {
            FeatureRecord r[4];
            field.NearestFeatures(DoublePoint(x, y), r[0], r[1], r[2], r[3], 0);
            cases.push_back({r[0].offset, r[1].offset, r[2].offset, r[3].offset});
            // The same features in another order, which moves each bisector to a different place
            // in the paired calculation.
            cases.push_back({r[0].offset, r[3].offset, r[1].offset, r[2].offset});
        }
    }
    for (const auto& c : cases) {
        const double got = CellField::BorderDistance(c[0], c[1], c[2], c[3]);
        const double expected = formula(c[0], c[1], c[2], c[3]);
        // Bytes are compared because NaN never equals itself, and because 0.0 and -0.0 would pass
        // as equal.
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof(double)), 0)
            << got << " against " << expected << " for u1 (" << c[0].x << ", " << c[0].y << ")";
    }
}

TEST(CellField, BorderDistanceStaysFiniteForCoincidentFeatures)
{
    const DoublePoint u(0.3, 0.4);
    // The first two features coincide, so the normal is (1, 0) and the distance is 0.5 * (0.3 +
    // 0.3) = 0.3. The other two bisectors are farther away, at about 1.7 and 1.8.
    EXPECT_DOUBLE_EQ(CellField::BorderDistance(u, u, DoublePoint(2, 2), DoublePoint(-2, 3)), 0.3);
    // A feature mirrored through the sample point puts it on the bisector.
    EXPECT_NEAR(CellField::BorderDistance(u, DoublePoint(-0.3, -0.4), DoublePoint(5, 5), DoublePoint(6, 6)), 0.0,
                1e-15);
    // Two features at (0, 0) and (1, 0) seen from (0.25, 0): the border is 0.25 away.
    EXPECT_DOUBLE_EQ(CellField::BorderDistance(DoublePoint(0.25, 0), DoublePoint(-0.75, 0), DoublePoint(0.25, 9),
                                               DoublePoint(0.25, -9)),
                     0.25);
}

TEST(CellField, OutOfRangeSizesAndEmptyFieldsNeverBreak)
{
    // Queried without Init, so there are no tables or cells to search.
    CellField empty;
    FeatureDistance f, s;
    empty.NearestTwo(DoublePoint(3, 4), f, s, 0);
    // The value reported when no feature was found; NearestFeatures uses a limit of its own, from
    // 10000 upwards.
    EXPECT_EQ(f.distance, 100000.0);
    FeatureRecord r[4];
    empty.NearestFeatures(DoublePoint(3, 4), r[0], r[1], r[2], r[3], 0);
    EXPECT_GE(r[0].distanceSquared, 10000.0);

    struct Case {
        DoublePoint feature;
        double scale;
        bool tileable;
        IntPoint tile;
        int octave;
    };
    // Bad sizes, scales and tiles, followed by octaves outside the usual range: -2 and 99 cannot
    // serve as a shift count for a 32-bit int.
    const Case cases[] = {
        {DoublePoint(0, 0), 1.0, false, IntPoint(0, 0), 0},
        {DoublePoint(-4, kNaN), 1.0, true, IntPoint(50, 50), 0},
        {DoublePoint(10, 10), 0.0, false, IntPoint(0, 0), 0},
        {DoublePoint(10, 10), kNaN, true, IntPoint(0, 0), 0},
        {DoublePoint(10, 10), 1.0, true, IntPoint(-5, 0), 3},
        {DoublePoint(10, 10), 1.0, true, IntPoint(40, 40), -2},
        {DoublePoint(10, 10), 1.0, true, IntPoint(40, 40), 99},
    };
    for (const Case& c : cases) {
        CellField field = MakeField(2, c.feature, c.scale, c.tileable, 0, c.tile);
        EXPECT_TRUE(field.cellWidth > 0 && std::isfinite(field.cellWidth));
        EXPECT_TRUE(field.cellHeight > 0 && std::isfinite(field.cellHeight));
        // With cells of 10 the far point lies about 1e11 cells out, more than a 32-bit cell number
        // can hold.
        for (const DoublePoint& p : {DoublePoint(0, 0), DoublePoint(1e12, -1e12), DoublePoint(kNaN, 2)}) {
            field.NearestTwo(p, f, s, c.octave);
            EXPECT_TRUE(std::isfinite(f.distance) && std::isfinite(s.distance));
            field.NearestFeatures(p, r[0], r[1], r[2], r[3], c.octave);
            // Below 10000 means that even the fourth place holds a real feature, so the search
            // found cells for this sample too.
            EXPECT_LT(r[3].distanceSquared, 10000.0);
        }
        // The same sizes go through the noise constructor, which has no status argument for
        // reporting a problem, so the value itself has to be finite.
        CellNoiseField dots(c.feature, 1.0, 2, c.scale, c.tileable, c.tile);
        EXPECT_TRUE(std::isfinite(dots.ValueAtPixel(IntPoint(5, 5))));
    }
}

} // namespace
} // namespace didora
