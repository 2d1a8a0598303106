#pragma once
// The Park-Miller minimal standard generator (multiplier 16807, modulus
// 2^31 - 1, Schrage's method). Its exact arithmetic is part of the preset
// format: a stored seed must reproduce the same picture on every machine, run
// and tile, so every effect draws from it in a fixed order.
//
// A generator belongs to one task at a time; copying it copies its position in
// the sequence. Drawing allocates nothing.

#include "image/core/Rect.h"

#include <cstdint>

namespace didora {

class RandomGenerator {
public:
    static constexpr int32_t kModulus = 2147483647;   ///< 2^31 - 1
    static constexpr int32_t kMultiplier = 16807;
    static constexpr int32_t kQuotient = 127773;      ///< kModulus / kMultiplier
    static constexpr int32_t kRemainder = 2836;       ///< kModulus % kMultiplier

    /// Seeded from the low 32 bits of the current calendar time in seconds.
    RandomGenerator();
    /// Seeded from `seed`; equal seeds give equal sequences.
    explicit RandomGenerator(int32_t seed);

    /// Replaces the state as the seeding constructor computes it:
    /// one step from PositiveModulo(seed, 2147483646) + 1. The spare Gaussian
    /// value is left alone.
    void Seed(int32_t seed);

    /// One step from state s (1..2147483646); never leaves 32-bit signed range.
    static int32_t Step(int32_t s)
    {
        const int32_t hi = s / kQuotient;
        const int32_t lo = s - hi * kQuotient;
        int32_t t = kMultiplier * lo - kRemainder * hi;
        if (t <= 0)
            t += kModulus;
        return t;
    }
    /// The state a generator seeded with `seed` holds.
    static int32_t SeededState(int32_t seed);

    /// Steps and returns the new state, 1..2147483646.
    int32_t Next()
    {
        state = Step(state);
        return state;
    }
    /// Steps; state % n, in 0..n-1. n <= 0 gives 0 (the step is still taken).
    int32_t NextInt(int32_t n)
    {
        const int32_t s = Next();
        return n > 0 ? s % n : 0;
    }
    /// Steps; lo + state % (hi - lo), in lo..hi-1. hi <= lo gives lo.
    int32_t NextIntInRange(int32_t lo, int32_t hi)
    {
        const int64_t s = Next();
        const int64_t span = static_cast<int64_t>(hi) - lo;
        return span > 0 ? static_cast<int32_t>(lo + s % span) : lo;
    }
    /// Steps; state / 2147483647.0, in (0, 1).
    double NextDouble() { return Next() / 2147483647.0; }
    /// Steps; state / 2147483647.0 * max.
    double NextDoubleTo(double max) { return Next() / 2147483647.0 * max; }
    /// Steps; state / 2147483647.0 * (hi - lo) + lo.
    double NextDoubleInRange(double lo, double hi) { return Next() / 2147483647.0 * (hi - lo) + lo; }
    /// Two steps: (u1 * range.x, u2 * range.y), u1 from the first.
    DoublePoint NextPoint(const DoublePoint& range)
    {
        const double u1 = NextDouble();
        const double u2 = NextDouble();
        return DoublePoint(u1 * range.x, u2 * range.y);
    }
    /// Two steps: x = NextDoubleInRange(left, right), then y = NextDoubleInRange(top, bottom).
    DoublePoint NextPointInRect(const Rect& r)
    {
        const double x = NextDoubleInRange(r.left, r.right);
        const double y = NextDoubleInRange(r.top, r.bottom);
        return DoublePoint(x, y);
    }
    /// Steps; true when state / 2147483647.0 < p.
    bool NextBool(double p) { return Next() / 2147483647.0 < p; }
    /// mean + sigma * z with z a standard normal deviate (Marsaglia's polar
    /// method; the second deviate of each pair is kept for the next call,
    /// which then takes no step).
    double NextGaussian(double mean, double sigma);
    /// The draws of NextGaussian without its mean and sigma: the next
    /// deviate as two factors, so that NextGaussian(mean, sigma) is
    /// mean + sigma * a * b, evaluated left to right (b is 1 for the spare
    /// deviate of a pair). A caller can thus make the draws once and scale
    /// them by a sigma chosen later, with the same result.
    void NextGaussianFactors(double& a, double& b);
    /// The steps a call of NextGaussianFactors takes when no spare is
    /// waiting, without its logarithm and root: the accepted pair (u, v) of
    /// the polar method and r = u * u + v * v. That call returns a = u and
    /// b = PolarFactor(r), and keeps v * PolarFactor(r) as its spare. The
    /// spare is left alone. A caller with many draws to make takes the steps
    /// in their order and the factors later, on any thread, to the same bits.
    void NextPolarPair(double& u, double& v, double& r);
    static double PolarFactor(double r);

    int32_t state = 1;      ///< 1..2147483646 after seeding
    bool hasSpare = false;  ///< a spare Gaussian deviate is waiting
    double spare = 0.0;
};

/// Writes into `seed` the state a generator seeded from the current time would
/// hold (the first value of the random-seed control).
void TimeSeed(int32_t& seed);
/// Sets the generator's state as the time-seeded constructor does; nothing else changes.
void TimeSeed(RandomGenerator& generator);

} // namespace didora
