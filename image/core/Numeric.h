#pragma once
// Small numeric helpers used inside pixel loops: clamps, sample conversions,
// rounding, falloff curves, a 2 x 2 transform, a quadratic solver and
// periodic wraps. All are pure and thread-safe; none allocates.
//
// 8-bit samples run 0..255, 16-bit samples 0..32768.

#include "image/core/Rect.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace didora {

/// (int) v for a double already rounded to a whole number, saturated to the
/// int range; NaN gives 0. Keeps float-to-int conversions free of undefined
/// behaviour for values that come from outside input.
inline int32_t SaturatingToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

/// 0 when x < 0, else min(1, x).
inline double Clamp01(const double& x)
{
    if (x < 0.0)
        return 0.0;
    return x < 1.0 ? x : 1.0;
}

/// low when value < low, else min(high, value).
inline double ClampDouble(const double& value, const double& low, const double& high)
{
    if (value < low)
        return low;
    return value < high ? value : high;
}

/// x clamped to [0, 1], times 255, truncated.
inline uint8_t UnitToByte(const double& x)
{
    return static_cast<uint8_t>(Clamp01(x) * 255.0);
}

/// x clamped to [0, 1], times 32768, truncated (1.0 gives 32768).
inline uint16_t UnitToWord(const double& x)
{
    return static_cast<uint16_t>(Clamp01(x) * 32768.0);
}

inline int32_t FloorToInt(double x) { return SaturatingToInt(std::floor(x)); }
inline int32_t CeilToInt(double x) { return SaturatingToInt(std::ceil(x)); }
/// floor(x + 0.5): -0.5 gives 0, 2.5 gives 3.
inline int32_t RoundToInt(double x) { return SaturatingToInt(std::floor(x + 0.5)); }

/// Writes x in 16.16 fixed point: floor(x * 65536 + 0.5).
inline void ToFixed16(int32_t& out, double x) { out = SaturatingToInt(std::floor(x * 65536.0 + 0.5)); }

inline uint8_t MinByte(const uint8_t& a, const uint8_t& b) { return b < a ? b : a; }
inline uint16_t MinWord(const uint16_t& a, const uint16_t& b) { return b < a ? b : a; }

/// 0 below edge0, 1 above edge1, else t * t * (3 - 2t). Needs edge0 != edge1.
inline double SmoothStep(double edge0, double edge1, double x)
{
    if (x < edge0)
        return 0.0;
    if (x > edge1)
        return 1.0;
    const double t = (x - edge0) / (edge1 - edge0);
    return t * t * (3.0 - 2.0 * t);
}

/// Radial falloff of |x|: 1 at 0, 0.5 at 0.5, 0 from 1 on; two quadratic pieces.
inline double SmoothFalloff(double x)
{
    const double a = std::fabs(x);
    if (a >= 1.0)
        return 0.0;
    if (a < 0.5)
        return 1.0 - 2.0 * a * a;
    return (2.0 * a - 4.0) * a + 2.0;
}

/// SmoothFalloff of |x| first bent by the bias curve of `bias` (bias 0.5 is
/// the plain falloff).
inline double BiasedSmoothFalloff(double x, double bias)
{
    double a = std::fabs(x);
    if (a >= 1.0)
        return 0.0;
    if (!(std::fabs(0.5 - bias) < 1e-5)) {
        const double k = (1.0 - bias) * 0.5 / (0.5 - bias);
        a = k + (k - 1.0) * k / (1.0 - a - k);
        a = Clamp01(a);
    }
    if (a < 0.5)
        return 1.0 - 2.0 * a * a;
    return (2.0 * a - 4.0) * a + 2.0;
}

/// Rational curve through (0, 0) and (1, 1) mapping 0.5 to 1 - bias.
class BiasCurve {
public:
    explicit BiasCurve(double bias);

    double Apply(double x) const
    {
        if (identity)
            return x;
        const double v = k + kTimesKMinusOne / (1.0 - k - x);
        return Clamp01(v);
    }

    bool identity = true;
    double kTimesKMinusOne = 1.0; ///< k (k - 1); 1.0 for the identity
    double k = 1.0;               ///< 1.0 for the identity
};

/// A 2 x 2 linear map with its stored inverse, both row by row:
/// (x, y) -> (m[0] x + m[1] y, m[2] x + m[3] y). No translation.
class Transform2D {
public:
    Transform2D();

    /// m = [cos t, sin t; -sin t, cos t] with t = degrees * 0.017453292;
    /// inverse from the sine and cosine of -t.
    void SetRotationDegrees(double degrees);

    DoublePoint Map(const DoublePoint& p) const
    {
        return DoublePoint(m[0] * p.x + m[1] * p.y, m[2] * p.x + m[3] * p.y);
    }
    DoublePoint InverseMap(const DoublePoint& p) const
    {
        return DoublePoint(inverse[0] * p.x + inverse[1] * p.y, inverse[2] * p.x + inverse[3] * p.y);
    }

    /// Bounding rect (floor of the minima, ceil of the maxima) of the four
    /// corners of r mapped through `inverse`; right and bottom used as coordinates.
    Rect InverseMapBounds(const Rect& r) const;
    /// The same through the forward matrix `m`.
    Rect ForwardMapBounds(const Rect& r) const;

    double m[4];
    double inverse[4];
};

/// Real roots of a x^2 + b x + c = 0. root2 is set to 0 first. Returns -1 when
/// a and b are both (nearly) zero, 0 without real roots, 1 for a linear
/// equation or a double root, 2 otherwise (root1 = (s - b) / 2a, root2 = -(b + s) / 2a).
int SolveQuadratic(double a, double b, double c, double& root1, double& root2);

/// a mod b in [0, b) for b > 0, also for negative a. b <= 0 gives 0.
inline int32_t PositiveModulo(int32_t a, int32_t b)
{
    if (b <= 0)
        return 0;
    // The 64-bit remainder avoids the one overflowing case INT_MIN % -1.
    const int32_t r = static_cast<int32_t>(static_cast<int64_t>(a) % b);
    return r < 0 ? r + b : r;
}

/// x wrapped into [0, period), kept strictly below the period (at most
/// period - 1e-6) even when adding the period rounds up.
inline double WrapCoordinate(double x, double period)
{
    double r = std::fmod(x, period);
    if (r < 0.0)
        r += period;
    if (r < 0.0)
        return 0.0;
    const double cap = period - 1e-6;
    return r < cap ? r : cap;
}

/// A cell size near `desired` that divides `length` into a whole number of
/// cells, at least `minCount` of them; on a tie the smaller cells win.
double FitCellSize(double length, double desired, int32_t minCount);

/// x to the integer power n by repeated squaring; negative n gives 1 / x^|n|.
inline double IntPow(double x, int32_t n)
{
    // |n| as unsigned so that INT_MIN does not overflow.
    uint32_t e = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double result = 1.0;
    while (e != 0) {
        if (e & 1u)
            result *= x;
        e >>= 1;
        if (e != 0)
            x *= x;
    }
    return n < 0 ? 1.0 / result : result;
}

} // namespace didora
