// The weave's geometry: ribbon and gap widths, the seamless fit, which strand
// lies on top at every crossing of the four weaves, shading and shadows, and
// a fitted pattern that repeats with the selection.

#include "effects/Weave/WeaveGeometry.h"
#include "effects/testing/EffectTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace didora::weave {
namespace {

const double kDegree = std::acos(-1.0) / 180.0;

TEST(WeaveGeometryTest, RibbonAndGapWidthsAndTheSeamlessFit)
{
    const double c45 = std::cos(45 * kDegree);
    struct Case {
        const char* name;
        float width;
        int32_t gap;
        int32_t pattern;
        int32_t orientation;
        bool seamless;
        double ribbon, gapPixels, angle, stretch;
    };
    const Case cases[] = {
        {"rounded widths", 10.6f, 20, kPatternPlain, 30, false, 11, 4, 30, 1},
        {"ribbon below 2 is 2", 1.0f, 100, kPatternPlain, 0, false, 2, 4, 0, 1},
        {"ribbon and gap span 3", 1.2f, 10, kPatternPlain, 0, false, 3, 0, 0, 1},
        {"a gap of 1 widens the ribbon to 2", 2.4f, 20, kPatternPlain, 0, false, 2, 1, 0, 1},
        // Plain: D = 28 on 300 x 200: 11 and 7 repeats.
        {"plain, 0 degrees", 10.0f, 20, kPatternPlain, 22, true, 10.0 / 28 * (300.0 / 11), 4.0 / 28 * (300.0 / 11), 0,
         (300.0 / 11) / (200.0 / 7)},
        // 30 snaps to 45: 15 and 10 repeats along the diagonal.
        {"plain, 45 degrees", 10.0f, 20, kPatternPlain, 30, true, 10.0 / 28 * (300.0 / 15 / c45),
         4.0 / 28 * (300.0 / 15 / c45), 45, (300.0 / 15 / c45) / (200.0 / 10 / c45)},
        // Satin fits twice its five pitches: D = 140, 2 and 1 repeats.
        {"satin, 90 degrees", 10.0f, 20, kPatternSatin, 80, true, 10.0 / 140 * 150, 4.0 / 140 * 150, 90, 150.0 / 200},
        {"basket, -45 degrees", 10.0f, 20, kPatternBasket, -50, true, 10.0 / 56 * (300.0 / 8 / c45),
         4.0 / 56 * (300.0 / 8 / c45), -45, (300.0 / 8 / c45) / (200.0 / 5 / c45)},
        // No repeat to fit: the angle snaps, the widths stay (no division by 0).
        {"unknown pattern, seamless", 10.0f, 20, FourCC("XXxx"), 100, true, 10, 4, 90, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WeaveFrame f = FitWeaveFrame(c.width, c.gap, c.pattern, c.orientation, c.seamless, 300, 200);
        EXPECT_NEAR(f.ribbon, c.ribbon, 1e-9);
        EXPECT_NEAR(f.gap, c.gapPixels, 1e-9);
        EXPECT_EQ(f.angle, c.angle);
        EXPECT_NEAR(f.stretch, c.stretch, 1e-9);
    }
    // An empty selection has nothing to fit to.
    const WeaveFrame empty = FitWeaveFrame(10.0f, 20, kPatternPlain, 0, true, 0, 200);
    EXPECT_EQ(empty.ribbon, 10);
    EXPECT_EQ(empty.stretch, 1);
}

/// Which strand lies on top at the centre of crossing (i, j) (column i, row
/// j): 'V' or 'H', rows separated by '/'.
std::string TopMap(int32_t pattern, int columns, int rows, int firstColumn = 0, int firstRow = 0)
{
    const WeaveGeometry g(10, 4, pattern, 1.5, 14, 0.6, 3.0);
    std::string map;
    for (int j = firstRow; j < firstRow + rows; ++j) {
        if (!map.empty())
            map += '/';
        for (int i = firstColumn; i < firstColumn + columns; ++i) {
            StrandSample V, H;
            g.Evaluate(i * 14 + 4.25, j * 14 + 4.25, 0, 0, V, H);
            EXPECT_EQ(V.coverage, 1.0);
            EXPECT_EQ(H.coverage, 1.0);
            map += H.height > V.height ? 'H' : 'V';
        }
    }
    return map;
}

TEST(WeaveGeometryTest, EachWeaveCrossesItsStrandsInItsOwnOrder)
{
    // Plain: a checkerboard. Basket: the same in pairs. Twill: two over, two
    // under, moving one strand per row. Satin: a vertical strand dips under
    // one row in five; a horizontal one shows over two crossings in five.
    EXPECT_EQ(TopMap(kPatternPlain, 4, 4), "HVHV/VHVH/HVHV/VHVH");
    EXPECT_EQ(TopMap(kPatternBasket, 4, 4), "HHVV/HHVV/VVHH/VVHH");
    EXPECT_EQ(TopMap(kPatternTwill, 4, 4), "HHVV/HVVH/VVHH/VHHV");
    EXPECT_EQ(TopMap(kPatternSatin, 5, 5), "HVVVV/VVVHV/VHVVV/VVVVH/VVHVV");
    // Negative indices repeat the pattern.
    EXPECT_EQ(TopMap(kPatternTwill, 4, 4, -8, -4), TopMap(kPatternTwill, 4, 4));
    EXPECT_EQ(TopMap(kPatternSatin, 5, 5, -10, -5), TopMap(kPatternSatin, 5, 5));
    // Any other code: flat strands, the vertical on top.
    EXPECT_EQ(TopMap(FourCC("XXxx"), 3, 2), "VVV/VVV");
}

TEST(WeaveGeometryTest, CoverageShadesAndShadows)
{
    // v = 10, u = 4, P = 14: e = 1.5, h = 0.75.
    const WeaveGeometry plain(10, 4, kPatternPlain, 1.5, 14, 0.6, 3.0);
    EXPECT_EQ(plain.e, 1.5);
    EXPECT_EQ(plain.h, 0.75);
    StrandSample V, H;
    // In the gap (x + h in [v + e, P)) the vertical strand covers nothing.
    plain.Evaluate(11.5, 4.25, 0, 0, V, H);
    EXPECT_EQ(V.coverage, 0.0);
    EXPECT_EQ(V.height, 1.0);
    EXPECT_EQ(V.shade, 0.0);
    // Halfway up its soft edge: x + h = e / 2.
    plain.Evaluate(0.0, 4.25, 0, 0, V, H);
    EXPECT_DOUBLE_EQ(V.coverage, 0.5);
    // A strand under its crossing strand lies at height 0, shaded K = 3
    // (clamped to 1); at the middle of its raised band it is at height 1,
    // unshaded; between, K (1 - t)^2 with t the band profile.
    plain.Evaluate(4.25, 4.25, 0, 0, V, H);
    EXPECT_EQ(V.height, 0.0);
    EXPECT_EQ(V.shade, 1.0);
    // The horizontal band from v - e = 8.5 to 2P + e = 29.5 (centre 18.5,
    // half width 10.5) at 4.25 - h + P = 17.5.
    const double t = std::cos(1.0 / 10.5);
    EXPECT_DOUBLE_EQ(H.height, t);
    plain.Evaluate(4.25, 18.25, 0, 0, V, H);
    EXPECT_DOUBLE_EQ(V.height, t);
    EXPECT_DOUBLE_EQ(V.shade, 3.0 * (1 - t) * (1 - t));
    // The offsets move the point: 14 pixels across is the next column.
    StrandSample V2, H2;
    plain.Evaluate(4.25 - 14, 18.25, 14, 0, V2, H2);
    EXPECT_EQ(V2.height, V.height);

    // Basket: a strand under its crossing strands is darkened by S = 0.6 in
    // the gap between them, black elsewhere under them.
    const WeaveGeometry basket(10, 4, kPatternBasket, 1.5, 14, 0.6, 3.0);
    basket.Evaluate(4.25, 4.25, 0, 0, V, H);
    EXPECT_EQ(V.height, 0.0);
    EXPECT_EQ(V.shade, 1.0);
    basket.Evaluate(4.25, 13.0, 0, 0, V, H);
    EXPECT_EQ(V.height, 0.0);
    EXPECT_EQ(V.shade, 0.6);
    // Satin: the horizontal strand's three shadow stretches.
    const WeaveGeometry satin(10, 4, kPatternSatin, 1.5, 14, 0.25, 3.0);
    int shadowed = 0;
    for (double x = 0.25; x < 70; x += 0.5) {
        satin.Evaluate(x, 4.25, 0, 0, V, H);
        if (H.shade == 0.25)
            ++shadowed;
    }
    // Boxes of 6 pixels at 36.5 and 50.5 of the 70-pixel repeat, sampled every
    // half pixel, and one at 64.5 that the repeat cuts after 69.5.
    EXPECT_EQ(shadowed, 13 + 13 + 11);

    // No gap: both strands cover every point; no shadow strength: no shade.
    const WeaveGeometry solid(10, 0, kPatternTwill, 0.0, 10, 0.0, 0.0);
    for (double x = 0.5; x < 40; x += 3.0) {
        solid.Evaluate(x, 2.5 * x, 0, 0, V, H);
        EXPECT_EQ(V.coverage, 1.0);
        EXPECT_EQ(H.coverage, 1.0);
        EXPECT_EQ(V.shade, 0.0);
        EXPECT_EQ(H.shade, 0.0);
    }
}

TEST(WeaveGeometryTest, AFittedPatternRepeatsWithTheSelection)
{
    // With the seamless fit every strand sample, wobble and fraying included,
    // is the same one selection width or height further on.
    struct Case {
        int32_t pattern;
        int32_t orientation;
        Rect selection;
    };
    const Case cases[] = {
        {kPatternPlain, 0, Rect(0, 0, 300, 200)},   {kPatternBasket, 45, Rect(10, 20, 310, 220)},
        {kPatternTwill, 90, Rect(0, 0, 161, 117)},  {kPatternTwill, 135, Rect(-5, 7, 156, 124)},
        {kPatternSatin, -45, Rect(0, 0, 257, 190)}, {kPatternSatin, 0, Rect(3, 3, 93, 53)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " at " << c.orientation << " on " << c.selection.Width()
                                        << " x " << c.selection.Height());
        Settings s;
        s.pattern = c.pattern;
        s.orientation = c.orientation;
        s.gapWidth = 30;
        s.shadowStrength = 60;
        s.seamless = true;
        s.seed = 3;
        s.distortion = 40;
        s.roughness = 50;
        const WeavePattern p(s, 9.0f, c.selection);
        const int32_t W = c.selection.Width();
        const int32_t H = c.selection.Height();
        int differences = 0;
        for (int32_t Y = c.selection.top; Y < c.selection.bottom; Y += 7) {
            for (int32_t X = c.selection.left; X < c.selection.right; X += 5) {
                StrandSample v0, h0, v1, h1, v2, h2;
                p.At(X, Y, v0, h0);
                p.At(X + W, Y, v1, h1);
                p.At(X, Y - H, v2, h2);
                for (const auto& [a, b] :
                     {std::make_pair(v0, v1), std::make_pair(h0, h1), std::make_pair(v0, v2), std::make_pair(h0, h2)}) {
                    if (std::fabs(a.coverage - b.coverage) > 1e-6 || std::fabs(a.height - b.height) > 1e-6 ||
                        std::fabs(a.shade - b.shade) > 1e-6)
                        ++differences;
                }
            }
        }
        EXPECT_EQ(differences, 0);
    }
    // Without the fit the plain weave does not repeat with this selection.
    Settings s;
    s.pattern = kPatternPlain;
    s.gapWidth = 30;
    s.shadowStrength = 60;
    const WeavePattern p(s, 9.0f, Rect(0, 0, 300, 200));
    int differences = 0;
    for (int32_t X = 0; X < 300; X += 3) {
        StrandSample v0, h0, v1, h1;
        p.At(X, 11, v0, h0);
        p.At(X + 300, 11, v1, h1);
        differences += v0.coverage != v1.coverage;
    }
    EXPECT_GT(differences, 10);
}

} // namespace
} // namespace didora::weave
