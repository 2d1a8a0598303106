#include "engines/SelectionMaskForRect.h"

#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cstdint>

namespace didora {

namespace {

/// Masks of at least this many pixels are filled on several threads.
constexpr int64_t kPixelsFilledOnHelpers = int64_t(1) << 20;

template <typename T>
boost::shared_ptr<SingleChannelImage<T>> MaskForRect(const SingleChannelImage<T>* mask, const Rect& taskRect,
                                                     AbortTester* abort)
{
    if (mask) {
        // A view: the buffer copy does not own the pixels.
        return boost::shared_ptr<SingleChannelImage<T>>(new SingleChannelImage<T>(mask->buffer));
    }
    boost::shared_ptr<SingleChannelImage<T>> full(new SingleChannelImage<T>(taskRect));
    if (taskRect.IsEmpty())
        return full;
    // A large mask's pages are first touched here: its rows are filled on
    // the helpers too.
    const Rect& b = full->Bounds();
    const int threads = int64_t(b.Width()) * b.Height() >= kPixelsFilledOnHelpers ? AvailableThreads() : 1;
    const T value = static_cast<T>(SampleTraits<T>::kMax);
    ParallelForRows(b.top, b.bottom, threads, [&](int32_t y) {
        if (abort && (y - b.top) % 64 == 0)
            abort->ThrowIfAborted();
        T* row = full->PixelAddress(b.left, y);
        std::fill(row, row + b.Width(), value);
    });
    return full;
}

} // namespace

boost::shared_ptr<SingleChannelImage<unsigned char>> SelectionMaskForRect(const SingleChannelImage<unsigned char>* mask,
                                                                          const Rect& taskRect, AbortTester* abort)
{
    return MaskForRect(mask, taskRect, abort);
}

boost::shared_ptr<SingleChannelImage<unsigned short>>
SelectionMaskForRect16(const SingleChannelImage<unsigned short>* mask, const Rect& taskRect, AbortTester* abort)
{
    return MaskForRect(mask, taskRect, abort);
}

} // namespace didora
