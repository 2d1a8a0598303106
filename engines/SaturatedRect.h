#pragma once
// Rectangle growth that cannot overflow: the engines grow rectangles by
// distances that come from parameter maps, which may be far larger than any
// image.

#include "image/core/Rect.h"

#include <cstdint>
#include <limits>

namespace didora {

/// v clamped into the int32 range.
inline int32_t SaturateToInt32(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

/// r with every side moved outward by n (inward for negative n), each
/// coordinate clamped into the int32 range.
inline Rect InflatedSaturated(const Rect& r, int64_t n)
{
    return Rect(SaturateToInt32(r.left - n), SaturateToInt32(r.top - n), SaturateToInt32(r.right + n),
                SaturateToInt32(r.bottom + n));
}

} // namespace didora
