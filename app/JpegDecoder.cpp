#include "app/JpegDecoder.h"

#include "app/ImageIOException.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <new>

#include <sys/stat.h>

namespace didora {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int fatalCode = 0;
    bool damaged = false;
};

extern "C" void OnErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->fatalCode = err->base.msg_code;
    std::longjmp(err->jump, 1);
}

extern "C" void OnEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->base.num_warnings++;
    switch (err->base.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        // The file is refused: decoding the rest (the library would fill it
        // in) only costs time.
        err->damaged = true;
        err->fatalCode = err->base.msg_code;
        std::longjmp(err->jump, 1);
    default:
        break; // extraneous bytes, unknown markers and the like are harmless
    }
}

extern "C" void OnOutputMessage(j_common_ptr) {}

extern "C" void OnProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > JpegDecoder::kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        err->damaged = true;
        err->fatalCode = JERR_NOT_COMPILED; // any code: the file is refused as damaged
        std::longjmp(err->jump, 1);
    }
}

/// The decompressor and its handlers. Lives in the frame of Decode, never in
/// a frame that calls setjmp.
struct Session {
    jpeg_decompress_struct cinfo {};
    ErrorManager err {};
    jpeg_progress_mgr progress {};
    bool created = false;

    ~Session()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// The functions below call setjmp. They hold only trivially destructible
// locals, so a jump back into them skips no destructor; each returns false
// after a libjpeg error.

bool CreateProtected(Session* s, FILE* stream)
{
    s->cinfo.err = jpeg_std_error(&s->err.base);
    s->err.base.error_exit = OnErrorExit;
    s->err.base.emit_message = OnEmitMessage;
    s->err.base.output_message = OnOutputMessage;
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->progress.progress_monitor = OnProgress;
    s->cinfo.progress = &s->progress;
    jpeg_stdio_src(&s->cinfo, stream);
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 2, 0xFFFF);
    return true;
}

bool ReadHeaderProtected(Session* s)
{
    if (setjmp(s->err.jump))
        return false;
    return jpeg_read_header(&s->cinfo, TRUE) == JPEG_HEADER_OK;
}

bool ReadProfileProtected(Session* s, JOCTET** data, unsigned int* size)
{
    if (setjmp(s->err.jump))
        return false;
    return jpeg_read_icc_profile(&s->cinfo, data, size) != 0;
}

bool StartProtected(Session* s)
{
    if (setjmp(s->err.jump))
        return false;
    return jpeg_start_decompress(&s->cinfo) != 0;
}

bool ReadRowsProtected(Session* s, uint8_t* first, int64_t rowBytes)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_decompress_struct& c = s->cinfo;
    while (c.output_scanline < c.output_height) {
        JSAMPROW rows[8];
        const JDIMENSION left = c.output_height - c.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(8, left);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = first + static_cast<int64_t>(c.output_scanline + i) * rowBytes;
        if (jpeg_read_scanlines(&c, rows, count) == 0)
            return false; // suspension cannot happen with a file source
    }
    return true;
}

[[noreturn]] void ThrowForFatal(const Session& s)
{
    switch (s.err.fatalCode) {
    case JERR_OUT_OF_MEMORY:
        throw std::bad_alloc();
    case JERR_BAD_PRECISION:
        throw ImageIOException(ImageIOException::UnsupportedBitDepth);
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        CheckDecodedSize(s.cinfo.image_width, s.cinfo.image_height);
        break;
    default:
        break;
    }
    throw ImageIOException(ImageIOException::CorruptImage);
}

} // namespace

DecodedImage JpegDecoder::Decode(FILE* stream)
{
    Session s;
    if (!CreateProtected(&s, stream))
        ThrowForFatal(s);
    if (!ReadHeaderProtected(&s))
        ThrowForFatal(s);

    jpeg_decompress_struct& c = s.cinfo;
    switch (c.jpeg_color_space) {
    case JCS_YCbCr:
    case JCS_RGB:
        break;
    default: // grey, CMYK, YCCK and unknown spaces
        throw ImageIOException(ImageIOException::NotRgb);
    }
    if (c.num_components != 3)
        throw ImageIOException(ImageIOException::NotRgb);
    CheckDecodedSize(c.image_width, c.image_height);
    // A picture the file is too small to describe is damage; refusing it here
    // keeps its declared size from ever being allocated.
    struct stat info {};
    if (::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<int64_t>(c.image_width) * c.image_height >
            static_cast<int64_t>(info.st_size) * kMaxPixelsPerFileByte)
        throw ImageIOException(ImageIOException::CorruptImage);

    DecodedImage out;
    out.compression = 0;
    out.pixelFormat = FilePixelFormat {8, 3};
    if (c.saw_JFIF_marker) {
        out.dpiX = ResolutionToDpi(c.X_density, c.density_unit + 1);
        out.dpiY = ResolutionToDpi(c.Y_density, c.density_unit + 1);
    }

    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    const bool hasProfile = ReadProfileProtected(&s, &profile, &profileSize);
    if (hasProfile) {
        out.hasColorProfile = true;
        // The profile buffer is malloc'd by libjpeg; copy, then free it even
        // when the copy throws.
        try {
            out.colorProfile = QByteArray(reinterpret_cast<const char*>(profile), static_cast<int>(profileSize));
        } catch (...) {
            std::free(profile);
            throw;
        }
        std::free(profile);
    }

    c.out_color_space = JCS_EXT_RGB;
    c.scale_num = 1;
    c.scale_denom = 1;
    if (!StartProtected(&s))
        ThrowForFatal(s);
    if (c.output_components != 3)
        throw ImageIOException(ImageIOException::NotRgb);

    out.image.reset(new KWImageBuffer(Rect(0, 0, static_cast<int32_t>(c.output_width),
                                           static_cast<int32_t>(c.output_height)),
                                      1, 3));
    if (!ReadRowsProtected(&s, out.image->data, out.image->rowBytes))
        ThrowForFatal(s);
    if (s.err.damaged)
        throw ImageIOException(ImageIOException::CorruptImage);
    return out;
}

} // namespace didora
