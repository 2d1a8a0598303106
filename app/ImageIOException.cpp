/*
 * Turns failure codes, library codes and errno values into the translated `message` that handlers
 * show. System write errors pass through three steps: SystemWriteFailure looks up the errno text,
 * WriteFailure joins it to the caller's sentence, and WriteFailedWith picks the final wording.
 */
#include "app/ImageIOException.h"

#include <QCoreApplication>
#include <QObject>

#include <cerrno>
#include <cstring>

namespace didora {

ImageIOException::ImageIOException(int code, const QString& detail) : message(TextForCode(code, detail)) {}

ImageIOException::ImageIOException(const QString& text) : message(text) {}

QString ImageIOException::TextForCode(int code, const QString& detail)
{
    switch (code) {
    case UnsupportedFormat:
        return QObject::tr("Unsupported image format.");
    case FileBusy:
        return QObject::tr("Error reading image. Another process may be working on the image.");
    case IoError:
        return QObject::tr("Image IO Error.");
    case CorruptImage:
        return QObject::tr("The image may be corrupt.");
    case NotRgb:
        return QObject::tr("Only 3 channel RGB images are supported.");
    case UnsupportedBitDepth:
        return QObject::tr("Unsupported bit depth.");
    case CompressionUnsupported:
        return QObject::tr("Image Compression not supported on this version of Windows. Please update WIC library");
    case WriteFailed:
        return QObject::tr("Unable to write image. Please make sure it is not open in another application. %1")
            .arg(detail);
    default:
        return QObject::tr("General ImageIO error.");
    }
}

ImageIOException ImageIOException::WriteFailure(const char* text, long code, const QString& reason, int systemError)
{
    // The lookup happens at run time, so callers mark `text` with QT_TRANSLATE_NOOP in this same
    // context; it needs a "%1" for the code to appear.
    QString detail = QCoreApplication::translate("ImageIO", text).arg(static_cast<qlonglong>(code));
    if (!reason.isEmpty()) {
        detail += QLatin1Char(' ') + reason;
        // With code 28 and reason "No space left on device", `detail` ends as "Error code: 28. No
        // space left on device."; a reason already closed by "." or "?" gains nothing.
        if (!detail.endsWith(QLatin1Char('.')) && !detail.endsWith(QLatin1Char('?')))
            detail += QLatin1Char('.');
    }
    return WriteFailedWith(detail, systemError);
}

ImageIOException ImageIOException::WriteFailedWith(const QString& detail, int systemError)
{
    // The text constructor is used here because the WriteFailed code would bring the advice back.
    if (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG)
        return ImageIOException(QObject::tr("Unable to write image. %1").arg(detail));
    return ImageIOException(WriteFailed, detail);
}

ImageIOException ImageIOException::SystemWriteFailure(const char* text, int error)
{
    return WriteFailure(text, error, SystemErrorText(error), error);
}

QString ImageIOException::SystemErrorText(int error)
{
    // The empty result makes WriteFailure leave out the reason sentence.
    if (error == 0)
        return QString();
    char buffer[256] = {};
    // The GNU form returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(error, buffer, sizeof(buffer));
    // QString copies the bytes, so returning is fine although `buffer` ends here.
    return QString::fromLocal8Bit(text ? text : buffer);
}

} // namespace didora
