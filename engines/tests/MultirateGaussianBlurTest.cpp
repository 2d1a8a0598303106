/*
 * Checks a Gaussian blur that works in stages: decimate each axis, filter at the low rate, then
 * interpolate back through a polyphase table. The first tests pin what BuildAxis derives from
 * sigma, the middle ones run single stages and compare whole blurs with reference sums written out
 * here, and the later ones cover edges, threads, progress and cancelling. A whole-image case fills
 * an image, gives Init the sigmas, target and edge mode, then runs Apply, which overwrites the
 * image, so a copy is taken first where the input is needed again. Edge mode 1 replicates border
 * samples; 0 reads zeros beyond them.
 */
#include "engines/MultirateGaussianBlur.h"
#include "engines/tests/BlurTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace didora {
namespace {

using namespace blurtest;

// The footprint radius is not smooth in sigma. Up to 2.73 the listed radii are three sigma rounded
// up, for example 8.19 becomes 9. By 2.74 the axis decimates, and the added stages take the radius
// to 18. Sigmas of 0.01f, zero and below must give 0.
TEST(MultirateGaussianRadius, FootprintTable)
{
    struct Case {
        float sigma;
        int radius;
    };
    const Case cases[] = {
        {0.3f, 1},   {1.0f, 3},    {2.0f, 6},    {2.73f, 9},    {2.74f, 18}, {3.0f, 20}, {5.0f, 32}, {5.47f, 36},
        {10.0f, 64}, {20.0f, 128}, {50.0f, 317}, {100.0f, 634}, {0.01f, 0},  {0.0f, 0},  {-4.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MultirateGaussianRadius(c.sigma), c.radius) << c.sigma;
    // The entry point for doubles has to agree with the float one, here for a plain value and for
    // one with about as many digits as a float can hold.
    EXPECT_EQ(MultirateGaussianRadiusForDouble(10.0), 64);
    EXPECT_EQ(MultirateGaussianRadiusForDouble(2.7399999), MultirateGaussianRadius(2.7399999f));
}

// The three stages share out the variance of the requested blur. In source pixels it is 3.864² =
// 14.93 for the decimator, (4 * 1.4805)² = 35.07 for the low-rate kernel and (4 * 1.7678)² = 50
// for the table, which add up to 10² = 100. If one of these sigmas changes, another has to make up
// the difference.
TEST(MultirateGaussianBlur, AxisParametersAtSigmaTen)
{
    MultirateKernel decimating, lowRate;
    PolyphaseTable table;
    MultirateGaussianBlur::BuildAxis(10.0f, decimating, lowRate, table);
    EXPECT_EQ(decimating.factor, 4);
    EXPECT_NEAR(decimating.sigma, 3.8640962f, 2e-6f);
    // Three sigma is 11.6 here, rounded up to a radius of 12, hence 2 * 12 + 1 = 25 taps. The
    // low-rate kernel goes the same way from 4.44 to 5 and 11 taps.
    EXPECT_EQ(decimating.taps, 25);
    EXPECT_EQ(lowRate.factor, 1);
    EXPECT_NEAR(lowRate.sigma, 1.4804721f, 2e-6f);
    EXPECT_EQ(lowRate.taps, 11);
    EXPECT_EQ(table.phases, 4);
    EXPECT_NEAR(table.sigma, 1.7677670f, 2e-6f);
    ASSERT_TRUE(table.table);
    // The table is an image with one tap per column and one phase per row, so its height equals
    // the decimation factor.
    EXPECT_EQ(table.table->Width(), 16);
    EXPECT_EQ(table.table->Height(), 4);
}

// The factor doubles when sigma doubles: the switch points lie near 2.7323, 5.4647 and 10.93, and
// each pair of cases brackets one of them closely. Zero and negative sigmas fall back to factor 1.
TEST(MultirateGaussianBlur, DecimationFactorThresholds)
{
    struct Case {
        float sigma;
        int factor;
    };
    const Case cases[] = {{2.7323f, 1}, {2.7324f, 2}, {5.4646f, 2}, {5.4647f, 4},
                          {10.929f, 4}, {10.93f, 8},  {0.0f, 1},    {-3.0f, 1}};
    for (const Case& c : cases) {
        MultirateKernel decimating, lowRate;
        PolyphaseTable table;
        MultirateGaussianBlur::BuildAxis(c.sigma, decimating, lowRate, table);
        EXPECT_EQ(decimating.factor, c.factor) << c.sigma;
        // Interpolation needs one set of weights for each output position between two low-rate
        // samples, so the number of phases must follow the factor, also where it is 1.
        EXPECT_EQ(table.phases, c.factor) << c.sigma;
    }
}

// Where the factor is 1, decimating and interpolating have to change nothing. A single tap of
// exactly 1 and a half width of 0 express that, so the remaining work is left to the low-rate
// kernel.
TEST(MultirateGaussianBlur, UndecimatedAxisHasAOneTapDecimatorAndNoTable)
{
    MultirateGaussianBlur blur;
    blur.Init(0.0f, 2.0f, Rect(0, 0, 10, 10), 1);
    for (const MultirateKernel* k : {&blur.decimateX, &blur.decimateY}) {
        EXPECT_EQ(k->factor, 1);
        ASSERT_EQ(k->taps, 1);
        EXPECT_EQ(k->weights[0], 1.0f);
    }
    EXPECT_EQ(blur.lowRateX.taps, 1); // sigma 0
    // Sigma 2 has a radius of 3 * 2 = 6, which makes 2 * 6 + 1 = 13 taps.
    EXPECT_EQ(blur.lowRateY.taps, 13);
    EXPECT_EQ(blur.interpolateX.HalfWidth(), 0);
    EXPECT_EQ(blur.interpolateY.HalfWidth(), 0);
    EXPECT_EQ(blur.edgeMode, 1);
    EXPECT_EQ(blur.target, Rect(0, 0, 10, 10));
}

// Unit sums keep the mean level of an image unchanged. For the table this has to hold phase by
// phase: a row that summed to a little more than its neighbours would put a ripple with the period
// of the decimation factor onto flat areas.
TEST(MultirateGaussianBlur, KernelsAndTableRowsSumToOne)
{
    for (float sigma : {0.5f, 2.0f, 3.0f, 7.0f, 10.0f, 33.0f, 90.0f}) {
        MultirateKernel decimating, lowRate;
        PolyphaseTable table;
        MultirateGaussianBlur::BuildAxis(sigma, decimating, lowRate, table);
        for (const MultirateKernel* k : {&decimating, &lowRate}) {
            // An odd count gives the kernel a centre tap. Together with the exact mirror equality
            // checked below, this keeps a stage from shifting the image.
            ASSERT_EQ(k->taps % 2, 1);
            double sum = 0.0;
            for (int i = 0; i < k->taps; ++i) {
                sum += k->weights[static_cast<size_t>(i)];
                EXPECT_EQ(k->weights[static_cast<size_t>(i)], k->weights[static_cast<size_t>(k->taps - 1 - i)]);
            }
            EXPECT_NEAR(sum, 1.0, 1e-6) << sigma;
        }
        // An undecimated axis has no table, so its pixels may be read from two phases on only.
        if (table.phases >= 2) {
            for (int p = 0; p < table.phases; ++p) {
                double sum = 0.0;
                for (int k = 0; k < table.table->Width(); ++k)
                    sum += *table.table->PixelAddress(k, p);
                EXPECT_NEAR(sum, 1.0, 1e-6) << sigma << " phase " << p;
            }
        }
    }
}

// The cut-off is compared in double, where 0.01f falls just short, so the blur has to take the
// path that leaves the image alone. That path neither asks the abort tester nor reports progress.
TEST(MultirateGaussianBlur, SigmaJustBelowOneHundredthDoesNothing)
{
    const float sigma = 0.01f; // 0.0099999998, below 0.01 in double
    MultirateKernel decimating, lowRate;
    PolyphaseTable table;
    MultirateGaussianBlur::BuildAxis(sigma, decimating, lowRate, table);
    ASSERT_EQ(lowRate.taps, 1);
    EXPECT_EQ(lowRate.weights[0], 1.0f);

    SingleChannelImage<float> image(Rect(0, 0, 12, 9));
    FillRandom(image, 1);
    const SingleChannelImage<float> before = CopyOf(image);
    CountingAbortTester tester;
    RecordingSink sink;
    MultirateGaussianBlurImage(image, image.Bounds(), sigma, sigma, 1, tester, &sink, 0.0, 1.0);
    EXPECT_EQ(FirstDifference(image, before), "");
    EXPECT_EQ(tester.calls, 0);
    EXPECT_TRUE(sink.values.empty());
}

// DownsampleRows shrinks x, DownsampleColumns shrinks y. The low-rate range begins at floor(left /
// factor) and must reach a sample at or beyond the last pixel, so that interpolation has a
// neighbour on both sides. For -3 to 10 with factor 4 it begins at -1; the last pixel, 9, gives 9
// / 4 = 2 with a remainder, so column 3 is needed and the exclusive end is 4.
TEST(MultirateGaussianBlur, DownsampledRangesFollowTheFactor)
{
    SingleChannelImage<float> source(Rect(-20, 0, 30, 3));
    FillConstant(source, 1.0f);
    MultirateKernel kernel;
    PolyphaseTable table;
    MultirateKernel lowRate;
    MultirateGaussianBlur::BuildAxis(7.0f, kernel, lowRate, table); // factor 4
    ASSERT_EQ(kernel.factor, 4);
    struct Case {
        Rect rect;
        Rect expected;
    };
    const Case cases[] = {
        {Rect(-3, 0, 10, 2), Rect(-1, 0, 4, 2)}, // (10 - 1) / 4 leaves 1: one more column
        {Rect(-3, 1, 9, 3), Rect(-1, 1, 3, 3)},  // (9 - 1) / 4 leaves 0
        {Rect(-8, 0, 1, 1), Rect(-2, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        auto rows = MultirateGaussianBlur::DownsampleRows(source, c.rect, kernel, 1, nullptr);
        EXPECT_EQ(rows->Bounds(), c.expected);
        // A constant source decimates to the same constant.
        ForEachSample(*rows, [&](int x, int y, int) { EXPECT_NEAR(At(*rows, x, y), 1.0f, 1e-6f); });
    }
    SingleChannelImage<float> tall(Rect(0, -20, 3, 30));
    FillConstant(tall, 1.0f);
    auto columns = MultirateGaussianBlur::DownsampleColumns(tall, Rect(1, -3, 2, 10), kernel, 1, nullptr);
    EXPECT_EQ(columns->Bounds(), Rect(0, -1, 3, 4)); // every source column
}

// The expected value is rebuilt from the definition. Output row j belongs to low-rate interval m
// at phase p and takes the 2 * f low-rate rows from m + 1 - f to m + f, weighted by table row p.
// The comparison is exact, so the terms must be added in the same order as in the blur: float
// addition in another order gives other bits.
TEST(MultirateGaussianBlur, UpsampleColumnsIsThePolyphaseSum)
{
    MultirateKernel decimating, lowRate;
    PolyphaseTable table;
    MultirateGaussianBlur::BuildAxis(12.0f, decimating, lowRate, table);
    const int n = table.phases;
    const int f = table.HalfWidth();
    ASSERT_EQ(n, 8);
    // The low image holds rows -2 to 8, while output is asked for up to row 379. With n = 8 the
    // later rows lie far beyond it, which puts the edge rule to work.
    SingleChannelImage<float> low(Rect(0, -2, 2, 9));
    FillRandom(low, 7);
    // On several threads the one column block is also cut into bands of rows.
    for (const auto& [mode, threads] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {0, 2}, {1, 3}, {0, 8}, {1, 8}}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        SingleChannelImage<float> out(Rect(0, -30, 2, 400));
        // The value -1 marks untouched output. Rows above -25 and from 380 on must still hold it
        // after the call.
        FillConstant(out, -1.0f);
        const Rect rows(0, -25, 2, 380);
        MultirateGaussianBlur::UpsampleColumns(low, out, rows, table, mode, nullptr, threads);
        for (int x = 0; x < 2; ++x) {
            for (int j = -30; j < 400; ++j) {
                if (j < rows.top || j >= rows.bottom) {
                    EXPECT_EQ(At(out, x, j), -1.0f);
                    continue;
                }
                // Integer division would round negative rows toward zero, so floor is used. For j
                // = -25 and n = 8, -3.125 becomes m = -4 and p = -25 + 32 = 7, which keeps p
                // within 0 to n - 1.
                const int m = static_cast<int>(std::floor(static_cast<double>(j) / n));
                const int p = j - m * n;
                float expected = 0.0f;
                for (int k = 0; k < 2 * f; ++k) {
                    int i = m + 1 + k - f;
                    float v;
                    if (i < -2)
                        v = mode == 1 ? At(low, x, -2) : 0.0f;
                    else if (i > 8)
                        v = mode == 1 ? At(low, x, 8) : 0.0f;
                    else
                        v = At(low, x, i);
                    expected += *table.table->PixelAddress(k, p) * v;
                }
                EXPECT_EQ(At(out, x, j), expected) << "mode " << mode << " x " << x << " j " << j;
            }
        }
    }
}

/// A direct separable Gaussian in double with the given edge rule, for the
/// samples of `area`.
std::vector<double> DirectBlur(const SingleChannelImage<float>& image, double sx, double sy, bool replicate)
{
    // The result covers the whole image, row by row from its top left corner, so callers find a
    // sample at (y - top) * width + (x - left).
    const Rect b = image.Bounds();
    const int w = b.Width();
    const int h = b.Height();
    auto kernel = [](double s) {
        std::vector<double> k;
        // At s = 0 the exponent below would divide by zero. The identity kernel avoids that and
        // uses the same cut-off as the blur itself.
        if (s < 0.01) {
            k.push_back(1.0);
            return k;
        }
        // Five sigma keeps the truncation error of the reference far below the tolerance it is
        // compared with.
        const int r = static_cast<int>(std::ceil(5 * s));
        double sum = 0.0;
        // emplace_back returns the new element, so one statement both stores the weight and adds
        // it to the sum used for normalising.
        for (int i = -r; i <= r; ++i)
            sum += k.emplace_back(std::exp(-i * i / (2 * s * s)));
        for (double& v : k)
            v /= sum;
        return k;
    };
    const std::vector<double> kx = kernel(sx);
    const std::vector<double> ky = kernel(sy);
    const int rx = static_cast<int>(kx.size() / 2);
    const int ry = static_cast<int>(ky.size() / 2);
    auto sample = [&](int x, int y) -> double {
        if (x < 0 || x >= w || y < 0 || y >= h) {
            if (!replicate)
                return 0.0;
            x = std::max(0, std::min(x, w - 1));
            y = std::max(0, std::min(y, h - 1));
        }
        return image.PixelAddress(b.left + x, b.top + y)[0];
    };
    // The vertical pass comes first and also fills rx columns on either side of the image. The
    // horizontal pass can then read past the border without an edge rule of its own, because
    // sample() has applied it already. For w = 220 and sigma 10, rx is 50 and each row holds 320
    // values.
    std::vector<double> tmp(static_cast<size_t>(w + 2 * rx) * h);
    for (int y = 0; y < h; ++y)
        for (int x = -rx; x < w + rx; ++x) {
            double s = 0.0;
            for (int j = -ry; j <= ry; ++j)
                s += ky[static_cast<size_t>(j + ry)] * sample(x, y + j);
            tmp[static_cast<size_t>(y) * (w + 2 * rx) + (x + rx)] = s;
        }
    std::vector<double> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0.0;
            for (int i = -rx; i <= rx; ++i)
                s += kx[static_cast<size_t>(i + rx)] * tmp[static_cast<size_t>(y) * (w + 2 * rx) + (x + i + rx)];
            out[static_cast<size_t>(y) * w + x] = s;
        }
    return out;
}

/// A smooth test picture: a soft disc over a gentle ramp.
void FillPicture(SingleChannelImage<float>& image)
{
    // The rim of the disc falls from 1 to 0 within one pixel, since radius - d is clamped to that
    // range, and the ramp adds less than 0.1 from left to right. Samples therefore lie between 0.2
    // and 0.9.
    const Rect b = image.Bounds();
    const double cx = b.left + b.Width() * 0.45;
    const double cy = b.top + b.Height() * 0.55;
    const double radius = std::min(b.Width(), b.Height()) * 0.25;
    ForEachSample(image, [&](int x, int y, int) {
        const double d = std::hypot(x - cx, y - cy);
        const double disc = std::max(0.0, std::min(1.0, radius - d));
        At(image, x, y) = static_cast<float>(0.2 + 0.6 * disc + 0.1 * (x - b.left) / b.Width());
    });
}

// The staged blur only approximates a Gaussian, since its kernels are cut off and it interpolates
// between low-rate samples, so the match has a tolerance. The cases mix both edge rules, unequal
// sigmas and axes without any blur. Samples outside the target are not compared, as the blur may
// leave them unblurred.
TEST(MultirateGaussianBlur, MatchesADirectGaussianInsideTheTarget)
{
    struct Case {
        float sx;
        float sy;
        int mode;
    };
    const Case cases[] = {{1.5f, 1.5f, 1},  {3.0f, 3.0f, 1},  {10.0f, 10.0f, 1}, {20.0f, 6.0f, 1},
                          {0.0f, 20.0f, 0}, {12.0f, 0.0f, 1}, {10.0f, 10.0f, 0}};
    for (const Case& c : cases) {
        SingleChannelImage<float> image(Rect(-30, 10, 190, 220));
        FillPicture(image);
        const std::vector<double> expected = DirectBlur(image, c.sx, c.sy, c.mode == 1);
        const Rect target(0, 40, 150, 190);
        MultirateGaussianBlur blur;
        blur.Init(c.sx, c.sy, target, c.mode);
        DummyAbortTester never;
        blur.Apply(image, never, nullptr, 0.0, 1.0);
        double worst = 0.0;
        for (int y = target.top; y < target.bottom; ++y)
            for (int x = target.left; x < target.right; ++x) {
                // The reference starts at the image corner (-30, 10) and is 220 wide, so the first
                // sample of the target, (0, 40), is found at 30 * 220 + 30 = 6630.
                const double e = expected[static_cast<size_t>(y - 10) * 220 + (x + 30)];
                worst = std::max(worst, std::fabs(At(image, x, y) - e));
            }
        EXPECT_LT(worst, 0.008) << c.sx << " x " << c.sy << " mode " << c.mode;
    }
}

// An impulse turns the output into the blur's own kernel, whose sum, mean and variance can be
// measured. The mean reveals a shift between decimating and interpolating, the variance a stage of
// the wrong width.
TEST(MultirateGaussianBlur, ImpulseResponseIsCentredWithTheRequestedVariance)
{
    // Impulses at every decimation phase.
    for (float sigma : {3.0f, 10.0f}) {
        for (int offset = 0; offset < 4; ++offset) {
            SingleChannelImage<float> image(Rect(0, 0, 161, 161));
            FillConstant(image, 0.0f);
            // Offsets 0 to 3 put cx at 80 to 83 and cy at 79 to 76, so both go through all
            // remainders modulo 4. They also stay farther from the border than 64, the radius for
            // sigma 10, so nothing is lost at the zero edges and the sum can be expected to be 1.
            const int cx = 80 + offset;
            const int cy = 79 - offset;
            At(image, cx, cy) = 1.0f;
            DummyAbortTester never;
            MultirateGaussianBlurImage(image, image.Bounds(), sigma, sigma * 0.5f, 0, never, nullptr, 0.0, 1.0);
            double sum = 0.0, mx = 0.0, my = 0.0;
            ForEachSample(image, [&](int x, int y, int) {
                sum += At(image, x, y);
                mx += At(image, x, y) * x;
                my += At(image, x, y) * y;
            });
            mx /= sum;
            my /= sum;
            double vx = 0.0, vy = 0.0;
            ForEachSample(image, [&](int x, int y, int) {
                vx += At(image, x, y) * (x - mx) * (x - mx);
                vy += At(image, x, y) * (y - my) * (y - my);
            });
            vx /= sum;
            vy /= sum;
            EXPECT_NEAR(sum, 1.0, 1e-3) << sigma << " offset " << offset;
            EXPECT_NEAR(mx, cx, 0.02) << sigma << " offset " << offset;
            EXPECT_NEAR(my, cy, 0.02) << sigma << " offset " << offset;
            // The stages' variances add up to sigma^2; sampling the short
            // low-rate kernel loses a little of it, more at some phases.
            EXPECT_NEAR(vx, sigma * sigma, 0.05 * sigma * sigma) << sigma << " offset " << offset;
            // The y sigma is half the x sigma, so its variance is a quarter. For sigma 10 that
            // means 100 in x and 25 in y, with tolerances of 5 and 1.25.
            EXPECT_NEAR(vy, sigma * sigma * 0.25, 0.05 * sigma * sigma * 0.25) << sigma << " offset " << offset;
        }
    }
}

// With replicated edges a flat image has the same value wherever a kernel reads. A departure
// points to weights that do not sum to one or to low-rate samples that were not filled. Samples
// outside the target are checked too, as they keep their value whether or not a pass rewrites
// them.
TEST(MultirateGaussianBlur, ConstantStaysConstantInsideTheTargetWithReplicatedEdges)
{
    struct Case {
        float sx;
        float sy;
    };
    const Case cases[] = {{1, 1}, {3, 3}, {10, 10}, {20, 20}, {0, 20}, {20, 0}, {7, 2}};
    for (const Case& c : cases) {
        SingleChannelImage<float> image(Rect(0, 0, 150, 140));
        FillConstant(image, 0.6f);
        MultirateGaussianBlur blur;
        blur.Init(c.sx, c.sy, Rect(10, 20, 140, 120), 1);
        DummyAbortTester never;
        blur.Apply(image, never, nullptr, 0.0, 1.0);
        ForEachSample(image,
                      [&](int x, int y, int) { ASSERT_NEAR(At(image, x, y), 0.6f, 2e-6f) << c.sx << "," << c.sy; });

        // The same blur object then runs on 16-bit samples, where rounding on store must bring the
        // float result back to exactly 20000.
        SingleChannelImage<unsigned short> wide(Rect(0, 0, 150, 140));
        FillConstant(wide, static_cast<unsigned short>(20000));
        blur.Apply(wide, never, nullptr, 0.0, 1.0);
        ForEachSample(wide, [&](int x, int y, int) { ASSERT_EQ(At(wide, x, y), 20000) << c.sx << "," << c.sy; });
    }
}

TEST(MultirateGaussianBlur, ZeroEdgesFallOffTowardTheBorders)
{
    SingleChannelImage<float> image(Rect(0, 0, 120, 120));
    FillConstant(image, 1.0f);
    DummyAbortTester never;
    MultirateGaussianBlurImage(image, image.Bounds(), 5.0f, 5.0f, 0, never, nullptr, 0.0, 1.0);
    // Every pass reads zeros beyond the image, so the edges fall off somewhat
    // further than under a single Gaussian (0.5 at an edge, 0.25 in a corner).
    EXPECT_NEAR(At(image, 60, 60), 1.0f, 1e-4f);
    EXPECT_GT(At(image, 0, 60), 0.35f);
    EXPECT_LT(At(image, 0, 60), 0.55f);
    EXPECT_GT(At(image, 0, 0), 0.1f);
    EXPECT_LT(At(image, 0, 0), 0.8f * At(image, 0, 60));
    // Ten pixels in is two sigma from the border, where even a single Gaussian still loses about 2
    // percent to the zeros outside.
    EXPECT_LT(At(image, 10, 60), 0.999f);
}

// Which samples are written depends on which axes decimate, and callers can see the difference
// outside the target. Random input makes the check strict both ways: a sample inside the expected
// region has to change, one outside has to keep its exact value.
TEST(MultirateGaussianBlur, WhichSamplesChange)
{
    struct Case {
        float sx;
        float sy;
        const char* rule;
    };
    // nx >= 2: the target only; nx = 1, ny >= 2: the target's rows over the
    // whole width; both 1: the whole image.
    const Case cases[] = {{8, 8, "target"}, {8, 1, "target"}, {1, 20, "rows"}, {1.5f, 2, "all"}};
    const Rect target(70, 60, 110, 90);
    for (const Case& c : cases) {
        SingleChannelImage<float> image(Rect(0, 0, 180, 150));
        FillRandom(image, 3);
        const SingleChannelImage<float> before = CopyOf(image);
        MultirateGaussianBlur blur;
        blur.Init(c.sx, c.sy, target, 1);
        DummyAbortTester never;
        blur.Apply(image, never, nullptr, 0.0, 1.0);
        const std::string rule = c.rule;
        ForEachSample(image, [&](int x, int y, int) {
            const bool inRows = y >= target.top && y < target.bottom;
            const bool inTarget = inRows && x >= target.left && x < target.right;
            const bool shouldChange = rule == "all" || (rule == "rows" ? inRows : inTarget);
            ASSERT_EQ(At(image, x, y) != At(before, x, y), shouldChange)
                << rule << " at " << x << "," << y << " sigma " << c.sx << "," << c.sy;
        });
    }
}

// Swapping the axes of both the image and the sigmas must swap the result, which catches x and y
// passes that treat edges or phases differently. The match is close but not exact, as the two runs
// round their sums in a different order.
TEST(MultirateGaussianBlur, TransposedImageGivesTheTransposedResult)
{
    for (int mode : {0, 1}) {
        SingleChannelImage<float> image(Rect(0, 0, 97, 130));
        SingleChannelImage<float> transposed(Rect(0, 0, 130, 97));
        FillPicture(image);
        ForEachSample(image, [&](int x, int y, int) { At(transposed, y, x) = At(image, x, y); });
        DummyAbortTester never;
        MultirateGaussianBlurImage(image, image.Bounds(), 6.0f, 13.0f, mode, never, nullptr, 0.0, 1.0);
        MultirateGaussianBlurImage(transposed, transposed.Bounds(), 13.0f, 6.0f, mode, never, nullptr, 0.0, 1.0);
        ForEachSample(image, [&](int x, int y, int) {
            ASSERT_NEAR(At(image, x, y), At(transposed, y, x), 2e-5f) << x << "," << y << " mode " << mode;
        });
    }
}

// The image called one is blurred before threads is touched and is the reference for the runs on
// 2, 3 and 8 threads. Equal bits mean that splitting the work must not change the order in which
// the terms of a sample are added. These runs share one blur object, so threads is put back to 1
// after each.
template <typename S>
void CheckThreadsGiveTheSameBits()
{
    // Both factors 1, one of them, both; both edge modes; a target inside.
    const float sigmas[][2] = {{1.5f, 1.5f}, {0.0f, 9.0f}, {7.0f, 0.0f}, {12.0f, 30.0f}};
    for (const auto& sigma : sigmas) {
        for (int edge : {0, 1}) {
            SingleChannelImage<S> original(Rect(-7, 3, 211, 157));
            FillRandom(original, 9);
            SingleChannelImage<S> one = CopyOf(original);
            MultirateGaussianBlur blur;
            blur.Init(sigma[0], sigma[1], Rect(0, 10, 200, 150), edge);
            DummyAbortTester never;
            blur.Apply(one, never, nullptr, 0.0, 1.0);
            for (int threads : {2, 3, 8}) {
                SingleChannelImage<S> many = CopyOf(original);
                blur.threads = threads;
                RecordingSink sink;
                blur.Apply(many, never, &sink, 0.2, 0.8);
                blur.threads = 1;
                EXPECT_EQ(FirstDifference(many, one), "")
                    << "sigma " << sigma[0] << "," << sigma[1] << " edge " << edge << " threads " << threads;
                // Progress must not step back, however the work is spread over the threads.
                for (size_t i = 1; i < sink.values.size(); ++i)
                    EXPECT_GE(sink.values[i], sink.values[i - 1]);
            }
        }
    }
}

TEST(MultirateGaussianBlur, ThreadsGiveTheSameBits)
{
    CheckThreadsGiveTheSameBits<float>();
    CheckThreadsGiveTheSameBits<double>();
    CheckThreadsGiveTheSameBits<unsigned short>();
}

// The float image is the reference for both other sample types: doubles must hold its values
// exactly, 16-bit samples its rounded values. Filling all three from the 16-bit image gives them
// equal input, because a float represents each of those integers exactly.
TEST(MultirateGaussianBlur, DoubleAndSixteenBitImagesStoreTheFloatResult)
{
    // Undecimated blurs of other samples than float run their passes along
    // bands of rows in one go; with many threads the bands are a few rows
    // high, shorter than the column kernel, so each reads rows of several
    // others (and the edge rows with replicated edges).
    struct Case {
        float sx;
        float sy;
        int edge;
        int threads;
    };
    // Sigma 2.6 has radius 8 and so 17 taps, while 70 rows shared among 8 threads leave about 9
    // rows to each. In the last case sigma x is below the cut-off, so only the columns are
    // blurred.
    const Case cases[] = {{1.5f, 1.5f, 1, 1}, {9.0f, 9.0f, 1, 1}, {1.5f, 1.5f, 0, 8}, {0.7f, 2.6f, 1, 8},
                          {2.6f, 0.3f, 0, 3}, {1.0f, 2.6f, 0, 1}, {9.0f, 1.5f, 1, 8}, {0.005f, 2.0f, 1, 8}};
    for (const Case& c : cases) {
        SingleChannelImage<float> reference(Rect(0, 0, 90, 70));
        SingleChannelImage<double> real(Rect(0, 0, 90, 70));
        SingleChannelImage<unsigned short> wide(Rect(0, 0, 90, 70));
        FillRandom(wide, 5);
        ForEachSample(wide, [&](int x, int y, int) {
            At(reference, x, y) = At(wide, x, y);
            At(real, x, y) = At(wide, x, y);
        });
        MultirateGaussianBlur blur;
        blur.Init(c.sx, c.sy, Rect(5, 5, 85, 65), c.edge);
        DummyAbortTester never;
        blur.Apply(reference, never, nullptr, 0.0, 1.0);
        blur.threads = c.threads;
        blur.Apply(real, never, nullptr, 0.0, 1.0);
        blur.Apply(wide, never, nullptr, 0.0, 1.0);
        ForEachSample(reference, [&](int x, int y, int) {
            const float v = At(reference, x, y);
            ASSERT_EQ(At(real, x, y), static_cast<double>(v))
                << x << "," << y << " sigma " << c.sx << "," << c.sy << " edge " << c.edge << " threads " << c.threads;
            // Storing to 16 bits adds 0.5, clamps to the range 0 to 32768 and truncates: 100.6
            // becomes 101.1 and then 101. The highest stored value is 32768, not 65535.
            const double r = std::max(0.0, std::min(32768.0, static_cast<double>(v) + 0.5));
            ASSERT_EQ(At(wide, x, y), static_cast<unsigned short>(r))
                << x << "," << y << " sigma " << c.sx << "," << c.sy << " edge " << c.edge << " threads " << c.threads;
        });
    }
}

// Undecimated, each output is the column sum, in tap order from zero, of the
// row sums of its column, each also in tap order, beyond the image zeros or
// the edge samples: written out here one sample at a time. The image is wide
// enough for every width of step the passes take (32, 8 and single samples).
TEST(MultirateGaussianBlur, UndecimatedBlurIsTheTapOrderedSumOfRowSums)
{
    struct Case {
        float sx;
        float sy;
        int edge;
    };
    const Case cases[] = {{1.5f, 1.5f, 1}, {0.7f, 2.6f, 0}, {2.6f, 1.0f, 1}, {1.2f, 0.6f, 0}};
    // The area is 93 columns wide, which is 2 * 32 + 3 * 8 + 5, so there is room for steps of all
    // three widths. Its corner lies away from the origin to catch indices that leave out left or
    // top.
    const Rect area(-3, 2, 90, 73);
    for (const Case& c : cases) {
        SingleChannelImage<float> image(area);
        FillRandom(image, 11);
        const SingleChannelImage<float> source = CopyOf(image);
        MultirateGaussianBlur blur;
        blur.Init(c.sx, c.sy, area, c.edge);
        // The sums below describe the blur only without decimation, so the case stops here if a
        // sigma has crossed the first threshold.
        ASSERT_EQ(blur.decimateX.factor, 1);
        ASSERT_EQ(blur.decimateY.factor, 1);
        DummyAbortTester never;
        blur.Apply(image, never, nullptr, 0.0, 1.0);

        const std::vector<float>& wx = blur.lowRateX.weights;
        const std::vector<float>& wy = blur.lowRateY.weights;
        // These are half widths in taps, not the sigmas of the case. They turn tap k into source
        // column x - sx + k and row y - sy + k.
        const int sx = static_cast<int>(wx.size()) / 2;
        const int sy = static_cast<int>(wy.size()) / 2;
        const auto sample = [&](int x, int y) {
            if (x < area.left || x >= area.right) {
                if (c.edge != 1)
                    return 0.0f;
                x = x < area.left ? area.left : area.right - 1;
            }
            return At(source, x, y);
        };
        // The row sum is rounded to float before the column sum uses it. Merging both loops into
        // one sum over all products would give other bits.
        const auto rowSum = [&](int x, int y) {
            if (y < area.top || y >= area.bottom) {
                if (c.edge != 1)
                    return 0.0f;
                y = y < area.top ? area.top : area.bottom - 1;
            }
            float a = 0.0f;
            for (int k = 0; k < static_cast<int>(wx.size()); ++k)
                a += wx[static_cast<size_t>(k)] * sample(x - sx + k, y);
            return a;
        };
        ForEachSample(image, [&](int x, int y, int) {
            float expected = 0.0f;
            for (int k = 0; k < static_cast<int>(wy.size()); ++k)
                expected += wy[static_cast<size_t>(k)] * rowSum(x, y - sy + k);
            const float got = At(image, x, y);
            // memcmp is stricter than ==, which takes 0.0 and -0.0 as equal.
            ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << x << "," << y << " sigma " << c.sx << "," << c.sy << " edge " << c.edge << ": " << got << " against "
                << expected;
        });
    }
}

// A second run on equal input must give equal bits, so Apply may not leave a change behind in the
// kernels, target or edge mode that Init set up.
TEST(MultirateGaussianBlur, ApplyLeavesTheBlurReusable)
{
    SingleChannelImage<float> a(Rect(0, 0, 80, 80));
    FillRandom(a, 8);
    SingleChannelImage<float> b = CopyOf(a);
    MultirateGaussianBlur blur;
    blur.Init(7.0f, 4.0f, Rect(20, 20, 60, 60), 1);
    DummyAbortTester never;
    blur.Apply(a, never, nullptr, 0.0, 1.0);
    blur.Apply(b, never, nullptr, 0.0, 1.0);
    EXPECT_EQ(FirstDifference(a, b), "");
}

TEST(MultirateGaussianBlur, ProgressRunsThroughTheRangeAndAbortIsTestedBetweenAndWithinPasses)
{
    struct Case {
        float sx;
        float sy;
        // Counted by stage as decimation, low rate and interpolation, this is 3 + 2 + 3 = 8 with
        // both axes decimated, 3 + 2 + 2 = 7 with x alone, and 2 + 2 + 2 = 6 with y alone or
        // neither.
        int betweenPasses;
    };
    // Between passes: decimation start, between its passes (when x is
    // decimated), end; one after each low-rate pass; interpolation start,
    // between its passes (both axes decimated), end. Within each pass before
    // every few lines as well.
    const Case cases[] = {{8, 8, 8}, {8, 1, 7}, {1, 8, 6}, {1, 1, 6}};
    for (const Case& c : cases) {
        SingleChannelImage<float> image(Rect(0, 0, 120, 100));
        FillRandom(image, 2);
        MultirateGaussianBlur blur;
        blur.Init(c.sx, c.sy, Rect(30, 30, 90, 70), 1);
        CountingAbortTester tester;
        RecordingSink sink;
        blur.Apply(image, tester, sink, 0.25, 0.75);
        // The number of questions in an undisturbed run is the number of places to cancel at in
        // the loop further down.
        const int asked = tester.calls;
        EXPECT_GT(asked, c.betweenPasses) << c.sx << "," << c.sy;
        ASSERT_FALSE(sink.values.empty());
        EXPECT_GE(sink.values.front(), 0.25) << c.sx << "," << c.sy;
        EXPECT_NEAR(sink.values.back(), 0.75, 1e-12) << c.sx << "," << c.sy;
        for (size_t i = 1; i < sink.values.size(); ++i)
            ASSERT_LE(sink.values[i - 1], sink.values[i] + 1e-12) << i << " " << c.sx << "," << c.sy;

        // Every question is a place where a cancelled blur stops.
        for (int k = 0; k < asked; ++k) {
            // The tester cancels at question k, counted from 0, so k + 1 calls mean that the blur
            // asked nothing more after the refusal. These runs leave the image partly processed,
            // which does not matter here because the number of questions does not depend on the
            // samples.
            CountingAbortTester cancel(k);
            EXPECT_THROW(blur.Apply(image, cancel, nullptr, 0.0, 1.0), RenderAbortException) << k;
            EXPECT_EQ(cancel.calls, k + 1);
        }
    }
}

// Very large sigmas behave like a large finite one: 1e30 must give the same radius as 100000,
// which keeps the kernel sizes bounded. NaN and negative sigmas count as no blur, so the image
// below must come back unchanged.
TEST(MultirateGaussianBlur, OutOfRangeSigmasStayBounded)
{
    EXPECT_GT(MultirateGaussianRadius(1e30f), 0);
    EXPECT_EQ(MultirateGaussianRadius(1e30f), MultirateGaussianRadius(100000.0f));
    EXPECT_EQ(MultirateGaussianRadius(std::nanf("")), 0);
    MultirateGaussianBlur blur;
    blur.Init(std::nanf(""), -5.0f, Rect(0, 0, 10, 10), 1);
    SingleChannelImage<float> image(Rect(0, 0, 10, 10));
    FillRandom(image, 4);
    const SingleChannelImage<float> before = CopyOf(image);
    DummyAbortTester never;
    blur.Apply(image, never, nullptr, 0.0, 1.0);
    EXPECT_EQ(FirstDifference(image, before), "");
}

} // namespace
} // namespace didora
