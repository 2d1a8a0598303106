#pragma once
// Two smoothing filters for float maps that hold "no value" as 0 (maps of
// offsets or lengths where only some pixels were given one): each pixel
// becomes the mean of the values in a square window around it that pass a
// test, or 0 when none passes.
//
// The window is (2 hw + 1) x (2 hw + 1) pixels with hw = windowSize / 2
// (integer division): windowSize itself when it is odd, windowSize + 1 when
// it is even; a window size below 1 counts as 1. Values beyond the image read
// as 0. Every pixel reads the values from before the filter. The accepted
// values are added in window order (rows from the top, each from the left)
// into a float sum, which is divided by their count.
//
// Threads: with threads > 1 the rows are split between the calling thread and
// helpers (ParallelFor); every pixel's sum is formed in the same order, so the
// result is the same bit for bit. `abort` is asked once per row (from the
// thread filtering it); cancellation throws RenderAbortException on the
// calling thread, leaving the image partly filtered. Progress (the share of
// rows done; may be null) is reported on the calling thread. Throws
// std::bad_alloc when the copy cannot be allocated.

#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>

namespace didora {

/// Counts a window value wv > 0 when |cv - wv| < tolerance (in double), cv
/// being the filtered pixel's own value.
void SelectiveMeanFilter(SingleChannelImage<float>& image, int32_t windowSize, double tolerance, AbortTester& abort,
                         ProgressUpdateSink* progress, int threads = 1);

/// Counts a window value wv when wv > threshold (in double): with a
/// threshold of 0 the mean of the positive values.
void ThresholdMeanFilter(SingleChannelImage<float>& image, int32_t windowSize, double threshold, AbortTester& abort,
                         ProgressUpdateSink* progress, int threads = 1);

} // namespace didora
