/*
 * Turns a seed into a generator state and draws normal deviates in pairs by rejection. The
 * constructors, Seed and both TimeSeed functions go through SeededState, so one seed value leads
 * to one state whichever way it arrives. NextGaussian scales the two factors from
 * NextGaussianFactors, which takes its steps through NextPolarPair and parks the second deviate in
 * spare.
 */
#include "image/core/RandomGenerator.h"

#include "image/core/Numeric.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace didora {

namespace {

// The low 32 bits of the calendar time in seconds, as a signed seed.
int32_t TimeSeedValue()
{
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
    return static_cast<int32_t>(low);
}

} // namespace

int32_t RandomGenerator::SeededState(int32_t seed)
{
    // Folded into 1..2147483646; the seed value itself is never returned.
    const int32_t s0 = PositiveModulo(seed, 2147483646) + 1;
    // Seed 0 gives s0 = 1 and so the state 16807.
    return Step(s0);
}

RandomGenerator::RandomGenerator() : state(SeededState(TimeSeedValue())) {}

RandomGenerator::RandomGenerator(int32_t seed) : state(SeededState(seed)) {}

void RandomGenerator::Seed(int32_t seed)
{
    state = SeededState(seed);
}

double RandomGenerator::NextGaussian(double mean, double sigma)
{
    double a, b;
    NextGaussianFactors(a, b);
    // For the spare, sigma * spare * 1 is sigma * spare exactly.
    return mean + sigma * a * b;
}

void RandomGenerator::NextGaussianFactors(double& a, double& b)
{
    if (hasSpare) {
        hasSpare = false;
        a = spare;
        b = 1.0;
        return;
    }
    double u, v, r;
    NextPolarPair(u, v, r);
    const double f = PolarFactor(r);
    spare = v * f;
    hasSpare = true;
    a = u;
    b = f;
}

void RandomGenerator::NextPolarPair(double& u, double& v, double& r)
{
    // Each pass takes two steps, so the number of steps per pair varies. For r above 1 the
    // logarithm is positive and PolarFactor would take the root of a negative number.
    do {
        const int32_t s1 = Next();
        u = (s1 / 2147483647.0 - 1.0) + s1 / 2147483647.0;
        const int32_t s2 = Next();
        v = (s2 / 2147483647.0 - 1.0) + s2 / 2147483647.0;
        r = u * u + v * v;
    } while (!(r > 0.0 && r < 1.0));
}

double RandomGenerator::PolarFactor(double r)
{
    return std::sqrt(-2.0 * std::log(r) / r);
}

void TimeSeed(int32_t& seed)
{
    seed = RandomGenerator::SeededState(TimeSeedValue());
}

void TimeSeed(RandomGenerator& generator)
{
    generator.state = RandomGenerator::SeededState(TimeSeedValue());
}

} // namespace didora
