#include "app/TiffDecoder.h"

#include "app/ImageIOException.h"
#include "app/PagePopulation.h"
#include "app/TiffSupport.h"
#include "image/core/ParallelFor.h"

#include <tiffio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

namespace didora {

namespace {

/// FileSample16ToInternal for every 16-bit value, made once.
const uint16_t* SixteenBitTable()
{
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(65536);
        for (uint32_t v = 0; v < 65536; ++v)
            t[v] = FileSample16ToInternal(static_cast<uint16_t>(v));
        return t;
    }();
    return table.data();
}

/// Copies `count` pixels from a file run into the image: all three channels
/// of chunky data (Channels 3) or one channel of a plane (Channels 1), the
/// destination pixels being three samples apart.
template <typename FileT, int Channels, typename T>
void CopyRun(const uint8_t* src, T* dst, int64_t count)
{
    const FileT* s = reinterpret_cast<const FileT*>(src);
    if constexpr (sizeof(FileT) == 1 && Channels == 3) {
        std::memcpy(dst, s, static_cast<size_t>(count) * 3);
    } else if constexpr (sizeof(FileT) == 2) {
        const uint16_t* table = SixteenBitTable();
        for (int64_t i = 0; i < count; ++i, s += Channels, dst += 3)
            for (int c = 0; c < Channels; ++c)
                dst[c] = table[s[c]];
    } else {
        for (int64_t i = 0; i < count; ++i, s += Channels, dst += 3)
            for (int c = 0; c < Channels; ++c)
                dst[c] = s[c];
    }
}

/// Writes `count` file pixels starting at (x, y): all three channels when
/// `plane` < 0, else channel `plane` only.
void StoreRun(KWImageBuffer& image, const uint8_t* src, int32_t x, int32_t y, int64_t count, int32_t plane)
{
    const int32_t c0 = plane < 0 ? 0 : plane;
    if (image.bytesPerSample == 1) {
        if (plane < 0)
            CopyRun<uint8_t, 3>(src, image.At<uint8_t>(x, y, c0), count);
        else
            CopyRun<uint8_t, 1>(src, image.At<uint8_t>(x, y, c0), count);
    } else {
        if (plane < 0)
            CopyRun<uint16_t, 3>(src, image.At<uint16_t>(x, y, c0), count);
        else
            CopyRun<uint16_t, 1>(src, image.At<uint16_t>(x, y, c0), count);
    }
}

/// The most bytes one byte of a strip or tile can decode to under
/// `compression`, from the limits of the formats themselves: a PackBits run
/// of 128 bytes takes 2 bytes, an LZW code of at least 9 bits gives at most
/// 4096 bytes, a Deflate stream expands at most 1032-fold. 0 where no such
/// bound is used (JPEG and the rest).
int64_t MaxDecodedPerByte(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_LZW:
        return 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1040;
    default:
        return 0;
    }
}

/// Refuses, before the picture is allocated, a file whose first `count`
/// strips or tiles cannot hold the `decoded` bytes they must give: one of
/// them holds no bytes (libtiff refuses to decode it), or all of them
/// together (and at most the `fileBytes` of the whole file, when known, not
/// negative) are too few to decode to that much under the file's
/// compression. The file's size counts because libtiff cuts one large
/// uncompressed strip into strips of their nominal sizes, whatever the file
/// holds. A small damaged file declaring a large picture ends here.
void RequireData(TIFF* tif, int64_t count, int64_t decoded, int64_t fileBytes)
{
    uint64_t stored = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t bytes = TIFFGetStrileByteCount(tif, static_cast<uint32_t>(i));
        if (bytes == 0)
            throw ImageIOException(ImageIOException::CorruptImage);
        stored = std::min<uint64_t>(stored + std::min<uint64_t>(bytes, uint64_t(1) << 48), uint64_t(1) << 48);
    }
    if (fileBytes >= 0)
        stored = std::min<uint64_t>(stored, static_cast<uint64_t>(fileBytes));
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const int64_t perByte = MaxDecodedPerByte(compression);
    if (perByte > 0 && static_cast<int64_t>(stored) * perByte < decoded)
        throw ImageIOException(ImageIOException::CorruptImage);
}

/// How a stripped image is stored, checked against what the file holds
/// before anything is allocated.
struct StripLayout {
    int64_t rowsPerStrip = 0;
    int64_t lineBytes = 0;
    int64_t stripsPerPlane = 0;
};

StripLayout StripLayoutOf(TIFF* tif, int64_t width, int64_t height, bool planar, int32_t bytesPerSample,
                          int64_t fileBytes)
{
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    StripLayout l;
    l.rowsPerStrip = std::min<int64_t>(rowsPerStrip == 0 ? height : rowsPerStrip, height);
    l.lineBytes = width * (planar ? 1 : 3) * bytesPerSample;
    l.stripsPerPlane = (height + l.rowsPerStrip - 1) / l.rowsPerStrip;
    const int64_t strips = l.stripsPerPlane * (planar ? 3 : 1);
    if (static_cast<int64_t>(TIFFNumberOfStrips(tif)) < strips)
        throw ImageIOException(ImageIOException::CorruptImage);
    RequireData(tif, strips, l.lineBytes * height * (planar ? 3 : 1), fileBytes);
    return l;
}

/// A buffer whose bytes are left as they are: libtiff fills what it decodes,
/// and a file that declares more than it holds costs no more than its data.
std::unique_ptr<uint8_t[]> UnfilledBuffer(int64_t bytes)
{
    return std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(bytes)]);
}

void ReadStrips(TIFF* tif, KWImageBuffer& image, bool planar, const StripLayout& l)
{
    const int64_t width = image.Width();
    const int64_t height = image.Height();
    const std::unique_ptr<uint8_t[]> buffer = UnfilledBuffer(l.rowsPerStrip * l.lineBytes);
    for (int32_t plane = 0; plane < (planar ? 3 : 1); ++plane) {
        for (int64_t s = 0; s < l.stripsPerPlane; ++s) {
            const int64_t row0 = s * l.rowsPerStrip;
            const int64_t rows = std::min(l.rowsPerStrip, height - row0);
            const tmsize_t want = static_cast<tmsize_t>(rows * l.lineBytes);
            const uint32_t strip = static_cast<uint32_t>(plane * l.stripsPerPlane + s);
            if (TIFFReadEncodedStrip(tif, strip, buffer.get(), want) != want)
                throw ImageIOException(ImageIOException::CorruptImage);
            for (int64_t r = 0; r < rows; ++r)
                StoreRun(image, buffer.get() + r * l.lineBytes, 0, static_cast<int32_t>(row0 + r), width,
                         planar ? plane : -1);
        }
    }
}

/// Rows of one part of the threaded reader: about a megabyte of file data.
constexpr int64_t kPartBytes = int64_t(1) << 20;

/// Reads `bytes` at `offset` of `fd` into `to`; false when the file ends
/// first or cannot be read.
bool ReadAt(int fd, uint8_t* to, int64_t bytes, uint64_t offset)
{
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, to, static_cast<size_t>(bytes), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        bytes -= n;
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

/// Reads the uncompressed chunky strips of `tif` on several threads: each
/// part (rows of one strip) is read from the file straight into its rows of
/// the picture and turned there into the program's samples, so the data are
/// copied once and the picture's pages are backed by the threads that fill
/// them. A strip that holds fewer bytes than its rows need, or that the file
/// ends inside, makes the file corrupt, as it does for libtiff.
void ReadUncompressedStrips(TIFF* tif, KWImageBuffer& image, const StripLayout& l)
{
    const int fd = TIFFFileno(tif);
    const int64_t height = image.Height();
    const bool swapped = TIFFIsByteSwapped(tif) && image.bytesPerSample == 2;
    struct Part {
        uint64_t offset;
        int32_t row0;
        int32_t rows;
    };
    std::vector<Part> parts;
    const int64_t partRows = std::max<int64_t>(1, kPartBytes / l.lineBytes);
    for (int64_t s = 0; s < l.stripsPerPlane; ++s) {
        const int64_t row0 = s * l.rowsPerStrip;
        const int64_t rows = std::min(l.rowsPerStrip, height - row0);
        const uint64_t offset = TIFFGetStrileOffset(tif, static_cast<uint32_t>(s));
        const uint64_t stored = TIFFGetStrileByteCount(tif, static_cast<uint32_t>(s));
        // (An offset beyond 2^62 bytes is no file's.)
        if (stored < static_cast<uint64_t>(rows * l.lineBytes) || offset > (uint64_t(1) << 62))
            throw ImageIOException(ImageIOException::CorruptImage);
        for (int64_t r = 0; r < rows; r += partRows)
            parts.push_back(Part{offset + static_cast<uint64_t>(r * l.lineBytes), static_cast<int32_t>(row0 + r),
                                 static_cast<int32_t>(std::min(partRows, rows - r))});
    }
    const bool contiguous = image.rowBytes == l.lineBytes;
    ParallelFor(static_cast<int>(parts.size()), AvailableThreads(), [&](int i) {
        const Part& p = parts[static_cast<size_t>(i)];
        const bool read = contiguous ? ReadAt(fd, image.RowAddress(p.row0), p.rows * l.lineBytes, p.offset) : [&] {
            for (int32_t r = 0; r < p.rows; ++r)
                if (!ReadAt(fd, image.RowAddress(p.row0 + r), l.lineBytes,
                            p.offset + static_cast<uint64_t>(r) * static_cast<uint64_t>(l.lineBytes)))
                    return false;
            return true;
        }();
        if (!read)
            throw ImageIOException(ImageIOException::CorruptImage);
        if (image.bytesPerSample != 2)
            return;
        const int64_t samples = l.lineBytes / 2;
        for (int32_t r = 0; r < p.rows; ++r) {
            uint16_t* s = reinterpret_cast<uint16_t*>(image.RowAddress(p.row0 + r));
            if (swapped)
                for (int64_t k = 0; k < samples; ++k)
                    s[k] = FileSample16ToInternal(static_cast<uint16_t>((s[k] >> 8) | (s[k] << 8)));
            else
                for (int64_t k = 0; k < samples; ++k)
                    s[k] = FileSample16ToInternal(s[k]);
        }
    });
}

/// How a tiled image is stored, checked like StripLayout.
struct TileLayout {
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    int64_t tileLineBytes = 0;
};

TileLayout TileLayoutOf(TIFF* tif, int64_t width, int64_t height, bool planar, int32_t bytesPerSample,
                        int64_t fileBytes, int64_t maxTilePixels)
{
    TileLayout l;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileHeight) ||
        l.tileWidth == 0 || l.tileHeight == 0 || static_cast<int64_t>(l.tileWidth) * l.tileHeight > maxTilePixels)
        throw ImageIOException(ImageIOException::CorruptImage);
    l.tileLineBytes = static_cast<int64_t>(l.tileWidth) * (planar ? 1 : 3) * bytesPerSample;
    const int64_t across = (width + l.tileWidth - 1) / l.tileWidth;
    const int64_t down = (height + l.tileHeight - 1) / l.tileHeight;
    const int64_t tiles = across * down * (planar ? 3 : 1);
    if (static_cast<int64_t>(TIFFNumberOfTiles(tif)) < tiles)
        throw ImageIOException(ImageIOException::CorruptImage);
    RequireData(tif, tiles, tiles * l.tileLineBytes * l.tileHeight, fileBytes);
    return l;
}

void ReadTiles(TIFF* tif, KWImageBuffer& image, bool planar, const TileLayout& l)
{
    const int64_t width = image.Width();
    const int64_t height = image.Height();
    const tmsize_t tileBytes = static_cast<tmsize_t>(l.tileLineBytes * l.tileHeight);
    const std::unique_ptr<uint8_t[]> buffer = UnfilledBuffer(tileBytes);
    for (int32_t plane = 0; plane < (planar ? 3 : 1); ++plane) {
        for (int64_t y0 = 0; y0 < height; y0 += l.tileHeight) {
            for (int64_t x0 = 0; x0 < width; x0 += l.tileWidth) {
                const uint32_t tile = TIFFComputeTile(tif, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), 0,
                                                      static_cast<uint16_t>(planar ? plane : 0));
                if (TIFFReadEncodedTile(tif, tile, buffer.get(), tileBytes) != tileBytes)
                    throw ImageIOException(ImageIOException::CorruptImage);
                const int64_t w = std::min<int64_t>(l.tileWidth, width - x0);
                const int64_t h = std::min<int64_t>(l.tileHeight, height - y0);
                for (int64_t r = 0; r < h; ++r)
                    StoreRun(image, buffer.get() + r * l.tileLineBytes, static_cast<int32_t>(x0),
                             static_cast<int32_t>(y0 + r), w, planar ? plane : -1);
            }
        }
    }
}

} // namespace

DecodedImage TiffDecoder::Decode(int fd, const QByteArray& name)
{
    return Decode(fd, name, Limits());
}

DecodedImage TiffDecoder::Decode(int fd, const QByteArray& name, const Limits& limits)
{
    TiffOpenOptions options;
    if (!options.options) {
        ::close(fd);
        throw std::bad_alloc();
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, static_cast<tmsize_t>(limits.libraryAllocation));
    struct stat info {};
    const int64_t fileBytes =
        (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ? static_cast<int64_t>(info.st_size) : int64_t(-1);
    // "m": no memory mapping.
    TiffHandle file;
    file.tif = TIFFFdOpenExt(fd, name.constData(), "rm", options.options);
    if (!file.tif) {
        ::close(fd);
        throw ImageIOException(ImageIOException::CorruptImage);
    }
    TIFF* tif = file.tif;

    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        throw ImageIOException(ImageIOException::CorruptImage);
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 1;
    uint16_t photometric = 0;
    uint16_t planarConfig = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samplesPerPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    const bool jpegCompressed = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    const bool rgb = photometric == PHOTOMETRIC_RGB || (photometric == PHOTOMETRIC_YCBCR && jpegCompressed);
    if (samplesPerPixel != 3 || !rgb)
        throw ImageIOException(ImageIOException::NotRgb);
    if ((bitsPerSample != 8 && bitsPerSample != 16) ||
        (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID))
        throw ImageIOException(ImageIOException::UnsupportedBitDepth);
    if (!TIFFIsCODECConfigured(compression))
        throw ImageIOException(ImageIOException::CompressionUnsupported);
    if (photometric == PHOTOMETRIC_YCBCR && !TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        throw ImageIOException(ImageIOException::CorruptImage);

    DecodedImage out;
    out.compression = compression;
    out.pixelFormat = FilePixelFormat {bitsPerSample, 3};

    uint16_t unit = RESUNIT_INCH;
    float xres = 0.0f;
    float yres = 0.0f;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres))
        out.dpiX = ResolutionToDpi(xres, unit);
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres))
        out.dpiY = ResolutionToDpi(yres, unit);

    uint32_t profileSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile)) {
        out.hasColorProfile = true;
        if (profile && profileSize > 0 && profileSize <= static_cast<uint32_t>(INT32_MAX))
            out.colorProfile = QByteArray(static_cast<const char*>(profile), static_cast<int>(profileSize));
    }

    CheckDecodedSize(width, height, limits.imagePixels);
    const int32_t bytesPerSample = bitsPerSample / 8;
    const bool planar = planarConfig == PLANARCONFIG_SEPARATE;
    // The layout is checked before the picture is allocated: a file that
    // declares a large picture but not the strips or tiles to hold it is
    // refused without the allocation.
    const bool tiled = TIFFIsTiled(tif);
    TileLayout tiles;
    StripLayout strips;
    if (tiled)
        tiles = TileLayoutOf(tif, width, height, planar, bytesPerSample, fileBytes, limits.tilePixels);
    else
        strips = StripLayoutOf(tif, width, height, planar, bytesPerSample, fileBytes);
    out.image.reset(
        new KWImageBuffer(Rect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)), bytesPerSample, 3));
    if (!tiled && !planar && compression == COMPRESSION_NONE) {
        ReadUncompressedStrips(tif, *out.image, strips);
    } else {
        // The picture's memory is backed on helpers while the strips or
        // tiles are read into it.
        const PagePopulation backing(out.image->data,
                                     static_cast<size_t>(out.image->rowBytes) * static_cast<size_t>(height));
        if (tiled)
            ReadTiles(tif, *out.image, planar, tiles);
        else
            ReadStrips(tif, *out.image, planar, strips);
    }
    return out;
}

} // namespace didora
