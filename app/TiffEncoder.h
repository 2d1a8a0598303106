#pragma once
// Writes a three-channel image as a TIFF file with libtiff, and reads the
// descriptive fields of a source TIFF file that a saved file carries over.
//
// libtiff's messages go to per-file handlers that only record them; every
// failing call is checked and turned into an exception. Nothing is printed
// and the process is never ended.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace didora {

class KWImageBuffer;

/// Fields of a TIFF file's first directory that describe the picture rather
/// than its storage: texts (description, maker, model, date, artist,
/// copyright, ...), the ICC profile, the image-resources, IPTC and XMP blocks.
struct TiffMetadataFields {
    /// (tag, text) pairs of ASCII fields.
    std::vector<std::pair<uint32_t, QByteArray>> texts;
    /// (tag, bytes) pairs of byte-counted fields.
    std::vector<std::pair<uint32_t, QByteArray>> blocks;
};

class TiffEncoder {
public:
    struct Options {
        /// The Compression tag of the file read: 5 (LZW) is written as LZW, 8
        /// (Deflate) as Deflate, anything else uncompressed.
        int sourceCompression = 1;
        /// Resolution in pixels per inch.
        double dpiX = 72.0;
        double dpiY = 72.0;
        /// Orientation tag to write (1..8); other values write none.
        int orientation = 1;
        TiffMetadataFields fields;
    };

    /// The Compression tag written for a source compression.
    static int CompressionFor(int sourceCompression);

    /// Writes `image` (at least 3 channels, the first three R, G, B; 1 byte
    /// per sample written as is, 2 bytes 0..32768 written as
    /// (v * 65535 + 16384) >> 15) to the open, empty file `fd` (the encoder
    /// closes it in every case); `name` only names it in libtiff's messages.
    /// A resolution that is not a positive number is raised to at least 72.
    /// Throws ImageIOException: WriteFailed with a detail naming the failing
    /// step, the "Unsupported Bit Depth." text for other sample sizes;
    /// std::bad_alloc when memory runs out.
    static void Encode(int fd, const QByteArray& name, const KWImageBuffer& image, const Options& options);

    /// The descriptive fields of the first directory of the TIFF file at
    /// `path`. Throws ImageIOException FileBusy when the file cannot be
    /// opened, IoError when it is not a regular file, CorruptImage when it is
    /// not a TIFF file.
    static TiffMetadataFields ReadMetadataFields(const QString& path);

    /// Largest field copied from a source file, in bytes.
    static constexpr int64_t kMaxFieldBytes = int64_t(16) << 20;
};

} // namespace didora
