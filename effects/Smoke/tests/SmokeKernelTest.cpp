// The preparation and the two smoke kernels: derived values and the light
// vector, the columns found along a shape's edge, the noise fields in the
// order of their random draws, which columns each type draws and how far
// they reach, the pixel steps on a known column and the final curves.

#include "effects/Smoke/SmokeBillowing.h"
#include "effects/Smoke/SmokeFilter.h"
#include "effects/Smoke/SmokeWispy.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::smoke {
namespace {

constexpr float kNone = MaskRegions::kNoSample;
const auto DefaultSmokeParameters = &effecttest::EffectDefaults<SmokeFilter>;

/// A context over a 200 x 150 picture whose full-resolution selection is the
/// rectangle `shape` (fully selected inside, 0 outside).
struct ShapeContext {
    // The default shape is 80 x 50 pixels and keeps clear of the picture's borders, so its edges
    // are complete.
    explicit ShapeContext(const ParameterMap& map, const Rect& shape = Rect(60, 70, 140, 120))
        : fixture(map, Rect(0, 0, 200, 150)), mask(Rect(0, 0, 200, 150))
    {
        mask.Fill(0);
        mask.FillRect(255, shape);
        // The context stores the address of the member mask, so a copied ShapeContext would still
        // point at the mask of the original.
        fixture.context.fullMask = &mask;
        // One mask serves as both, which agrees with scale 1. The test that sets inverseScale to 2
        // therefore compares lengths and cell sizes, not column positions.
        fixture.context.scaledMask = &mask;
    }

    // Tests call this on a temporary: the fixture and the mask are gone when the result is read,
    // so checks may use just what the preparation itself holds.
    std::shared_ptr<const SmokePrepared> Prepare() const
    {
        DummyAbortTester abort;
        ResolutionIndependence::DummyProgressUpdateSink sink;
        return PrepareSmoke<unsigned char>(Settings::Read(fixture.parameters), fixture.context, abort, sink);
    }

    effecttest::ContextFixture<unsigned char, SmokeRenderStageTask<unsigned char>> fixture;
    SingleChannelImage<unsigned char> mask;
};

TEST(SmokeKernelTest, DerivedValuesAndTheLightVector)
{
    ParameterMap map = DefaultSmokeParameters();
    // The default is 84, which would tilt the smoke frame by 6 degrees; at 90 the frame is not
    // turned and the light can be compared with the panel's angle directly.
    map[kDirection] = 90;
    const auto p = ShapeContext(map).Prepare();
    // The reference 200 x 150 has the diagonal 250: Lc = 100, Lp = 6.25.
    EXPECT_DOUBLE_EQ(p->Lc, 100.0);
    EXPECT_DOUBLE_EQ(p->Lc1, 100.0);
    EXPECT_DOUBLE_EQ(p->Lp, 6.25);
    // An eighth of Lc at the default Expansion 25, the same ratio as the 50 for Lc = 400 in the
    // filter test.
    EXPECT_DOUBLE_EQ(p->E, 12.5);
    // 30 x 6.25 = 187.5 is below 300, so W is 172.5. The factor 0.92 belongs to the default Waver
    // 90; at Waver 0 it is 0.2.
    EXPECT_DOUBLE_EQ(p->W, std::min(30 * 6.25, 300.0) * 0.92);
    EXPECT_DOUBLE_EQ(p->soot, 0.6);
    // The default Overall Opacity 90 gives 0.905. The line runs from 0.05 at 0 to 1 at 100, so
    // even the lowest setting leaves some smoke.
    EXPECT_DOUBLE_EQ(p->opacity, 90 * 0.0095 + 0.05);
    EXPECT_DOUBLE_EQ(p->strength, 0.4);
    EXPECT_EQ(p->margin, 5.0);
    EXPECT_EQ(p->layers, 2);
    EXPECT_EQ(p->span, 100.0);
    // The light from 122 degrees, in the frame of an upward smoke (no turn):
    // (cos(-122 deg), sin(-122 deg)) x cos 20 deg.
    const double l = 122 * 0.017453292;
    // Rows grow downwards, so the panel's angle enters negated: a light from the upper left has
    // both components negative, here about (-0.498, -0.797).
    EXPECT_NEAR(p->light.x, std::cos(-l) * 0.93969262434253, 1e-12);
    EXPECT_NEAR(p->light.y, std::sin(-l) * 0.93969262434253, 1e-12);
    // Turned with the smoke: its length stays cos 20 degrees.
    map[kDirection] = 30;
    const auto turned = ShapeContext(map).Prepare();
    EXPECT_NEAR(std::hypot(turned->light.x, turned->light.y), 0.93969262434253, 1e-12);
    // The difference of two atan2 results can be off by a full turn: -122 degrees turned by -60
    // reads as 178, a difference of 300. Adding 60 gives 360, which the remainder folds to 0.
    const double turn = std::atan2(turned->light.y, turned->light.x) - std::atan2(p->light.y, p->light.x);
    EXPECT_NEAR(std::remainder(turn + 0.017453292 * 60.0, 2.0 * M_PI), 0.0, 1e-9);
}

// Runs the real column search on one rectangle. Where the column lies is checked with a tolerance,
// because the search works on a blurred shape; the plan's reach, box and depth are then derived
// from the column actually found and must agree with it.
TEST(SmokeKernelTest, ColumnsRiseFromTheEdgesThatFaceTheSmoke)
{
    struct Case {
        const char* name;
        int32_t direction;
        bool fromBottom;
        Rect edge; ///< where the one column's box must start (smoke frame)
    };
    // An 80 x 50 rectangle: up, its top edge; from the bottom, its lower edge.
    const Case cases[] = {
        {"up", 90, false, Rect(60, 69, 140, 71)},
        {"from the bottom", 90, true, Rect(60, 119, 140, 121)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultSmokeParameters();
        map[kDirection] = c.direction;
        map[kStartFromBottom] = c.fromBottom;
        const auto p = ShapeContext(map).Prepare();
        // Any other count ends the test here, before columns[0] is read.
        ASSERT_EQ(p->columnCount, 1);
        const ColumnPlan& col = p->columns[0];
        EXPECT_TRUE(col.drawn);
        EXPECT_NEAR(col.geometry.left, c.edge.left, 3);
        EXPECT_NEAR(col.geometry.right, c.edge.right, 3);
        // The blurred corners round the edge off a few rows down the sides.
        EXPECT_GE(col.geometry.top, c.edge.top - 6);
        EXPECT_LE(col.geometry.bottom, c.edge.bottom + 6);
        EXPECT_EQ(p->widest, col.geometry.width);
        // H = min(W, 20 maxW); the box grows by P, Lc and the margin.
        EXPECT_DOUBLE_EQ(p->H, std::min(p->W, 20.0 * p->widest));
        // E = 12.5 and H = 172.5 add up to about 185 columns on each side. Rounding up keeps a
        // pixel that is reached only in part inside the box.
        const int32_t side = CeilToInt(p->E + p->H);
        EXPECT_EQ(col.box, Rect(col.geometry.left - side, col.geometry.top - 100, col.geometry.right + side,
                                col.geometry.bottom + CeilToInt(p->margin)));
        // A column 80 wide gets 80 x 0.4 x 100 / 185, about 17.3. The reach in the divisor is the
        // same sum that widens the box, so the spread of the column and its box change together.
        EXPECT_DOUBLE_EQ(col.geometry.columnDepth, col.geometry.width * 0.4 * 100.0 / (p->E + p->H));
    }
}

// Replays the random numbers beside the preparation with the same seed. A draw that is added,
// dropped or moved shifts the expected sizes after it, so the test guards the look of saved seeds
// as well as the formulas.
TEST(SmokeKernelTest, WispyFieldsDrawTheirCellSizesInOrder)
{
    ParameterMap map = DefaultSmokeParameters();
    map[kRandomSeed] = 5;
    ShapeContext shape(map);
    // Two full-resolution pixels per render pixel. The cell sizes are worked out from the
    // full-resolution lengths and then halved, so the noise keeps its place in the picture.
    shape.fixture.context.inverseScale = 2.0;
    const auto p = shape.Prepare();
    ASSERT_EQ(p->wave.size(), 10u);
    ASSERT_EQ(p->breakup.size(), 10u);
    const double Lp1 = 6.25, Lc1 = 100.0, r = 60.0;
    // 25 x 1.4 = 35 at Roughness 60; halved by the scale, the wave cells measure 14 to 21 pixels.
    const double M = 4.0 * Lp1 * (2.0 - r * 0.01);
    // 31.25 here, as 5 x 6.25 exceeds 0.15 x 100 = 15.
    const double M2 = std::max(5.0 * Lp1, 0.15 * Lc1);
    // A fresh generator matches only if the preparation has drawn nothing before the first wave
    // field.
    RandomGenerator gen(5);
    for (int i = 0; i < 10; ++i) {
        const double g1 = gen.NextDoubleInRange(0.8, 1.2);
        const double g2 = gen.NextDoubleInRange(0.8, 1.2);
        EXPECT_DOUBLE_EQ(p->wave[i].cellWidth, g1 * M / 2.0) << i;
        EXPECT_DOUBLE_EQ(p->wave[i].cellHeight, g2 * M / 2.0) << i;
        EXPECT_EQ(p->wave[i].amplitude, 0.5);
        EXPECT_TRUE(p->wave[i].quintic);
        EXPECT_EQ(p->wave[i].octaveCount, 3); // persistence 0.3
    }
    // Continues with the same generator: the ten wave pairs come first, then the ten break-up
    // pairs. Filling both sets in one loop would give other sizes for the same seed.
    for (int i = 0; i < 10; ++i) {
        const double g1 = gen.NextDoubleInRange(0.8, 1.2);
        const double g2 = gen.NextDoubleInRange(0.8, 1.2);
        // Step takes field (i + j) % 10, so two neighbouring layers of a column get one odd and
        // one even field, a finer and a coarser break-up.
        const bool odd = i % 2 != 0;
        EXPECT_DOUBLE_EQ(p->breakup[i].cellWidth, (odd ? g1 * 1.2000000000000002 * Lp1 : g1 * 3.0 * Lp1) / 2.0) << i;
        EXPECT_DOUBLE_EQ(p->breakup[i].cellHeight, (odd ? g2 * 0.7 * M2 : g2 * M2) / 2.0) << i;
        EXPECT_EQ(p->breakup[i].amplitude, odd ? 0.4 : 0.5);
        EXPECT_FALSE(p->breakup[i].quintic);
    }
    // 1.5 x 3.125 = 4.6875 is the smaller one; J follows the lengths at the render's scale, unlike
    // the noise cells above.
    EXPECT_DOUBLE_EQ(p->J, std::min(0.25 * 50.0, 1.5 * 3.125));
    EXPECT_EQ(p->K, 0.25);
    // At a preview scale every length halves, the column span U (the
    // full-resolution column length, 100) with the rest: the smoke fades
    // over the same part of the picture as on the full render.
    EXPECT_DOUBLE_EQ(p->Lc, 50.0);
    EXPECT_EQ(p->span, 50.0);
}

// Fills the preparation by hand instead of searching a mask, so that the column widths can hit
// each drawing rule. Fields and columns share one generator: the fields must be built first, and a
// column that spends a number changes those after it.
TEST(SmokeKernelTest, BillowingFieldsAndColumnsDrawInOrder)
{
    ParameterMap map = DefaultSmokeParameters();
    map[kSmokeType] = kBillowing;
    map[kRandomSeed] = 9;
    map[kRoughness] = 40;
    SmokePrepared p;
    p.settings = Settings::Read(map);
    // Lp1 and Lp differ so that a mix-up would show: the noise cells below follow the 10, the
    // limit for narrow columns follows the 20.
    p.Lp1 = 10.0;
    p.Lc1 = 80.0;
    p.Lp = 20.0; // half-puff 10: wider than the narrow columns below
    p.Lc = 80.0;
    p.opacity = 0.5;
    p.soot = 0.3;
    p.H = 40.0;
    p.E = 3.0;
    // Widths 3 (too narrow: no draw), 100, 4 (no draw), 8 (R < 0.1 and
    // narrower than half a puff: drawn number, not drawn), 20.
    const int32_t widths[] = {3, 100, 4, 8, 20};
    const int32_t heights[] = {5, 10, 5, 50, 10};
    for (int i = 0; i < 5; ++i) {
        ColumnPlan c;
        c.geometry.width = widths[i];
        c.geometry.top = 0;
        c.geometry.bottom = heights[i];
        p.columns.push_back(c);
    }
    p.columnCount = 5;
    p.widest = 100;
    RandomGenerator gen(9);
    BuildBillowingFields(p, gen, IntPoint(300, 200));
    PlanBillowingColumns(p, gen);

    RandomGenerator expected(9);
    for (int i = 0; i < 10; ++i) {
        // One number scales both sides, so a texture cell keeps its 1.3 to 1 shape; the wispy
        // fields draw width and height separately.
        const double q = expected.NextDoubleInRange(0.75, 1.25);
        EXPECT_DOUBLE_EQ(p.texture[i].cellWidth, q * 1.3 * 10.0) << i;
        EXPECT_DOUBLE_EQ(p.texture[i].cellHeight, q * 10.0) << i;
        EXPECT_EQ(p.texture[i].amplitude, 1.0);
    }
    // The wave fields follow the complete texture set, and the break-up fields follow the complete
    // wave set.
    for (int i = 0; i < 10; ++i) {
        const double q = expected.NextDoubleInRange(0.75, 1.25);
        EXPECT_DOUBLE_EQ(p.wave[i].cellWidth, q * 13.0 * 10.0) << i;
        EXPECT_EQ(p.wave[i].amplitude, 0.5);
    }
    for (int i = 0; i < 10; ++i) {
        const double q = expected.NextDoubleInRange(0.6, 1.4);
        EXPECT_DOUBLE_EQ(p.breakup[i].cellWidth, 4.0 * 10.0 * q) << i;
        EXPECT_DOUBLE_EQ(p.breakup[i].cellHeight, q * 80.0) << i;
        EXPECT_EQ(p.breakup[i].amplitude, 0.75);
    }
    // Numbers are drawn in column order. The columns 3 and 4 wide spend none, so the first number
    // goes to the second column.
    const double r1 = expected.NextDoubleInRange(0.5, 1.0);
    expected.NextDoubleInRange(0.5, 1.0); // spent by the column not drawn
    // The third number, not the second, reaches the last column, because the column 8 wide has
    // spent one although it is not drawn.
    const double r3 = expected.NextDoubleInRange(0.5, 1.0);
    EXPECT_FALSE(p.columns[0].drawn);
    ASSERT_TRUE(p.columns[1].drawn);
    // 0.35 Lc / height = 2.8, clamped to 1.
    EXPECT_DOUBLE_EQ(p.columns[1].waver, 40.0 * r1);
    EXPECT_DOUBLE_EQ(p.columns[1].reach, 3.0 + 40.0 * r1);
    // The widths 100 and 20 give R = 1 and 0.2 against the widest column, so at opacity 0.5 the
    // weights are 0.5 and 0.1.
    EXPECT_DOUBLE_EQ(p.columns[1].weight, 1.0 * 0.5);
    EXPECT_EQ(p.columns[1].core, 0.1);
    EXPECT_FALSE(p.columns[2].drawn);
    EXPECT_FALSE(p.columns[3].drawn);
    ASSERT_TRUE(p.columns[4].drawn);
    EXPECT_DOUBLE_EQ(p.columns[4].waver, 40.0 * r3);
    EXPECT_DOUBLE_EQ(p.columns[4].weight, 0.2 * 0.5);

    // One column only: no number drawn, the waver scaled by its height only.
    SmokePrepared one = p;
    // The copy already holds planned columns; what the new plan must change is overwritten below
    // and the plan is run again.
    one.columns.resize(1);
    one.columns[0].geometry.width = 30;
    one.columns[0].geometry.bottom = 56; // 0.35 x 80 / 56 = 0.5
    one.columnCount = 1;
    one.widest = 30;
    RandomGenerator unused(1);
    PlanBillowingColumns(one, unused);
    EXPECT_DOUBLE_EQ(one.columns[0].waver, 40.0 * 0.5);
    // The next number equals the first one of a new generator with the same seed only if planning
    // has drawn none.
    EXPECT_EQ(unused.Next(), RandomGenerator(1).Next());
}

TEST(SmokeKernelTest, CoresOfTheSideProfile)
{
    struct Case {
        int32_t expansion;
        double wispyK, billowingKb;
    };
    // Kb jumps from 0.1 to 0.45 between Expansion 0 and -1.
    const Case cases[] = {{100, 0.25, 0.1}, {0, 0.25, 0.1}, {-1, 0.225, 0.45}, {-10, 0.0, 0.0}};
    for (const Case& c : cases) {
        SmokePrepared p;
        p.settings = Settings::Read(DefaultSmokeParameters());
        p.settings.expansion = c.expansion;
        // K depends on Expansion alone; the lengths just have to be positive to give usable noise
        // cells.
        p.Lp1 = p.Lc1 = p.Lp = p.Lc = 10.0;
        RandomGenerator gen(1);
        BuildWispyFields(p, gen, IntPoint(10, 10));
        BuildBillowingFields(p, gen, IntPoint(10, 10));
        // Expansion -1 gives 0.25 - 0.025 = 0.225. The tolerance covers the rounding of such sums.
        EXPECT_NEAR(p.K, c.wispyK, 1e-15) << c.expansion;
        EXPECT_NEAR(p.Kb, c.billowingKb, 1e-15) << c.expansion;
    }
}

TEST(SmokeKernelTest, WispyColumnsNarrowerThanSevenAreLeftOut)
{
    SmokePrepared p;
    p.settings = Settings::Read(DefaultSmokeParameters());
    p.E = 5.0;
    p.H = 30.0;
    // Set by hand, as BuildWispyFields does not run here; the plan needs just E, H, K, the widest
    // width and each column's own width.
    p.K = 0.25;
    p.widest = 100;
    // With 100 as the widest, R is the width in hundredths. 6 and 7 lie on either side of the
    // drawing limit, 19 and 20 on either side of the limit for thinning.
    for (int32_t w : {6, 7, 10, 19, 20, 100}) {
        ColumnPlan c;
        c.geometry.width = w;
        p.columns.push_back(c);
    }
    PlanWispyColumns(p);
    const BiasCurve thin(0.3);
    const struct {
        bool drawn;
        double thinning, core;
    } expected[] = {{false, 1.0, 0.0},
                    {true, thin.Apply(0.07 / 0.2), 0.25 * 0.5 * 0.07},
                    {true, thin.Apply(0.1 / 0.2), 0.25 * 0.5 * 0.1},
                    {true, thin.Apply(0.19 / 0.2), 0.25 * 0.5 * 0.19},
                    {true, 1.0, 0.25 * 0.5 * 0.2},
                    {true, 1.0, 0.125}};
    for (size_t i = 0; i < p.columns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.columns[i].drawn, expected[i].drawn);
        // A column that is not drawn leaves the plan early, before its thinning and core are set,
        // so there is nothing more to compare.
        if (!expected[i].drawn)
            continue;
        EXPECT_DOUBLE_EQ(p.columns[i].thinning, expected[i].thinning);
        EXPECT_DOUBLE_EQ(p.columns[i].core, expected[i].core);
        EXPECT_EQ(p.columns[i].reach, 35.0);
        EXPECT_EQ(p.columns[i].waver, 30.0);
    }
}

/// A preparation around one straight column 41 wide with its edge at row
/// 99.5, fields that are 0 everywhere (amplitude 0) and no meander, so that a
/// pixel step shows the kernel's profiles and curves alone.
SmokePrepared FlatPreparation(bool billowing)
{
    SmokePrepared p;
    p.settings = Settings::Read(DefaultSmokeParameters());
    p.settings.billowing = billowing;
    p.Lc = p.Lc1 = 100.0;
    p.Lp = p.Lp1 = 10.0;
    p.span = 100.0;
    p.margin = 5.0;
    p.opacity = 0.8;
    p.soot = 0.6;
    p.strength = 0.4;
    p.light = DoublePoint(0.3, -0.5);
    p.layers = 1;
    p.widest = 41;
    RandomGenerator gen(1);
    // The builders run for the curves and limits they set, such as b1, J and Kb; their noise
    // fields are replaced below.
    if (billowing)
        BuildBillowingFields(p, gen, IntPoint(100, 100));
    else
        BuildWispyFields(p, gen, IntPoint(100, 100));
    p.wave.clear();
    p.breakup.clear();
    p.texture.clear();
    for (int i = 0; i < kFieldCount; ++i) {
        // Amplitude 0 makes the wave field 0 everywhere, so a point is not moved sideways before
        // it is placed in the column.
        p.wave.emplace_back(DoublePoint(20, 20), 0.0, i, 0.3, 1.0, false, IntPoint(100, 100), true);
        p.breakup.emplace_back(DoublePoint(20, 20), 0.0, i, 1.0, false, IntPoint(100, 100), false);
        p.texture.emplace_back(DoublePoint(20, 20), 0.0, i, 0.5, 1.0, false, IntPoint(100, 100), true);
    }
    ColumnPlan c;
    SmokeColumn& g = c.geometry;
    g.left = 0;
    g.right = g.width = 41;
    g.top = 99;
    g.bottom = 100;
    // Columns 0 to 40 have their centre at 20, and the limits of 20.5 on each side run to the
    // outer pixel borders.
    g.cx = 20.0;
    g.start = -20.5;
    g.end = 20.5;
    g.centre = 0.0;
    g.halfExtent = 20.5;
    g.yProfile.assign(41, 99.5f);
    for (int i = 0; i < 41; ++i)
        g.xProfile.push_back(static_cast<float>(i));
    c.drawn = true;
    c.thinning = 1.0;
    // The wispy plan would give K x 0.5 = 0.125 for the widest column; the fixed 0.1 is what the
    // expected side profile uses.
    c.core = billowing ? p.Kb : 0.1;
    // The wispy step does not read the weight, as its opacity is applied in Finish. For billowing
    // smoke the opacity enters here, hence the factor 0.8 in the expected density.
    c.weight = 1.0 * p.opacity;
    p.columns.push_back(c);
    p.columnCount = 1;
    return p;
}

// Works out each step again from plain distances on the straight column. The start values of
// density and light are not 0, so the way a step combines with earlier ones is checked too.
TEST(SmokeKernelTest, WispyStepOnAStraightColumn)
{
    const SmokePrepared p = FlatPreparation(false);
    const WispyKernel kernel{p};
    const double J = std::min(0.25 * 100.0, 1.5 * 10.0); // 15
    const BiasCurve b1(0.6), b2(0.6), b3(0.7);
    struct Case {
        double x, dy; ///< the point: column x, height above the edge
        int32_t layer;
    };
    // At (30.25, 5) across is 0.5, so s = 0.4 / 0.9 and the side profile is about 0.80; r = 10 /
    // 20 gives the length 0.75. At -5 the fade-in has just reached 0, and at 120 the column has
    // ended, so both points must return the start values.
    const Case cases[] = {{20.0, 50.0, 0}, {20.0, 50.0, 1}, {30.25, 5.0, 0}, {5.0, 90.0, 0},
                          {20.0, -4.0, 0}, {20.0, -5.0, 0}, {20.0, 120.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.dy) + ", layer " + std::to_string(c.layer));
        const DoublePoint q(c.x, 99.5 - c.dy);
        const double a = ClampDouble((c.x - 20.0) / 20.5, -1.0, 1.0);
        // 1 at the edge, 0 at half the span and -1 at its end. The absolute value mirrors points
        // below the edge: -4 gives 0.92, just as 4 does.
        const double b = ClampDouble(-(std::fabs(c.dy) - 50.0) / 50.0, -1.0, 1.0);
        const double s = ClampDouble((std::fabs(a) - 0.1) / 0.9, 0.0, 1.0);
        double length;
        if (c.dy < J) {
            const double r = ClampDouble(std::fabs(c.dy - J) / (5.0 + J), 0.0, 1.0);
            length = 1.0 - r * r;
        } else {
            length = (c.layer == 1 ? b3 : b2).Apply(1.0 - Clamp01((c.dy - J) / (100.0 - J)));
        }
        // The break-up noise is 0 here, which leaves the constant 0.6 that Step adds to it as the
        // input of b1.
        const double density = (1.0 - s * s) * length * b1.Apply(0.6);
        float d = 0.25f, g = 0.1f;
        kernel.Step(p.columns[0], 0, c.layer, q, c.dy, 0, 0, d, g);
        // Compared without tolerance, so the sum is formed as in Step: in double precision, with
        // one conversion to float at the end.
        EXPECT_EQ(d, static_cast<float>(0.25f + density * (1.0 - 0.25f)));
        const double light = ClampDouble((a * 0.3 + 1.570796327 + b * -0.5) * 0.4 * density / 3.141592654, 0.0, 1.0);
        EXPECT_EQ(g, std::max(0.1f, static_cast<float>(light)));
    }
}

TEST(SmokeKernelTest, BillowingStepOnAStraightColumn)
{
    const SmokePrepared p = FlatPreparation(true);
    const BillowingKernel kernel{p};
    // The fade-in ends at 10, while the fade-out starts only at 20, so the point at 15 has the
    // full length factor.
    const double Jb = std::min(2.0 * 10.0, 0.1 * 100.0); // 10
    const BiasCurve length(0.75), puffs(0.3 * (1.0 - 0.8) + 0.6), texture(0.002 * 60 + 0.4);
    struct Case {
        double x, dy;
    };
    const Case cases[] = {{20.0, 50.0}, {8.0, 15.0}, {20.0, 3.0}, {20.0, -4.0}, {20.0, -6.0}, {20.0, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.dy));
        const DoublePoint q(c.x, 99.5 - c.dy);
        const double a = ClampDouble((c.x - 20.0) / 20.5, -1.0, 1.0);
        const double b = ClampDouble(-(std::fabs(c.dy) - 50.0) / 50.0, -1.0, 1.0);
        const double s = ClampDouble((std::fabs(a) - 0.1) / 0.9, 0.0, 1.0);
        double density = 0.0;
        // Without this cut a point at -6 would get r = -16 / 15 and a negative length.
        if (c.dy >= -5.0) {
            double l;
            if (c.dy < Jb) {
                const double r = (c.dy - Jb) / (5.0 + Jb);
                l = 1.0 - r * r;
            } else {
                l = length.Apply(1.0 - Clamp01((c.dy - 20.0) / 80.0));
            }
            density = (1.0 - s * s) * 0.8 * l * puffs.Apply(0.4) * texture.Apply(0.2);
        }
        float d = 0.3f, g = 0.05f;
        kernel.Step(p.columns[0], 0, 0, q, c.dy, 7, 9, d, g);
        // The denser value wins here, whereas wispy layers add up like veils; overlapping columns
        // do not thicken billowing smoke.
        EXPECT_EQ(d, std::max(0.3f, static_cast<float>(density)));
        // Not limited to 1, unlike the wispy light; the upper limit is applied in Finish.
        const double light = (a * 0.3 + 1.570796327 + b * -0.5) * 0.4 * density / 3.141592654;
        EXPECT_EQ(g, std::max(0.05f, static_cast<float>(light)));
    }
}

TEST(SmokeKernelTest, FinalCurves)
{
    {
        // Wispy, Overall Opacity 100: opacity 1, fade bias 0.25.
        SmokePrepared p;
        p.settings = Settings::Read(DefaultSmokeParameters());
        p.settings.opacity = 100;
        // The opacity appears twice: BuildWispyFields takes the fade curve from the setting,
        // Finish multiplies by this derived value. A test that changes one must change the other.
        p.opacity = 100 * 0.0095 + 0.05;
        EXPECT_DOUBLE_EQ(p.opacity, 1.0);
        p.soot = 0.6;
        RandomGenerator gen(1);
        p.Lp1 = p.Lc1 = p.Lp = p.Lc = 10.0;
        BuildWispyFields(p, gen, IntPoint(10, 10));
        double k, a, alpha;
        WispyKernel{p}.Finish(0.5f, 0.4f, k, a, alpha);
        // The thinner the smoke, the more soot shows: half the density leaves half of 0.6.
        EXPECT_DOUBLE_EQ(k, 0.5 * 0.6);
        EXPECT_DOUBLE_EQ(a, 0.4f * 0.5);
        EXPECT_DOUBLE_EQ(alpha, BiasCurve(0.25).Apply(0.5));
        EXPECT_NEAR(alpha, 0.75, 1e-12);
        // Overall Opacity 0: opacity 0.05, bias 0.75.
        p.settings.opacity = 0;
        p.opacity = 0.05;
        // The fade curve is made here, so without a rebuild the bias of 0.25 from the first case
        // would stay in use.
        BuildWispyFields(p, gen, IntPoint(10, 10));
        WispyKernel{p}.Finish(1.0f, 0.0f, k, a, alpha);
        EXPECT_DOUBLE_EQ(alpha, BiasCurve(0.75).Apply(0.05));
        EXPECT_EQ(a, 0.0); // no light without G
        // Soot 100 on a very thin veil: nearly black, nearly transparent.
        p.soot = 1.0;
        // The density after opacity is 0.00005, so k is 0.99995 while the alpha stays close to 0.
        WispyKernel{p}.Finish(0.001f, 0.0f, k, a, alpha);
        EXPECT_GT(k, 0.99);
        EXPECT_LT(alpha, 0.01);
        // Nothing at all: alpha 0 whatever the curve.
        WispyKernel{p}.Finish(0.0f, 0.0f, k, a, alpha);
        EXPECT_EQ(UnitToByte(alpha), 0);
    }
    {
        SmokePrepared p;
        p.settings = Settings::Read(DefaultSmokeParameters());
        p.soot = 0.5;
        RandomGenerator gen(1);
        p.Lp1 = p.Lc1 = p.Lp = p.Lc = 10.0;
        BuildBillowingFields(p, gen, IntPoint(10, 10));
        double k, a, alpha;
        // The opacity is already part of the billowing density, so p.opacity is not set and the
        // expected values do not contain it.
        BillowingKernel{p}.Finish(0.3f, 2.5f, k, a, alpha);
        // The density passes this curve first, and the result u feeds both the soot and the alpha.
        const double u = BiasCurve(0.04).Apply(0.3f);
        EXPECT_DOUBLE_EQ(k, (1.0 - BiasCurve(0.75).Apply(u)) * 0.5);
        // G above 1 is clamped before its curve.
        EXPECT_DOUBLE_EQ(a, BiasCurve((0.4 + 0.6 * 0.5) * 0.25).Apply(1.0));
        EXPECT_DOUBLE_EQ(alpha, BiasCurve(0.2).Apply(u));
        BillowingKernel{p}.Finish(0.0f, 0.0f, k, a, alpha);
        EXPECT_EQ(UnitToWord(alpha), 0);
        BillowingKernel{p}.Finish(7.0f, 0.0f, k, a, alpha); // D clamped to 1
        EXPECT_DOUBLE_EQ(alpha, BiasCurve(0.2).Apply(BiasCurve(0.04).Apply(1.0)));
    }
}

} // namespace
} // namespace didora::smoke
