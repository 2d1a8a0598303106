#pragma once
// The selection mask a render task works with.
//
// With the job's mask: a new single-channel image that views the mask's
// pixels (same format, buffer geometry and whole bounds; the task rectangle
// is not applied; outside value 0). The caller keeps the mask alive while the
// view lives, and every task of a job treats the shared pixels as read-only.
// Without a mask (the image has no selection): a new owned image over the
// task rectangle, every sample at the channel maximum (fully selected),
// outside value 0; `abort` (when given) is asked before every band of rows
// it fills (a fresh image's pages are first touched there).
//
// Throws std::bad_alloc when the pixels cannot be allocated. Safe on many
// threads at once.

#include "effects/framework/core/AbortTester.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

namespace didora {

/// 8-bit masks (maximum 255).
boost::shared_ptr<SingleChannelImage<unsigned char>>
SelectionMaskForRect(const SingleChannelImage<unsigned char>* mask, const Rect& taskRect, AbortTester* abort = nullptr);
/// 16-bit masks (maximum 32768).
boost::shared_ptr<SingleChannelImage<unsigned short>>
SelectionMaskForRect16(const SingleChannelImage<unsigned short>* mask, const Rect& taskRect,
                       AbortTester* abort = nullptr);

/// Either form by the mask's depth under one name, for code templated on the
/// sample type.
inline boost::shared_ptr<SingleChannelImage<unsigned char>>
SelectionMaskForDepth(const SingleChannelImage<unsigned char>* mask, const Rect& taskRect, AbortTester* abort = nullptr)
{
    return SelectionMaskForRect(mask, taskRect, abort);
}
inline boost::shared_ptr<SingleChannelImage<unsigned short>>
SelectionMaskForDepth(const SingleChannelImage<unsigned short>* mask, const Rect& taskRect,
                      AbortTester* abort = nullptr)
{
    return SelectionMaskForRect16(mask, taskRect, abort);
}

} // namespace didora
