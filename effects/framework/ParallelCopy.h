#pragma once
// Copying a rectangle between two buffers in horizontal bands on the global
// thread pool. Used by the render drivers for whole-chunk copies, which
// otherwise run on the UI thread alone.

#include "image/core/KWImageBuffer.h"
#include "image/core/Rect.h"

namespace didora {

/// KWImageBuffer::CopyRectFrom (destination, source) over `area` clipped to
/// both buffers, cut into at most `bands` horizontal bands that run in
/// parallel; small areas and `bands` <= 1 copy on the calling thread. The
/// result is the same as one CopyRectFrom call. The buffers must not overlap
/// in memory unless they are the same rows of the same buffer.
void CopyRectInBands(KWImageBuffer& destination, const KWImageBuffer& source, const Rect& area, int bands);

} // namespace didora
