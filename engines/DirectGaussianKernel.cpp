/*
 * Runs a square Gaussian convolution in place by reading from a snapshot and writing to the
 * caller's image. FillTemporary makes the snapshot with a border as wide as the kernel radius,
 * either zero or mirrored through MirrorCoordinate, so the inner loops need no edge tests. Apply
 * then builds a normalised weight table and walks the image column by column, passing each
 * weighted sum through StoreSum. The snapshot has to be complete before the first output sample is
 * written, because later sums still need the unblurred neighbours.
 */
#include "engines/DirectGaussianKernel.h"

#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace didora {

namespace {

/// The mirrored source coordinate of temporary coordinate v for an axis
/// [start, end) of `size` samples: period 2 size - 1, so the start edge
/// repeats its edge sample and the end edge does not.
inline int MirrorCoordinate(int v, int start, int end, int size)
{
    // With start 0, end 4 and size 4 the period is 7: v = -1 gives k = 6 and reads 8 - 6 - 2 = 0,
    // v = -2 gives k = 5 and reads 1, and v = 4 gives k = 4 and reads 2. The modulo also folds
    // coordinates that lie several image widths away, and a size of 1 has period 1, so every v
    // reads start.
    const int k = PositiveModulo(v - start, 2 * size - 1);
    return start + k < end ? start + k : 2 * end - (start + k) - 2;
}

template <typename T>
inline T StoreSum(double sum)
{
    // Integer samples truncate toward zero; the sum of non-negative samples
    // with weights summing to 1 stays below max + 1, so the cast is defined.
    return static_cast<T>(sum);
}

// Fills all of temp, border included, from image. The inner bounds must not be empty when
// extendEdges is set, since the mirror period would then be negative.
template <typename T>
void FillTemporary(Image<T>& temp, const Image<T>& image, bool extendEdges)
{
    const Rect inner = image.Bounds();
    const Rect outer = temp.Bounds();
    const int spp = image.format.samplesPerPixel;
    const int w = inner.Width();
    const int h = inner.Height();
    if (!extendEdges) {
        for (int y = outer.top; y < outer.bottom; ++y) {
            T* row = temp.PixelAddress(outer.left, y);
            // The whole outer row is cleared, interior included, and the second loop then
            // overwrites the interior. The count uses pixelStep rather than samplesPerPixel so
            // that it spans the full stride of each pixel.
            std::fill(row, row + static_cast<ptrdiff_t>(outer.Width()) * temp.pixelStep, T(0));
        }
        for (int y = inner.top; y < inner.bottom; ++y) {
            const T* src = image.PixelAddress(inner.left, y);
            T* dst = temp.PixelAddress(inner.left, y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < spp; ++c)
                    dst[static_cast<ptrdiff_t>(x) * temp.pixelStep + c] =
                        src[static_cast<ptrdiff_t>(x) * image.pixelStep + c];
        }
        return;
    }
    // One loop serves both border and interior, because MirrorCoordinate returns coordinates
    // inside the image unchanged.
    for (int y = outer.top; y < outer.bottom; ++y) {
        const int sy = MirrorCoordinate(y, inner.top, inner.bottom, h);
        T* dst = temp.PixelAddress(outer.left, y);
        for (int x = outer.left; x < outer.right; ++x, dst += temp.pixelStep) {
            const int sx = MirrorCoordinate(x, inner.left, inner.right, w);
            const T* src = image.PixelAddress(sx, sy);
            for (int c = 0; c < spp; ++c)
                dst[c] = src[c];
        }
    }
}

} // namespace

template <class ImageT>
void DirectGaussianKernel::Apply(KWResult& result, ImageT& image, AbortTester* abortTester, bool extendEdges,
                                 ProgressUpdateSink* progress, double progressFrom, double progressTo) const
{
    using T = typename ImageT::SampleType;
    const Rect bounds = image.Bounds();
    if (bounds.IsEmpty()) {
        result = KWResult::Done;
        return;
    }
    // The table size comes from the clamped radius, not from the width member, so the weights, the
    // loops and the border of temp agree. Radius 2 gives 5 x 5 taps; radius 0 gives a single
    // weight of 1.
    const int r = std::max(0, std::min(radius, 16));
    const int size = 2 * r + 1;

    // Everything is allocated before the first sample is written.
    Image<T> temp(image.format, bounds.Inflated(r));
    std::vector<double> weights(static_cast<size_t>(size) * size);
    FillTemporary(temp, image, extendEdges);

    double sum = 0.0;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const double d2 = static_cast<double>((i - r) * (i - r) + (j - r) * (j - r));
            // With r = 1 and falloff = 2 the centre is 1, the four sides are exp(-2) = 0.135 and
            // the four corners exp(-4) = 0.018. The sum is about 1.615, so after scaling the
            // centre weighs about 0.619.
            const double wgt = std::exp(-d2 * falloff);
            weights[static_cast<size_t>(j) * size + i] = wgt;
            sum += wgt;
        }
    }
    const double scale = 1.0 / sum;
    for (double& wgt : weights)
        wgt *= scale;

    const PixelFormat& format = image.format;
    const int spp = format.samplesPerPixel;
    // Without alpha the index is -1, which matches no channel, so neither alpha test below takes
    // effect.
    const int alphaIndex = format.hasAlpha ? format.AlphaIndex() : -1;
    const ptrdiff_t tPixel = temp.pixelStep;
    const ptrdiff_t tRow = temp.rowStep;
    // The product is formed in double so that a large image cannot overflow int.
    const double area = static_cast<double>(bounds.Width()) * bounds.Height();

    for (int x = bounds.left; x < bounds.right; ++x) {
        // The test sits between columns, so a cancelled run leaves whole columns either blurred or
        // untouched.
        if (abortTester && abortTester->IsAborted()) {
            result = KWResult::Cancelled;
            return;
        }
        for (int y = bounds.top; y < bounds.bottom; ++y) {
            const T* centre = temp.PixelAddress(x, y);
            // Alpha is read from the snapshot and is never written, so pixels with zero alpha keep
            // their colour too. Their colour still contributes to the sums of their neighbours.
            if (alphaIndex >= 0 && centre[alphaIndex] == T(0))
                continue;
            // The top left tap. For the first pixel of the image this is the first pixel of temp,
            // which is why the border must be at least r wide.
            const T* corner = temp.PixelAddress(x - r, y - r);
            T* out = image.PixelAddress(x, y);
            for (int c = 0; c < spp; ++c) {
                if (c == alphaIndex)
                    continue;
                double acc = 0.0;
                // The weight pointer restarts for each channel and advances row by row, in the
                // order in which the table was filled.
                const double* wgt = weights.data();
                for (int j = 0; j < size; ++j) {
                    const T* src = corner + j * tRow + c;
                    for (int i = 0; i < size; ++i)
                        acc += *wgt++ * static_cast<double>(src[i * tPixel]);
                }
                out[c] = StoreSum<T>(acc);
            }
        }
        if (progress) {
            // The last column reports progressTo itself, so rounding in the formula cannot leave
            // the final value slightly off. For 4 columns and a range of 0 to 0.5, the first
            // column reports 0.125.
            if (x + 1 == bounds.right) {
                progress->SetProgress(progressTo);
            } else {
                const double done = static_cast<double>(x + 1 - bounds.left) * bounds.Height();
                progress->SetProgress(progressFrom + done / area * (progressTo - progressFrom));
            }
        }
    }
    result = KWResult::Done;
}

// The template body lives in this source file, so other files can link only against the sample
// types instantiated here. Another image kind needs its own line.
template void DirectGaussianKernel::Apply<Image<unsigned char>>(KWResult&, Image<unsigned char>&, AbortTester*, bool,
                                                                ProgressUpdateSink*, double, double) const;
template void DirectGaussianKernel::Apply<Image<unsigned short>>(KWResult&, Image<unsigned short>&, AbortTester*,
                                                                 bool, ProgressUpdateSink*, double, double) const;
template void DirectGaussianKernel::Apply<SingleChannelImage<unsigned char>>(KWResult&,
                                                                             SingleChannelImage<unsigned char>&,
                                                                             AbortTester*, bool, ProgressUpdateSink*,
                                                                             double, double) const;
template void DirectGaussianKernel::Apply<SingleChannelImage<unsigned short>>(KWResult&,
                                                                              SingleChannelImage<unsigned short>&,
                                                                              AbortTester*, bool, ProgressUpdateSink*,
                                                                              double, double) const;
template void DirectGaussianKernel::Apply<SingleChannelImage<float>>(KWResult&, SingleChannelImage<float>&,
                                                                     AbortTester*, bool, ProgressUpdateSink*, double,
                                                                     double) const;
template void DirectGaussianKernel::Apply<SingleChannelImage<double>>(KWResult&, SingleChannelImage<double>&,
                                                                      AbortTester*, bool, ProgressUpdateSink*, double,
                                                                      double) const;

} // namespace didora
