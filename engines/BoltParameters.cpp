/*
 * Derives a bolt's pull, turn and jitter from one clamped jaggedness, and its branch angles from
 * the unclamped branch spread.
 */
#include "engines/BoltParameters.h"

namespace didora {

namespace {

double ClampSetting(double v)
{
    if (!(v >= 0.0))
        return 0.0; // also NaN
    return v < 100.0 ? v : 100.0;
}

} // namespace

BoltParameters::BoltParameters(const Rect& boltRect, double branchingValue, double branchSpread, double jaggedness,
                               double stepLength)
    : rect(boltRect), branching(branchingValue), step(stepLength)
{
    const double jag = ClampSetting(jaggedness);
    // Jaggedness 0..100 gives d 0.1..1, hence spread 1.152..2.88.
    const double d = 0.009000000000000001 * jag + 0.1;
    spread = (0.29999999999999993 - (-0.6000000000000001 * d)) * 3.2;
    maxBranchAngle = 0.018849555924 * branchSpread;
    minBranchAngle = 0.6 * maxBranchAngle;
    bend = 1.570796327 * d;
    // At most 0.2, so each half of a split stays within sqrt(0.25 + 0.04), about 0.54, of its
    // parent.
    jitter = 0.002 * jag;
}

} // namespace didora
