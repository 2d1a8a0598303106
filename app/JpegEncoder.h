#pragma once
// Writes a three-channel image as a JPEG file with libjpeg-turbo.
//
// libjpeg reports fatal errors through a handler that must not return; ours
// jumps back into the writing function, which then throws. The process is
// never ended and nothing is printed.

#include "app/JpegMetadataBlocks.h"
#include "image/core/KWImageBuffer.h"

#include <cstdio>
#include <vector>

namespace didora {

class JpegEncoder {
public:
    struct Options {
        /// Encoder quality 0..1 (0.8 is libjpeg quality 80); NaN counts as 0.8.
        float quality = 0.8f;
        /// Resolution in pixels per inch, written into the JFIF header.
        double dpiX = 72.0;
        double dpiY = 72.0;
        /// Segments written after the JFIF header, in order.
        std::vector<JpegSegment> segments;
    };

    /// Largest side libjpeg writes.
    static constexpr int kMaxSide = 65500;

    /// Writes `image` (at least 3 channels, the first three R, G, B; 1 byte
    /// per sample 0..255 or 2 bytes 0..32768, written as
    /// (v * 255 + 16384) >> 15) to `stream` (owned by the caller). A
    /// resolution the JFIF header cannot hold is raised to at least 72; when
    /// that does not fit either, the write fails. Throws ImageIOException:
    /// WriteFailed with a detail naming the failing step, the "Unsupported Bit
    /// Depth." text for other sample sizes; std::bad_alloc when memory runs out.
    static void Encode(FILE* stream, const KWImageBuffer& image, const Options& options);

    /// The libjpeg quality (1..100) for an encoder quality 0..1.
    static int LibraryQuality(float quality);
};

} // namespace didora
