#include "app/TiffEncoder.h"

#include "app/ImageFileHandle.h"
#include "app/ImageIOException.h"
#include "app/TiffSupport.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/ParallelFor.h"

#include <QCoreApplication>
#include <QFile>

#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

namespace didora {

namespace {

/// Opens `fd` with quiet handlers; null when libtiff refuses. The descriptor
/// is closed in every case (by TIFFClose or here).
TIFF* OpenQuietly(int fd, const QByteArray& name, const char* mode)
{
    TiffOpenOptions options;
    if (!options.options) {
        ::close(fd);
        throw std::bad_alloc();
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, static_cast<tmsize_t>(TiffEncoder::kMaxFieldBytes * 4));
    TIFF* tif = TIFFFdOpenExt(fd, name.constData(), mode, options.options);
    if (!tif)
        ::close(fd);
    return tif;
}

const uint32_t kTextTags[] = {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,         TIFFTAG_MODEL,
                              TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME,     TIFFTAG_ARTIST,
                              TIFFTAG_HOSTCOMPUTER,     TIFFTAG_COPYRIGHT,    TIFFTAG_DOCUMENTNAME,
                              TIFFTAG_PAGENAME};
const uint32_t kBlockTags[] = {TIFFTAG_ICCPROFILE, TIFFTAG_PHOTOSHOP, TIFFTAG_RICHTIFFIPTC, TIFFTAG_XMLPACKET};

/// A failed libtiff call as a save failure; `error` is the errno it left.
[[noreturn]] void ThrowWriteFailed(const char* text, int error)
{
    throw ImageIOException::WriteFailure(text, error, ImageIOException::SystemErrorText(error));
}

/// Bytes of strips filled before they are handed to libtiff.
constexpr int64_t kBatchBytes = int64_t(8) << 20;

inline uint16_t To16BitFile(uint16_t v)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(std::min<uint16_t>(v, 32768)) * 65535u + 16384u) >> 15);
}

float ResolutionOrDefault(double dpi)
{
    if (std::isfinite(dpi) && dpi > 0.0 && dpi <= 1.0e9)
        return static_cast<float>(dpi);
    return static_cast<float>(std::isfinite(dpi) ? std::clamp(dpi, 72.0, 1.0e9) : 72.0);
}

} // namespace

int TiffEncoder::CompressionFor(int sourceCompression)
{
    switch (sourceCompression) {
    case COMPRESSION_LZW:
        return COMPRESSION_LZW;
    case COMPRESSION_ADOBE_DEFLATE:
        return COMPRESSION_ADOBE_DEFLATE;
    default:
        return COMPRESSION_NONE;
    }
}

TiffMetadataFields TiffEncoder::ReadMetadataFields(const QString& path)
{
    ImageFileHandle handle;
    handle.Open(path);
    TiffHandle file;
    file.tif = OpenQuietly(handle.Release(), QFile::encodeName(path), "rm");
    if (!file.tif)
        throw ImageIOException(ImageIOException::CorruptImage);

    TiffMetadataFields fields;
    for (uint32_t tag : kTextTags) {
        const char* text = nullptr;
        if (TIFFGetField(file.tif, tag, &text) && text) {
            const QByteArray value(text, static_cast<int>(std::min<size_t>(std::strlen(text), kMaxFieldBytes)));
            if (!value.isEmpty())
                fields.texts.emplace_back(tag, value);
        }
    }
    for (uint32_t tag : kBlockTags) {
        const TIFFField* info = TIFFFieldWithTag(file.tif, tag);
        if (!info)
            continue;
        const int width = TIFFDataWidth(TIFFFieldDataType(info));
        uint32_t count = 0;
        void* data = nullptr;
        if (width <= 0 || !TIFFGetField(file.tif, tag, &count, &data) || !data || count == 0)
            continue;
        const int64_t bytes = static_cast<int64_t>(count) * width;
        if (bytes > kMaxFieldBytes)
            continue;
        fields.blocks.emplace_back(tag, QByteArray(static_cast<const char*>(data), static_cast<int>(bytes)));
    }
    return fields;
}

void TiffEncoder::Encode(int fd, const QByteArray& name, const KWImageBuffer& image, const Options& options)
{
    if (image.bytesPerSample != 1 && image.bytesPerSample != 2) {
        ::close(fd);
        throw ImageIOException(QCoreApplication::translate("ImageIO", "Unsupported Bit Depth."));
    }
    if (image.channels < 3 || image.pixelStep < 3 || !image.data) {
        ::close(fd);
        throw ImageIOException(ImageIOException::NotRgb);
    }
    const int32_t width = image.Width();
    const int32_t height = image.Height();

    TiffHandle file;
    file.tif = OpenQuietly(fd, name, "w");
    if (!file.tif)
        ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot initialize encoder. Error code: %1."), errno);
    TIFF* tif = file.tif;

    const uint16_t bits = static_cast<uint16_t>(image.bytesPerSample * 8);
    if (width <= 0 || height <= 0 || !TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) ||
        !TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height))) {
        throw ImageIOException(ImageIOException::WriteFailed,
                               QCoreApplication::translate("ImageIO", "Cannot set size to %1 x %2. Error code: %3.")
                                   .arg(width)
                                   .arg(height)
                                   .arg(0));
    }
    const uint16_t compression = static_cast<uint16_t>(CompressionFor(options.sourceCompression));
    if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) || !TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) ||
        !TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) ||
        !TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) ||
        !TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ||
        !TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) ||
        !TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)))
        ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot initialize property bag for TIFF. Error code: %1."), 0);
    if (options.orientation >= 1 && options.orientation <= 8)
        TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(options.orientation));

    const float xres = ResolutionOrDefault(options.dpiX);
    const float yres = ResolutionOrDefault(options.dpiY);
    if (!TIFFSetField(tif, TIFFTAG_XRESOLUTION, xres) || !TIFFSetField(tif, TIFFTAG_YRESOLUTION, yres) ||
        !TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH)) {
        throw ImageIOException(
            ImageIOException::WriteFailed,
            QCoreApplication::translate("ImageIO", "Cannot set resolution to %1 x %2 dpi. Error code: %3.")
                .arg(options.dpiX)
                .arg(options.dpiY)
                .arg(0));
    }

    // Descriptive fields of the source are carried over; one that libtiff
    // refuses is left out rather than failing the save.
    for (const auto& text : options.fields.texts)
        TIFFSetField(tif, text.first, text.second.constData());
    for (const auto& block : options.fields.blocks) {
        const TIFFField* info = TIFFFieldWithTag(tif, block.first);
        const int elementWidth = info ? TIFFDataWidth(TIFFFieldDataType(info)) : 0;
        if (elementWidth > 0)
            TIFFSetField(tif, block.first, static_cast<uint32_t>(block.second.size() / elementWidth),
                         block.second.constData());
    }

    // Strips are filled in batches, the samples scaled to the file's range
    // on the way in (rows at once, on several threads), and each batch is
    // handed to libtiff strip by strip: uncompressed data in the file's byte
    // order go to the file as they are, without a further copy.
    const int64_t rowBytes = static_cast<int64_t>(width) * 3 * image.bytesPerSample;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, static_cast<uint32_t>(height));
    const int64_t stripBytes = rowBytes * rowsPerStrip;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    const int64_t batchStrips = std::clamp<int64_t>(kBatchBytes / stripBytes, 1, strips);
    const bool raw = compression == COMPRESSION_NONE && !TIFFIsByteSwapped(tif);
    std::vector<uint8_t> batch(static_cast<size_t>(batchStrips * stripBytes));
    const int threads = AvailableThreads();
    for (uint32_t first = 0; first < strips; first += static_cast<uint32_t>(batchStrips)) {
        const uint32_t last = std::min<uint32_t>(strips, first + static_cast<uint32_t>(batchStrips));
        const int32_t top = static_cast<int32_t>(std::min<int64_t>(height, int64_t(first) * rowsPerStrip));
        const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(height, int64_t(last) * rowsPerStrip));
        ParallelForRows(top, bottom, threads, [&](int32_t y) {
            uint8_t* row = batch.data() + (y - top) * rowBytes;
            const int32_t iy = image.bounds.top + y;
            if (image.bytesPerSample == 1) {
                uint8_t* out = row;
                for (int32_t x = 0; x < width; ++x, out += 3) {
                    const uint8_t* p = image.At<uint8_t>(image.bounds.left + x, iy);
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                }
            } else {
                uint16_t* out = reinterpret_cast<uint16_t*>(row);
                for (int32_t x = 0; x < width; ++x, out += 3) {
                    const uint16_t* p = image.At<uint16_t>(image.bounds.left + x, iy);
                    out[0] = To16BitFile(p[0]);
                    out[1] = To16BitFile(p[1]);
                    out[2] = To16BitFile(p[2]);
                }
            }
        });
        for (uint32_t strip = first; strip < last; ++strip) {
            const int64_t stripTop = int64_t(strip) * rowsPerStrip;
            const tmsize_t bytes =
                static_cast<tmsize_t>((std::min<int64_t>(height, stripTop + rowsPerStrip) - stripTop) * rowBytes);
            uint8_t* data = batch.data() + (stripTop - top) * rowBytes;
            const tmsize_t written =
                raw ? TIFFWriteRawStrip(tif, strip, data, bytes) : TIFFWriteEncodedStrip(tif, strip, data, bytes);
            if (written != bytes)
                ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot write pixels. Error code: %1."), errno);
        }
    }
    // Writes the pending strips and the directory.
    if (!TIFFFlush(tif))
        ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot commit frame. Error code: %1."), errno);
}

} // namespace didora
