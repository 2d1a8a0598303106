#include "effects/framework/ParallelCopy.h"

#include "image/core/ParallelFor.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace didora {

namespace {

/// Below this many bytes a copy is not worth handing to other threads.
constexpr int64_t kParallelBytes = 1 << 20;
/// Bands of about this size: small enough that helpers joining late still
/// find work, large enough that claiming one costs nothing in comparison.
constexpr int64_t kBandBytes = 256 << 10;
/// At most this many bands per thread.
constexpr int kBandsPerThread = 8;

} // namespace

void CopyRectInBands(KWImageBuffer& destination, const KWImageBuffer& source, const Rect& area, int threads)
{
    Rect r = Rect::Intersection(area, source.bounds);
    r.Intersect(destination.bounds);
    if (r.IsEmpty())
        return;
    const int64_t rowBytes = static_cast<int64_t>(r.Width()) * std::max(destination.pixelBytes, 1);
    const int64_t bytes = rowBytes * r.Height();
    if (threads <= 1 || bytes < kParallelBytes || r.Height() < 2) {
        destination.CopyRectFrom(r, source);
        return;
    }
    const int64_t wanted = std::max<int64_t>(bytes / kBandBytes, 2);
    const int bands =
        static_cast<int>(std::min<int64_t>({wanted, static_cast<int64_t>(threads) * kBandsPerThread, r.Height()}));
    const std::vector<Rect> pieces = r.SplitIntoRows(bands);
    ParallelFor(static_cast<int>(pieces.size()), threads,
                [&](int i) { destination.CopyRectFrom(pieces[static_cast<size_t>(i)], source); });
}

} // namespace didora
