// ImageIO: writing image files and stamping their metadata.

#include "app/ImageIO.h"

#include "app/ImageIOException.h"
#include "app/JpegEncoder.h"
#include "app/JpegMetadataBlocks.h"
#include "app/ReplacementFile.h"
#include "app/TiffEncoder.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <exempi/xmpconsts.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace didora {

namespace {

/// The system error `error` as a save failure that names what happened.
[[noreturn]] void ThrowWriteFailed(const char* text, int error)
{
    throw ImageIOException::SystemWriteFailure(text, error);
}

/// Why the toolkit could not write the file `path`: the system error a
/// write of its size would meet (EFBIG above the process's file size limit,
/// ENOSPC when the file system has not that much room left), or 0 when
/// neither tells. The toolkit reports only that a write failed; the system's
/// error is gone by the time it returns.
int MetadataWriteFailureCause(const QByteArray& path)
{
    struct stat file {};
    if (::stat(path.constData(), &file) != 0)
        return 0;
    // The new file holds the old one's bytes and at most one XMP packet more.
    const unsigned long long needed = static_cast<unsigned long long>(file.st_size) + (256u << 10);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && needed > limit.rlim_cur)
        return EFBIG;
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    struct statvfs disk {};
    if (::statvfs(folder.constData(), &disk) != 0)
        return 0;
    // The superuser may also fill the blocks kept back for it.
    const unsigned long long blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    if (blocks * disk.f_frsize < needed)
        return ENOSPC;
    return 0;
}

struct StreamCloser {
    FILE* stream = nullptr;
    ~StreamCloser()
    {
        if (stream)
            std::fclose(stream);
    }
};

} // namespace

void ImageIO::Save(const QString& sourcePath, const QString& destinationPath, const QMap<int, QVariant>& parameters,
                   boost::shared_ptr<KWImageBuffer> image, float jpegQuality)
{
    if (FormatForPath(destinationPath) == FormatUnknown)
        throw ImageIOException(ImageIOException::UnsupportedFormat);
    if (!image)
        throw ImageIOException(ImageIOException::IoError);

    ReplacementFile replacement(destinationPath);
    replacement.Create();
    const QString temporary = replacement.TemporaryPath();
    EncodeFile(image, sourcePath, temporary, jpegQuality);
    // The encoded file is complete: the pixels may go before the metadata
    // work and the rename.
    image.reset();
    WriteMetadata(temporary, parameters);
    replacement.Commit();
}

void ImageIO::EncodeFile(const boost::shared_ptr<KWImageBuffer>& image, const QString& sourcePath,
                         const QString& targetPath, float jpegQuality)
{
    const int format = FormatForPath(targetPath);
    if (format == FormatUnknown)
        throw ImageIOException(ImageIOException::UnsupportedFormat);
    if (!image)
        throw ImageIOException(ImageIOException::IoError);

    // The metadata blocks of the source go along when it is a file of the same
    // format; it is opened before anything is written, and a source that
    // cannot be opened fails the save.
    const QFileInfo source(sourcePath);
    const bool copyBlocks = !sourcePath.isEmpty() && source.exists() && FormatForPath(sourcePath) == format;
    std::vector<JpegSegment> segments;
    TiffMetadataFields fields;
    if (copyBlocks) {
        if (format == FormatJpeg)
            segments = JpegMetadataBlocks::PrepareForSave(JpegMetadataBlocks::ReadSegments(sourcePath), orientation);
        else
            fields = TiffEncoder::ReadMetadataFields(sourcePath);
    }

    const QByteArray target = QFile::encodeName(targetPath);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot initialize filestream. Error code: %1."), error);
    }

    if (format == FormatJpeg) {
        StreamCloser stream;
        stream.stream = ::fdopen(fd, "wb");
        if (!stream.stream) {
            const int error = errno;
            ::close(fd);
            ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot create filestream. Error code: %1."), error);
        }
        JpegEncoder::Options options;
        options.quality = jpegQuality;
        options.dpiX = dpiX;
        options.dpiY = dpiY;
        options.segments = std::move(segments);
        JpegEncoder::Encode(stream.stream, *image, options);
        FILE* done = stream.stream;
        stream.stream = nullptr;
        if (std::fclose(done) != 0) {
            const int error = errno;
            ThrowWriteFailed(QT_TRANSLATE_NOOP("ImageIO", "Cannot commit encoder. Error code: %1."), error);
        }
    } else {
        TiffEncoder::Options options;
        options.sourceCompression = tiffCompression;
        options.dpiX = dpiX;
        options.dpiY = dpiY;
        options.orientation = orientation;
        options.fields = std::move(fields);
        TiffEncoder::Encode(fd, target, *image, options);
    }
    pixelFormat = FilePixelFormat {image->bytesPerSample == 2 && format == FormatTiff ? 16 : 8, 3};
}

void ImageIO::WriteMetadata(const QString& path, const QMap<int, QVariant>& parameters)
{
    if (!OpenToolkitSession())
        return;
    const QByteArray name = QFile::encodeName(path);
    XmpFilePtr file = xmp_files_open_new(name.constData(),
                                         static_cast<XmpOpenFileOptions>(XMP_OPEN_FORUPDATE | XMP_OPEN_USESMARTHANDLER));
    if (!file)
        file = xmp_files_open_new(name.constData(), static_cast<XmpOpenFileOptions>(XMP_OPEN_FORUPDATE |
                                                                                     XMP_OPEN_USEPACKETSCANNING));
    if (!file)
        return;

    const QString creator = QStringLiteral("%1 %2").arg(BaseGraphicsApplication::MakerName(),
                                                        BaseGraphicsApplication::ProductFolderName());
    bool ok = metadata.SetString(NS_XAP, "CreatorTool", creator.toLocal8Bit());
    ok = metadata.SetInt(NS_TIFF, "Orientation", orientation) && ok;
    const int32_t resolutionCode = FourCC("SSrr");
    if (parameters.contains(resolutionCode)) {
        bool converted = false;
        double value = ParameterValue(parameters, resolutionCode).toDouble(&converted);
        if (!converted || !std::isfinite(value))
            value = 0.0;
        const QByteArray text = QByteArray::number(value * 10000.0, 'f', 0) + "/10000";
        ok = metadata.SetString(NS_TIFF, "XResolution", text) && ok;
        ok = metadata.SetString(NS_TIFF, "YResolution", text) && ok;
        ok = metadata.SetInt(NS_TIFF, "ResolutionUnit", 2) && ok;
    }
    // The toolkit writes the file at close: a JPEG is written anew beside
    // the temporary file and renamed over it, so the step needs about as
    // much room again as the file itself. A failed write fails the save:
    // the pixels' orientation and the XMP's would disagree otherwise.
    bool written = true;
    if (ok && metadata.Handle() && xmp_files_can_put_xmp(file, metadata.Handle()))
        written = xmp_files_put_xmp(file, metadata.Handle());
    int toolkitError = written ? 0 : xmp_get_error();
    if (!xmp_files_close(file, XMP_CLOSE_NOOPTION) && written) {
        written = false;
        toolkitError = xmp_get_error();
    }
    xmp_files_free(file);
    if (!written) {
        const int cause = MetadataWriteFailureCause(name);
        throw ImageIOException::WriteFailure(QT_TRANSLATE_NOOP("ImageIO", "Cannot write metadata. Error code: %1."),
                                             cause != 0 ? cause : toolkitError,
                                             ImageIOException::SystemErrorText(cause), cause);
    }
    if (!ok) {
        if (const int error = xmp_get_error())
            qDebug().noquote() << QStringLiteral("ERROR: %1 for metadata").arg(error);
    }
}

} // namespace didora
