#pragma once
// Reads a TIFF file (its first image) into a three-channel buffer of 8-bit
// or 16-bit samples with libtiff.
//
// libtiff's messages go to per-file handlers that only record them; every
// failing libtiff call is checked and turned into an exception here, so the
// process is never ended and nothing is printed. Strips and tiles, chunky
// and planar layouts and every compression libtiff was built with are read.
// The file is read through the descriptor, never memory-mapped, so a file
// cut short while it is read gives an error rather than a fault.

#include "app/DecodedImage.h"

namespace didora {

class TiffDecoder {
public:
    /// Largest tile libtiff is asked to decode at once, in pixels.
    static constexpr int64_t kMaxTilePixels = int64_t(1) << 26;
    /// Largest single allocation libtiff may make for one file.
    static constexpr int64_t kMaxLibraryAllocation = int64_t(1) << 30;

    /// What one file may make the decoder allocate. The defaults are the
    /// program's; smaller ones refuse more files as too large or corrupt.
    struct Limits {
        /// Pixels of the picture (at most kMaxImagePixels counts).
        int64_t imagePixels = kMaxImagePixels;
        /// Pixels of one tile.
        int64_t tilePixels = kMaxTilePixels;
        /// Bytes of one allocation of libtiff.
        int64_t libraryAllocation = kMaxLibraryAllocation;
    };

    /// Decodes the open file `fd` (the decoder closes it in every case);
    /// `name` only names the file in libtiff's messages. Throws
    /// ImageIOException: NotRgb unless the file holds three RGB samples per
    /// pixel (YCbCr inside JPEG compression counts as RGB); UnsupportedBitDepth
    /// for samples other than unsigned 8 or 16 bits; CompressionUnsupported
    /// for a compression libtiff cannot decode; CorruptImage for damaged or
    /// truncated data; the "too large" text for a size over the limits.
    /// std::bad_alloc when memory runs out.
    static DecodedImage Decode(int fd, const QByteArray& name);
    /// The same within `limits`.
    static DecodedImage Decode(int fd, const QByteArray& name, const Limits& limits);
};

} // namespace didora
