/*
 * Decodes JPEG data into a DecodedPicture and encodes packed RGB rows as JPEG, both in memory
 * through libjpeg. Decode and EncodeRgb each set up a state object, install the error callbacks
 * and call RunDecode or RunEncode, where a fatal library error lands by longjmp and becomes a
 * false result. The outer functions then turn that result into a ReflectionMapJpegError. What
 * needs releasing lives in the state object, whose destructor runs on success and failure alike.
 */
#include "surfaces/ReflectionMapJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>


#include <jpeglib.h>

namespace didora {

int32_t DecodedPicture::BytesPerPixel() const
{
    switch (layout) {
    case Layout::Gray8:
    case Layout::Palette8:
        return 1;
    case Layout::Rgb32:
    case Layout::Argb32:
        return 4;
    case Layout::None:
    default:
        return 0;
    }
}

bool DecodedPicture::IsConsistent() const
{
    if (width <= 0 || height <= 0 || BytesPerPixel() == 0)
        return false;
    // Computed in 64 bits and compared for equality: a 3 x 2 Rgb32 picture must hold exactly 24
    // bytes, with no row padding.
    const int64_t bytes = static_cast<int64_t>(width) * height * BytesPerPixel();
    return static_cast<int64_t>(pixels.size()) == bytes;
}

namespace ReflectionMapJpeg {

namespace {

// libjpeg reports fatal errors through error_exit and expects it not to
// return. Ours jumps back into the one function that called libjpeg; that
// function creates no C++ objects after setjmp, and the caller then throws
// ReflectionMapJpegError with the library's message.
struct ErrorManager {
    // Must stay the first member: libjpeg knows only the address of base, and the callbacks cast
    // that address back to ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void ExitByJump(j_common_ptr cinfo)
{
    // The text is formatted before the jump, while the error's code and parameters are at hand;
    // afterwards the caller reads only err->message.
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

extern "C" void IgnoreMessage(j_common_ptr) {}

/// Progressive files can carry any number of scans, each re-reading the whole
/// coefficient buffer; a crafted file with very many would decode for a very
/// long time. Real files have a handful.
constexpr int kMaxScans = 1000;

// Runs as libjpeg's progress monitor, which the library calls repeatedly while it works, so the
// limit also takes effect inside one long library call. Scan 1000 passes and scan 1001 ends
// decoding.
extern "C" void LimitScans(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof(err->message), "too many scans");
        std::longjmp(err->jump, 1);
    }
}

void InstallErrorManager(ErrorManager& err)
{
    std::memset(err.message, 0, sizeof(err.message));
    // Fills in the whole table, so the two replacements have to follow it or they would be
    // overwritten.
    jpeg_std_error(&err.base);
    err.base.error_exit = ExitByJump;
    err.base.output_message = IgnoreMessage;
}

struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    // Set once cinfo has been initialised; before that, destroying it would read indeterminate
    // memory.
    bool created = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    DecodedPicture* picture = nullptr;
    // Kept here rather than in RunDecode, because a longjmp out of libjpeg would skip a local
    // vector's destructor.
    std::vector<uint8_t> cmykRow;
    // Set when RunDecode itself gives up; null after a library error, whose text is then in
    // err.message.
    const char* sizeError = nullptr;

    ~DecodeState()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

/// The libjpeg part of decoding. False after a fatal libjpeg error (message in
/// state.err) or a size check (state.sizeError). std::bad_alloc from the
/// picture's buffers passes through; the state's destructor cleans up.
bool RunDecode(DecodeState& s)
{
    s.cinfo.err = &s.err.base;
    // The jump target has to exist before the first library call, since creating the decompressor
    // can already fail.
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    std::memset(&s.progress, 0, sizeof(s.progress));
    s.progress.progress_monitor = LimitScans;
    // Assigned after jpeg_create_decompress, which clears the structure apart from a few fields
    // such as err.
    s.cinfo.progress = &s.progress;
    jpeg_mem_src(&s.cinfo, const_cast<unsigned char*>(s.data), static_cast<unsigned long>(s.size));
    jpeg_read_header(&s.cinfo, TRUE);

    const int64_t w = s.cinfo.image_width;
    const int64_t h = s.cinfo.image_height;
    // Checked before jpeg_start_decompress, where the library allocates its working buffers for
    // the image.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        s.sizeError = "map image too large";
        return false;
    }

    DecodedPicture& p = *s.picture;
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    if (s.cinfo.num_components == 1) {
        s.cinfo.out_color_space = JCS_GRAYSCALE;
        p.layout = DecodedPicture::Layout::Gray8;
    } else if (cmyk) {
        // libjpeg converts YCCK to CMYK but not CMYK to RGB, so these files are read as CMYK and
        // converted row by row below.
        s.cinfo.out_color_space = JCS_CMYK;
        p.layout = DecodedPicture::Layout::Rgb32;
    } else {
        // Delivers R, G, B and a filler byte, the Rgb32 layout, so rows can be decoded straight
        // into the picture.
        s.cinfo.out_color_space = JCS_EXT_RGBX;
        p.layout = DecodedPicture::Layout::Rgb32;
    }
    jpeg_start_decompress(&s.cinfo);
    // The row pointers below rely on these sizes: a wider output would write past the end of each
    // row.
    if (static_cast<int64_t>(s.cinfo.output_width) != w || static_cast<int64_t>(s.cinfo.output_height) != h) {
        s.sizeError = "unexpected output size";
        return false;
    }
    p.width = static_cast<int32_t>(w);
    p.height = static_cast<int32_t>(h);
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(p.BytesPerPixel());
    p.pixels.assign(rowBytes * static_cast<size_t>(h), 0);
    if (cmyk)
        s.cmykRow.assign(static_cast<size_t>(w) * 4, 0);

    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const size_t y = s.cinfo.output_scanline;
        uint8_t* target = p.pixels.data() + y * rowBytes;
        JSAMPROW row = cmyk ? s.cmykRow.data() : target;
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) {
            s.sizeError = "truncated scan";
            return false;
        }
        if (cmyk) {
            // Files that carry CMYK store it inverted (0 is full ink).
            for (int64_t x = 0; x < w; ++x) {
                const unsigned c = s.cmykRow[4 * x], m = s.cmykRow[4 * x + 1], yy = s.cmykRow[4 * x + 2],
                               k = s.cmykRow[4 * x + 3];
                // With inverted values, ink and black simply multiply: c = 255, k = 128 gives 128,
                // and c = 128, k = 128 gives 16384 / 255 = 64. k = 0 makes the pixel black.
                target[4 * x] = static_cast<uint8_t>(c * k / 255);
                target[4 * x + 1] = static_cast<uint8_t>(m * k / 255);
                target[4 * x + 2] = static_cast<uint8_t>(yy * k / 255);
                target[4 * x + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;

    ~EncodeState()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
        // jpeg_mem_dest allocates the output with malloc and leaves it to the caller, so
        // destroying the compressor does not free it.
        std::free(buffer);
    }
};

bool RunEncode(EncodeState& s, const uint8_t* rgb, int32_t width, int32_t height, int32_t quality)
{
    s.cinfo.err = &s.err.base;
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.bufferSize);
    s.cinfo.image_width = static_cast<JDIMENSION>(width);
    s.cinfo.image_height = static_cast<JDIMENSION>(height);
    s.cinfo.input_components = 3;
    s.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    // The input rows are packed at 3 bytes per pixel, so a width of 5 puts the rows 15 bytes
    // apart.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(s.cinfo.next_scanline) * rowBytes);
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    // Flushes the remaining data and stores the final address and length in s.buffer and
    // s.bufferSize, which are complete only from here on.
    jpeg_finish_compress(&s.cinfo);
    return true;
}

} // namespace

DecodedPicture Decode(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        throw ReflectionMapJpegError("empty JPEG data");
    DecodedPicture picture;
    DecodeState state;
    InstallErrorManager(state.err);
    state.data = data;
    state.size = size;
    state.picture = &picture;
    if (!RunDecode(state)) {
        if (state.sizeError)
            throw ReflectionMapJpegError(state.sizeError);
        throw ReflectionMapJpegError(state.err.message[0] ? state.err.message : "JPEG decoding failed");
    }
    return picture;
}

std::vector<uint8_t> EncodeRgb(const uint8_t* rgb, int32_t width, int32_t height, int32_t quality)
{
    if (!rgb || width <= 0 || height <= 0 || width > 65500 || height > 65500)
        throw ReflectionMapJpegError("JPEG size out of range");
    // Quality is clamped rather than refused: 0 becomes 1 and 150 becomes 100.
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    EncodeState state;
    InstallErrorManager(state.err);
    if (!RunEncode(state, rgb, width, height, quality))
        throw ReflectionMapJpegError(state.err.message[0] ? state.err.message : "JPEG encoding failed");
    // Copied out because the state frees its buffer on return.
    return std::vector<uint8_t>(state.buffer, state.buffer + state.bufferSize);
}

} // namespace ReflectionMapJpeg

} // namespace didora
