#pragma once
// Reads a JPEG file into a three-channel 8-bit buffer with libjpeg-turbo.
//
// libjpeg reports fatal errors through a handler that must not return; ours
// jumps back into the reading function, which then throws. The process is
// never ended. Warnings that mean the picture data are damaged (a file cut
// short, broken entropy-coded data) fail the read too: a damaged picture
// would otherwise be decoded as grey blocks and could later be saved over
// the original.

#include "app/DecodedImage.h"

#include <cstdio>

namespace didora {

class JpegDecoder {
public:
    /// Decodes `stream` (owned by the caller, positioned at the start).
    /// Throws ImageIOException: NotRgb for grey, CMYK and YCCK files;
    /// UnsupportedBitDepth for a precision other than 8 bits; CorruptImage
    /// for a damaged or truncated file; the "too large" text for a size over
    /// the limits. std::bad_alloc when memory runs out.
    static DecodedImage Decode(FILE* stream);

    /// Most scans a progressive file may have; more are taken as damage.
    static constexpr int kMaxScans = 500;
};

} // namespace didora
