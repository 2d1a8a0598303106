#include "app/TiffEncoder.h"

#include "app/ImageFileHandle.h"
#include "app/ImageIOException.h"
#include "app/TiffSupport.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/LargeBlock.h"

#include <QCoreApplication>
#include <QFile>

#include <tiffio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <future>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// The file libtiff writes a picture to. A piece that lies inside the batch
/// of strips being written (uncompressed strips are handed over as they
/// are) is gathered with the pieces before it and goes to the file with them
/// in one large write when the batch is done; any other piece (the header,
/// the directory, strips libtiff encoded into its own buffer) is written at
/// once, after what was gathered. libtiff's seeks only move the position
/// kept here. Failures leave errno set and are reported to libtiff or by
/// Flush.
struct GatheredFile {
    int fd = -1;
    uint64_t position = 0;
    uint64_t size = 0;
    /// The bytes that stay unchanged until the next Flush.
    const uint8_t* stableBegin = nullptr;
    const uint8_t* stableEnd = nullptr;
    /// Gathered pieces, in file order from pendingAt on.
    std::vector<iovec> pending;
    uint64_t pendingAt = 0;
    uint64_t pendingBytes = 0;

    /// Writes what was gathered; false (errno set) when the file refuses.
    bool Flush()
    {
        size_t first = 0;
        while (first < pending.size()) {
            const int count = static_cast<int>(std::min<size_t>(pending.size() - first, IOV_MAX));
            const ssize_t n = ::pwritev(fd, pending.data() + first, count, static_cast<off_t>(pendingAt));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return false;
            }
            pendingAt += static_cast<uint64_t>(n);
            pendingBytes -= static_cast<uint64_t>(n);
            for (size_t left = static_cast<size_t>(n); left > 0;) {
                iovec& piece = pending[first];
                const size_t used = std::min(left, piece.iov_len);
                piece.iov_base = static_cast<uint8_t*>(piece.iov_base) + used;
                piece.iov_len -= used;
                left -= used;
                if (piece.iov_len == 0)
                    ++first;
            }
        }
        pending.clear();
        pendingBytes = 0;
        return true;
    }

    tmsize_t Write(const void* data, tmsize_t bytes)
    {
        if (bytes <= 0)
            return bytes;
        const uint8_t* from = static_cast<const uint8_t*>(data);
        const bool stable = from >= stableBegin && from + bytes <= stableEnd;
        if (stable && (pending.empty() || pendingAt + pendingBytes == position)) {
            iovec* last = pending.empty() ? nullptr : &pending.back();
            if (last && static_cast<const uint8_t*>(last->iov_base) + last->iov_len == from) {
                last->iov_len += static_cast<size_t>(bytes);
            } else {
                if (pending.empty())
                    pendingAt = position;
                pending.push_back(iovec{const_cast<uint8_t*>(from), static_cast<size_t>(bytes)});
            }
            pendingBytes += static_cast<uint64_t>(bytes);
        } else {
            if (!Flush())
                return -1;
            for (tmsize_t done = 0; done < bytes;) {
                const ssize_t n = ::pwrite(fd, from + done, static_cast<size_t>(bytes - done),
                                           static_cast<off_t>(position + static_cast<uint64_t>(done)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    if (n == 0)
                        errno = EIO;
                    return -1;
                }
                done += n;
            }
        }
        position += static_cast<uint64_t>(bytes);
        size = std::max(size, position);
        return bytes;
    }

    static GatheredFile& Of(thandle_t handle) { return *static_cast<GatheredFile*>(handle); }
    static tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t bytes) { return Of(handle).Write(data, bytes); }
    static tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t bytes)
    {
        GatheredFile& file = Of(handle);
        if (!file.Flush())
            return -1;
        const ssize_t n = ::pread(file.fd, data, static_cast<size_t>(bytes), static_cast<off_t>(file.position));
        if (n > 0)
            file.position += static_cast<uint64_t>(n);
        return n;
    }
    static toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
    {
        GatheredFile& file = Of(handle);
        file.position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : file.size) + offset;
        return file.position;
    }
    /// A completed file has been flushed already: pieces still gathered
    /// belong to a write that failed, and their batch may be gone.
    static int CloseProc(thandle_t handle)
    {
        GatheredFile& file = Of(handle);
        file.pending.clear();
        const int closed = ::close(file.fd);
        file.fd = -1;
        return closed;
    }
    static toff_t SizeProc(thandle_t handle) { return Of(handle).size; }
    static int MapProc(thandle_t, void**, toff_t*) { return 0; }
    static void UnmapProc(thandle_t, void*, toff_t) {}
};

/// Opens `file` (its descriptor set) for writing with quiet handlers; null
/// when libtiff refuses, the descriptor then closed here.
TIFF* OpenForWriting(GatheredFile& file, const QByteArray& name)
{
    TiffOpenOptions options;
    if (!options.options) {
        ::close(file.fd);
        throw std::bad_alloc();
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, static_cast<tmsize_t>(TiffEncoder::kMaxFieldBytes * 4));
    struct stat info {};
    if (::fstat(file.fd, &info) == 0)
        file.size = static_cast<uint64_t>(info.st_size);
    TIFF* tif = TIFFClientOpenExt(name.constData(), "w", &file, GatheredFile::ReadProc, GatheredFile::WriteProc,
                                  GatheredFile::SeekProc, GatheredFile::CloseProc, GatheredFile::SizeProc,
                                  GatheredFile::MapProc, GatheredFile::UnmapProc, options.options);
    if (!tif)
        ::close(file.fd);
    else
        TIFFSetFileno(tif, file.fd);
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
    throw ImageIOException::SystemWriteFailure(text, error);
}

/// Bytes of strips filled before they are handed to libtiff. Two batches
/// are held while the file is written (one filled, one written): 4 MB each
/// keeps them small beside the picture, and still few writes.
constexpr int64_t kBatchBytes = int64_t(4) << 20;

/// (min(v, 32768) * 65535 + 16384) >> 15, which is 2m less one where
/// m = min(v, 32768) is above 16384.
inline uint16_t To16BitFile(uint16_t v)
{
    const uint32_t m = std::min<uint16_t>(v, 32768);
    return static_cast<uint16_t>(2 * m - (m > 16384 ? 1 : 0));
}

/// To16BitFile over `count` consecutive samples.
void To16BitFileRun(const uint16_t* in, uint16_t* out, int64_t count)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi16(static_cast<short>(32768));
    const __m128i half = _mm_set1_epi16(16384);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // min(v, 32768) with unsigned saturation: v - (v - 32768).
        const __m128i m = _mm_subs_epu16(v, _mm_subs_epu16(v, limit));
        // All ones (-1) in the lanes above 16384; 2 * 32768 wraps to 0, less
        // one is 65535.
        const __m128i above = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_subs_epu16(m, half), zero), _mm_set1_epi16(-1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi16(_mm_slli_epi16(m, 1), above));
    }
#endif
    for (; i < count; ++i)
        out[i] = To16BitFile(in[i]);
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

    GatheredFile output;
    output.fd = fd;
    TiffHandle file;
    file.tif = OpenForWriting(output, name);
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
    // on the way in, and each batch is handed to libtiff strip by strip on a
    // writer thread while the next one is filled. Uncompressed data in the
    // file's byte order go to the file as they are, the strips of a batch in
    // one write. The system is asked to start writing each batch to the disk
    // at once, so that little is left for the flush that makes the file
    // durable before it replaces the old one.
    const int64_t rowBytes = static_cast<int64_t>(width) * 3 * image.bytesPerSample;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, static_cast<uint32_t>(height));
    const int64_t stripBytes = rowBytes * rowsPerStrip;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    const int64_t batchStrips = std::clamp<int64_t>(kBatchBytes / stripBytes, 1, strips);
    const bool raw = compression == COMPRESSION_NONE && !TIFFIsByteSwapped(tif);
    // Uninitialised and backed by huge pages where the system can: the
    // batches are written over before they are read.
    const size_t batchBytes = static_cast<size_t>(batchStrips * stripBytes);
    const LargeArray<uint8_t> batches[2] = {MakeLargeArray<uint8_t>(batchBytes), MakeLargeArray<uint8_t>(batchBytes)};
    const auto rowOf = [&](uint32_t strip) {
        return static_cast<int32_t>(std::min<int64_t>(height, int64_t(strip) * rowsPerStrip));
    };
    const auto fill = [&](uint32_t first, uint8_t* batch) {
        const uint32_t last = std::min<uint32_t>(strips, first + static_cast<uint32_t>(batchStrips));
        const int32_t top = rowOf(first);
        for (int32_t y = top; y < rowOf(last); ++y) {
            uint8_t* row = batch + (y - top) * rowBytes;
            const int32_t iy = image.bounds.top + y;
            if (image.bytesPerSample == 1 && image.pixelStep == 3) {
                std::memcpy(row, image.At<uint8_t>(image.bounds.left, iy), static_cast<size_t>(width) * 3);
            } else if (image.bytesPerSample == 1) {
                uint8_t* out = row;
                for (int32_t x = 0; x < width; ++x, out += 3) {
                    const uint8_t* p = image.At<uint8_t>(image.bounds.left + x, iy);
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                }
            } else if (image.pixelStep == 3) {
                To16BitFileRun(image.At<uint16_t>(image.bounds.left, iy), reinterpret_cast<uint16_t*>(row),
                               int64_t(width) * 3);
            } else {
                uint16_t* out = reinterpret_cast<uint16_t*>(row);
                for (int32_t x = 0; x < width; ++x, out += 3) {
                    const uint16_t* p = image.At<uint16_t>(image.bounds.left + x, iy);
                    out[0] = To16BitFile(p[0]);
                    out[1] = To16BitFile(p[1]);
                    out[2] = To16BitFile(p[2]);
                }
            }
        }
    };
    const auto write = [&](uint32_t first, uint8_t* batch) {
        const uint32_t last = std::min<uint32_t>(strips, first + static_cast<uint32_t>(batchStrips));
        const int32_t top = rowOf(first);
        output.stableBegin = batch;
        output.stableEnd = batch + batchBytes;
        for (uint32_t strip = first; strip < last; ++strip) {
            const int64_t stripTop = int64_t(strip) * rowsPerStrip;
            const tmsize_t bytes =
                static_cast<tmsize_t>((std::min<int64_t>(height, stripTop + rowsPerStrip) - stripTop) * rowBytes);
            uint8_t* data = batch + (stripTop - top) * rowBytes;
            const tmsize_t written =
                raw ? TIFFWriteRawStrip(tif, strip, data, bytes) : TIFFWriteEncodedStrip(tif, strip, data, bytes);
            if (written != bytes)
                ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot write pixels. Error code: %1."), errno);
        }
        // The batch is filled again next: what was gathered from it goes now.
        const bool flushed = output.Flush();
        output.stableBegin = output.stableEnd = nullptr;
        if (!flushed)
            ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot write pixels. Error code: %1."), errno);
        // Only a request: where the system cannot start the writing early,
        // the flush at the end does it all.
        (void)::sync_file_range(output.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    };
    fill(0, batches[0].get());
    for (uint32_t first = 0, current = 0; first < strips; first += static_cast<uint32_t>(batchStrips), current ^= 1) {
        // The future waits for the writer in every case, also when filling
        // the next batch throws.
        std::future<void> writing =
            std::async(std::launch::async, [&, first, current] { write(first, batches[current].get()); });
        const uint32_t next = first + static_cast<uint32_t>(batchStrips);
        if (next < strips)
            fill(next, batches[current ^ 1].get());
        writing.get();
    }
    // Writes the pending strips and the directory.
    if (!TIFFFlush(tif) || !output.Flush())
        ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot commit frame. Error code: %1."), errno);
}

} // namespace didora
