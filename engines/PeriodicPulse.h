#pragma once
// Soft-edged pulses repeated along one coordinate: the stripe profiles of
// woven strands and growth rings.
//
// Header only; pure functions, safe on any thread.

#include "image/core/Numeric.h"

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

} // namespace didora
