#pragma once
// Walking the pixels of an image whose points, turned into another frame,
// must fall into a box of that frame (the column boxes of the edge-region
// effects): per row, the span of columns worth testing.

#include "image/core/Numeric.h"
#include "image/core/Rect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace didora {

/// Narrows the column range [from, to] (whole numbers) to the columns x for
/// which low <= a x + c < high may hold, keeping one more column on each side
/// so that rounding never drops a column the exact test would take. Leaves
/// to < from when no column can.
inline void KeepColumnsInRange(double a, double c, double low, double high, double& from, double& to)
{
    if (a == 0.0) {
        if (!(c >= low && c < high))
            to = from - 1.0;
        return;
    }
    double x0 = (low - c) / a;
    double x1 = (high - c) / a;
    if (x0 > x1)
        std::swap(x0, x1);
    from = std::max(from, std::floor(x0) - 1.0);
    to = std::min(to, std::ceil(x1) + 1.0);
}

/// The columns of row y within [first, last] whose point turned by `t`
/// ((m0 x + m1 y, m2 x + m3 y)) can lie in `box` (left <= X < right,
/// top <= Y < bottom), one column wider on each side than exact; the caller
/// still tests each point. False, with first and last unchanged, when none
/// can.
inline bool ColumnsInTurnedBox(const Transform2D& t, const Rect& box, int32_t y, int32_t& first, int32_t& last)
{
    double from = first;
    double to = last;
    KeepColumnsInRange(t.m[0], t.m[1] * y, box.left, box.right, from, to);
    KeepColumnsInRange(t.m[2], t.m[3] * y, box.top, box.bottom, from, to);
    if (from > to)
        return false;
    first = static_cast<int32_t>(from);
    last = static_cast<int32_t>(to);
    return true;
}

} // namespace didora
