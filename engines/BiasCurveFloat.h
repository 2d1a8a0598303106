#pragma once
// A rational curve through (0, 0), (a, b) and (1, 1), in single precision:
// y = k + m / (1 - k - x) with k = b (1 - a) / (b - a) and m = k (k - 1),
// clamped to [0, 1]. A value type kept by the caller; no shared state.

namespace didora {

struct BiasCurveFloat {
    bool identity = true;
    float m = 1.0f; ///< k (k - 1); 1 for the identity
    float k = 1.0f; ///< 1 for the identity

    /// Sets the curve through (0, 0), (a, b), (1, 1). When |b - a| < 1e-5 the
    /// curve is the identity (k = m = 1).
    void SetFromPoint(float a, float b);

    /// The curve at x: x itself for the identity (not clamped); otherwise
    /// k + m / (1 - k - x) clamped to [0, 1] (a NaN result reads as 1).
    float Apply(float x) const
    {
        if (identity)
            return x;
        const float y = k + m / (1.0f - k - x);
        if (y < 0.0f)
            return 0.0f;
        return y < 1.0f ? y : 1.0f;
    }
};

} // namespace didora
