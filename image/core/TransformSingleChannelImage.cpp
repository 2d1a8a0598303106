/*
 * Resamples a single-channel image through a matrix. The forward mapping only sizes the result;
 * the pixels are filled the other way round, each result position being carried back by the
 * inverse matrix and sampled there, so the turned image has no holes. Rows are split into bands
 * that write to separate parts of the result.
 */
#include "image/core/TransformSingleChannelImage.h"

#include "image/core/ParallelFor.h"

#include <algorithm>

namespace didora {

template <typename T>
boost::shared_ptr<SingleChannelImage<T>> TransformSingleChannelImage(const Transform2D& transform, const Rect& rect,
                                                                     const SingleChannelImage<T>& source,
                                                                     const std::function<void()>& beforeBand)
{
    Rect bounds = transform.ForwardMapBounds(rect);
    bounds.Inflate(3);
    boost::shared_ptr<SingleChannelImage<T>> result = MakeSharedImage(new SingleChannelImage<T>(bounds));
    result->outsideValue = 0;

    // Every pixel depends only on its own position, so bands of rows run on
    // helper threads with the one-thread result.
    constexpr int32_t kBandRows = 64;
    const int64_t rows = static_cast<int64_t>(bounds.bottom) - bounds.top;
    // Rounds up so a partial band counts: 130 rows give (130 + 63) / 64 = 3 bands of 64, 64 and 2
    // rows, the min below cutting the last one short.
    const int bands = static_cast<int>((rows + kBandRows - 1) / kBandRows);
    const double* inv = transform.inverse;
    SingleChannelImage<T>& out = *result;
    ParallelFor(bands, AvailableThreads(), [&](int band) {
        // Bands may run at the same time, so the callback has to allow concurrent calls.
        if (beforeBand)
            beforeBand();
        const int32_t top = bounds.top + band * kBandRows;
        const int32_t bottom = std::min(bounds.bottom, top + kBandRows);
        for (int32_t y = top; y < bottom; ++y) {
            T* sample = out.SampleAddress(bounds.left, y);
            for (int32_t x = bounds.left; x < bounds.right; ++x, sample += out.pixelStep) {
                const double px = x, py = y;
                // Same bilinear rule (equal neighbours exact, else truncated)
                // as the single-channel sampler.
                *sample = source.SampleBilinear(DoublePoint(inv[0] * px + inv[1] * py, inv[2] * px + inv[3] * py));
            }
        }
    });
    return result;
}

// The template body is visible only here, so another sample type needs its own instantiation or it
// will not link.
template boost::shared_ptr<SingleChannelImage<unsigned char>>
TransformSingleChannelImage(const Transform2D&, const Rect&, const SingleChannelImage<unsigned char>&,
                            const std::function<void()>&);
template boost::shared_ptr<SingleChannelImage<unsigned short>>
TransformSingleChannelImage(const Transform2D&, const Rect&, const SingleChannelImage<unsigned short>&,
                            const std::function<void()>&);

} // namespace didora
