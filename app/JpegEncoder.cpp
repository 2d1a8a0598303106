#include "app/JpegEncoder.h"

#include "app/ImageIOException.h"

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

struct Session {
    jpeg_compress_struct cinfo {};
    ErrorManager err {};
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
    uint8_t* row;
    int quality;
    UINT16 densityX;
    UINT16 densityY;
};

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

bool CreateProtected(Session* s, FILE* stream)
{
    s->cinfo.err = jpeg_std_error(&s->err.base);
    s->err.base.error_exit = OnWriteErrorExit;
    s->err.base.emit_message = OnWriteMessage;
    s->err.base.output_message = OnWriteOutput;
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_compress(&s->cinfo);
    s->created = true;
    jpeg_stdio_dest(&s->cinfo, stream);
    return true;
}

bool WriteProtected(Session* s, const WriteJob* job)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_compress_struct& c = s->cinfo;
    const KWImageBuffer& image = *job->image;
    s->stage = Stage::Initialize;
    c.image_width = static_cast<JDIMENSION>(image.Width());
    c.image_height = static_cast<JDIMENSION>(image.Height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, job->quality, TRUE);
    c.write_JFIF_header = TRUE;
    c.density_unit = 1; // dots per inch
    c.X_density = job->densityX;
    c.Y_density = job->densityY;
    jpeg_start_compress(&c, TRUE);
    for (const JpegSegment& segment : *job->segments) {
        const unsigned int length = static_cast<unsigned int>(segment.payload.size());
        if (length <= 65533)
            jpeg_write_marker(&c, segment.marker, reinterpret_cast<const JOCTET*>(segment.payload.constData()),
                              length);
    }

    s->stage = Stage::Pixels;
    const int32_t width = image.Width();
    for (int32_t y = 0; y < image.Height(); ++y) {
        const int32_t iy = image.bounds.top + y;
        uint8_t* out = job->row;
        if (image.bytesPerSample == 1) {
            for (int32_t x = 0; x < width; ++x, out += 3) {
                const uint8_t* p = image.At<uint8_t>(image.bounds.left + x, iy);
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
            }
        } else {
            for (int32_t x = 0; x < width; ++x, out += 3) {
                const uint16_t* p = image.At<uint16_t>(image.bounds.left + x, iy);
                out[0] = To8Bit(p[0]);
                out[1] = To8Bit(p[1]);
                out[2] = To8Bit(p[2]);
            }
        }
        JSAMPROW rows[1] = {job->row};
        jpeg_write_scanlines(&c, rows, 1);
    }

    s->stage = Stage::Commit;
    jpeg_finish_compress(&c);
    return true;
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
    throw ImageIOException::WriteFailure(text, s.err.fatalCode, reason);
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
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    job.image = &image;
    job.segments = &options.segments;
    job.row = row.data();
    job.quality = LibraryQuality(options.quality);

    Session s;
    if (!CreateProtected(&s, stream))
        ThrowForStage(s);
    if (!WriteProtected(&s, &job))
        ThrowForStage(s);
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        const int error = errno;
        throw ImageIOException::WriteFailure(QT_TRANSLATE_NOOP("ImageIO", "Cannot commit encoder. Error code: %1."),
                                             error, ImageIOException::SystemErrorText(error));
    }
}

} // namespace didora
