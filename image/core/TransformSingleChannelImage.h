#pragma once
// Turns a rectangle of a single-channel image through a 2 x 2 matrix into a
// new image that holds the whole turned rectangle (contour passes work on
// images in a turned frame).

#include "image/core/Numeric.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <functional>

namespace didora {

/// A new owning single-channel image (outside value 0) whose rectangle is the
/// bounding box of `rect`'s four corners (right and bottom as stored) mapped by
/// the forward matrix (minima floored, maxima ceiled), grown by 3 on every
/// side. Each pixel (x, y) is the source sampled bilinearly at the inverse
/// mapping of (x, y) (no half-pixel offset): exactly the source value when the
/// four neighbours agree, else the bilinear value in double truncated toward
/// zero; neighbours beyond the source read its outside value. With the
/// identity transform the result is a copy of the source over the grown
/// rectangle. The source is only read. Throws std::bad_alloc when the new
/// image cannot be allocated. `beforeBand` (when given) is called on the
/// working thread before every band of 64 rows; an exception it throws stops
/// the work and leaves the call (a render's cancellation). unsigned char and
/// unsigned short.
template <typename T>
boost::shared_ptr<SingleChannelImage<T>> TransformSingleChannelImage(const Transform2D& transform, const Rect& rect,
                                                                     const SingleChannelImage<T>& source,
                                                                     const std::function<void()>& beforeBand = {});

} // namespace didora
