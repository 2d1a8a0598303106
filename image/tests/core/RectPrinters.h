#pragma once
// Readable GoogleTest output for geometry values. Internal linkage, so test
// files of other parts of the image core may print them their own way.

#include "image/core/Rect.h"

#include <ostream>

namespace didora {

static inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
static inline void PrintTo(const IntPoint& p, std::ostream* os)
{
    *os << "(" << p.x << "," << p.y << ")";
}
static inline void PrintTo(const DoublePoint& p, std::ostream* os)
{
    *os << "(" << p.x << "," << p.y << ")";
}

} // namespace didora
