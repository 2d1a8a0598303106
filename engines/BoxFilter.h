#pragma once
// Separable box filter of a single-channel image, in place.

#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

namespace didora {

/// With r = size / 2 (integer division), every result is the sum of the
/// 2r + 1 samples centred on the pixel divided by `size` (callers pass 5),
/// computed in double and truncated toward zero: first down every column into
/// a temporary image (samples beyond the rectangle read the image's outside
/// value), then along every row back into the image (beyond the rectangle
/// reads 0). Both passes run in bands of rows, on up to `threads` threads
/// (ParallelFor), with the same result for any count. abort.ThrowIfAborted
/// runs before every row of either pass (on the thread doing it); progress
/// rises from 0 to 0.5 over the vertical pass and to 1 (not reported) over the
/// horizontal one, reported from the calling thread before each band it
/// takes. `progress` may be null. A size below 1 leaves the image unchanged.
/// Each sample costs O(1) whatever the size. Throws std::bad_alloc ("bad
/// allocation") when the temporary image cannot be had. unsigned char and
/// unsigned short.
template <typename T>
void BoxFilter(SingleChannelImage<T>& image, int size, AbortTester& abort, ProgressUpdateSink* progress,
               int threads = 1);

} // namespace didora
