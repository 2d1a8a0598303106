#pragma once
// Copying a rectangle between two buffers on the helper pool (ParallelFor;
// the render thread pool once the drivers have installed it). Used by the
// render drivers for whole-chunk copies, which otherwise run on the UI thread
// alone.

#include "image/core/KWImageBuffer.h"
#include "image/core/Rect.h"

namespace didora {

/// KWImageBuffer::CopyRectFrom (destination, source) over `area` clipped to
/// both buffers, cut into horizontal bands. The calling thread starts copying
/// at once and up to `threads` - 1 helpers of the helper pool join as they
/// become free; the call returns when every band is copied, without waiting
/// for helpers that found no band left (a pool thread that wakes late costs
/// nothing). Small areas and `threads` <= 1 copy on the calling thread alone,
/// as does a call whose helpers never start (a full or one-thread pool). The
/// result is the same as one CopyRectFrom call. The buffers must not overlap
/// in memory unless they are the same rows of the same buffer. Safe to call
/// from a pool thread.
void CopyRectInBands(KWImageBuffer& destination, const KWImageBuffer& source, const Rect& area, int threads);

} // namespace didora
