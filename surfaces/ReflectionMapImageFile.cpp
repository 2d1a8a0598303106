/*
 * Turns the bytes of a map file into a DecodedPicture, choosing the decoder by the leading bytes.
 * DecodeFile reads a file and hands its content to Decode, which tests for JPEG and TIFF and
 * leaves the rest to DecodeWithImageReader. That function takes the declared size from PngSize,
 * BmpSize or GifSize before Qt sees the data, while DecodeTiff lets libtiff read from memory
 * through callbacks. CheckSize stands before the pixel buffers on both the TIFF and the Qt path.
 * Decoding failures surface as ReflectionMapJpegError, and no state outlives a call.
 */
#include "surfaces/ReflectionMapImageFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {

namespace ReflectionMapImageFile {

namespace {

using ReflectionMapJpeg::kMaxPixels;
using ReflectionMapJpeg::kMaxSide;

void CheckSize(int64_t width, int64_t height)
{
    // The sides are tested before the product, and the product is taken in 64 bits, so width *
    // height is only formed from values already within kMaxSide.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        throw ReflectionMapJpegError("map image too large");
}

bool IsJpeg(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool IsTiff(const uint8_t* data, size_t size)
{
    return size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)));
}

// --- TIFF through libtiff, from memory ---------------------------------------

struct MemoryFile {
    // Borrowed from the caller of DecodeTiff. The position stays within 0..size, because
    // MemorySeek refuses targets beyond the end and MemoryRead advances by no more than what is
    // left.
    const uint8_t* data;
    toff_t size;
    toff_t position;
};

extern "C" tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* f = static_cast<MemoryFile*>(handle);
    if (count <= 0 || f->position >= f->size)
        return 0;
    // A request that runs past the end is cut to what remains: with size 100 and position 90,
    // asking for 16 bytes copies 10. libtiff sees the short count and treats it as a failed read.
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(count), f->size - f->position);
    std::memcpy(buffer, f->data + f->position, static_cast<size_t>(n));
    f->position += n;
    return static_cast<tmsize_t>(n);
}

extern "C" tmsize_t MemoryWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

extern "C" toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(handle);
    // Offsets arrive as unsigned values; a negative relative move wraps.
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = f->position;
    else if (whence == SEEK_END)
        base = f->size;
    else if (whence != SEEK_SET)
        return static_cast<toff_t>(-1);
    // Unsigned wrap-around does the subtraction: from position 100, a move of -8 arrives as 2^64 -
    // 8 and gives 92. A move to before the start wraps to a huge value instead, which the next
    // test refuses.
    const toff_t target = base + offset;
    if (target > f->size)
        return static_cast<toff_t>(-1);
    f->position = target;
    return target;
}

extern "C" int MemoryClose(thandle_t)
{
    // Nothing to release: the bytes belong to the caller and the MemoryFile is a local of
    // DecodeTiff.
    return 0;
}

extern "C" toff_t MemorySize(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->size;
}

extern "C" int MemoryMap(thandle_t, void**, toff_t*)
{
    // Zero tells libtiff that the data cannot be mapped, so it goes through MemoryRead and
    // MemorySeek.
    return 0;
}

extern "C" void MemoryUnmap(thandle_t, void*, toff_t) {}

/// libtiff's messages are not shown: failures come back through results.
extern "C" int QuietTiffMessage(TIFF*, void*, const char*, const char*, va_list)
{
    // A nonzero result marks the message as handled, which keeps libtiff from passing it on to its
    // global handler.
    return 1;
}

// Owns the libtiff handle and its options, so that each throw in DecodeTiff releases both. The
// handle may be null when opening failed.
struct TiffReader {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFF* tif = nullptr;
    ~TiffReader()
    {
        if (tif)
            TIFFClose(tif);
        if (options)
            TIFFOpenOptionsFree(options);
    }
};

uint8_t Unpremultiplied(uint32_t colour, uint32_t alpha)
{
    // Alpha 0 has no colour to recover and would divide by zero; alpha 255 leaves the colour as it
    // is. Between them the division is rounded: colour 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The cap at 255 catches a colour larger than its alpha.
    if (alpha == 0 || alpha >= 255)
        return static_cast<uint8_t>(colour);
    return static_cast<uint8_t>(std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

DecodedPicture DecodeTiff(const uint8_t* data, size_t size)
{
    // Declared before the reader, so it is destroyed after it: TIFFClose still has a valid handle
    // to pass to the callbacks.
    MemoryFile file {data, static_cast<toff_t>(size), 0};
    TiffReader reader;
    if (!reader.options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(reader.options, QuietTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(reader.options, QuietTiffMessage, nullptr);
    reader.tif = TIFFClientOpenExt("map", "rm", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                                   MemoryMap, MemoryUnmap, reader.options);
    if (!reader.tif)
        throw ReflectionMapJpegError("not a readable TIFF");
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(reader.tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(reader.tif, TIFFTAG_IMAGELENGTH, &height))
        throw ReflectionMapJpegError("TIFF without a size");
    // Must come before the raster is allocated, since the two sides are the file's own claim and
    // nothing has confirmed them yet.
    CheckSize(width, height);
    char message[1024] = {};
    if (!TIFFRGBAImageOK(reader.tif, message))
        throw ReflectionMapJpegError("unsupported TIFF layout");

    bool alpha = false;
    uint16_t extraCount = 0;
    const uint16_t* extraTypes = nullptr;
    // Only extra samples marked as alpha, associated or not, make the picture Argb32. An extra
    // sample of unspecified meaning leaves it Rgb32.
    if (TIFFGetFieldDefaulted(reader.tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraTypes) {
        for (uint16_t i = 0; i < extraCount; ++i)
            alpha = alpha || extraTypes[i] == EXTRASAMPLE_ASSOCALPHA || extraTypes[i] == EXTRASAMPLE_UNASSALPHA;
    }

    const size_t count = static_cast<size_t>(width) * height;
    std::vector<uint32_t> raster(count);
    // The top-left orientation puts the top row first, the order the other decoders deliver. The
    // final 1 makes libtiff stop at the first error, so a damaged file is refused rather than
    // returned partly filled.
    if (!TIFFReadRGBAImageOriented(reader.tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        throw ReflectionMapJpegError("TIFF data does not decode");

    DecodedPicture picture;
    picture.layout = alpha ? DecodedPicture::Layout::Argb32 : DecodedPicture::Layout::Rgb32;
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    picture.pixels.resize(count * 4);
    uint8_t* out = picture.pixels.data();
    for (size_t i = 0; i < count; ++i, out += 4) {
        const uint32_t v = raster[i];
        // The library hands alpha images over premultiplied; maps keep
        // straight alpha.
        const uint32_t a = alpha ? TIFFGetA(v) : 255;
        out[0] = Unpremultiplied(TIFFGetR(v), a);
        out[1] = Unpremultiplied(TIFFGetG(v), a);
        out[2] = Unpremultiplied(TIFFGetB(v), a);
        // The fourth byte of an Rgb32 pixel is filler, written as 0 here and in
        // DecodeWithImageReader.
        out[3] = alpha ? static_cast<uint8_t>(a) : 0;
    }
    return picture;
}

// --- PNG, BMP and GIF through Qt's image reader --------------------------------
//
// Qt's readers allocate what a file declares before its data can prove it,
// and not always the size QImageReader::size() reports (a GIF's picture is
// its logical screen, widened to its first frame). So only these formats are
// handed to it, each after its declared size has been read here from its
// header and checked.

uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t LittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t LittleEndian16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

/// PNG: the size in the IHDR chunk, which must come first.
bool PngSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then two 4-byte sides at offsets 16 and 20. Data that is too short counts as "not PNG" and
    // goes on to the next test.
    if (size < 24 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    if (std::memcmp(data + 12, "IHDR", 4) != 0)
        throw ReflectionMapJpegError("PNG without a header chunk");
    width = BigEndian32(data + 16);
    height = BigEndian32(data + 20);
    return true;
}

/// BMP: the size in the bitmap header (the OS/2 form with 16-bit sides, or
/// the Windows forms with 32-bit sides and a negative height for top-down rows).
bool BmpSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height)
{
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return false;
    // 26 bytes cover the 14-byte file header plus the 12-byte OS/2 header, and also the Windows
    // sides at offsets 18 to 25.
    if (size < 26)
        throw ReflectionMapJpegError("BMP header cut short");
    const uint32_t headerSize = LittleEndian32(data + 14);
    if (headerSize == 12) {
        width = LittleEndian16(data + 18);
        height = LittleEndian16(data + 20);
        return true;
    }
    if (headerSize < 40 || size < 26)
        throw ReflectionMapJpegError("unknown BMP header");
    width = static_cast<int32_t>(LittleEndian32(data + 18));
    const int64_t h = static_cast<int32_t>(LittleEndian32(data + 22));
    // Negated in 64 bits, so even the lowest 32-bit value has a positive counterpart, which
    // CheckSize then refuses as too large.
    height = h < 0 ? -h : h;
    return true;
}

/// GIF: the picture Qt's reader makes: the logical screen, or where a side of
/// it is 0, the extent of the first frame; every frame is checked too, so
/// that neither the screen nor a frame exceeds the caps.
bool GifSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height)
{
    if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return false;
    if (size < 13)
        throw ReflectionMapJpegError("GIF header cut short");
    width = LittleEndian16(data + 6);
    height = LittleEndian16(data + 8);
    size_t at = 13;
    if (data[10] & 0x80)
        at += 3u << ((data[10] & 7) + 1); // global colour table
    // Data sub-blocks: a length byte, that many bytes, up to a length of 0.
    const auto skipSubBlocks = [&]() {
        // The position may run past the end when a length byte promises more than there is. The
        // bound is tested before each access, here and in the block loop, so cut data just ends
        // the walk.
        while (at < size && data[at] != 0)
            at += 1 + data[at];
        // Steps over the closing zero length, so that the next read meets a block's first byte.
        ++at;
    };
    bool frame = false;
    while (at < size) {
        const uint8_t block = data[at];
        if (block == 0x3B) // trailer
            break;
        if (block == 0x21) { // extension: label, then sub-blocks
            at += 2;
            skipSubBlocks();
            continue;
        }
        // An unknown block or a cut image descriptor ends the walk without an error; frames seen
        // before it still count.
        if (block != 0x2C || at + 10 > size)
            break;
        // The descriptor holds left, top, width and height as 16-bit values from offset 1 on.
        // Their sums can exceed 16 bits, so they are added in 64: left 60000 plus width 10000
        // gives 70000.
        const int64_t right = int64_t(LittleEndian16(data + at + 1)) + LittleEndian16(data + at + 5);
        const int64_t bottom = int64_t(LittleEndian16(data + at + 3)) + LittleEndian16(data + at + 7);
        const uint8_t flags = data[at + 9];
        // Raising an extent of 0 to 1 lets an empty frame pass, so this call tests the upper caps
        // alone.
        CheckSize(std::max<int64_t>(right, 1), std::max<int64_t>(bottom, 1));
        // Only the first frame widens the result. A screen of 100 x 0 with a first frame reaching
        // to 120 x 80 gives 120 x 80; later frames are checked against the caps but change
        // nothing.
        if (!frame) {
            // A side the screen leaves at 0 takes the first frame's extent.
            width = width > 0 ? std::max(width, right) : right;
            height = height > 0 ? std::max(height, bottom) : bottom;
            frame = true;
        }
        at += 10;
        if (flags & 0x80)
            at += 3u << ((flags & 7) + 1); // local colour table
        ++at;                              // LZW code size
        skipSubBlocks();
    }
    if (!frame)
        throw ReflectionMapJpegError("GIF without a picture");
    return true;
}

DecodedPicture DecodeWithImageReader(const uint8_t* data, size_t size)
{
    // fromRawData makes no copy, so the data must stay valid until the reader is done, which holds
    // because everything built on it is local.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int64_t width = 0;
    int64_t height = 0;
    const char* format = nullptr;
    if (PngSize(data, size, width, height))
        format = "png";
    else if (BmpSize(data, size, width, height))
        format = "bmp";
    else if (GifSize(data, size, width, height))
        format = "gif";
    else
        throw ReflectionMapJpegError("unknown image format");
    CheckSize(width, height);
    QImageReader reader(&buffer, format);
    // Without this Qt could pick another decoder from the content, one whose declared size was not
    // read above.
    reader.setAutoDetectImageFormat(false);
    const QSize declared = reader.size();
    if (!declared.isValid())
        throw ReflectionMapJpegError("image size unknown");
    CheckSize(declared.width(), declared.height());
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw ReflectionMapJpegError("image data does not decode");
    // The decoded picture is checked again, because its size can differ from the one the reader
    // declared, and the copies below are sized from it.
    CheckSize(image.width(), image.height());

    DecodedPicture picture;
    picture.width = image.width();
    picture.height = image.height();
    switch (image.format()) {
    case QImage::Format_Indexed8: {
        picture.layout = DecodedPicture::Layout::Palette8;
        const QVector<QRgb> table = image.colorTable();
        picture.palette.assign(table.begin(), table.end());
        picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
        // Copied row by row because Qt pads scan lines to 4 bytes while the picture is packed: a
        // width of 5 takes 8 bytes per line in Qt and 5 here.
        for (int32_t y = 0; y < picture.height; ++y)
            std::memcpy(&picture.pixels[static_cast<size_t>(y) * picture.width], image.constScanLine(y),
                        static_cast<size_t>(picture.width));
        return picture;
    }
    case QImage::Format_ARGB32_Premultiplied:
        // Converted back to straight alpha, so both ARGB formats share the copy loop below.
        image = image.convertToFormat(QImage::Format_ARGB32);
        picture.layout = DecodedPicture::Layout::Argb32;
        break;
    case QImage::Format_ARGB32:
        picture.layout = DecodedPicture::Layout::Argb32;
        break;
    case QImage::Format_RGB32:
        picture.layout = DecodedPicture::Layout::Rgb32;
        break;
    default:
        picture.layout = DecodedPicture::Layout::None; // a layout maps are not made from
        return picture;
    }
    const bool alpha = picture.layout == DecodedPicture::Layout::Argb32;
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    uint8_t* out = picture.pixels.data();
    for (int32_t y = 0; y < picture.height; ++y) {
        // QRgb packs a pixel into one integer, so the channels are taken out by name and stored as
        // R, G, B, A whatever the byte order of the machine.
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int32_t x = 0; x < picture.width; ++x, out += 4) {
            out[0] = static_cast<uint8_t>(qRed(row[x]));
            out[1] = static_cast<uint8_t>(qGreen(row[x]));
            out[2] = static_cast<uint8_t>(qBlue(row[x]));
            out[3] = alpha ? static_cast<uint8_t>(qAlpha(row[x])) : 0;
        }
    }
    return picture;
}

} // namespace

DecodedPicture Decode(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        throw ReflectionMapJpegError("empty map data");
    // JPEG and TIFF are tested first, because DecodeWithImageReader throws for content it does not
    // know and so has to come last.
    if (IsJpeg(data, size))
        return ReflectionMapJpeg::Decode(data, size);
    if (IsTiff(data, size))
        return DecodeTiff(data, size);
    return DecodeWithImageReader(data, size);
}

DecodedPicture DecodeFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last path component is a link. O_NONBLOCK keeps it
    // from waiting on a pipe without a writer; the file type is tested only afterwards.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw ReflectionMapJpegError("cannot open map file");
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer {fd};

    struct stat info;
    // Asks the open descriptor rather than the path, so the answer is about the very file that is
    // read below, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw ReflectionMapJpegError("map file is not a regular file");
    const int64_t fileSize = static_cast<int64_t>(info.st_size);
    if (fileSize <= 0 || fileSize > ReflectionMapJpeg::kMaxFileBytes)
        throw ReflectionMapJpegError("map file size out of range");

    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    size_t done = 0;
    // read may deliver less than asked or be interrupted, so it repeats until the buffer is full.
    // A file that shrank meanwhile ends the loop early, and only the bytes received are decoded.
    // One that grew is read up to the size seen first.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ReflectionMapJpegError("cannot read map file");
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done == 0)
        throw ReflectionMapJpegError("empty map file");
    return Decode(bytes.data(), done);
}

} // namespace ReflectionMapImageFile

} // namespace didora
