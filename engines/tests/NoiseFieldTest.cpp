/*
 * Checks seeded noise fields against a separate reference model, known numbers and properties such
 * as periodicity. A seed determines a shuffled table of 4096 entries, the hashes taken from it and
 * a lattice of random values. A lookup turns a pixel or point into cell coordinates, hashes
 * lattice points and blends their values; the LatticeNoise calls return that blend as it is, the
 * Value calls clamp it to the amplitude. The row calls must match the one-point calls bit for bit.
 * The vector width is a shared setting, so the test that lowers it restores it afterwards.
 */
#include "engines/NoiseField.h"
#include "engines/FractalFields.h"
#include "engines/RecursiveGaussianLine.h"
#include "engines/tests/FieldTestModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace didora {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The permutation has to be a true shuffle in which each of 0 to 4095 occurs once, which is why
// the sorted copy is compared with its own index. The hash table is the same table modulo the
// requested range. The seeds include 0, negative values and both ends of the int32 range.
TEST(NewField, TablesFollowTheSeededDrawOrder)
{
    const int32_t seeds[] = {0, 1, 42, -7, 2147483647, std::numeric_limits<int32_t>::min(), 2147483646, 123456789};
    for (int32_t seed : seeds) {
        SCOPED_TRACE(seed);
        const NewField field(seed, false, IntPoint(0, 0), 256);
        const fieldmodel::Tables model(seed, 256);
        std::vector<int> sorted(field.permutation, field.permutation + 4096);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 4096; ++i) {
            ASSERT_EQ(field.permutation[i], model.permutation[i]) << "entry " << i;
            ASSERT_EQ(field.hashTable[i], model.hash[i]) << "entry " << i;
            ASSERT_EQ(field.hashTable[i], field.permutation[i] % 256);
            ASSERT_EQ(sorted[i], i);
        }
    }
}

// Whatever was built before, and on whichever thread, must not show in the tables of a field: they
// depend on the seed and the clamped range alone.
TEST(NewField, FieldsOfASeedBuiltAgainOrOnManyThreadsHaveTheSeedsTables)
{
    // The tables of every (seed, range), built once, again, after a dozen
    // other seeds, and in any order on several threads at once: always what
    // the seeded draw order gives.
    struct Case {
        int32_t seed;
        int32_t modulus; ///< asked for
        int range;       ///< the range it clamps to
    };
    // A range of 0 clamps to 1, where all hashes are 0, and 5000 clamps to 4096, where the hash
    // table equals the permutation.
    const Case cases[] = {
        {42, 256, 256},        {42, 4096, 4096},        {42, 7, 7},    {42, 0, 1},
        {-7, 256, 256},        {-7, 5000, 4096},        {1, 256, 256}, {1, 13, 13},
        {123456789, 256, 256}, {123456789, 4096, 4096},
    };
    // This returns a result instead of asserting, so that the worker threads can use it too and
    // merely count the failures.
    const auto check = [](const NewField& field, const fieldmodel::Tables& model) {
        for (int i = 0; i < 4096; ++i) {
            if (field.permutation[i] != model.permutation[i] || field.hashTable[i] != model.hash[i])
                return false;
        }
        return true;
    };
    // Later rounds ask for the same tables after other seeds have been used. If a field relied on
    // tables left from earlier work, a mix-up between seeds or ranges would show here.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", seed " << c.seed << ", range " << c.modulus);
            EXPECT_TRUE(check(NewField(c.seed, false, IntPoint(0, 0), c.modulus), fieldmodel::Tables(c.seed, c.range)));
        }
        // A dozen other seeds between the rounds.
        for (int32_t other = 1000; other < 1012; ++other)
            EXPECT_TRUE(check(NewField(other, false, IntPoint(0, 0), 256), fieldmodel::Tables(other, 256)));
    }
    // The models are built before the threads start and are only read by them, so they need no
    // lock.
    std::vector<fieldmodel::Tables> models;
    for (int32_t seed = 0; seed < 12; ++seed)
        models.emplace_back(seed, 256);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 60; ++k) {
                // Each thread walks the seeds with its own step. Thread 0 takes 0, 5, 10, 3 and so
                // on through all twelve, while thread 1 alternates between 1 and 7. Seed 7 comes
                // up on all six threads, so the same tables can be asked for at the same time.
                const int32_t seed = (k * (t + 5) + t) % 12;
                if (!check(NewField(seed, false, IntPoint(0, 0), 256), models[static_cast<size_t>(seed)]))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The listed hashes follow from the entries by the remainder modulo 256: for seed 42, 2195 gives
// 147, and for seed -7, 1547 gives 11 and 2774 gives 214.
TEST(NewField, KnownTableEntriesAndHashes)
{
    // Worked out by hand-run arithmetic of the generator, apart from both models.
    struct Case {
        int32_t seed;
        int permutation[6];
        int hash[6];
        // Expected hashes at the lattice points (0, 0), (1, 0) and (-1, 5).
        int hash00, hash10, hashM15;
    };
    const Case cases[] = {
        {42, {115, 2195, 2849, 748, 1372, 1937}, {115, 147, 33, 236, 92, 145}, 16, 178, 178},
        {-7, {280, 1547, 2774, 3746, 101, 1553}, {24, 11, 214, 162, 101, 17}, 42, 44, 147},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const NewField field(c.seed, false, IntPoint(0, 0), 256);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(field.permutation[i], c.permutation[i]);
            EXPECT_EQ(field.hashTable[i], c.hash[i]);
        }
        EXPECT_EQ(field.LatticeHash(0, 0), c.hash00);
        EXPECT_EQ(field.LatticeHash(1, 0), c.hash10);
        // Negative coordinates use the low twelve bits of the two's complement.
        EXPECT_EQ(field.LatticeHash(-1, 5), c.hashM15);
        // -1 and 4095 share their low twelve bits, so both must give the same hash. The same wrap
        // makes an untiled field repeat after 4096 cells.
        EXPECT_EQ(field.LatticeHash(4095, 5), c.hashM15);
    }
}

// The 258 lattice values form an even ladder of 257 steps across 2.4 times the amplitude, shuffled
// by the seed. With amplitude 1 a step is 2.4 / 257 = 0.00934, and the first value for seed 42
// lies 28 steps above -1.2, at -0.9385. Sorting undoes the shuffle, so the two ends of the ladder
// can be checked.
TEST(NoiseField, LatticeFollowsTheDrawOrder)
{
    struct Case {
        int32_t seed;
        double first[4];
    };
    const Case cases[] = {
        {42, {-0.9385214007782101, 1.1252918287937743, 0.7704280155642023, 0.57431906614786}},
        {-7, {-0.4155642023346303, 0.21011673151750979, -0.667704280155642, 1.0972762645914398}},
    };
    for (const Case& c : cases) {
        const NoiseField<double> field(DoublePoint(10, 10), 1.0, c.seed, 1.0, false, IntPoint(0, 0), false);
        ASSERT_EQ(field.latticeCount, 258);
        ASSERT_EQ(field.lattice.size(), 258u);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(field.lattice[i], c.first[i]) << "seed " << c.seed << " entry " << i;
    }
    for (int32_t seed : {0, 5, -1000, 2147483647}) {
        for (double amplitude : {1.0, 0.37, 12.5}) {
            const NoiseField<double> field(DoublePoint(3, 4), amplitude, seed, 1.0, false, IntPoint(0, 0), true);
            const std::vector<double> model = fieldmodel::Lattice(seed, amplitude);
            for (int i = 0; i < 258; ++i)
                ASSERT_EQ(field.lattice[i], model[i]) << "seed " << seed << " entry " << i;
            // The values run evenly from -1.2a to 1.2a.
            std::vector<double> sorted = field.lattice;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_DOUBLE_EQ(sorted.front(), -1.2 * amplitude);
            EXPECT_DOUBLE_EQ(sorted.back(), 1.2 * amplitude);
        }
    }
}

// Period and cell size are derived again here. A tiled field rounds the number of cells to the
// nearest whole number, so that the tile holds complete cells: 200 / 30 = 6.67 gives 7 cells of
// 28.57 pixels. An untiled field keeps the feature size and ignores the tile, and the model gets
// period 0 for it.
TEST(NoiseField, ValuesMatchTheModel)
{
    struct Case {
        DoublePoint feature;
        double amplitude;
        int32_t seed;
        double scale;
        bool tileable;
        IntPoint tile;
        bool quintic;
    };
    const Case cases[] = {
        {DoublePoint(16, 16), 1.0, 1, 1.0, false, IntPoint(0, 0), false},
        {DoublePoint(7.5, 11), 0.5, 77, 1.0, false, IntPoint(0, 0), true},
        {DoublePoint(13, 9), 2.0, -3, 2.5, false, IntPoint(500, 500), false},
        {DoublePoint(30, 17), 1.0, 9, 1.0, true, IntPoint(200, 120), true},
        {DoublePoint(30, 17), 1.0, 9, 3.0, true, IntPoint(200, 120), false},
    };
    for (const Case& c : cases) {
        const NoiseField<double> field(c.feature, c.amplitude, c.seed, c.scale, c.tileable, c.tile, c.quintic);
        const fieldmodel::Noise model(c.seed, c.amplitude, c.quintic);
        int px = 0, py = 0;
        double cw = c.feature.x, ch = c.feature.y;
        if (c.tileable) {
            px = std::max(1, static_cast<int>(std::floor(c.tile.x / c.feature.x + 0.5)));
            py = std::max(1, static_cast<int>(std::floor(c.tile.y / c.feature.y + 0.5)));
            cw = static_cast<double>(c.tile.x) / px;
            ch = static_cast<double>(c.tile.y) / py;
            EXPECT_EQ(field.periodX, px);
            EXPECT_EQ(field.periodY, py);
        }
        // The scale divides the cell after the period has been fixed. It changes the size of the
        // pattern in pixels but not the number of cells in a tile: at scale 3, 28.57 becomes 9.52.
        cw /= c.scale;
        ch /= c.scale;
        EXPECT_DOUBLE_EQ(field.cellWidth, cw);
        EXPECT_DOUBLE_EQ(field.cellHeight, ch);
        // Pixels left of and above the origin are included, because their cells have to be found
        // by rounding down and not toward zero.
        for (int y = -70; y <= 140; y += 13) {
            for (int x = -90; x <= 260; x += 11) {
                // Multiplying by the inverse cell size, which the field also keeps as
                // inverseCellWidth and inverseCellHeight, can round differently from dividing. The
                // model is given its coordinates that way, and the tolerance takes up what is
                // left.
                const double expected = model.At(x * (1.0 / cw), y * (1.0 / ch), px, py);
                ASSERT_NEAR(field.LatticeNoiseAtPixel(IntPoint(x, y)), expected, 1e-12) << x << "," << y;
                const double fx = x + 0.37, fy = y - 0.61;
                ASSERT_NEAR(field.LatticeNoiseAtPoint(DoublePoint(fx, fy)),
                            model.At(fx * (1.0 / cw), fy * (1.0 / ch), px, py), 1e-12);
            }
        }
    }
}

// The seed alone may decide the permutation and, for these fields, the hash table. Four fields
// with seed 31 that differ from the first in fade, amplitude, feature size or scale must share its
// tables, while seed 32 must give another permutation.
TEST(NoiseField, SameArgumentsSameFieldAndTablesIndependentOfShape)
{
    const NoiseField<double> a(DoublePoint(12, 7), 1.0, 31, 1.0, false, IntPoint(0, 0), false);
    const NoiseField<double> b(DoublePoint(12, 7), 1.0, 31, 1.0, false, IntPoint(0, 0), false);
    EXPECT_TRUE(std::equal(a.lattice.begin(), a.lattice.end(), b.lattice.begin()));
    for (int y = -20; y < 40; y += 3)
        for (int x = -20; x < 40; x += 3)
            ASSERT_EQ(a.ValueAtPixel(IntPoint(x, y)), b.ValueAtPixel(IntPoint(x, y)));

    const NoiseField<double> others[] = {
        NoiseField<double>(DoublePoint(12, 7), 1.0, 31, 1.0, false, IntPoint(0, 0), true),
        NoiseField<double>(DoublePoint(12, 7), 3.0, 31, 1.0, false, IntPoint(0, 0), false),
        NoiseField<double>(DoublePoint(40, 2), 1.0, 31, 1.0, false, IntPoint(0, 0), false),
        NoiseField<double>(DoublePoint(12, 7), 1.0, 31, 4.0, false, IntPoint(0, 0), false),
    };
    for (const NoiseField<double>& o : others) {
        EXPECT_TRUE(std::equal(a.permutation, a.permutation + 4096, o.permutation));
        EXPECT_TRUE(std::equal(a.hashTable, a.hashTable + 4096, o.hashTable));
    }
    const NoiseField<double> otherSeed(DoublePoint(12, 7), 1.0, 32, 1.0, false, IntPoint(0, 0), false);
    EXPECT_FALSE(std::equal(a.permutation, a.permutation + 4096, otherSeed.permutation));
}

// Exactly on a lattice point the blend reduces to that point's own value at weight one half. A
// cell of 8 pixels has an exact binary inverse, so these pixels hit the lattice without rounding
// and exact equality can be asked for. All coordinates are multiples of 8, so the integer division
// is exact for the negative ones as well.
TEST(NoiseField, LatticePointCarriesHalfItsOwnValue)
{
    const NoiseField<double> field(DoublePoint(8, 8), 1.0, 5, 1.0, false, IntPoint(0, 0), true);
    const IntPoint points[] = {IntPoint(16, 24), IntPoint(0, 0), IntPoint(-8, -16), IntPoint(800, -400)};
    for (const IntPoint& p : points) {
        const int h = field.LatticeHash(p.x / 8, p.y / 8);
        EXPECT_EQ(field.LatticeNoiseAtPixel(p), 0.5 * field.lattice[h]);
    }
}

// The repeat distance in pixels is the tile divided by the scale, so a tile of 200 at scale 2
// repeats after 100. The points lie off the pixel grid and on both sides of the origin, and the
// third check moves by several periods in opposite directions. Cell sizes such as 200 / 7 are not
// exact, hence the tolerance.
TEST(NoiseField, TileableFieldRepeatsAtTheTilePeriod)
{
    struct Case {
        DoublePoint feature;
        IntPoint tile;
        double scale;
        bool quintic;
    };
    const Case cases[] = {
        {DoublePoint(30, 17), IntPoint(200, 120), 1.0, false},
        {DoublePoint(30, 17), IntPoint(200, 120), 2.0, true},
        {DoublePoint(7, 45), IntPoint(96, 64), 0.5, true},
        // Feature larger than twice the tile: one cell fills the tile.
        {DoublePoint(120, 100), IntPoint(50, 40), 1.0, false},
    };
    for (const Case& c : cases) {
        const NoiseField<double> field(c.feature, 1.0, 17, c.scale, true, c.tile, c.quintic);
        const double periodX = c.tile.x / c.scale;
        const double periodY = c.tile.y / c.scale;
        for (double y = -30.5; y < 90; y += 7.25) {
            for (double x = -40.25; x < 150; x += 9.5) {
                const double v = field.LatticeNoiseAtPoint(DoublePoint(x, y));
                ASSERT_NEAR(field.LatticeNoiseAtPoint(DoublePoint(x + periodX, y)), v, 1e-9);
                ASSERT_NEAR(field.LatticeNoiseAtPoint(DoublePoint(x, y + periodY)), v, 1e-9);
                ASSERT_NEAR(field.LatticeNoiseAtPoint(DoublePoint(x - 2 * periodX, y + 3 * periodY)), v, 1e-9);
            }
        }
    }
    // 50 / 120 and 40 / 100 both round to 0 cells, which is raised to 1. The cell then takes the
    // size of the tile instead of the feature.
    const NoiseField<double> single(DoublePoint(120, 100), 1.0, 17, 1.0, true, IntPoint(50, 40), false);
    EXPECT_EQ(single.periodX, 1);
    EXPECT_EQ(single.periodY, 1);
    EXPECT_EQ(single.cellWidth, 50.0);
    EXPECT_EQ(single.cellHeight, 40.0);
}

// Moving x by 4096 cells of 2 pixels, or y by 4096 cells of 4 pixels, leaves the low twelve bits
// of the lattice coordinates as they were. Cell sizes that are powers of two keep the fractions
// exact, so the values must be equal and not merely close.
TEST(NoiseField, UntiledFieldRepeatsEvery4096Cells)
{
    const NoiseField<double> field(DoublePoint(2, 4), 1.0, 99, 1.0, false, IntPoint(0, 0), false);
    for (int y = -9; y < 30; y += 3) {
        for (int x = -9; x < 30; x += 2) {
            const double v = field.ValueAtPixel(IntPoint(x, y));
            EXPECT_EQ(field.ValueAtPixel(IntPoint(x + 2 * 4096, y)), v);
            EXPECT_EQ(field.ValueAtPixel(IntPoint(x, y - 4 * 4096)), v);
        }
    }
}

// Raw lattice noise may exceed the amplitude, here by no more than a factor of three, and
// ValueAtPixel cuts it to exactly a or -a. Values within the limits must pass through without any
// rescaling.
TEST(NoiseField, ValueClampsToTheAmplitudeAndLatticeNoiseDoesNot)
{
    const double a = 0.8;
    const NoiseField<double> field(DoublePoint(10, 10), a, 3, 1.0, false, IntPoint(0, 0), false);
    int clampedHigh = 0, clampedLow = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            const double raw = field.LatticeNoiseAtPixel(IntPoint(x, y));
            const double v = field.ValueAtPixel(IntPoint(x, y));
            ASSERT_LE(std::fabs(raw), 3 * a);
            if (raw > a) {
                ASSERT_EQ(v, a);
                ++clampedHigh;
            } else if (raw < -a) {
                ASSERT_EQ(v, -a);
                ++clampedLow;
            } else {
                ASSERT_EQ(v, raw);
            }
        }
    }
    EXPECT_GT(clampedHigh + clampedLow, 0) << "no sample exceeded the amplitude; the clamp went untested";
}

// LatticeNoise takes cell coordinates while LatticeNoiseAtPoint takes pixels, hence the
// multiplication by the cell size. The field has 100 / 10 = 10 by 60 / 10 = 6 cells. With its own
// periods the two calls must agree; with doubled periods the noise must repeat after 20 cells in
// x.
TEST(NoiseField, LatticeNoiseWrapsByTheGivenPeriods)
{
    const NoiseField<double> field(DoublePoint(10, 10), 1.0, 4, 1.0, true, IntPoint(100, 60), true);
    const int32_t own[2] = {field.periodX, field.periodY};
    const int32_t doubled[2] = {2 * field.periodX, 2 * field.periodY};
    // Periods of zero or less cannot serve for wrapping, yet the call still has to return a finite
    // value.
    const int32_t invalid[2] = {0, -3};
    for (double y = 0.5; y < 20; y += 1.7) {
        for (double x = 0.25; x < 30; x += 2.3) {
            const DoublePoint q(x, y);
            EXPECT_NEAR(field.LatticeNoise(q, own),
                        field.LatticeNoiseAtPoint(DoublePoint(x * field.cellWidth, y * field.cellHeight)), 1e-12);
            EXPECT_NEAR(field.LatticeNoise(DoublePoint(x + doubled[0], y), doubled), field.LatticeNoise(q, doubled),
                        1e-12);
            EXPECT_TRUE(std::isfinite(field.LatticeNoise(q, invalid)));
        }
    }
}

/// The row calls against the one-point calls, bit for bit (see the test
/// below), at the vector width in force.
void ExpectRowsAreThePointValues()
{
    // Every fade and tiling, cells narrower and wider than a pixel, rows and
    // runs across the origin and at the ends of the int range (saturated
    // lattice coordinates), an amplitude small enough that the clamp acts.
    struct Case {
        const char* what;
        DoublePoint feature;
        double amplitude;
        bool tileable;
        IntPoint tile;
        bool quintic;
        int32_t x0;
        int32_t y;
        int32_t n;
    };
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The far right run starts at kMax - 49, so its 50 pixels end exactly at kMax and x0 + i does
    // not overflow. With cells of 0.001 pixel its cell coordinates reach about 2.1e12, far outside
    // int32.
    const Case cases[] = {
        {"quintic", DoublePoint(432.666, 432.666), 1.0, false, IntPoint(0, 0), true, -140, 77, 1300},
        {"cubic", DoublePoint(20, 31), 1.0, false, IntPoint(0, 0), false, -75, -13, 300},
        {"cells below a pixel", DoublePoint(0.37, 0.5), 1.0, false, IntPoint(0, 0), true, -20, 3, 90},
        {"tiled quintic", DoublePoint(23, 31), 1.0, true, IntPoint(160, 96), true, -400, -97, 900},
        {"tiled cubic", DoublePoint(7, 9), 1.0, true, IntPoint(75, 120), false, 150, 121, 200},
        {"clamped", DoublePoint(15, 15), 0.2, false, IntPoint(0, 0), true, 0, 40, 400},
        {"far left", DoublePoint(3, 3), 1.0, false, IntPoint(0, 0), true, kMin, kMin, 50},
        {"far right", DoublePoint(0.001, 5), 1.0, false, IntPoint(0, 0), true, kMax - 49, kMax, 50},
        {"empty", DoublePoint(10, 10), 1.0, false, IntPoint(0, 0), true, 5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NoiseField<double> noise(c.feature, c.amplitude, 11, 1.0, c.tileable, c.tile, c.quintic);
        // The extra element holds -7.0, which no field here can produce because the amplitudes are
        // at most 1. It marks the end of the run and gives the empty case something to check.
        std::vector<double> row(static_cast<size_t>(c.n) + 1, -7.0);
        noise.ValuesAlongRow(c.x0, c.y, c.n, row.data());
        for (int32_t i = 0; i < c.n; ++i) {
            const double expected = noise.ValueAtPixel(IntPoint(c.x0 + i, c.y));
            // Comparing the bytes asks both paths to round alike and also tells 0.0 from -0.0,
            // which == does not.
            ASSERT_EQ(std::memcmp(&row[static_cast<size_t>(i)], &expected, sizeof(double)), 0)
                << "pixel " << c.x0 + i << ": " << row[static_cast<size_t>(i)] << " against " << expected;
        }
        EXPECT_EQ(row[static_cast<size_t>(c.n)], -7.0); // nothing written past the run
    }

    // Points of a row: fine and coarse steps, steps back, a run crossing
    // the origin, NaN and infinite coordinates among them; clamped as
    // ValueAtPoint, unclamped as LatticeNoiseAtPoint.
    struct Points {
        const char* what;
        DoublePoint feature;
        double amplitude;
        bool tileable;
        bool quintic;
        double x0, step, y;
        int32_t n;
    };
    const Points points[] = {
        {"fine steps", DoublePoint(216.3, 216.3), 0.4, false, true, -90.25, 0.37, 12.5, 700},
        {"coarse steps", DoublePoint(9.5, 11), 1.0, false, false, 50000.5, 4.1, 21003.75, 300},
        {"steps back", DoublePoint(30, 30), 1.0, false, true, 400.0, -1.3, -8.2, 333},
        {"tiled", DoublePoint(23, 31), 1.0, true, true, -60.0, 0.9, 77.7, 500},
        {"often clamped", DoublePoint(10, 10), 0.8, false, false, 0.0, 0.5, 0.25, 800},
    };
    int32_t beyond = 0; // lattice noise beyond the amplitude: the clamp at work
    for (const Points& c : points) {
        SCOPED_TRACE(c.what);
        const NoiseField<double> noise(c.feature, c.amplitude, 3, 1.0, c.tileable, IntPoint(160, 96), c.quintic);
        std::vector<double> x(static_cast<size_t>(c.n));
        for (int32_t i = 0; i < c.n; ++i)
            x[static_cast<size_t>(i)] = c.x0 + i * c.step;
        // A NaN and an infinity sit among ordinary points, so a call that handles several points
        // together must not let them affect their neighbours. The fixed indices need runs of more
        // than 100 points; the shortest here has 300.
        x[7] = std::numeric_limits<double>::quiet_NaN();
        x[100] = std::numeric_limits<double>::infinity();
        std::vector<double> values(static_cast<size_t>(c.n)), lattice(static_cast<size_t>(c.n));
        for (int32_t row = 0; row < 40; ++row) {
            const double y = c.y + row * 3.3;
            // Both calls get the same coordinates, so the clamped and the raw results can be
            // checked against their one-point counterparts side by side.
            noise.PointValuesAlongRow(x.data(), y, c.n, values.data());
            noise.LatticeNoiseAlongRow(x.data(), y, c.n, lattice.data());
            for (int32_t i = 0; i < c.n; ++i) {
                const DoublePoint p(x[static_cast<size_t>(i)], y);
                const double v = noise.ValueAtPoint(p), l = noise.LatticeNoiseAtPoint(p);
                ASSERT_EQ(std::memcmp(&values[static_cast<size_t>(i)], &v, sizeof(double)), 0) << "point " << i;
                ASSERT_EQ(std::memcmp(&lattice[static_cast<size_t>(i)], &l, sizeof(double)), 0) << "point " << i;
                beyond += std::fabs(l) > c.amplitude;
            }
        }
    }
    EXPECT_GT(beyond, 0) << "no point went beyond the amplitude; the clamp went untested";
}

TEST(NoiseField, ValuesAlongARowAreThePixelValues)
{
    // Four points at a time where the processor can, and one by one.
    for (const recursive_gaussian::VectorWidth width :
         {recursive_gaussian::VectorWidth::Avx512, recursive_gaussian::VectorWidth::Baseline}) {
        SCOPED_TRACE(static_cast<int>(width));
        recursive_gaussian::LimitVectorWidth(width);
        ExpectRowsAreThePointValues();
    }
    // The limit stays in force after the loop, so it is put back to the widest setting for the
    // tests that follow. A failed ASSERT in the helper leaves only the helper, which means this
    // line is still reached.
    recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Avx512);
}

// The runs may hold too many pixels but never too few. A value strictly above the level must lie
// in a run; one at or below it may lie in a run and is then not counted. Level -2 lets all pixels
// pass, while 1.0 and 3.0 let none pass, since the values are clamped to an amplitude of 1.
TEST(NoiseField, RunsAboveALevelHoldEveryPixelThatPassesIt)
{
    // Fields of both fades, tiled and not, cells from a few pixels to wider
    // than the spans; levels from below the clamp to above every value.
    struct Case {
        double cell;
        int32_t seed;
        bool tileable, quintic;
        int32_t x0, y0, n, span;
    };
    // The last case covers pixels up to 2147483599, close to the largest int32, to catch an
    // overflow where a span is rounded up past the end of the run.
    const Case cases[] = {
        {433.0, 7, false, true, -50, 0, 1300, 32}, {54.5, -3, false, true, 0, -20, 700, 32},
        {5.0, 42, false, false, 100, 7, 300, 1},   {17.25, 1, true, true, -900, 33, 600, 8},
        {96.0, 123, true, false, 0, 0, 520, 1000}, {2.0, 9, false, true, 2147483000, 0, 600, 32},
    };
    const double levels[] = {-2.0, -1.0, -0.3, 0.0, 0.4, 0.7, 0.95, 1.0, 3.0};
    int64_t skipped = 0, passing = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const NoiseField<double> noise(DoublePoint(c.cell, c.cell), 1.0, c.seed, 1.0, c.tileable, IntPoint(512, 512),
                                       c.quintic);
        std::vector<double> values(static_cast<size_t>(c.n));
        for (int32_t row = 0; row < 24; ++row) {
            const int32_t y = c.y0 + row * 5;
            noise.ValuesAlongRow(c.x0, y, c.n, values.data());
            for (const double level : levels) {
                SCOPED_TRACE(level);
                const int32_t lowest = std::numeric_limits<int32_t>::min();
                // A run is its first pixel and its length. The entry put in beforehand stands at
                // the lowest int32, so it can also serve as the predecessor of the first run that
                // the call appends.
                std::vector<std::pair<int32_t, int32_t>> runs{{lowest, 1}}; // appended to, never cleared
                noise.RunsAboveAlongRow(c.x0, y, c.n, level, c.span, runs);
                std::vector<char> inRun(static_cast<size_t>(c.n), 0);
                int64_t end = static_cast<int64_t>(lowest) + 1;
                for (size_t k = 1; k < runs.size(); ++k) {
                    const int64_t first = runs[k].first;
                    ASSERT_GT(runs[k].second, 0);
                    // Strictly greater demands a gap of at least one pixel, so adjoining runs must
                    // have been merged into one. The positions are kept in 64 bits so that first
                    // plus length cannot overflow.
                    ASSERT_GT(first, end) << "runs overlap, touch or are out of order";
                    ASSERT_GE(first, c.x0);
                    end = first + runs[k].second;
                    ASSERT_LE(end, static_cast<int64_t>(c.x0) + c.n);
                    for (int64_t x = first; x < end; ++x)
                        inRun[static_cast<size_t>(x - c.x0)] = 1;
                }
                for (int32_t i = 0; i < c.n; ++i) {
                    if (values[static_cast<size_t>(i)] > level) {
                        ++passing;
                        ASSERT_TRUE(inRun[static_cast<size_t>(i)])
                            << "pixel " << c.x0 + i << " passes outside the runs";
                    } else if (!inRun[static_cast<size_t>(i)]) {
                        ++skipped;
                    }
                }
            }
        }
    }
    EXPECT_GT(passing, 0);
    // The bound has to leave out pixels, or it saves nothing.
    EXPECT_GT(skipped, passing);
}

// Sizes, scales and amplitudes that are zero, negative, NaN, infinite or tiny must come out of the
// constructors as usable numbers. Five field types are checked through pointers to NoiseField, so
// the others have to keep the same promise: positive finite cells, a finite amplitude and values
// no larger than that amplitude.
TEST(NoiseField, OutOfRangeSizesNeverBreakTheField)
{
    struct Case {
        const char* what;
        DoublePoint feature;
        double amplitude;
        double scale;
        bool tileable;
        IntPoint tile;
    };
    const Case cases[] = {
        {"zero feature", DoublePoint(0, 0), 1.0, 1.0, false, IntPoint(0, 0)},
        {"negative feature", DoublePoint(-5, 3), 1.0, 1.0, false, IntPoint(0, 0)},
        {"NaN feature", DoublePoint(kNaN, kNaN), 1.0, 1.0, false, IntPoint(0, 0)},
        {"infinite feature", DoublePoint(kInf, 1), 1.0, 1.0, false, IntPoint(0, 0)},
        {"tiny feature", DoublePoint(1e-300, 1e-300), 1.0, 1.0, true, IntPoint(1000, 1000)},
        {"zero scale", DoublePoint(10, 10), 1.0, 0.0, false, IntPoint(0, 0)},
        {"NaN scale", DoublePoint(10, 10), 1.0, kNaN, true, IntPoint(100, 100)},
        {"negative scale", DoublePoint(10, 10), 1.0, -2.0, false, IntPoint(0, 0)},
        {"zero tile", DoublePoint(10, 10), 1.0, 1.0, true, IntPoint(0, 0)},
        {"negative tile", DoublePoint(10, 10), 1.0, 1.0, true, IntPoint(-10, 5)},
        {"zero feature tiled", DoublePoint(0, -1), 1.0, 1.0, true, IntPoint(64, 64)},
        {"NaN amplitude", DoublePoint(10, 10), kNaN, 1.0, false, IntPoint(0, 0)},
        {"infinite amplitude", DoublePoint(10, 10), kInf, 1.0, false, IntPoint(0, 0)},
    };
    // Converting a double that is NaN, infinite or out of range to an integer is undefined in C++.
    // These points, some of them only after division by a tiny cell, have to be dealt with before
    // a lattice coordinate is formed.
    const DoublePoint points[] = {DoublePoint(0, 0),        DoublePoint(3.5, -2.25),    DoublePoint(1e9, -1e9),
                                  DoublePoint(kNaN, 1),     DoublePoint(kInf, -kInf),   DoublePoint(-2147483648.0, 5)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NoiseField<double> noise(c.feature, c.amplitude, 1, c.scale, c.tileable, c.tile, true);
        const FBMField<double> fbm(c.feature, c.amplitude, 1, 0.5, c.scale, c.tileable, c.tile, true);
        const TurbulenceField<double> turbulence(c.feature, c.amplitude, 1, 0.5, c.scale, c.tileable, c.tile, false);
        const PolarNoiseField polar(c.feature, c.amplitude, 1, c.scale, c.tileable, c.tile, false);
        const FBMField2 fbm2(c.feature, c.amplitude, 1, 0.5, c.scale, c.tileable, c.tile, 1.0, true);
        const NoiseField<double>* fields[] = {&noise, &fbm, &turbulence, &polar, &fbm2};
        for (const NoiseField<double>* f : fields) {
            EXPECT_TRUE(std::isfinite(f->amplitude));
            // A NaN cell size would fail the comparison with 0, so both halves of this condition
            // reject it.
            EXPECT_TRUE(f->cellWidth > 0 && std::isfinite(f->cellWidth));
            EXPECT_TRUE(f->cellHeight > 0 && std::isfinite(f->cellHeight));
            EXPECT_TRUE(std::isfinite(f->inverseCellWidth) && std::isfinite(f->inverseCellHeight));
            for (const DoublePoint& p : points) {
                const double v = f->ValueAtPoint(p);
                EXPECT_TRUE(std::isfinite(v));
                EXPECT_LE(std::fabs(v), f->amplitude);
                EXPECT_TRUE(std::isfinite(f->LatticeNoiseAtPoint(p)));
            }
            // The lowest int32 is written as -2147483647 - 1 because the literal 2147483648 does
            // not fit an int, and negating it would give a wider type.
            EXPECT_TRUE(std::isfinite(f->ValueAtPixel(IntPoint(2147483647, -2147483647 - 1))));
        }
    }
}

} // namespace
} // namespace didora
