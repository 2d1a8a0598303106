#pragma once
// The host's selection mask as the preview keeps it: 8 bits per sample.

#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"
#include "image/core/PixelFormat.h"

#include <boost/shared_ptr.hpp>

namespace didora {

/// Copies `source` into `destination` over the overlap of their rectangles,
/// row by row. A 1-byte destination takes a 1-byte source as it is and a
/// 2-byte source converted sample by sample to (v * 255 + 16384) >> 15
/// (32768 gives 255), both read with `format`; a 2-byte destination takes the
/// rows of a 2-byte source unchanged. Returns 0; -1 (nothing written) for a
/// null source, other sample sizes, a 1-byte source into a 2-byte
/// destination or differing channel counts. Throws std::bad_alloc when the
/// 8-bit copy cannot be made.
KWResult CopyMaskBuffer(const PixelFormat& format, boost::shared_ptr<KWImageBuffer> source, KWImageBuffer& destination);

} // namespace didora
