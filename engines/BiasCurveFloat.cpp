/*
 * Reduces the point (a, b) to the coefficients Apply evaluates.
 */
#include "engines/BiasCurveFloat.h"

#include <cmath>

namespace didora {

void BiasCurveFloat::SetFromPoint(float a, float b)
{
    if (std::fabs(b - a) < 9.9999997e-06f) {
        identity = true;
        k = 1.0f;
        m = 1.0f;
        return;
    }
    identity = false;
    // For a = 0.5, b = 0.75: k = 0.375 / 0.25 = 1.5, m = 0.75.
    k = b * (1.0f - a) / (b - a);
    m = k * (k - 1.0f);
}

} // namespace didora
