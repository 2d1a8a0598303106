#pragma once
// What an effect that keeps work between renders (a preview's passes) needs
// to tell whether the next render's selection mask is the one the work was
// made for: a copy of a mask that owns its samples, and a comparison of two
// masks sample for sample.
//
// T is unsigned char or unsigned short. Pure functions, safe on any thread
// for masks no one writes meanwhile; OwnedCopy throws std::bad_alloc when
// the samples cannot be had.

#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstring>

namespace didora {

/// Whether two masks hold the same samples over the same bounds.
template <typename T>
bool SameSamples(const SingleChannelImage<T>& a, const SingleChannelImage<T>& b)
{
    const Rect r = a.Bounds();
    if (r != b.Bounds() || a.outsideValue != b.outsideValue)
        return false;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* p = a.SampleAddress(r.left, y);
        const T* q = b.SampleAddress(r.left, y);
        if (a.pixelStep == 1 && b.pixelStep == 1) {
            if (std::memcmp(p, q, static_cast<size_t>(r.Width()) * sizeof(T)) != 0)
                return false;
            continue;
        }
        for (int32_t i = 0; i < r.Width(); ++i)
            if (p[static_cast<int64_t>(i) * a.pixelStep] != q[static_cast<int64_t>(i) * b.pixelStep])
                return false;
    }
    return true;
}

/// A copy of `mask` that owns its samples. The render's mask may be a view of
/// the pipeline's own mask, which the pipeline lets go when the render ends:
/// what a cache keeps to compare the next render's mask with must outlive
/// it.
template <typename T>
boost::shared_ptr<const SingleChannelImage<T>> OwnedCopy(const SingleChannelImage<T>& mask)
{
    const Rect r = mask.Bounds();
    auto copy = boost::make_shared<SingleChannelImage<T>>(r);
    copy->outsideValue = mask.outsideValue;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* from = mask.SampleAddress(r.left, y);
        T* to = copy->SampleAddress(r.left, y);
        for (int32_t i = 0; i < r.Width(); ++i)
            to[static_cast<int64_t>(i) * copy->pixelStep] = from[static_cast<int64_t>(i) * mask.pixelStep];
    }
    return copy;
}

} // namespace didora
