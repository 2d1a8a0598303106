#pragma once
// In-place Gaussian blur of a whole image at a cost per sample that does not
// depend on sigma.
//
//  - sigma < 0.01: nothing happens (result 0, no progress, no abort poll).
//  - 0.01 <= sigma < 0.5: a direct 5 x 5 convolution (DirectGaussianKernel).
//  - sigma >= 0.5: the third-order recursive filter of Young and van Vliet, a
//    causal and an anticausal pass along every row, then along every column.
//    Every stored sample of an Image<T> (alpha included) is a plane of its
//    own and is blurred independently; nothing is premultiplied.
//
// Precision and write-back per image kind on the recursive path:
//   Image<unsigned char/short>         double, divide by b0 in every step;
//                                      result + 0.5 clamped to 0..max, truncated
//   SingleChannelImage<unsigned char/short>  float (q and coefficients in float,
//                                      times a float 1 / b0); the float result
//                                      widened, + 0.5, clamped, truncated
//   SingleChannelImage<float>          float, stored unclamped
//   the three kinds above, sigma > 12  the double filter of the Image<T> kinds
//                                      carried as value and differences in
//                                      double (RecursiveGaussianLine.h): float
//                                      coefficients would drift and then
//                                      diverge there; stored as above
//   SingleChannelImage<double>         double from single-precision constants,
//                                      times 1 / b0, stored unclamped
// Lines are padded beyond the image: with extendEdges the edge samples repeat
// for max(10, floor(6 sigma + 0.5)) samples, without it zeros for
// max(3, floor(3 sigma + 0.5)) samples. Rows are filtered first; the column
// pass reads what the row pass wrote back (rounded, for integer samples).
// Images of any size are filtered, strips one pixel wide included: the padding
// supplies the recursion's starting values however short a line is.
//
// Progress: before every line, when `progress` is not null, a value inside
// [progressFrom, progressTo] (rows cover the first half of each plane's share,
// columns the second); progressTo itself is not reported by the recursive
// path. Cancellation: `abortTester->IsAborted()` is asked once per line; the
// recursive path then throws RenderAbortException (result untouched), the
// direct path writes result 1 and returns. A null tester never cancels.
// Out of memory: std::bad_alloc before any sample is written.
//
// Threads: with `threads` > 1 the lines of each pass are split between the
// calling thread and up to threads - 1 helpers (ParallelFor); the result is
// the same bit for bit. The abort tester is then asked once per group of
// lines, from every thread taking part, and progress is reported on the
// calling thread as it finishes groups. With one thread everything runs on
// the caller as described above. No shared state otherwise.
// Sigma above 100000 pixels is treated as 100000 (it keeps padding sizes
// bounded); a NaN sigma leaves the image alone.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

namespace didora {

/// The recursive filter's parameters for one sigma (>= 0.5), in double
/// precision with the double constants (the form the Image<T> kinds use):
/// q = 0.98711 sigma - 0.9633 from sigma 2.5 on, else
/// 3.97156 - 4.14554 sqrt(1 - 0.26891 sigma); b0..b3 from q; B = 1 - (b1 + b2 +
/// b3) / b0 so that a constant passes with gain 1.
struct RecursiveGaussianCoefficients {
    double q = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double b3 = 0.0;
    double B = 1.0;
};

RecursiveGaussianCoefficients ComputeRecursiveGaussianCoefficients(double sigma);

/// Blurs `image` in place over its whole bounds (see the file comment).
/// Exists for Image<unsigned char>, Image<unsigned short> and
/// SingleChannelImage<unsigned char, unsigned short, float, double>.
/// `result`: 0 when done or nothing to do, 1 when the direct path was
/// cancelled; not written when an exception leaves the call.
template <class ImageT>
void GaussianBlurIIR(KWResult& result, ImageT& image, double sigma, AbortTester* abortTester, bool extendEdges,
                     ProgressUpdateSink* progress, double progressFrom, double progressTo, int threads = 1);

extern template void GaussianBlurIIR<Image<unsigned char>>(KWResult&, Image<unsigned char>&, double, AbortTester*,
                                                           bool, ProgressUpdateSink*, double, double, int);
extern template void GaussianBlurIIR<Image<unsigned short>>(KWResult&, Image<unsigned short>&, double,
                                                            AbortTester*, bool, ProgressUpdateSink*, double, double, int);
extern template void GaussianBlurIIR<SingleChannelImage<unsigned char>>(KWResult&, SingleChannelImage<unsigned char>&,
                                                                        double, AbortTester*, bool,
                                                                        ProgressUpdateSink*, double, double, int);
extern template void GaussianBlurIIR<SingleChannelImage<unsigned short>>(KWResult&,
                                                                         SingleChannelImage<unsigned short>&, double,
                                                                         AbortTester*, bool, ProgressUpdateSink*,
                                                                         double, double, int);
extern template void GaussianBlurIIR<SingleChannelImage<float>>(KWResult&, SingleChannelImage<float>&, double,
                                                                AbortTester*, bool, ProgressUpdateSink*, double, double, int);
extern template void GaussianBlurIIR<SingleChannelImage<double>>(KWResult&, SingleChannelImage<double>&, double,
                                                                 AbortTester*, bool, ProgressUpdateSink*, double, double, int);

} // namespace didora
