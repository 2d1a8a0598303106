#include "app/JpegDecoder.h"

#include "app/ImageIOException.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <jerror.h>
#include <jpeglib.h>

#include "app/PagePopulation.h"
#include "image/core/LargeBlock.h"
#include "image/core/ParallelFor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

bool CreateProtected(Session* s, FILE* stream, const unsigned char* bytes, size_t size)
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
    if (bytes)
        jpeg_mem_src(&s->cinfo, bytes, static_cast<unsigned long>(size));
    else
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

/// Reads every row of a strip's stream, keeping rows `keepTop` ..
/// `keepBottom` (of the strip) at `first` onwards and dropping the others
/// into `scratch`.
bool ReadStripRowsProtected(Session* s, uint8_t* first, int64_t rowBytes, JDIMENSION keepTop, JDIMENSION keepBottom,
                            uint8_t* scratch)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_decompress_struct& c = s->cinfo;
    while (c.output_scanline < c.output_height) {
        const JDIMENSION y = c.output_scanline;
        JSAMPROW rows[1] = {y >= keepTop && y < keepBottom ? first + static_cast<int64_t>(y - keepTop) * rowBytes
                                                           : scratch};
        if (jpeg_read_scanlines(&c, rows, 1) == 0)
            return false;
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

/// The layout of a sequential file with restart markers: where its scan's
/// data start, where each restart interval's data begin and end, and the
/// frame header's fields a strip's own stream changes.
struct RestartLayout {
    /// SOI and every segment up to the scan header's end, without the
    /// application and comment segments, as a strip's stream starts.
    std::vector<unsigned char> header;
    size_t heightField = 0; ///< offset of the frame height in `header`
    std::vector<size_t> intervalBegin;
    std::vector<size_t> intervalEnd;
};

/// Finds the layout of `bytes`; false for anything but one scan whose data
/// are cut by restart markers numbered in turn and followed by the end marker.
bool FindRestartLayout(const unsigned char* bytes, size_t size, RestartLayout& layout)
{
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    layout.header.assign(bytes, bytes + 2);
    size_t at = 2;
    size_t dataBegin = 0;
    while (dataBegin == 0) {
        while (at < size && bytes[at] == 0xFF && at + 1 < size && bytes[at + 1] == 0xFF)
            ++at; // fill bytes
        if (at + 4 > size || bytes[at] != 0xFF)
            return false;
        const unsigned char marker = bytes[at + 1];
        const size_t length = (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > size)
            return false;
        const bool kept = !(marker >= 0xE0 && marker <= 0xEF) && marker != 0xFE;
        if (kept) {
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
                if (length < 7)
                    return false;
                layout.heightField = layout.header.size() + 5;
            }
            layout.header.insert(layout.header.end(), bytes + at, bytes + at + 2 + length);
        }
        if (marker == 0xDA)
            dataBegin = at + 2 + length;
        at += 2 + length;
    }
    if (layout.heightField == 0)
        return false;
    // The data: 0xFF 0x00 is a data byte, 0xFF 0xFF fill, 0xFF 0xD0..0xD7 a
    // restart marker; any other marker ends the scan, and must be the end.
    size_t begin = dataBegin;
    size_t p = dataBegin;
    for (;;) {
        const void* ff = std::memchr(bytes + p, 0xFF, size - p);
        if (!ff)
            return false;
        p = static_cast<size_t>(static_cast<const unsigned char*>(ff) - bytes);
        size_t q = p + 1;
        while (q < size && bytes[q] == 0xFF)
            ++q;
        if (q >= size)
            return false;
        const unsigned char m = bytes[q];
        if (m == 0x00) {
            p = q + 1;
            continue;
        }
        layout.intervalBegin.push_back(begin);
        layout.intervalEnd.push_back(p);
        if (m >= 0xD0 && m <= 0xD7) {
            if (m != 0xD0 + (layout.intervalBegin.size() - 1) % 8)
                return false;
            begin = p = q + 1;
            continue;
        }
        return m == 0xD9;
    }
}

/// One strip's stream: the header with `height`, then `count` intervals
/// from `first` on, restart markers numbered from 0 between them.
std::vector<unsigned char> StripStream(const unsigned char* bytes, const RestartLayout& layout, uint16_t height,
                                       size_t first, size_t count)
{
    size_t length = layout.header.size() + 2;
    for (size_t i = first; i < first + count; ++i)
        length += layout.intervalEnd[i] - layout.intervalBegin[i] + 2;
    std::vector<unsigned char> stream;
    stream.reserve(length);
    stream.insert(stream.end(), layout.header.begin(), layout.header.end());
    stream[layout.heightField] = static_cast<unsigned char>(height >> 8);
    stream[layout.heightField + 1] = static_cast<unsigned char>(height & 0xFF);
    for (size_t i = first; i < first + count; ++i) {
        if (i > first) {
            stream.push_back(0xFF);
            stream.push_back(static_cast<unsigned char>(0xD0 + (i - first - 1) % 8));
        }
        stream.insert(stream.end(), bytes + layout.intervalBegin[i], bytes + layout.intervalEnd[i]);
    }
    stream.push_back(0xFF);
    stream.push_back(0xD9);
    return stream;
}

/// Decodes a single-scan sequential file whose restart markers fall at the
/// start of MCU rows in strips at once, into `image` (made for the whole
/// picture). Each strip is decoded from the restart boundary before it to
/// the one after it, so that the chroma rows the upsampling reads across
/// its edges are the picture's own: the rows kept are those the whole
/// picture's decoding gives. False, with nothing promised of `image`, when
/// the file is not of that kind or a strip cannot be decoded; the caller
/// then decodes the file row by row.
bool DecodeStripsAtOnce(const jpeg_decompress_struct& whole, const unsigned char* bytes, size_t size,
                        KWImageBuffer& image)
{
    if (whole.progressive_mode || whole.restart_interval == 0 || whole.comps_in_scan != whole.num_components ||
        whole.output_width != whole.image_width || whole.output_height != whole.image_height)
        return false;
    const int threads = AvailableThreads();
    if (threads < 2)
        return false;
    const int64_t perRow = whole.MCUs_per_row;
    const int64_t mcuRows = whole.total_iMCU_rows;
    const int64_t mcuHeight = static_cast<int64_t>(whole.max_v_samp_factor) * DCTSIZE;
    const int64_t interval = whole.restart_interval;
    if (perRow <= 0 || mcuRows <= 0 || mcuHeight <= 0)
        return false;
    // Strips start at MCU rows where a restart interval starts: multiples of
    // `step`.
    const int64_t step = interval / std::gcd(interval, perRow);
    const int64_t boundaries = mcuRows / step;
    const int64_t strips = std::min<int64_t>(boundaries, int64_t(threads) * 2);
    if (strips < 2)
        return false;
    RestartLayout layout;
    if (!FindRestartLayout(bytes, size, layout) ||
        static_cast<int64_t>(layout.intervalBegin.size()) != (mcuRows * perRow + interval - 1) / interval)
        return false;

    const int64_t height = whole.output_height;
    std::vector<char> decoded(static_cast<size_t>(strips), 0);
    const J_COLOR_SPACE space = whole.jpeg_color_space;
    ParallelFor(static_cast<int>(strips), threads, [&](int strip) {
        // Kept MCU rows r0 .. r1, decoded d0 .. d1.
        const int64_t r0 = boundaries * strip / strips * step;
        const int64_t r1 = strip + 1 == strips ? mcuRows : boundaries * (strip + 1) / strips * step;
        const int64_t d0 = r0 > 0 ? r0 - step : 0;
        const int64_t d1 = std::min(mcuRows, r1 + step);
        const int64_t top = d0 * mcuHeight;
        const int64_t bottom = std::min(height, d1 * mcuHeight);
        const size_t first = static_cast<size_t>(d0 * perRow / interval);
        const size_t last = d1 == mcuRows ? layout.intervalBegin.size() : static_cast<size_t>(d1 * perRow / interval);
        const std::vector<unsigned char> stream =
            StripStream(bytes, layout, static_cast<uint16_t>(bottom - top), first, last - first);

        Session s;
        if (!CreateProtected(&s, nullptr, stream.data(), stream.size()) || !ReadHeaderProtected(&s))
            return;
        jpeg_decompress_struct& c = s.cinfo;
        c.jpeg_color_space = space;
        c.out_color_space = JCS_EXT_RGB;
        c.scale_num = 1;
        c.scale_denom = 1;
        if (!StartProtected(&s) || c.output_components != 3 || c.output_width != whole.output_width ||
            static_cast<int64_t>(c.output_height) != bottom - top)
            return;
        std::vector<uint8_t> scratch(static_cast<size_t>(c.output_width) * 3);
        const int64_t keepTop = r0 * mcuHeight;
        const int64_t keepBottom = std::min(height, r1 * mcuHeight);
        if (ReadStripRowsProtected(&s, image.data + keepTop * image.rowBytes, image.rowBytes,
                                   static_cast<JDIMENSION>(keepTop - top), static_cast<JDIMENSION>(keepBottom - top),
                                   scratch.data()) &&
            !s.err.damaged)
            decoded[static_cast<size_t>(strip)] = 1;
    });
    return std::all_of(decoded.begin(), decoded.end(), [](char d) { return d != 0; });
}

/// A file's bytes, read whole.
class WholeFile {
public:
    WholeFile() = default;
    WholeFile(LargeArray<unsigned char> data, size_t size) : m_data(std::move(data)), m_size(size) {}
    const unsigned char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    LargeArray<unsigned char> m_data;
    size_t m_size = 0;
};

/// The first `size` bytes of the file `fd`, read in pieces at once (each
/// piece's pages backed by the thread that reads it, without clearing them
/// first); fewer when the file ends before, none when it cannot be read.
WholeFile ReadWhole(int fd, size_t size)
{
    constexpr size_t kPiece = size_t(2) << 20;
    LargeArray<unsigned char> data = MakeLargeArray<unsigned char>(size);
    const size_t pieces = (size + kPiece - 1) / kPiece;
    std::vector<size_t> got(pieces, 0);
    ParallelFor(static_cast<int>(pieces), AvailableThreads(), [&](int piece) {
        const size_t from = static_cast<size_t>(piece) * kPiece;
        const size_t length = std::min(kPiece, size - from);
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd, data.get() + from + done, length - done, static_cast<off_t>(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        got[static_cast<size_t>(piece)] = done;
    });
    // The bytes up to the first piece that came short.
    size_t read = 0;
    for (size_t piece = 0; piece < pieces; ++piece) {
        read += got[piece];
        if (got[piece] != std::min(kPiece, size - piece * kPiece))
            break;
    }
    return WholeFile(std::move(data), read);
}

} // namespace

DecodedImage JpegDecoder::Decode(FILE* stream, const std::function<void(const DecodedImage&)>& allocated)
{
    // A regular file is read whole: a file cut by restart markers is then
    // decoded in strips at once.
    WholeFile bytes;
    struct stat info {};
    if (::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size <= kMaxBytesReadWhole) {
        bytes = ReadWhole(::fileno(stream), static_cast<size_t>(info.st_size));
        if (bytes.empty())
            throw ImageIOException(ImageIOException::CorruptImage);
    }
    Session s;
    if (!CreateProtected(&s, stream, bytes.empty() ? nullptr : bytes.data(), bytes.size()))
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
    if (S_ISREG(info.st_mode) && static_cast<int64_t>(c.image_width) * c.image_height >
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
    if (allocated)
        allocated(out);
    if (!bytes.empty() && DecodeStripsAtOnce(c, bytes.data(), bytes.size(), *out.image))
        return out;
    {
        // Rows are decoded one after another on this thread; the picture's
        // memory is backed ahead of them on helpers.
        const PagePopulation backing(out.image->data,
                                     static_cast<size_t>(out.image->rowBytes) * static_cast<size_t>(c.output_height));
        if (!ReadRowsProtected(&s, out.image->data, out.image->rowBytes))
            ThrowForFatal(s);
    }
    if (s.err.damaged)
        throw ImageIOException(ImageIOException::CorruptImage);
    return out;
}

} // namespace didora
