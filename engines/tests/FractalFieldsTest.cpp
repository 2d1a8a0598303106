/*
 * Checks noise-based fields (fractal sums, polar noise, on/off patterns, small random offsets)
 * against the slow reference formulas in fieldmodel, and the fast batch paths against the
 * one-point paths. Comparisons with the model allow a small rounding tolerance, while comparisons
 * between two engine paths are mostly exact, because those must agree to the bit. The fractal
 * tests draw on one shared list of parameter sets and on a helper that sums the model's octaves
 * unclamped, so callers apply the bias and the limits themselves. The batch test also changes a
 * vector width limit that outlives the fields it is testing, and raises it again after each
 * parameter set.
 */
#include "engines/FractalFields.h"
#include "engines/DoubleField.h"
#include "engines/ProbabilityField.h"
#include "engines/RecursiveGaussianLine.h"
#include "engines/tests/FieldTestModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace didora {
namespace {

// As a parameter (persistence, probability, offset strength) NaN is expected to act like 0. As a
// coordinate it only has to give the same bits on the batch and one-point paths.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Holds the model to the hand-written counts first, then both engine fields to the model, so an
// error shared by model and engine would still show in the count.
TEST(FBMField, OctaveCountsAndWeightsFollowThePersistence)
{
    struct Case {
        double persistence;
        int count;
    };
    // Weights are powers of the persistence divided by their five-term sum, and the first one
    // under 0.03 ends the list. For 0.3 the sum is 1.4251 and the weights run 0.70, 0.21, 0.063,
    // 0.019, so three stay. For -1 the sum is 1 and the second weight is -1, so one stays.
    const Case cases[] = {
        {0.5, 5}, {0.6, 5}, {0.3, 3}, {0.25, 3}, {0.0, 1}, {0.1, 2}, {-1.0, 1}, {1.0, 5}, {1.5, 5},
        // The first normalised weight falls below 0.03 above about 2.046.
        {2.1, 0}, {40.0, 0}, {kNaN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.persistence);
        const FBMField<double> fbm(DoublePoint(10, 10), 1.0, 3, c.persistence, 1.0, false, IntPoint(0, 0), false);
        const TurbulenceField<double> turbulence(DoublePoint(10, 10), 2.0, 3, c.persistence, 1.0, false,
                                                 IntPoint(0, 0), false);
        double expected[5] = {};
        // The self-comparison is false only for NaN. The model has no NaN handling: no comparison
        // with 0.03 would succeed and it would return five NaN weights, so it is given the 0 that
        // the fields are expected to fall back to.
        const int count = fieldmodel::OctaveWeights(c.persistence == c.persistence ? c.persistence : 0.0, expected);
        ASSERT_EQ(count, c.count);
        ASSERT_EQ(fbm.octaveCount, c.count);
        ASSERT_EQ(turbulence.octaveCount, c.count);
        double sum = 0.0;
        for (int k = 0; k < count; ++k) {
            EXPECT_NEAR(fbm.octaveWeights[k], expected[k], 1e-15);
            // Turbulence keeps the same octaves but scales each weight by 1.13 after they are
            // normalised to 1.33, so the factor has no effect on the count.
            EXPECT_NEAR(turbulence.octaveWeights[k], expected[k] * 1.13, 1e-15);
            sum += fbm.octaveWeights[k];
        }
        // With no octaves the sum stays 0, so the total of 1.33 holds only when at least one
        // octave is left.
        if (count > 0) {
            EXPECT_NEAR(sum, 1.33, 1e-12);
        }
        // The bias grows with the amplitude: 0.03 * 2.0 for the turbulence field built above.
        EXPECT_DOUBLE_EQ(turbulence.bias, 0.06);
        // All five offsets are compared whatever the count, so dropping octaves must not shorten
        // or shift the offset table.
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(fbm.octaveOffsets[k].x, fieldmodel::kOffsetX[k]);
            EXPECT_EQ(fbm.octaveOffsets[k].y, fieldmodel::kOffsetY[k]);
        }
    }
    // p = 0 keeps one octave of weight 1.33.
    const FBMField<double> flat(DoublePoint(10, 10), 1.0, 3, 0.0, 1.0, false, IntPoint(0, 0), false);
    // Exact equality is fair here: the only weight is 1 / 1 / 1 * 1.33, with no rounding before
    // the last factor.
    EXPECT_EQ(flat.octaveWeights[0], 1.33);
}

// One set of constructor arguments, in the order the fractal fields take them. The tile is (0, 0)
// when tileable is false.
struct FractalCase {
    DoublePoint feature;
    double amplitude;
    int32_t seed;
    double persistence;
    double scale;
    bool tileable;
    IntPoint tile;
    bool quintic;
};

// Both fade curves appear with and without tiling, along with a negative seed and scales 1 and 2.
// The feature sizes 23 and 31 do not divide the 160 by 96 tile, so the cells have to be fitted to
// it.
const FractalCase kFractalCases[] = {
    {DoublePoint(40, 40), 1.0, 11, 0.5, 1.0, false, IntPoint(0, 0), true},
    {DoublePoint(25, 13), 0.5, -4, 0.3, 2.0, false, IntPoint(0, 0), false},
    {DoublePoint(23, 31), 1.0, 8, 0.7, 1.0, true, IntPoint(160, 96), false},
    {DoublePoint(23, 31), 2.0, 8, 0.5, 2.0, true, IntPoint(160, 96), true},
};

/// The model's fractal sum (Absolute: of |v|) at a point in sampled pixels.
double ModelSum(const FractalCase& c, const NoiseField<double>& field, const double* weights, int count, double x,
                double y, bool absolute)
{
    // Amplitude enters only through the lattice, so the sum is already in output units. The tables
    // are rebuilt on every call, which is slow but keeps calls independent.
    const fieldmodel::Noise model(c.seed, c.amplitude, c.quintic);
    // Cell sizes and periods are read from the field under test, so this helper checks the
    // summation and not how cells are fitted to a tile.
    double X = x * field.inverseCellWidth, Y = y * field.inverseCellHeight;
    // A period of 0 makes the model skip wrapping, and doubling it below leaves it 0.
    int px = c.tileable ? field.periodX : 0, py = c.tileable ? field.periodY : 0;
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        // The octave offset is added to a temporary and never doubled with X and Y. The periods
        // double along with the coordinates: 7 cells across a tile become 14 in the next octave,
        // so each octave still closes at the same tile edge.
        const double v = model.At(X + fieldmodel::kOffsetX[k], Y + fieldmodel::kOffsetY[k], px, py);
        // The absolute value is taken per octave before weighting. Taking it of the finished sum
        // would let octaves of opposite sign cancel.
        sum += (absolute ? std::fabs(v) : v) * weights[k];
        X *= 2;
        Y *= 2;
        px *= 2;
        py *= 2;
    }
    return sum;
}

// Limits v to [-a, a]: with a = 0.5, a sum of 0.6 gives 0.5 and -0.6 gives -0.5.
double Clamp(double v, double a) { return v < -a ? -a : std::min(a, v); }

TEST(FBMField, FractalTurbulenceAndSymmetricValuesMatchTheModel)
{
    for (const FractalCase& c : kFractalCases) {
        const FBMField<double> fbm(c.feature, c.amplitude, c.seed, c.persistence, c.scale, c.tileable, c.tile,
                                   c.quintic);
        const TurbulenceField<double> turbulence(c.feature, c.amplitude, c.seed, c.persistence, c.scale, c.tileable,
                                                 c.tile, c.quintic);
        const SymmetricTurbulenceField symmetric(c.feature, c.amplitude, c.seed, c.persistence, c.scale, c.tileable,
                                                 c.tile, c.quintic);
        const double a = c.amplitude;
        // Starting below zero exercises floor and wrapping for negative coordinates. The ranges
        // reach y = 113 and x = 197, past the far edges of the 160 by 96 tile.
        for (int y = -40; y < 120; y += 9) {
            for (int x = -50; x < 200; x += 13) {
                const double sum = ModelSum(c, fbm, fbm.octaveWeights, fbm.octaveCount, x, y, false);
                ASSERT_NEAR(fbm.ValueAtPixel(IntPoint(x, y)), Clamp(sum, a), 1e-12);
                ASSERT_NEAR(fbm.ValueAtPoint(DoublePoint(x + 0.5, y)),
                            Clamp(ModelSum(c, fbm, fbm.octaveWeights, fbm.octaveCount, x + 0.5, y, false), a), 1e-12);
                // The bias comes off before the limits apply. With a = 1, a sum of 1.02 gives
                // 0.99, where clamping first would give 0.97.
                const double t = Clamp(
                    ModelSum(c, turbulence, turbulence.octaveWeights, turbulence.octaveCount, x, y, true) - 0.03 * a, a);
                ASSERT_NEAR(turbulence.ValueAtPixel(IntPoint(x, y)), t, 1e-12);
                // The weighted sum of absolute values cannot be negative, so the bias alone sets
                // the lower bound; 1e-15 allows for rounding.
                ASSERT_GE(turbulence.ValueAtPixel(IntPoint(x, y)), -0.03 * a - 1e-15);
                // Stretches 0..a onto -a..a with no second clamp, so the lowest turbulence value,
                // -0.03 * a, lands at -1.06 * a, just outside the amplitude.
                ASSERT_NEAR(symmetric.ValueAtPixel(IntPoint(x, y)), 2 * (t - 0.5 * a), 1e-12);
                ASSERT_NEAR(symmetric.ValueAtPoint(DoublePoint(x, y)), 2 * (t - 0.5 * a), 1e-12);
            }
        }
    }
}

// Persistence 3 makes the power sum 121, so the first weight, 1/121 or about 0.008, is already
// under 0.03. An empty sum leaves only the bias: with a = 0.7, turbulence gives -0.021 and the
// symmetric form 2 * (-0.021 - 0.35) = -0.742.
TEST(FBMField, NoOctavesGiveConstantFields)
{
    const double a = 0.7;
    const FBMField<double> fbm(DoublePoint(10, 10), a, 1, 3.0, 1.0, false, IntPoint(0, 0), false);
    const TurbulenceField<double> turbulence(DoublePoint(10, 10), a, 1, 3.0, 1.0, false, IntPoint(0, 0), false);
    const SymmetricTurbulenceField symmetric(DoublePoint(10, 10), a, 1, 3.0, 1.0, false, IntPoint(0, 0), false);
    ASSERT_EQ(fbm.octaveCount, 0);
    for (int i = -5; i < 50; i += 7) {
        EXPECT_EQ(fbm.ValueAtPixel(IntPoint(i, 2 * i)), 0.0);
        EXPECT_DOUBLE_EQ(turbulence.ValueAtPoint(DoublePoint(i, -i)), -0.03 * a);
        EXPECT_DOUBLE_EQ(symmetric.ValueAtPixel(IntPoint(i, i)), -1.06 * a);
    }
}

TEST(FBMField, FourAtOnceGiveTheFractalSumEvenOnTurbulence)
{
    for (const FractalCase& c : kFractalCases) {
        const FBMField<double> fbm(c.feature, c.amplitude, c.seed, c.persistence, c.scale, c.tileable, c.tile,
                                   c.quintic);
        const TurbulenceField<double> turbulence(c.feature, c.amplitude, c.seed, c.persistence, c.scale, c.tileable,
                                                 c.tile, c.quintic);
        // Through the base type the four-wide calls are expected to return the plain signed sum,
        // with neither absolute values nor bias, though still with the turbulence weights. Code
        // holding a turbulence field this way must not expect turbulence values from them.
        const FBMField<double>& asFbm = turbulence;
        const int32_t xs[4] = {-7, 0, 33, 1000};
        const int32_t ys[4] = {5, -12, 47, 3};
        const double dx[4] = {-7.5, 0.25, 33.125, 999.9};
        const double dy[4] = {5.5, -12.75, 47.0, 3.3};
        double outFbm[4], outTurbulence[4], outPoints[4], outFbmPoints[4];
        fbm.ValuesAt4Pixels(xs, ys, outFbm);
        asFbm.ValuesAt4Pixels(xs, ys, outTurbulence);
        asFbm.ValuesAt4Points(dx, dy, outPoints);
        fbm.ValuesAt4Points(dx, dy, outFbmPoints);
        for (int i = 0; i < 4; ++i) {
            // The four-wide and single forms must agree exactly; only the comparison with the
            // model has a tolerance.
            EXPECT_EQ(outFbm[i], fbm.ValueAtPixel(IntPoint(xs[i], ys[i])));
            EXPECT_EQ(outFbmPoints[i], fbm.ValueAtPoint(DoublePoint(dx[i], dy[i])));
            // Turbulence weights are the fractal weights times 1.13.
            const double sum = ModelSum(c, turbulence, turbulence.octaveWeights, turbulence.octaveCount, xs[i], ys[i],
                                        false);
            EXPECT_NEAR(outTurbulence[i], Clamp(sum, c.amplitude), 1e-12);
            EXPECT_NEAR(outPoints[i],
                        Clamp(ModelSum(c, turbulence, turbulence.octaveWeights, turbulence.octaveCount, dx[i], dy[i],
                                       false),
                              c.amplitude),
                        1e-12);
        }
    }
}

TEST(FBMField, BatchesGiveTheBitsOfOnePointAtATimeInEveryVectorWidth)
{
    // Points in and around the tiles, fractions that fall on lattice lines,
    // far negative coordinates, and coordinates the lattice saturates or that
    // are not numbers (those lanes take the one-point form); and columns of
    // points a pixel apart, whose lanes share their cell at coarse octaves
    // (one across a tile's edge, one across a lattice line at the origin).
    std::vector<DoublePoint> points;
    for (int i = 0; i < 40; ++i)
        points.emplace_back(-310.25 + 37.0625 * i, 97.5 - 11.3 * i);
    // This column runs from y = 80.25 to 103.25 and so crosses the tile height of 96.
    for (int i = 0; i < 24; ++i)
        points.emplace_back(41.5, 80.25 + i);
    for (int i = 0; i < 12; ++i)
        points.emplace_back(-3.0 + 0.5 * i, -2.75 + 0.5 * i);
    for (const DoublePoint& p :
         {DoublePoint(0, 0), DoublePoint(-0.0, 23), DoublePoint(160, 96), DoublePoint(-1, -1), DoublePoint(1e12, 5),
          DoublePoint(5, -1e12), DoublePoint(kNaN, 3), DoublePoint(2.0e9, -2.0e9), DoublePoint(30000.5, 30012.75)})
        points.push_back(p);
    const recursive_gaussian::VectorWidth widths[] = {recursive_gaussian::VectorWidth::Baseline,
                                                      recursive_gaussian::VectorWidth::Avx2,
                                                      recursive_gaussian::VectorWidth::Avx512};
    for (const FractalCase& c : kFractalCases) {
        SCOPED_TRACE(testing::Message() << "quintic " << c.quintic << " tileable " << c.tileable);
        const FBMField<double> fbm(c.feature, c.amplitude, c.seed, c.persistence, c.scale, c.tileable, c.tile,
                                   c.quintic);
        const NoiseField<double> single(c.feature, c.amplitude, c.seed, c.scale, c.tileable, c.tile, c.quintic);
        for (const recursive_gaussian::VectorWidth width : widths) {
            recursive_gaussian::LimitVectorWidth(width);
            // Every batch length up to the maximum is tried, so partly filled vectors are covered
            // as well as full ones.
            for (int32_t n = 1; n <= FBMField<double>::kBatch; ++n) {
                // Windows overlap, which moves a point between lanes: point 10 is lane 0 of the
                // window starting at 10 and lane 5 of the one starting at 5 when n is above 5. A
                // result that depended on the lane would fail.
                for (size_t first = 0; first + static_cast<size_t>(n) <= points.size(); first += 5) {
                    double xs[FBMField<double>::kBatch], ys[FBMField<double>::kBatch], out[FBMField<double>::kBatch];
                    for (int32_t i = 0; i < n; ++i) {
                        xs[i] = points[first + i].x;
                        ys[i] = points[first + i].y;
                    }
                    fbm.FractalSums(xs, ys, n, out);
                    for (int32_t i = 0; i < n; ++i) {
                        const double expected = fbm.ValueAtPoint(points[first + i]);
                        // Bytes are compared because == is false for two equal NaNs and true for
                        // 0.0 against -0.0, so it would both reject matching results and miss a
                        // changed sign.
                        ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(double)), 0)
                            << "width " << static_cast<int>(width) << " n " << n << " point " << first + i << ": "
                            << out[i] << " against " << expected;
                    }
                    // One octave of the same lattice at whole pixels.
                    int32_t px[FBMField<double>::kBatch], py[FBMField<double>::kBatch];
                    for (int32_t i = 0; i < n; ++i) {
                        // Converting NaN or an out-of-range double to int32_t is undefined, so
                        // non-finite values become 0 and the rest are held within 2e9, which fits:
                        // 1e12 becomes 2000000000.
                        px[i] = static_cast<int32_t>(std::isfinite(xs[i]) ? std::fmax(-2e9, std::fmin(2e9, xs[i])) : 0);
                        py[i] = static_cast<int32_t>(std::isfinite(ys[i]) ? std::fmax(-2e9, std::fmin(2e9, ys[i])) : 0);
                    }
                    single.ValuesAtPixels(px, py, n, out);
                    for (int32_t i = 0; i < n; ++i) {
                        const double expected = single.ValueAtPixel(IntPoint(px[i], py[i]));
                        ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(double)), 0)
                            << "one octave, width " << static_cast<int>(width) << " n " << n << " pixel " << px[i]
                            << "," << py[i];
                    }
                }
            }
        }
        // The limit belongs to no field and would carry over into later tests, so the widest
        // setting is put back whatever the order of widths.
        recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Avx512);
    }
}

TEST(FBMField, TileableFractalFieldsRepeatAtTheTilePeriod)
{
    struct Case {
        IntPoint tile;
        DoublePoint feature;
        double scale;
    };
    const Case cases[] = {
        {IntPoint(160, 96), DoublePoint(23, 31), 1.0},
        {IntPoint(160, 96), DoublePoint(23, 31), 2.0},
        {IntPoint(75, 120), DoublePoint(200, 9), 0.5},
    };
    // The period in sampled pixels is the tile divided by the scale: 160 / 2 = 80 in the second
    // case and 75 / 0.5 = 150 in the third. That third case also has a feature wider than its
    // tile.
    for (const Case& c : cases) {
        const FBMField<double> fbm(c.feature, 1.0, 21, 0.5, c.scale, true, c.tile, true);
        const TurbulenceField<double> turbulence(c.feature, 1.0, 21, 0.6, c.scale, true, c.tile, false);
        // With fewer octaves the finer lattices would go untested for wrapping.
        ASSERT_EQ(fbm.octaveCount, 5);
        const double px = c.tile.x / c.scale, py = c.tile.y / c.scale;
        for (double y = -20.5; y < 100; y += 6.5) {
            for (double x = -30.25; x < 180; x += 8.5) {
                const double v = fbm.ValueAtPoint(DoublePoint(x, y));
                ASSERT_NEAR(fbm.ValueAtPoint(DoublePoint(x + px, y)), v, 1e-9);
                // Shifts of several periods, and in opposite directions, must also return to the
                // same value. The tolerance is wider than elsewhere because shifted coordinates
                // round differently before the fraction is taken.
                ASSERT_NEAR(fbm.ValueAtPoint(DoublePoint(x - px, y + 2 * py)), v, 1e-9);
                const double t = turbulence.ValueAtPoint(DoublePoint(x, y));
                ASSERT_NEAR(turbulence.ValueAtPoint(DoublePoint(x + 3 * px, y - py)), t, 1e-9);
            }
        }
    }
}

TEST(FBMField2, MinimumCellSizeDropsAndFadesOctaves)
{
    // Minimum 0: the octave set-up of FBMField.
    const FBMField<double> fbm(DoublePoint(8, 8), 1.0, 2, 0.5, 1.0, false, IntPoint(0, 0), true);
    const FBMField2 whole(DoublePoint(8, 8), 1.0, 2, 0.5, 1.0, false, IntPoint(0, 0), 0.0, true);
    ASSERT_EQ(whole.octaveCount, fbm.octaveCount);
    for (int k = 0; k < fbm.octaveCount; ++k)
        EXPECT_EQ(whole.octaveWeights[k], fbm.octaveWeights[k]);
    EXPECT_EQ(whole.persistence, 0.5);
    for (int y = -10; y < 40; y += 3)
        for (int x = -10; x < 40; x += 3)
            ASSERT_EQ(whole.ValueAtPixel(IntPoint(x, y)), fbm.ValueAtPixel(IntPoint(x, y)));

    // Cell 8, minimum 3: octave 1 (size 4) is kept at (4 - 3) / 3 of its
    // weight, octave 2 (size 2) is below the minimum and ends the octaves.
    const FBMField2 cut(DoublePoint(8, 8), 1.0, 2, 0.5, 1.0, false, IntPoint(0, 0), 3.0, true);
    ASSERT_EQ(cut.octaveCount, 2);
    // Weights are normalised over all five octaves before the cut and again over those that
    // remain. The raw pair is 1 and 0.5 / 3, a ratio of 6 to 1, so the final weights are 1.14 and
    // 0.19.
    const double s = 1 + 0.5 + 0.25 + 0.125 + 0.0625;
    const double w0 = 1 / s, w1 = 0.5 / s * (1.0 / 3.0);
    EXPECT_NEAR(cut.octaveWeights[0], w0 / (w1 + w0) * 1.33, 1e-15);
    EXPECT_NEAR(cut.octaveWeights[1], w1 / (w1 + w0) * 1.33, 1e-15);

    // The smaller of the two cell sizes decides, after the division by the scale.
    const FBMField2 scaled(DoublePoint(40, 16), 1.0, 2, 0.5, 2.0, false, IntPoint(0, 0), 1.5, false);
    // Three octaves need both rules at once. Using the width (20, 10, 5, 2.5, 1.25) or the
    // undivided height (16, 8, 4, 2, 1) would keep four.
    EXPECT_EQ(scaled.octaveCount, 3);  // sizes 8, 4, 2, then 1 < 1.5
}

TEST(PolarNoiseField, ScaleDividesOnlyTheRadialCellSize)
{
    const PolarNoiseField untiled(DoublePoint(1.5, 40), 0.1, 3, 4.0, false, IntPoint(0, 0), true);
    EXPECT_DOUBLE_EQ(untiled.cellWidth, 1.5 / 4.0);
    EXPECT_DOUBLE_EQ(untiled.cellHeight, 40.0);

    // Angular period: the tile height fitted at full resolution.
    const PolarNoiseField tiled(DoublePoint(1.5, 7), 0.1, 3, 2.0, true, IntPoint(100000, 360), true);
    // The radial cell is fitted twice: first to a whole count at full size, 66667 cells, then
    // again with cells twice as wide for scale 2. The second count is 66667 / 2 + 0.5, right on a
    // whole number, so floating-point rounding may decide it; the expected value goes through the
    // same steps instead of being a literal.
    const int m = static_cast<int>(std::floor(100000 / 1.5 + 0.5));
    const int periodX = std::max(1, static_cast<int>(std::floor(100000 / ((100000.0 / m) * 2.0) + 0.5)));
    // 360 / 7 is about 51.4, which rounds to 51. The scale of 2 plays no part in the angular count
    // or height.
    EXPECT_EQ(tiled.periodY, 51);
    EXPECT_DOUBLE_EQ(tiled.cellHeight, 360.0 / 51);
    EXPECT_EQ(tiled.periodX, periodX);
    EXPECT_DOUBLE_EQ(tiled.cellWidth, 100000.0 / periodX / 2.0);
    // Its tables and lattice are those of a NoiseField with the same seed.
    const NoiseField<double> plain(DoublePoint(1.5, 7), 0.1, 3, 2.0, true, IntPoint(100000, 360), true);
    EXPECT_EQ(tiled.lattice, plain.lattice);
    EXPECT_TRUE(std::equal(tiled.permutation, tiled.permutation + 4096, plain.permutation));
    // The angle closes seamlessly over the angular period.
    const int32_t periods[2] = {tiled.periodX, tiled.periodY};
    // LatticeNoise takes lattice units, so adding periodY is exactly one turn. The radius steps
    // alternate between lattice lines and cell middles.
    for (double r = 0; r < 30; r += 2.5) {
        const double a = tiled.LatticeNoise(DoublePoint(r, 0.3), periods);
        EXPECT_NEAR(tiled.LatticeNoise(DoublePoint(r, 0.3 + tiled.periodY), periods), a, 1e-12);
    }
}

TEST(ProbabilityField, FractionOfHashValuesOn)
{
    struct Case {
        double probability;
        int on;
    };
    // Probabilities outside 0..1 behave as the nearer end, and NaN as 0. For 0.1 the product 409.6
    // calls for 410 entries.
    const Case cases[] = {{0.0, 0}, {1.0, 4096}, {0.5, 2048}, {0.25, 1024}, {0.1, 410}, {-3.0, 0},
                          {7.0, 4096}, {kNaN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probability);
        const ProbabilityField field(c.probability, 12, true, IntPoint(64, 64));
        ASSERT_EQ(field.modulus, 4096);
        int tableOn = 0;
        for (int i = 0; i < 4096; ++i) {
            // With a modulus of 4096 both tables start as 0..4095 and go through the same swaps,
            // so they must end up identical.
            ASSERT_EQ(field.hashTable[i], field.permutation[i]);
            tableOn += field.onTable[i];
        }
        EXPECT_EQ(tableOn, c.on);
        // Along a row of 4096 pixels every hash value occurs once.
        for (int y : {0, -5, 77}) {
            int rowOn = 0;
            // For a fixed y, the permutation followed by XOR with y maps 4096 consecutive x values
            // one to one onto the table, so the row count is exact and not a statistical estimate.
            for (int x = 0; x < 4096; ++x) {
                const bool on = field.IsOn(x, y);
                rowOn += on ? 1 : 0;
                // Coordinates are masked to 12 bits, so the pattern repeats every 4096 pixels on
                // both axes, negative positions included.
                ASSERT_EQ(field.IsOn(x + 4096, y - 4096), on);
            }
            EXPECT_EQ(rowOn, c.on);
        }
    }
    // Same seed, same pattern; the tile does not wrap the query.
    const ProbabilityField a(0.3, 5, true, IntPoint(10, 10));
    const ProbabilityField b(0.3, 5, false, IntPoint(0, 0));
    // Queries run to 49, well past the 10 by 10 tile, so any wrapping at the tile would show as a
    // difference.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(a.IsOn(x, y), b.IsOn(x, y));
}

TEST(DoubleField, OffsetsSpanTheSymmetricRange)
{
    const DoubleField zero(3, false, IntPoint(0, 0), 0.0);
    for (int y = -20; y < 20; ++y)
        for (int x = -20; x < 20; ++x)
            ASSERT_EQ(zero.ValueAt(x, y), 0.0);

    // The table holds 256 evenly spaced offsets from -0.0075 * s to 0.0075 * s. For s = 2 that is
    // -0.015 to 0.015 in steps of 0.03 / 255.
    for (double s : {1.0, 2.0, 37.5}) {
        const DoubleField field(3, true, IntPoint(100, 100), s);
        ASSERT_EQ(field.values.size(), 256u);
        EXPECT_DOUBLE_EQ(field.values[0], -0.0075 * s);
        EXPECT_DOUBLE_EQ(field.values[255], 0.0075 * s);
        for (int i = 1; i < 256; ++i)
            EXPECT_NEAR(field.values[i] - field.values[i - 1], 0.015 * s / 255, 1e-15 * s);
        // A modulus of 256 keeps each hash within 0..255, so it indexes the value table directly.
        // The strength changes the values but not which entry a pixel picks.
        const fieldmodel::Tables model(3, 256);
        for (int y = -10; y < 30; y += 3)
            for (int x = -10; x < 30; x += 2)
                ASSERT_EQ(field.ValueAt(x, y), field.values[model.Hash(x, y)]);
    }
    const DoubleField bad(3, false, IntPoint(0, 0), kNaN);
    EXPECT_EQ(bad.ValueAt(4, 4), 0.0);
}

TEST(SampleFieldPair, SecondSampleIs30000PixelsAway)
{
    const FBMField<double> fbm(DoublePoint(20, 20), 1.0, 6, 0.5, 1.0, false, IntPoint(0, 0), true);
    // Sampling goes through the base reference while the expected values come from the fractal
    // field, so the pair functions must reach the derived field's values and not return a single
    // octave.
    const NoiseField<double>& field = fbm;
    for (int i = -3; i < 4; ++i) {
        const DoublePoint p(13.5 * i, -7.25 * i);
        const auto pair = SampleFieldPair(field, p);
        EXPECT_EQ(pair.first, fbm.ValueAtPoint(p));
        // The second sample is shifted by 30000 on both axes of the same field, so one field
        // supplies two values per position without a second set of tables.
        EXPECT_EQ(pair.second, fbm.ValueAtPoint(DoublePoint(p.x + 30000, p.y + 30000)));
        const IntPoint q(11 * i, 5 - i);
        const auto pixelPair = SampleFieldPairAtPixel(field, q);
        EXPECT_EQ(pixelPair.first, fbm.ValueAtPixel(q));
        EXPECT_EQ(pixelPair.second, fbm.ValueAtPixel(IntPoint(q.x + 30000, q.y + 30000)));
    }
}

} // namespace
} // namespace didora
