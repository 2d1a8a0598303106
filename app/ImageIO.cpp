/*
 * Loads a JPEG or TIFF file into an image buffer together with its resolution, colour profile,
 * metadata and orientation. Load picks the format by file suffix, decodes the pixels, reads the
 * metadata through the Exempi toolkit and turns the image upright when its orientation asks for
 * it. For a JPEG with a callback the metadata is read while decoding is under way, because the
 * orientation decides whether the buffer may be announced early. OutputBuffer later makes result
 * buffers in the image's sample format and needs a loaded image.
 */
#include "app/ImageIO.h"

#include "app/ImageFileHandle.h"
#include "app/ImageIOException.h"
#include "app/JpegDecoder.h"
#include "app/TiffDecoder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <exempi/xmpconsts.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace didora {

namespace {

// Closes the stream on every way out, also when the decoder throws.
struct StreamCloser {
    FILE* stream = nullptr;
    ~StreamCloser()
    {
        if (stream)
            std::fclose(stream);
    }
};

template <typename T>
void Rotate(const KWImageBuffer& src, KWImageBuffer& dst, int orientation)
{
    const int32_t w = src.Width();
    const int32_t h = src.Height();
    for (int32_t y = 0; y < dst.Height(); ++y) {
        T* out = dst.At<T>(dst.bounds.left, dst.bounds.top + y);
        // The output advances by three samples, so dst must have exactly 3 channels; further
        // channels of src are dropped.
        for (int32_t x = 0; x < dst.Width(); ++x, out += 3) {
            int32_t sx = 0;
            int32_t sy = 0;
            switch (orientation) {
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 6:
                // Each target pixel looks up its source. For a 4 x 3 source and orientation 6,
                // target (0, 0) takes source (0, 2) and target (2, 0) takes (0, 0): a quarter turn
                // clockwise.
                sx = y;
                sy = h - 1 - x;
                break;
            default: // 8
                sx = w - 1 - y;
                sy = x;
                break;
            }
            const T* in = src.At<T>(src.bounds.left + sx, src.bounds.top + sy);
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

} // namespace

ImageIO::ImageIO() = default;

ImageIO::~ImageIO()
{
    metadata.Clear();
}

int ImageIO::FormatForPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return FormatJpeg;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return FormatTiff;
    return FormatUnknown;
}

void ImageIO::Load(const QString& path,
                   const std::function<void(const boost::shared_ptr<KWImageBuffer>&)>& pixelsComing)
{
    const int format = FormatForPath(path);
    if (format == FormatUnknown)
        throw ImageIOException(ImageIOException::UnsupportedFormat);
    fileName = QFileInfo(path).fileName();
    bool metadataRead = false;
    std::function<void(const DecodedImage&)> allocated;
    // Only the JPEG path hands the callback to its decoder, so for a TIFF pixelsComing is never
    // called.
    if (pixelsComing && format == FormatJpeg) {
        allocated = [&](const DecodedImage& decoded) {
            ReadMetadata(path);
            metadataRead = true;
            // An image still to be turned is not announced: TurnUpright makes a new buffer, and
            // the announced one would not be the final image.
            if (orientation != 3 && orientation != 6 && orientation != 8)
                pixelsComing(decoded.image);
        };
    }
    DecodePixels(path, format, allocated);
    // Covers TIFF files, loads without a callback and a decoder that never called back.
    if (!metadataRead)
        ReadMetadata(path);
    if ((orientation == 3 || orientation == 6 || orientation == 8) && image) {
        boost::shared_ptr<KWImageBuffer> upright = TurnUpright(*image, orientation);
        if (upright) {
            image = upright;
            // The pixels are upright now, so a later user of the orientation must not turn them
            // again. When TurnUpright refuses, image and orientation both stay as they were.
            orientation = 1;
        }
    }
}

void ImageIO::DecodePixels(const QString& path, int format, const std::function<void(const DecodedImage&)>& allocated)
{
    ImageFileHandle file;
    file.Open(path);
    DecodedImage decoded;
    if (format == FormatJpeg) {
        StreamCloser stream;
        // From here the stream owns the descriptor, and the destructor of file has nothing left to
        // close.
        stream.stream = file.ReleaseAsStream();
        if (!stream.stream)
            throw ImageIOException(ImageIOException::IoError);
        decoded = JpegDecoder::Decode(stream.stream, allocated);
    } else {
        decoded = TiffDecoder::Decode(file.Release(), QFile::encodeName(path));
    }
    // The members are set only after decoding has succeeded; when a decoder throws, the previous
    // image and its values stay.
    image = decoded.image;
    pixelFormat = decoded.pixelFormat;
    dpiX = decoded.dpiX;
    dpiY = decoded.dpiY;
    tiffCompression = decoded.compression;
    // A file without a profile leaves the previous one in place.
    if (decoded.hasColorProfile) {
        colorProfile = decoded.colorProfile;
        colorProfileSize = static_cast<uint32_t>(colorProfile.size());
    }
}

namespace {

/// Takes what is written to it and drops it.
class DroppingBuffer : public std::streambuf {
protected:
    // Returning anything but end-of-file reports success, so the stream does not enter a failed
    // state.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

} // namespace

bool ImageIO::OpenToolkitSession()
{
    // Started once for the whole process and left running: files are read
    // on a worker thread while readers end on the UI thread, and a toolkit
    // ended under a running read would pull its state away.
    static const bool started = [] {
        // The toolkit writes its failures ("Host_IO::Write, write failure")
        // to the standard error stream of C++, which nothing else of the
        // program writes to; its results tell what failed, and the program
        // says that in its own words. Set once, before any toolkit call, so
        // that no thread writes there while it changes.
        static DroppingBuffer dropped;
        std::cerr.rdbuf(&dropped);
        return xmp_init();
    }();
    // C++ runs the initialiser of a local static once, with other threads waiting for it. A failed
    // start is remembered too and not tried again.
    return started;
}

void ImageIO::ReadMetadata(const QString& path)
{
    // Reset before anything can fail, so a file without readable metadata does not keep the values
    // of the one before.
    orientation = 1;
    metadata.Clear();
    if (!OpenToolkitSession())
        return;
    const QByteArray name = QFile::encodeName(path);
    XmpFilePtr file = xmp_files_open_new(name.constData(),
                                         static_cast<XmpOpenFileOptions>(XMP_OPEN_READ | XMP_OPEN_USESMARTHANDLER));
    // The second attempt scans the file for an XMP packet, which needs no handler for the format.
    if (!file)
        file = xmp_files_open_new(name.constData(),
                                  static_cast<XmpOpenFileOptions>(XMP_OPEN_READ | XMP_OPEN_USEPACKETSCANNING));
    if (!file) {
        qDebug().noquote() << QStringLiteral("Unable to open %1 for metadata").arg(path);
        return;
    }
    XmpPtr xmp = xmp_files_get_new_xmp(file);
    if (xmp) {
        metadata.Reset(xmp);
        int32_t value = 0;
        // Any number is stored as found; Load acts only on 3, 6 and 8.
        if (metadata.GetInt(NS_TIFF, "Orientation", value))
            orientation = value;
    } else if (const int error = xmp_get_error()) {
        qDebug().noquote() << QStringLiteral("ERROR: %1 for metadata").arg(error);
    }
    // Closing and freeing are separate steps in Exempi: closing ends the use of the file, freeing
    // releases the handle.
    xmp_files_close(file, XMP_CLOSE_NOOPTION);
    xmp_files_free(file);
}

boost::shared_ptr<KWImageBuffer>& ImageIO::OutputBuffer(const Rect& rect)
{
    if (!image)
        throw ImageIOException(ImageIOException::IoError);
    if (rect.IsEmpty()) {
        // An empty rect reuses the present buffer whatever its bounds, and makes one of the
        // image's size only when there is none. A non-empty rect always makes a new buffer.
        if (!outputBuffer)
            outputBuffer.reset(new KWImageBuffer(image->bounds, image->bytesPerSample, image->channels));
    } else {
        outputBuffer.reset(new KWImageBuffer(rect, image->bytesPerSample, image->channels));
    }
    return outputBuffer;
}

boost::shared_ptr<KWImageBuffer> ImageIO::TurnUpright(const KWImageBuffer& source, int orientation)
{
    // Null tells Load that nothing was turned: no turn is needed, or Rotate has no form for the
    // sample size or channel count.
    if ((orientation != 3 && orientation != 6 && orientation != 8) ||
        (source.bytesPerSample != 1 && source.bytesPerSample != 2) || source.channels < 3)
        return boost::shared_ptr<KWImageBuffer>();
    // 6 and 8 are quarter turns and swap the sides, so 6000 x 4000 becomes 4000 x 6000; 3 is a
    // half turn and keeps them.
    const bool quarter = orientation != 3;
    const int32_t w = quarter ? source.Height() : source.Width();
    const int32_t h = quarter ? source.Width() : source.Height();
    // The new buffer starts at (0, 0) whatever the source's bounds, and has the 3 channels Rotate
    // writes.
    boost::shared_ptr<KWImageBuffer> turned(new KWImageBuffer(Rect(0, 0, w, h), source.bytesPerSample, 3));
    if (source.bytesPerSample == 1)
        Rotate<uint8_t>(source, *turned, orientation);
    else
        Rotate<uint16_t>(source, *turned, orientation);
    return turned;
}

} // namespace didora
