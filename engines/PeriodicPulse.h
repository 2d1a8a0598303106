#pragma once
// Soft-edged pulses and bands repeated along one coordinate: the stripe
// profiles of woven strands, growth rings and tread-plate lozenges.
//
// Header only; pure functions, safe on any thread.

#include "image/core/Numeric.h"

#include <cmath>

namespace didora {

/// A pulse repeated every `period`: with g = WrapCoordinate(x, period), 0
/// before a, rising smoothly (t^2 (3 - 2t), t = (g - a) / (b - a)) to 1 at b,
/// 1 up to c, falling the same way to 0 at d, 0 after d. The rising step is 0
/// for g < a and 1 for g > b, the falling one likewise from c and d, and the
/// result is their difference, so the ends themselves take the smooth branch
/// and give exactly 0 and 1. Callers pass a < b, c < d and a positive period.
inline double PeriodicSmoothPulse(double a, double b, double c, double d, double period, double x)
{
    const double g = WrapCoordinate(x, period);
    return SmoothStep(a, b, g) - SmoothStep(c, d, g);
}

/// A box repeated every `period`: with g = WrapCoordinate(x, period), 1 for
/// a <= g <= b - 1, else 0 (a box whose b - 1 lies below a is always 0).
inline double PeriodicBoxPulse(double a, double b, double period, double x)
{
    const double g = WrapCoordinate(x, period);
    return (a <= g && g <= b - 1.0) ? 1.0 : 0.0;
}

/// A rounded band repeated every `period`: with d' = WrapCoordinate(d,
/// period), cos(|d' - (a - 1 + b) / 2| / ((b - a) / 2)) (radians) for
/// a <= d' < b, else 0. Across the band it rises from about 0.54 (cos 1) at
/// its ends to 1 half a pixel before its middle; a band whose upper end lies
/// beyond the period covers the rest of every period. An empty band (b <= a)
/// is 0 everywhere.
inline double PeriodicBandProfile(double a, double b, double period, double d)
{
    const double g = WrapCoordinate(d, period);
    if (g < a || !(g < b))
        return 0.0;
    return std::cos(std::fabs(g - (a - 1.0 + b) / 2.0) / ((b - a) / 2.0));
}

} // namespace didora
