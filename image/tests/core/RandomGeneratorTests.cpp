#include "image/core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace didora {
namespace {

TEST(RandomGeneratorSeeding, FoldsSeedsAndStepsOnce)
{
    struct Case {
        int seed;
        int state;
    };
    const Case cases[] = {
        {0, 16807},
        {2147483646, 16807},      // folds to s0 = 1 as well
        {1, 33614},               // s0 = 2
        {-1, 2147466840},         // s0 = 2147483646
        {INT_MAX, 33614},         // 2147483647 mod 2147483646 = 1, s0 = 2
        {INT_MIN, 2147450033},    // s0 = 2147483645, which is -2 modulo 2^31 - 1
        {12345, 207499222},       // s0 = 12346, 12346 * 16807 below the modulus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(RandomGenerator(c.seed).state, c.state);
        EXPECT_EQ(RandomGenerator::SeededState(c.seed), c.state);
        RandomGenerator g(99);
        g.Seed(c.seed);
        EXPECT_EQ(g.state, c.state);
    }
}

TEST(RandomGeneratorSequence, MinimalStandardValues)
{
    RandomGenerator g(2147483646); // state 16807: the sequence that starts from 1
    EXPECT_EQ(g.state, 16807);
    EXPECT_EQ(g.Next(), 282475249);
    EXPECT_EQ(g.Next(), 1622650073);
    EXPECT_EQ(g.Next(), 984943658);
    EXPECT_EQ(g.Next(), 1144108930);

    // The generator's published check: the 10000th value from state 1.
    int32_t s = 1;
    for (int i = 0; i < 10000; ++i)
        s = RandomGenerator::Step(s);
    EXPECT_EQ(s, 1043618065);

    // Schrage's step never leaves the range, even at its ends.
    EXPECT_EQ(RandomGenerator::Step(2147483646), 2147483647 - 16807);
    EXPECT_EQ(RandomGenerator::Step(127773), 2147483647 - 2836); // lo = 0: t = -2836 wraps
}

TEST(RandomGeneratorSequence, DrawsAndTheirSteps)
{
    RandomGenerator g(0); // 16807
    EXPECT_DOUBLE_EQ(g.NextDouble(), 282475249 / 2147483647.0);
    EXPECT_EQ(g.NextInt(1000), 1622650073 % 1000);
    EXPECT_EQ(g.NextIntInRange(-10, 10), -10 + 984943658 % 20);
    EXPECT_DOUBLE_EQ(g.NextDoubleTo(4.0), 1144108930 / 2147483647.0 * 4.0);

    RandomGenerator h(0);
    const DoublePoint p = h.NextPoint(DoublePoint(10.0, 100.0));
    EXPECT_DOUBLE_EQ(p.x, 282475249 / 2147483647.0 * 10.0); // first step gives x
    EXPECT_DOUBLE_EQ(p.y, 1622650073 / 2147483647.0 * 100.0);
    EXPECT_DOUBLE_EQ(h.NextDoubleInRange(2.0, 3.0), 984943658 / 2147483647.0 * 1.0 + 2.0);
    EXPECT_TRUE(h.NextBool(1144108930 / 2147483647.0 + 1e-9));

    RandomGenerator k(0);
    const DoublePoint q = k.NextPointInRect(Rect(10, -20, 30, 20));
    EXPECT_DOUBLE_EQ(q.x, 282475249 / 2147483647.0 * 20.0 + 10.0); // x drawn first
    EXPECT_DOUBLE_EQ(q.y, 1622650073 / 2147483647.0 * 40.0 - 20.0);
    EXPECT_EQ(h.state, 1144108930);

    RandomGenerator one(7);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(one.NextInt(1), 0);
        const double d = one.NextDouble();
        EXPECT_GT(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
}

TEST(RandomGeneratorSequence, DegenerateRangesAreDefined)
{
    RandomGenerator g(5);
    const int32_t before = g.state;
    EXPECT_EQ(g.NextInt(0), 0);
    EXPECT_EQ(g.NextInt(-3), 0);
    EXPECT_EQ(g.NextIntInRange(4, 4), 4);
    EXPECT_EQ(g.NextIntInRange(9, 2), 9);
    // Each draw still takes its step, so the sequence stays aligned.
    RandomGenerator ref(5);
    for (int i = 0; i < 4; ++i)
        ref.Next();
    EXPECT_EQ(g.state, ref.state);
    EXPECT_NE(g.state, before);
    // The widest range does not overflow.
    const int32_t wide = g.NextIntInRange(INT_MIN, INT_MAX);
    EXPECT_GE(wide, INT_MIN);
    EXPECT_LT(wide, INT_MAX);
}

TEST(RandomGeneratorGaussian, PolarPairsAndSpare)
{
    RandomGenerator g(42);
    RandomGenerator replay(42);
    // Replay the polar method to know which steps the first pair takes.
    double u = 0, v = 0, r = 0;
    int steps = 0;
    do {
        const int32_t s1 = replay.Next();
        u = (s1 / 2147483647.0 - 1.0) + s1 / 2147483647.0;
        const int32_t s2 = replay.Next();
        v = (s2 / 2147483647.0 - 1.0) + s2 / 2147483647.0;
        r = u * u + v * v;
        steps += 2;
    } while (!(r > 0.0 && r < 1.0));
    const double f = std::sqrt(-2.0 * std::log(r) / r);

    EXPECT_DOUBLE_EQ(g.NextGaussian(1.0, 2.0), 1.0 + 2.0 * u * f);
    EXPECT_GE(steps, 2);
    EXPECT_EQ(g.state, replay.state);
    EXPECT_TRUE(g.hasSpare);
    const int32_t afterPair = g.state;
    EXPECT_DOUBLE_EQ(g.NextGaussian(-1.0, 0.5), -1.0 + 0.5 * v * f);
    EXPECT_EQ(g.state, afterPair); // the second call takes no step
    EXPECT_FALSE(g.hasSpare);

    // Seed leaves a waiting spare alone; copies continue identically.
    g.NextGaussian(0.0, 1.0);
    g.Seed(3);
    EXPECT_TRUE(g.hasSpare);
    RandomGenerator copy = g;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(copy.NextGaussian(0.0, 1.0), g.NextGaussian(0.0, 1.0));
}

TEST(RandomGeneratorGaussian, FactorsScaleToTheSameDeviatesBitForBit)
{
    // NextGaussianFactors makes the draws NextGaussian makes, step for step;
    // mean + sigma * a * b is then its deviate to the last bit (also for
    // the spare of a pair, whose b is 1), whatever sigma is chosen later.
    for (const double sigma : {0.0, 0.004, 0.1, 0.3999, 3.0, 1e300}) {
        RandomGenerator g(7);
        RandomGenerator factors(7);
        for (int i = 0; i < 200; ++i) {
            double a = 0.0, b = 0.0;
            factors.NextGaussianFactors(a, b);
            const double deviate = g.NextGaussian(0.0, sigma);
            const double scaled = 0.0 + sigma * a * b;
            ASSERT_EQ(std::memcmp(&deviate, &scaled, sizeof(double)), 0) << sigma << ", draw " << i;
            ASSERT_EQ(factors.state, g.state);
            ASSERT_EQ(factors.hasSpare, g.hasSpare);
            if (!g.hasSpare) {
                EXPECT_EQ(b, 1.0) << "the spare of a pair";
            }
        }
    }
}

TEST(RandomGeneratorGaussian, PolarStepsNowAndFactorsLaterAreTheFactorsToTheBit)
{
    // A caller takes each pair's steps in order, with other draws between
    // them (a flag per deviate), and works out the factors afterwards, last
    // first: the same factors, spares and states as NextGaussianFactors.
    for (const int32_t seed : {1, 53, 239, 2147483646}) {
        RandomGenerator g(seed);
        RandomGenerator split(seed);
        std::vector<double> a(301), b(301), u(301), v(301), r(301);
        std::vector<bool> flag(301), splitFlag(301);
        for (size_t i = 0; i < a.size(); ++i) {
            g.NextGaussianFactors(a[i], b[i]);
            flag[i] = g.NextBool(0.1);
            if (i % 2 == 0)
                split.NextPolarPair(u[i], v[i], r[i]);
            splitFlag[i] = split.NextBool(0.1);
            ASSERT_EQ(split.state, g.state) << seed << ", draw " << i;
        }
        EXPECT_EQ(splitFlag, flag);
        EXPECT_FALSE(split.hasSpare);
        for (size_t i = a.size() + a.size() % 2; i >= 2; i -= 2) {
            const size_t first = i - 2;
            const double f = RandomGenerator::PolarFactor(r[first]);
            const double spare = v[first] * f;
            ASSERT_EQ(std::memcmp(&u[first], &a[first], sizeof(double)), 0) << seed << ", draw " << first;
            ASSERT_EQ(std::memcmp(&f, &b[first], sizeof(double)), 0) << seed << ", draw " << first;
            if (first + 1 < a.size()) {
                ASSERT_EQ(std::memcmp(&spare, &a[first + 1], sizeof(double)), 0) << seed << ", draw " << first + 1;
                EXPECT_EQ(b[first + 1], 1.0);
            }
        }
    }
}

TEST(RandomGeneratorTime, TimeSeededStatesAreInRange)
{
    const RandomGenerator g;
    EXPECT_GE(g.state, 1);
    EXPECT_LE(g.state, 2147483646);
    EXPECT_FALSE(g.hasSpare);
    int32_t seed = 0;
    TimeSeed(seed);
    EXPECT_GE(seed, 1);
    EXPECT_LE(seed, 2147483646);
    RandomGenerator h(1);
    h.hasSpare = true;
    TimeSeed(h);
    EXPECT_GE(h.state, 1);
    EXPECT_TRUE(h.hasSpare); // only the state changes
}

} // namespace
} // namespace didora
