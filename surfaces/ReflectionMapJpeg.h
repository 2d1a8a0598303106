#pragma once
// The small JPEG codec of the reflection maps (libjpeg-turbo): decoding a map
// file into a picture of a known layout, and encoding RGB pixels (used by the
// map generator and by tests). The program's general image files have their
// own reader and writer; this one only serves the maps.
//
// Files are outside input: sizes are checked in 64 bits against fixed caps
// before anything is allocated, libjpeg's fatal errors come back as
// ReflectionMapJpegError (never exit()), and its warnings are not printed.
// Every call is independent; calls may run on several threads at once.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace didora {

/// A JPEG that cannot be decoded or encoded: corrupt data, an unsupported
/// kind, or a size beyond the caps.
class ReflectionMapJpegError : public std::runtime_error {
public:
    explicit ReflectionMapJpegError(const std::string& what) : std::runtime_error(what) {}
};

/// Decoded pixels in the layout the decoder delivered them.
struct DecodedPicture {
    enum class Layout {
        None,     ///< nothing decoded
        Gray8,    ///< one byte per pixel
        Palette8, ///< one palette index per pixel
        Rgb32,    ///< four bytes per pixel: red, green, blue, unused
        Argb32,   ///< four bytes per pixel: red, green, blue, alpha (straight)
    };

    Layout layout = Layout::None;
    int32_t width = 0;
    int32_t height = 0;
    /// Rows without padding: width x (1 or 4) bytes each.
    std::vector<uint8_t> pixels;
    /// Palette8 only: colours as 0xAARRGGBB.
    std::vector<uint32_t> palette;

    /// Bytes per pixel of the layout (0 for None).
    int32_t BytesPerPixel() const;
    /// True when the pixel count and byte count agree with the layout.
    bool IsConsistent() const;
};

namespace ReflectionMapJpeg {

/// The largest map the decoders accept (every format): at most this many
/// pixels and this many on a side. Larger files count as unreadable.
constexpr int64_t kMaxPixels = 16LL * 1024 * 1024;
constexpr int32_t kMaxSide = 16384;
/// The largest map file read into memory.
constexpr int64_t kMaxFileBytes = 64LL * 1024 * 1024;

/// Decodes JPEG data: grey JPEGs give Gray8, colour (YCbCr, RGB) JPEGs Rgb32,
/// CMYK and YCCK JPEGs Rgb32 from the inverted CMYK that such files carry.
/// Throws ReflectionMapJpegError for bad data or sizes beyond the caps,
/// std::bad_alloc when memory runs out.
DecodedPicture Decode(const uint8_t* data, size_t size);

/// Encodes tightly packed 8-bit RGB rows (width x 3 bytes each) as a baseline
/// JPEG of the given quality (1..100). Throws ReflectionMapJpegError for
/// sizes outside 1..65500 or a failing encoder.
std::vector<uint8_t> EncodeRgb(const uint8_t* rgb, int32_t width, int32_t height, int32_t quality);

} // namespace ReflectionMapJpeg

} // namespace didora
