#include "engines/SelectionMaskForRect.h"

#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cstring>

namespace didora {

namespace {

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
    const Rect& b = full->Bounds();
    T* first = full->PixelAddress(b.left, b.top);
    std::fill(first, first + b.Width(), static_cast<T>(SampleTraits<T>::kMax));
    for (int y = b.top + 1; y < b.bottom; ++y) {
        if (abort && (y - b.top) % 64 == 0)
            abort->ThrowIfAborted();
        std::memcpy(full->PixelAddress(b.left, y), first, sizeof(T) * static_cast<size_t>(b.Width()));
    }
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
