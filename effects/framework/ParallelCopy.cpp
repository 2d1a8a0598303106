#include "effects/framework/ParallelCopy.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace didora {

namespace {

/// Below this many bytes a copy is not worth handing to other threads.
constexpr int64_t kParallelBytes = 1 << 20;

} // namespace

void CopyRectInBands(KWImageBuffer& destination, const KWImageBuffer& source, const Rect& area, int bands)
{
    Rect r = Rect::Intersection(area, source.bounds);
    r.Intersect(destination.bounds);
    if (r.IsEmpty())
        return;
    const int64_t bytes = r.Area() * std::max(destination.pixelBytes, 1);
    const int n = static_cast<int>(std::min<int64_t>(std::max(bands, 1), r.Height()));
    if (n <= 1 || bytes < kParallelBytes) {
        destination.CopyRectFrom(r, source);
        return;
    }
    std::vector<Rect> pieces = r.SplitIntoRows(n);
    QtConcurrent::blockingMap(pieces, [&destination, &source](const Rect& band) {
        destination.CopyRectFrom(band, source);
    });
}

} // namespace didora
