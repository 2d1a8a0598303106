#include "app/JpegEncoder.h"

#include "app/ImageIOException.h"

#include "image/core/ParallelFor.h"

#include <QCoreApplication>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace didora {

namespace {

enum class Stage { Create, Initialize, Pixels, Commit };

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int fatalCode = 0;
    /// errno when the library failed to write its output, else 0.
    int systemError = 0;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void OnWriteErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // The destination reports a failed write right after the call that failed.
    err->systemError = err->base.msg_code == JERR_FILE_WRITE ? errno : 0;
    err->fatalCode = err->base.msg_code;
    (*err->base.format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

extern "C" void OnWriteMessage(j_common_ptr, int) {}
extern "C" void OnWriteOutput(j_common_ptr) {}

/// A growing block of memory the library writes one strip's stream into.
struct MemoryDestination {
    jpeg_destination_mgr base{};
    unsigned char* data = nullptr;
    size_t capacity = 0;
    size_t size = 0;

    ~MemoryDestination() { std::free(data); }
};

extern "C" void InitMemoryDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    if (!d->data) {
        d->capacity = 1 << 16;
        d->data = static_cast<unsigned char*>(std::malloc(d->capacity));
        if (!d->data)
            ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    d->size = 0;
    d->base.next_output_byte = d->data;
    d->base.free_in_buffer = d->capacity;
}

extern "C" boolean GrowMemoryDestination(j_compress_ptr cinfo)
{
    // Called with the whole buffer full.
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const size_t grown = d->capacity * 2;
    auto* data = static_cast<unsigned char*>(std::realloc(d->data, grown));
    if (!data)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->data = data;
    d->base.next_output_byte = data + d->capacity;
    d->base.free_in_buffer = grown - d->capacity;
    d->capacity = grown;
    return TRUE;
}

extern "C" void TermMemoryDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->size = d->capacity - d->base.free_in_buffer;
}

struct Session {
    jpeg_compress_struct cinfo {};
    ErrorManager err {};
    MemoryDestination destination;
    bool created = false;
    Stage stage = Stage::Create;

    ~Session()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

/// What the protected writer needs, all plain data.
struct WriteJob {
    const KWImageBuffer* image;
    const std::vector<JpegSegment>* segments;
    int quality;
    UINT16 densityX;
    UINT16 densityY;
};

/// Rows of one strip. Every strip but the last holds a whole number of eight
/// MCU rows for any sampling the library's defaults choose (MCUs of 8 or 16
/// rows), so the restart markers of its own stream, numbered from 0 and
/// cycling through 8, are the ones the joined stream has there.
constexpr int32_t kStripRows = 128;

/// A resolution as a JFIF density: the rounded value when it fits 1..65535.
bool ToDensity(double dpi, UINT16& density)
{
    if (!std::isfinite(dpi))
        return false;
    const double rounded = std::floor(dpi + 0.5);
    if (rounded < 1.0 || rounded > 65535.0)
        return false;
    density = static_cast<UINT16>(rounded);
    return true;
}

inline uint8_t To8Bit(uint16_t v)
{
    return static_cast<uint8_t>((static_cast<uint32_t>(std::min<uint16_t>(v, 32768)) * 255u + 16384u) >> 15);
}

// The functions below call setjmp. They hold only trivially destructible
// locals, so a jump back into them skips no destructor; each returns false
// after a libjpeg error.

bool CreateProtected(Session* s)
{
    s->cinfo.err = jpeg_std_error(&s->err.base);
    s->err.base.error_exit = OnWriteErrorExit;
    s->err.base.emit_message = OnWriteMessage;
    s->err.base.output_message = OnWriteOutput;
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_compress(&s->cinfo);
    s->created = true;
    s->destination.base.init_destination = InitMemoryDestination;
    s->destination.base.empty_output_buffer = GrowMemoryDestination;
    s->destination.base.term_destination = TermMemoryDestination;
    s->cinfo.dest = &s->destination.base;
    return true;
}

/// Encodes rows top .. bottom of the job's image as a stream of its own with
/// a restart marker before every MCU row but the first; the first strip's
/// stream carries the JFIF header and the segments.
bool WriteStripProtected(Session* s, const WriteJob* job, int32_t top, int32_t bottom, uint8_t* row)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_compress_struct& c = s->cinfo;
    const KWImageBuffer& image = *job->image;
    const bool first = top == 0;
    s->stage = Stage::Initialize;
    c.image_width = static_cast<JDIMENSION>(image.Width());
    c.image_height = static_cast<JDIMENSION>(bottom - top);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, job->quality, TRUE);
    c.restart_in_rows = 1;
    c.write_JFIF_header = first ? TRUE : FALSE;
    c.density_unit = 1; // dots per inch
    c.X_density = job->densityX;
    c.Y_density = job->densityY;
    jpeg_start_compress(&c, TRUE);
    if (first) {
        for (const JpegSegment& segment : *job->segments) {
            const unsigned int length = static_cast<unsigned int>(segment.payload.size());
            if (length <= 65533)
                jpeg_write_marker(&c, segment.marker, reinterpret_cast<const JOCTET*>(segment.payload.constData()),
                                  length);
        }
    }

    s->stage = Stage::Pixels;
    const int32_t width = image.Width();
    for (int32_t y = top; y < bottom; ++y) {
        const int32_t iy = image.bounds.top + y;
        uint8_t* out = row;
        const int64_t step = image.pixelStep;
        if (image.bytesPerSample == 1) {
            const uint8_t* p = image.At<uint8_t>(image.bounds.left, iy);
            if (step == 3) {
                std::memcpy(out, p, static_cast<size_t>(width) * 3);
            } else {
                for (int32_t x = 0; x < width; ++x, out += 3, p += step) {
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                }
            }
        } else {
            const uint16_t* p = image.At<uint16_t>(image.bounds.left, iy);
            for (int32_t x = 0; x < width; ++x, out += 3, p += step) {
                out[0] = To8Bit(p[0]);
                out[1] = To8Bit(p[1]);
                out[2] = To8Bit(p[2]);
            }
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c, rows, 1);
    }

    s->stage = Stage::Commit;
    jpeg_finish_compress(&c);
    return true;
}

/// Where a strip's stream keeps what the joined file takes from it: the
/// header (up to the end of the scan header) and the entropy-coded data
/// after it, without the end marker. False when the stream is not laid out
/// as the library writes it.
struct StripLayout {
    size_t headerEnd = 0;
    size_t dataEnd = 0;
    size_t heightField = 0; ///< offset of the frame header's two height bytes
};

bool FindLayout(const unsigned char* data, size_t size, StripLayout& layout)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[size - 2] != 0xFF || data[size - 1] != 0xD9)
        return false;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const unsigned char marker = data[at + 1];
        const size_t length = (static_cast<size_t>(data[at + 2]) << 8) | data[at + 3];
        if (length < 2 || at + 2 + length > size)
            return false;
        if (marker == 0xC0 || marker == 0xC1) {
            if (length < 7)
                return false;
            layout.heightField = at + 5;
        } else if (marker == 0xDA) {
            layout.headerEnd = at + 2 + length;
            layout.dataEnd = size - 2;
            return layout.heightField != 0 && layout.headerEnd <= layout.dataEnd;
        }
        at += 2 + length;
    }
    return false;
}

[[noreturn]] void ThrowForStage(const Session& s)
{
    if (s.err.fatalCode == JERR_OUT_OF_MEMORY)
        throw std::bad_alloc();
    // What happened: the system's reason for a failed write, else the
    // library's own message.
    const QString reason = s.err.systemError != 0 ? ImageIOException::SystemErrorText(s.err.systemError)
                                                  : QString::fromLocal8Bit(s.err.message);
    const char* text = nullptr;
    switch (s.stage) {
    case Stage::Create:
        text = QT_TRANSLATE_NOOP("ImageIO", "Cannot initialize encoder. Error code: %1.");
        break;
    case Stage::Initialize:
        text = QT_TRANSLATE_NOOP("ImageIO", "Cannot initialize property bag for JPEG. Error code: %1.");
        break;
    case Stage::Pixels:
        text = QT_TRANSLATE_NOOP("ImageIO", "Cannot write pixels. Error code: %1.");
        break;
    case Stage::Commit:
    default:
        text = QT_TRANSLATE_NOOP("ImageIO", "Cannot commit encoder. Error code: %1.");
        break;
    }
    throw ImageIOException::WriteFailure(text, s.err.fatalCode, reason, s.err.systemError);
}

} // namespace

int JpegEncoder::LibraryQuality(float quality)
{
    if (!std::isfinite(quality))
        quality = 0.8f;
    const long q = std::lround(static_cast<double>(quality) * 100.0);
    return static_cast<int>(std::clamp<long>(q, 1, 100));
}

void JpegEncoder::Encode(FILE* stream, const KWImageBuffer& image, const Options& options)
{
    if (image.bytesPerSample != 1 && image.bytesPerSample != 2)
        throw ImageIOException(QCoreApplication::translate("ImageIO", "Unsupported Bit Depth."));
    if (image.channels < 3 || image.pixelStep < 3 || !image.data)
        throw ImageIOException(ImageIOException::NotRgb);
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        throw ImageIOException(ImageIOException::WriteFailed,
                               QCoreApplication::translate("ImageIO", "Cannot set size to %1 x %2. Error code: %3.")
                                   .arg(width)
                                   .arg(height)
                                   .arg(JERR_IMAGE_TOO_BIG));
    }
    WriteJob job {};
    if (!ToDensity(options.dpiX, job.densityX) || !ToDensity(options.dpiY, job.densityY)) {
        // The second try: each value raised to at least 72.
        const double x = std::isfinite(options.dpiX) ? std::max(72.0, options.dpiX) : 72.0;
        const double y = std::isfinite(options.dpiY) ? std::max(72.0, options.dpiY) : 72.0;
        if (!ToDensity(x, job.densityX) || !ToDensity(y, job.densityY)) {
            throw ImageIOException(
                ImageIOException::WriteFailed,
                QCoreApplication::translate("ImageIO", "Cannot set resolution to %1 x %2 dpi. Error code: %3.")
                    .arg(options.dpiX)
                    .arg(options.dpiY)
                    .arg(JERR_CONVERSION_NOTIMPL));
        }
    }
    job.image = &image;
    job.segments = &options.segments;
    job.quality = LibraryQuality(options.quality);

    // The strips are encoded at once, each on its own, and joined in order:
    // the first strip's header with the whole height, then every strip's
    // data, a restart marker between two strips. The result is the stream one
    // encoder writes with a restart marker before every MCU row.
    const int strips = static_cast<int>((static_cast<int64_t>(height) + kStripRows - 1) / kStripRows);
    std::vector<std::unique_ptr<Session>> sessions(static_cast<size_t>(strips));
    std::vector<char> done(static_cast<size_t>(strips), 0);
    ParallelFor(strips, AvailableThreads(), [&](int strip) {
        auto s = std::make_unique<Session>();
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        const int32_t top = strip * kStripRows;
        const int32_t bottom = std::min(height, top + kStripRows);
        done[static_cast<size_t>(strip)] =
            CreateProtected(s.get()) && WriteStripProtected(s.get(), &job, top, bottom, row.data());
        sessions[static_cast<size_t>(strip)] = std::move(s);
    });
    std::vector<StripLayout> layouts(static_cast<size_t>(strips));
    for (int strip = 0; strip < strips; ++strip) {
        const Session& s = *sessions[static_cast<size_t>(strip)];
        if (!done[static_cast<size_t>(strip)])
            ThrowForStage(s);
        if (!FindLayout(s.destination.data, s.destination.size, layouts[static_cast<size_t>(strip)]))
            throw ImageIOException::WriteFailure(QT_TRANSLATE_NOOP("ImageIO", "Cannot write pixels. Error code: %1."),
                                                 0, QString());
    }
    unsigned char* header = sessions[0]->destination.data;
    header[layouts[0].heightField] = static_cast<unsigned char>(height >> 8);
    header[layouts[0].heightField + 1] = static_cast<unsigned char>(height & 0xFF);

    static const unsigned char kRestartBetweenStrips[2] = {0xFF, 0xD7};
    static const unsigned char kEnd[2] = {0xFF, 0xD9};
    bool written = std::fwrite(header, 1, layouts[0].headerEnd, stream) == layouts[0].headerEnd;
    for (int strip = 0; strip < strips && written; ++strip) {
        const Session& s = *sessions[static_cast<size_t>(strip)];
        const StripLayout& l = layouts[static_cast<size_t>(strip)];
        if (strip > 0)
            written = std::fwrite(kRestartBetweenStrips, 1, 2, stream) == 2;
        const size_t length = l.dataEnd - l.headerEnd;
        written = written && std::fwrite(s.destination.data + l.headerEnd, 1, length, stream) == length;
    }
    written = written && std::fwrite(kEnd, 1, 2, stream) == 2;
    if (!written) {
        const int error = errno;
        throw ImageIOException::SystemWriteFailure(QT_TRANSLATE_NOOP("ImageIO", "Cannot write pixels. Error code: %1."),
                                                   error);
    }
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        const int error = errno;
        throw ImageIOException::SystemWriteFailure(
            QT_TRANSLATE_NOOP("ImageIO", "Cannot commit encoder. Error code: %1."), error);
    }
}

} // namespace didora
