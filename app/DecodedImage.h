#pragma once
// What a decoder delivers from one image file, and the size limit every
// decoder applies before it allocates pixels.

#include "image/core/KWImageBuffer.h"

#include <QByteArray>

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace didora {

/// The sample layout of a file as it was stored (the writer keeps it).
struct FilePixelFormat {
    int32_t bitsPerSample = 8; ///< 8 or 16
    int32_t channels = 3;      ///< colour samples per pixel
    bool operator==(const FilePixelFormat& o) const { return bitsPerSample == o.bitsPerSample && channels == o.channels; }
};

struct DecodedImage {
    /// 3 channels in R, G, B order; 1 byte per sample (0..255) or 2 bytes
    /// per sample (0..32768).
    boost::shared_ptr<KWImageBuffer> image;
    FilePixelFormat pixelFormat;
    double dpiX = 72.0;
    double dpiY = 72.0;
    /// The TIFF Compression tag, 0 for a JPEG file.
    int32_t compression = 0;
    /// Set when the file carries an ICC profile (the bytes may still be empty
    /// when the profile could not be read).
    bool hasColorProfile = false;
    QByteArray colorProfile;
};

/// Limits on decoded images. The pixel count keeps a 16-bit image below
/// 3 GB; the side keeps a row's byte count inside 32 bits.
constexpr int64_t kMaxImagePixels = 500000000;
constexpr int64_t kMaxImageSide = 1000000;

/// Checks a size read from a file, in 64 bits, before anything is allocated
/// for it. Throws ImageIOException CorruptImage for a side of 0 or less and a
/// "too large" ImageIOException for a size over the limits above, or over
/// `maxPixels` when that is smaller.
void CheckDecodedSize(int64_t width, int64_t height, int64_t maxPixels = kMaxImagePixels);

/// Pixels per inch from a resolution value and its unit (1 none, 2 inch,
/// 3 centimetre); 72 for no unit or a value that is not a positive number.
double ResolutionToDpi(double value, int unit);

/// 16-bit file sample (0..65535) to the program's 16-bit range (0..32768):
/// floor((v * 32768 + 32768) / 65535), so 65534 and 65535 give 32768.
inline uint16_t FileSample16ToInternal(uint16_t v)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(v) * 32768u + 32768u) / 65535u);
}

} // namespace didora
