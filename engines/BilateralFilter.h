#pragma once
// Edge-preserving smoothing: every pixel becomes the weighted mean of its
// square neighbourhood, each neighbour weighted by a Gaussian of its distance
// (spatial) times a Gaussian of its brightness difference from the centre
// pixel (range); transparent neighbours do not count.
//
// Set-up from a spatial sigma t (pixels) and a range sigma (channel units):
// W = ceil(3 t), the window width N = W when W is odd, else W - 1 (at least 1),
// radius R = N / 2; kS = 1 / (2 t^2), kR = 1 / (2 sigmaR^2). A window one
// pixel wide (W <= 2) leaves every colour sample as it is.
//
// Apply(destination, source, rect) writes the destination's pixels inside
// `rect` (which may reach beyond the source: the source is read through the
// fold below), for T = unsigned char (max 255) or unsigned short (max 32768):
//   - the padded source over rect grown by R: pixel (x, y) is the source pixel
//     (fold(x), fold(y)); along an extent left .. right (width w)
//     fold(x) = left + ((x - left) mod (2w - 1)) in 0 .. 2w - 2, a result at or
//     beyond right replaced by 2 right - result - 2: beyond the right and
//     bottom edges the image mirrors without repeating the edge pixel, beyond
//     the left and top edges it mirrors repeating it;
//   - brightness of a padded pixel: its first sample for the Gray model,
//     otherwise trunc(clamp(m / max, 0, 1) x max) with m the mean of its colour
//     samples;
//   - per pixel, walking the rectangle in bands of columns (one column, or
//     128 columns - the last up to 135 - row by row where the vector lanes
//     run; progress after each band's columns from `from` to `to`, abort
//     asked at the top of each band): with alpha,
//     a pixel whose padded alpha is 0 is left unchanged; otherwise every
//     window position gets rangeTable[|brightness difference|] (0 for a
//     transparent neighbour) times exp(-kS ((R - i)^2 + (R - j)^2)); each
//     colour sample becomes the truncated weighted mean of the window's
//     samples, formed as the centre's sample plus the weighted mean of the
//     differences from it (the weights normalised once; their sum is at least
//     the centre's 1 x 1), so that a uniform window gives its value exactly;
//     the alpha is the centre's.
// Destination and source have the same format; they may be one image (the
// source is read whole before any pixel is written).
//
// With `only`, pixels inside its rectangle whose sample is 0 are left
// unchanged too (a caller that will cover them needs no result there).
//
// A source held only in part: with `foldBounds` the fold mirrors at that
// rectangle instead of the source's bounds, and a folded position outside the
// source's bounds reads as a transparent pixel of zeros. A caller that keeps
// only the part of a larger, otherwise transparent picture that the windows
// can reach gets the results of the whole picture.
//
// Work per pixel grows with N^2; a window wider than kMaxWindow pixels is
// refused with std::bad_alloc (its tables alone would not be sane to hold).
// Threads: Apply keeps its work images to itself (arrays of the calling
// thread, kept for its next call up to a size); one filter may run Apply on
// several threads at once once its range table is built.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <memory>
#include <vector>

namespace didora {

class BilateralFilter {
public:
    static constexpr int kMaxWindow = 1025;

    /// The set-up above; a sigma that is not positive gives a one-pixel window.
    BilateralFilter(double spatialSigma, double rangeSigma);

    /// Range tables for 8-bit (256 entries) and 16-bit (32769 entries)
    /// brightness differences: entry d = exp(-kR d^2). Each replaces the
    /// previous table.
    void BuildRangeTable8();
    void BuildRangeTable16();

    /// See the top of this file. The range table of the depth must have been
    /// built. Throws RenderAbortException when cancelled and std::bad_alloc
    /// when the work images cannot be had.
    template <typename T>
    void Apply(Image<T>& destination, const Image<T>& source, const Rect& rect, AbortTester& abort,
               ProgressUpdateSink& progress, double from, double to, const Rect* foldBounds = nullptr,
               const SingleChannelImage<unsigned char>* only = nullptr) const;

    double sigmaS = 0.0;
    double sigmaR = 0.0;
    int radius = 0;
    int size = 1;
    int count = 1;
    double kR = 0.0;
    double kS = 0.0;
    std::shared_ptr<const std::vector<double>> rangeTable;
    /// The widest vectors in whose lanes neighbouring pixels of a row are
    /// filtered together, with the same bits as one pixel at a time: 512
    /// (AVX-512 where the processor has it, else as 256), 256 (AVX2 where the
    /// processor has it) or 0 (always one pixel at a time); the tests compare
    /// them.
    int laneBits = 512;
};

extern template void BilateralFilter::Apply<unsigned char>(Image<unsigned char>&, const Image<unsigned char>&,
                                                           const Rect&, AbortTester&, ProgressUpdateSink&, double,
                                                           double, const Rect*,
                                                           const SingleChannelImage<unsigned char>*) const;
extern template void BilateralFilter::Apply<unsigned short>(Image<unsigned short>&, const Image<unsigned short>&,
                                                            const Rect&, AbortTester&, ProgressUpdateSink&, double,
                                                            double, const Rect*,
                                                            const SingleChannelImage<unsigned char>*) const;

} // namespace didora
