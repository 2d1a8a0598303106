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
#include <functional>

#include <cstdint>

namespace didora {

class JpegDecoder {
public:
    /// Decodes `stream` (owned by the caller, positioned at the start). A
    /// single-scan file whose restart markers start MCU rows (as the
    /// program's own files have) is decoded in strips on several threads,
    /// with the same pixels.
    /// Throws ImageIOException: NotRgb for grey, CMYK and YCCK files;
    /// UnsupportedBitDepth for a precision other than 8 bits; CorruptImage
    /// for a damaged or truncated file (decoding stops at the first sign of
    /// damage) or one too small for the picture it declares; the "too large"
    /// text for a size over the limits. std::bad_alloc when memory runs out.
    /// With `allocated`, calls it once the picture's memory is made and
    /// before any of its pixels is written (what it is given is what Decode
    /// returns, the pixels aside); not at all when the file fails before.
    static DecodedImage Decode(FILE* stream, const std::function<void(const DecodedImage&)>& allocated = {});

    /// Most scans a progressive file may have; more are taken as damage.
    static constexpr int kMaxScans = 500;

    /// Most pixels one byte of a file can describe. Every 8 x 8 block of the
    /// smallest coded component needs at least one bit of its first scan,
    /// and such a block covers at most 32 x 32 pixels (sampling factors run
    /// 1..4), so a file of n bytes holds at most 8192 n pixels. A file that
    /// declares more is damaged; it is refused before anything of that size
    /// is allocated.
    static constexpr int64_t kMaxPixelsPerFileByte = 8 * 32 * 32;

    /// Largest file read into memory whole; larger ones are read as a
    /// stream, row by row.
    static constexpr int64_t kMaxBytesReadWhole = int64_t(1) << 30;
};

} // namespace didora
