// The row convolution against its defining formula: every kernel length
// from 1 to 40 taps on every row length from 1 to 500, short rows included
// (those a row shorter than the kernel would have read beyond its ends).

#include "engines/ConvolveRow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace didora {
namespace {

/// out[x] = K[0] in[x] + sum of K[m] (in[x + m] + in[x - m]) over the terms
/// inside the row, in long double.
std::vector<long double> Direct(const std::vector<double>& kernel, const std::vector<double>& in)
{
    const int count = static_cast<int>(in.size());
    const int taps = static_cast<int>(kernel.size());
    std::vector<long double> out(in.size());
    for (int x = 0; x < count; ++x) {
        long double v = static_cast<long double>(kernel[0]) * in[static_cast<size_t>(x)];
        for (int m = 1; m < taps; ++m) {
            if (x + m < count)
                v += static_cast<long double>(kernel[static_cast<size_t>(m)]) * in[static_cast<size_t>(x + m)];
            if (x - m >= 0)
                v += static_cast<long double>(kernel[static_cast<size_t>(m)]) * in[static_cast<size_t>(x - m)];
        }
        out[static_cast<size_t>(x)] = v;
    }
    return out;
}

TEST(ConvolveRowTest, EqualsTheDirectFormulaForEveryKernelAndRowLength)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> sample(0.0, 255.0);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    for (int taps = 1; taps <= 40; ++taps) {
        std::vector<double> kernel(static_cast<size_t>(taps));
        for (double& k : kernel)
            k = weight(random);
        for (int count = 1; count <= 500; ++count) {
            // Guard samples on both sides: a read or write beyond the row shows.
            std::vector<double> in(static_cast<size_t>(count) + 2, 1e300);
            std::vector<double> out(static_cast<size_t>(count) + 2, -7.0);
            for (int x = 1; x <= count; ++x)
                in[static_cast<size_t>(x)] = sample(random);
            const std::vector<double> row(in.begin() + 1, in.begin() + 1 + count);
            ASSERT_EQ(ConvolveRow(count, taps, kernel.data(), in.data() + 1, out.data() + 1), 0);
            ASSERT_EQ(out.front(), -7.0) << taps << " taps, " << count << " samples";
            ASSERT_EQ(out.back(), -7.0) << taps << " taps, " << count << " samples";
            const std::vector<long double> expected = Direct(kernel, row);
            for (int x = 0; x < count; ++x) {
                const long double e = expected[static_cast<size_t>(x)];
                ASSERT_NEAR(out[static_cast<size_t>(x) + 1], static_cast<double>(e), 1e-9)
                    << taps << " taps, " << count << " samples, at " << x;
            }
        }
    }
}

TEST(ConvolveRowTest, OneTapScalesAndAConstantRowKeepsOnlyTheTapsInside)
{
    const std::vector<double> in = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    std::vector<double> out(in.size());
    const double half = 0.5;
    ConvolveRow(static_cast<int>(in.size()), 1, &half, in.data(), out.data());
    for (size_t x = 0; x < in.size(); ++x)
        EXPECT_EQ(out[x], 0.5 * in[x]);

    // Weights that are powers of two add exactly: the ends of a constant row
    // hold the centre and one side, the middle both sides.
    const std::vector<double> kernel = {0.5, 0.25, 0.125};
    const std::vector<double> ones(9, 1.0);
    std::vector<double> sums(ones.size());
    ConvolveRow(9, 3, kernel.data(), ones.data(), sums.data());
    EXPECT_EQ(sums[0], 0.875);
    EXPECT_EQ(sums[1], 1.125);
    EXPECT_EQ(sums[4], 1.25);
    EXPECT_EQ(sums[8], 0.875);
    // The shortest row the unguarded form accepted (2 taps - 2 samples) and
    // a shorter one.
    std::vector<double> four(4);
    ConvolveRow(4, 3, kernel.data(), ones.data(), four.data());
    EXPECT_EQ(four[0], 0.875);
    EXPECT_EQ(four[1], 1.125);
    std::vector<double> one(1);
    ConvolveRow(1, 3, kernel.data(), ones.data(), one.data());
    EXPECT_EQ(one[0], 0.5);
}

TEST(ConvolveRowTest, RefusesAKernelWithoutTaps)
{
    const double in[3] = {1.0, 2.0, 3.0};
    double out[3] = {9.0, 9.0, 9.0};
    const double k = 1.0;
    EXPECT_EQ(ConvolveRow(3, 0, &k, in, out), -1);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(ConvolveRow(0, 2, &k, in, out), 0);
}

} // namespace
} // namespace didora
