#pragma once
// A separable Gaussian blur whose width changes from row to row: the blur of
// a perspective shadow's working image, widest at the top row of the shadow's
// area and narrowest at its bottom row. In place.
//
// The image covers an area of `rows` rows grown by a margin of h = ceil(reach)
// pixels on every side; its rows top + h .. top + h + rows - 1 are the area's
// rows g = 0 .. rows - 1. Row g has its own normalised kernel of len(g)
// weights (ConvolveRow's form: centre first), of width
//   width(g) = reach + (g / rows) (baseWidth - reach),  k = 2 / (1 + width(g)),
//   raw(0) = 1, raw(j) = exp(-(j k)^2) for j = 1 .. K - 1 (K = 2 when h < 3,
// else h), len(g) = the first j with raw(j) < 0.0001 (K when none), weights
// raw(j) / (raw(0) + 2 (raw(1) + ... + raw(len - 1))).
//
// For every sample of the pixel (one for a mask; colour and alpha of a
// premultiplied colour image, each on its own):
//   1. horizontal: each area row is convolved with its kernel over the whole
//      image width, samples beyond the row's ends counting as 0 (ConvolveRow),
//      and stored as the integer part of (value + 0.5) clamped to 0..max;
//   2. vertical: every area row spreads into the rows within its kernel,
//      above and below (scatter); every image row, margins included, becomes
//      the sum of what reaches it, rounded and clamped the same way. Rows of
//      the margin therefore keep nothing of their earlier contents, and an
//      area of no rows leaves every sample 0.
// With reach equal to baseWidth every row has the same kernel and the result
// is a plain separable Gaussian blur in which samples beyond the image (and,
// vertically, the margin rows) count as 0.
//
// A reach below or at 0 (or NaN) leaves no margin for the kernels: the image
// is left as it is. An image with fewer rows than the area and its margins
// blurs only the area rows it holds.
//
// Threads: with `threads` > 1 rows (first pass) and bands of columns (second
// pass) are split between the calling thread and up to threads - 1 helpers
// (ParallelFor); every sample is computed by one thread in the order of the
// one-thread pass, so the result is the same bit for bit. The abort tester is
// asked before every row or band, from the thread that runs it; cancellation
// throws RenderAbortException with the image partly blurred. Progress goes to
// `progress` from the calling thread: per sample c of C, the horizontal pass
// covers c / C .. (c + 0.5) / C and the vertical pass (c + 0.5) / C .. (c + 1) / C.
// std::bad_alloc when the kernels or row buffers cannot be had.
//
// T = unsigned char (max 255) or unsigned short (max 32768); a
// SingleChannelImage<T> is blurred as an Image<T> of one sample per pixel.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"

#include <vector>

namespace didora {

/// The kernels of the area's rows (see the top of this file): row g's weights
/// are weights[offset[g] .. offset[g] + length[g] - 1]. Exposed for tests.
struct PerspectiveBlurKernels {
    int margin = 0; ///< h = ceil(reach)
    int limit = 0;  ///< K
    std::vector<int> length;
    std::vector<size_t> offset;
    std::vector<double> weights;

    /// The margin and kernels for `rows` rows (none for rows < 1); margin 0
    /// and no kernels for a reach that is not above 0. The reach is taken as
    /// at most 2^30 (no image is that large).
    static PerspectiveBlurKernels Make(double reach, double baseWidth, int rows);
};

template <typename T>
void PerspectiveBlur(Image<T>& image, double reach, double baseWidth, int rows, AbortTester& abort,
                     ProgressUpdateSink& progress, int threads = 1);

extern template void PerspectiveBlur<unsigned char>(Image<unsigned char>&, double, double, int, AbortTester&,
                                                    ProgressUpdateSink&, int);
extern template void PerspectiveBlur<unsigned short>(Image<unsigned short>&, double, double, int, AbortTester&,
                                                     ProgressUpdateSink&, int);

} // namespace didora
