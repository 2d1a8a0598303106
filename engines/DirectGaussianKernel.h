#pragma once
// The direct square Gaussian convolution that GaussianBlurIIR uses for small
// sigma (0.01 <= sigma < 0.5), where the recursive filter is inaccurate.
//
// The image is first copied into a temporary image of the same kind grown by
// `radius` on every side: without extendEdges the border is 0; with it the
// image is mirrored with period 2w - 1 (column left - 1 reads left, left - 2
// reads left + 1; column right reads right - 2, right + 1 reads right - 3), and
// the same for rows. Each output sample is then the weighted sum of the
// (2 radius + 1)^2 temporary samples around it, weights
// exp(-(di^2 + dj^2) * falloff) normalised to sum 1, accumulated in double:
// integer samples truncate toward zero (no clamping), float samples round to
// float, double samples keep the sum. An Image<T> with alpha keeps every
// pixel whose alpha was 0 unchanged and keeps every alpha sample; the colour
// samples of other pixels are convolved with the kernel weights alone.
//
// Walk: columns left to right, each top to bottom. Before each column the
// tester is asked (cancelled: result 1, the columns done keep their values);
// after each column progressFrom + done / (w h) (progressTo - progressFrom) is
// reported, the last report being progressTo. Result 0 when finished.
// Thread-safety: no shared state.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

namespace didora {

struct DirectGaussianKernel {
    double sigma = 0.0;
    int radius = 2;      ///< taps on each side of the centre
    int width = 5;       ///< 2 radius + 1
    int taps = 25;       ///< width * width
    double falloff = 0.0; ///< 1 / (2 sigma^2)

    /// Convolves `image` in place over its whole bounds (see the file comment).
    /// Exists for the six image kinds of GaussianBlurIIR. Throws std::bad_alloc
    /// before touching the image when the temporary image cannot be had. A
    /// radius outside 0..16 is clamped into that range.
    template <class ImageT>
    void Apply(KWResult& result, ImageT& image, AbortTester* abortTester, bool extendEdges,
               ProgressUpdateSink* progress, double progressFrom, double progressTo) const;
};

} // namespace didora
