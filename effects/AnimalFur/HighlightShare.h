#pragma once
// A strand vertex's highlight share trunc(clamp(ab x^e, 0, 1) max), taken
// from a single-precision power where that power leaves no doubt about the
// result and from the double-precision one elsewhere.

#include "image/core/Numeric.h"

#include <cmath>
#include <cstdint>

namespace didora::animalfur {

class HighlightShare {
public:
    /// Shares from the double power alone.
    HighlightShare() = default;

    /// Exponent `exponent`, the float power for facings x >= `lowest` (> 0);
    /// shares of at most `most` (ab) decide whether it serves at all.
    HighlightShare(double exponent, double lowest, double most, int32_t max)
        : m_exponent(exponent), m_max(max), m_lowest(lowest)
    {
        // For lowest <= x <= 1 + 2^-20, x and e rounded to float (both
        // normal) move ln x^e by at most 1.01 e 2^-24 (x) and |e ln x| 2^-24
        // (e), the float power (within 0.82 of its last place, normal from
        // 2^-100 on) by 2^-23 more and the double power by 2^-52 (less than
        // one of its last place): the two lie within eta of each other in
        // ln, so the double power within a relative 2 eta of the float one
        // (eta < 2^-10). Twice that makes room for the roundings of the
        // bounds.
        if (!(exponent >= 1.0 && exponent <= 1e4 && lowest >= 0x1p-100 && lowest <= 1.0 && most > 0.0 && max > 0))
            return;
        const double reach = exponent * -std::log(lowest) * 1.01 + 1.0; // at least |e ln x|
        const double eta = (exponent * 1.01 + reach) * 0x1p-24 + 0x1p-23 + 0x1p-50;
        m_error = 4.0 * eta;
        // Where the bounds straddle a step often, the double power alone is
        // cheaper.
        m_single = eta < 0x1p-10 && m_error * most * max < 0.01;
        m_floatExponent = static_cast<float>(exponent);
    }

    /// trunc(clamp(ab pow(x, e), 0, 1) max) with ab = a bf as the caller
    /// forms it.
    int64_t operator()(double x, double ab) const
    {
        if (m_single && x >= m_lowest && x <= 1.0 + 0x1p-20 && std::isfinite(ab)) {
            // The share only grows (ab >= 0) or only shrinks with the power:
            // where it is the same at both bounds, it is that between them.
            const double p = static_cast<double>(std::pow(static_cast<float>(x), m_floatExponent));
            if (p >= 0x1p-100 && p <= 2.0) {
                const int64_t low = Of(p * (1.0 - m_error), ab);
                if (low == Of(p * (1.0 + m_error), ab))
                    return low;
            }
        }
        return Of(std::pow(x, m_exponent), ab);
    }

    /// Whether shares start from the float power.
    bool Single() const { return m_single; }

private:
    int64_t Of(double power, double ab) const
    {
        return static_cast<int64_t>(ClampDouble(ab * power, 0.0, 1.0) * m_max);
    }

    double m_exponent = 1.0;
    int32_t m_max = 1;
    double m_lowest = 1.0;
    double m_error = 0.0;
    float m_floatExponent = 1.0f;
    bool m_single = false;
};

} // namespace didora::animalfur
