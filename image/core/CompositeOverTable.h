#pragma once
// The process-wide table behind every 8-bit "over" composite, and the
// one-pixel "over" rule shared by the pixel and the image operations.
//
// Entry [a][b] for top alpha a and bottom alpha b (0..255 each) holds the
// bottom weight c = b * (255 - a) / 255 (integer division) and the result
// alpha c + a (never above 255). Beside it, per result alpha A (1..255), the
// multiplier that turns the colour division by A into a multiplication and a
// shift with exactly the quotient of the division (see Divide). The table is
// built once, on first use, by a thread-safe static; readers take no lock
// afterwards.

#include "image/core/SampleTraits.h"

#include <cstdint>

namespace didora {

class CompositeOverTable {
public:
    struct Entry {
        uint8_t weight; ///< bottom weight c
        uint8_t alpha;  ///< result alpha c + a
    };

    /// The table, built on the first call (also when several threads make
    /// that first call at once) and never changed or freed afterwards. Inline,
    /// so that a composite in a pixel loop costs a check of the static's
    /// guard, not a call.
    static const CompositeOverTable& Get()
    {
        // A function-local static: the language guarantees exactly one
        // construction, complete before any caller (on any thread) sees it.
        static const CompositeOverTable table;
        return table;
    }

    const Entry& At(int topAlpha, int bottomAlpha) const { return entries[topAlpha][bottomAlpha]; }

    /// n / alpha, truncated, for 0 <= n < 2^17 (every numerator of an 8-bit
    /// composite: at most 2 * 255 * 255) and alpha 1..255. With m =
    /// ceil(2^31 / alpha), n * m / 2^31 exceeds n / alpha by less than
    /// n / 2^31 < 1 / 255, too little to reach the next integer, since the
    /// fraction of n / alpha is at most 1 - 1 / alpha.
    uint32_t Divide(uint32_t n, int alpha) const
    {
        return static_cast<uint32_t>((static_cast<uint64_t>(n) * reciprocals[alpha]) >> 31);
    }

    Entry entries[256][256];
    uint32_t reciprocals[256]; ///< ceil(2^31 / alpha); 0 for alpha 0

private:
    CompositeOverTable();
};

namespace detail {

/// Top over bottom for one pixel when the bottom has alpha. `n` colour
/// samples at top, bottom and dst; the result alpha goes to *dstAlpha (when
/// not null). dst may be the top or the bottom. With result alpha 0 the colour
/// samples of dst keep their values. Integer division truncating toward zero.
/// 8-bit: with `weightByDivision` the bottom weight is worked out as the
/// table's entries hold it instead of read from them (the same values), for
/// callers whose pixels are too scattered to keep the 128 KiB of entries in
/// the nearest cache; the reciprocals are read either way.
template <typename T>
inline void CompositeOverWithAlpha(const T* top, int32_t topAlpha, const T* bottom, int32_t bottomAlpha, T* dst,
                                   T* dstAlpha, int32_t n, const CompositeOverTable* table,
                                   bool weightByDivision = false)
{
    int32_t weight;
    int32_t alpha;
    if constexpr (sizeof(T) == 1) {
        // 8-bit: full and zero top alpha copy; they give exactly what the rule gives.
        if (topAlpha == 255) {
            for (int32_t i = 0; i < n; ++i)
                dst[i] = top[i];
            if (dstAlpha)
                *dstAlpha = 255;
            return;
        }
        if (topAlpha == 0) {
            if (bottomAlpha != 0) {
                for (int32_t i = 0; i < n; ++i)
                    dst[i] = bottom[i];
            }
            if (dstAlpha)
                *dstAlpha = static_cast<T>(bottomAlpha);
            return;
        }
        if (weightByDivision) {
            weight = bottomAlpha * (255 - topAlpha) / 255;
            alpha = weight + topAlpha;
        } else {
            const CompositeOverTable::Entry& e = table->At(topAlpha, bottomAlpha);
            weight = e.weight;
            alpha = e.alpha;
        }
    } else {
        (void)table;
        constexpr int32_t kMax = SampleTraits<T>::kMax;
        weight = static_cast<int32_t>(static_cast<int64_t>(bottomAlpha) * (kMax - topAlpha) / kMax);
        alpha = topAlpha + weight;
    }
    if (alpha != 0) {
        using Acc = typename SampleTraits<T>::Accum;
        if constexpr (sizeof(T) == 1) {
            for (int32_t i = 0; i < n; ++i)
                dst[i] = static_cast<T>(table->Divide(
                    static_cast<uint32_t>(weight * bottom[i] + static_cast<int32_t>(top[i]) * topAlpha), alpha));
        } else {
            for (int32_t i = 0; i < n; ++i)
                dst[i] = static_cast<T>((static_cast<Acc>(weight) * bottom[i] + static_cast<Acc>(top[i]) * topAlpha) /
                                        alpha);
        }
    }
    if (dstAlpha)
        *dstAlpha = static_cast<T>(alpha);
}

/// Top over an opaque bottom (no alpha) for one pixel:
/// c = bottom + (top - bottom) * topAlpha / max, truncating toward zero.
template <typename T>
inline void CompositeOverOpaque(const T* top, int32_t topAlpha, const T* bottom, T* dst, int32_t n)
{
    using Acc = typename SampleTraits<T>::Accum;
    constexpr Acc kMax = SampleTraits<T>::kMax;
    for (int32_t i = 0; i < n; ++i) {
        const Acc b = bottom[i];
        dst[i] = static_cast<T>(b + (static_cast<Acc>(top[i]) - b) * topAlpha / kMax);
    }
}

} // namespace detail
} // namespace didora
