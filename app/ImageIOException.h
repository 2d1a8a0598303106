#pragma once
// The exception of image file reading and writing. Handlers show `message`;
// what() is the standard one and says nothing useful.

#include <QString>

#include <exception>

namespace didora {

class ImageIOException : public std::exception {
public:
    /// Failure codes with fixed texts; any other code gives "General ImageIO error.".
    enum Code : int {
        UnsupportedFormat = 0,      ///< "Unsupported image format."
        FileBusy = 1,               ///< the file could not be opened
        IoError = 2,                ///< "Image IO Error."
        CorruptImage = 3,           ///< "The image may be corrupt."
        NotRgb = 4,                 ///< "Only 3 channel RGB images are supported."
        UnsupportedBitDepth = 5,    ///< "Unsupported bit depth."
        CompressionUnsupported = 6, ///< a TIFF compression this build cannot decode
        WriteFailed = 7             ///< the text carries `detail` in place of "%1"
    };

    /// `message` becomes the translated text of `code` (context "QObject");
    /// only WriteFailed uses `detail`.
    explicit ImageIOException(int code, const QString& detail = QString());
    /// `message` is `text` as it stands.
    explicit ImageIOException(const QString& text);
    ImageIOException(const ImageIOException& other) = default;
    ImageIOException& operator=(const ImageIOException& other) = default;
    ~ImageIOException() override = default;

    /// The code's text as the code constructor sets it.
    static QString TextForCode(int code, const QString& detail = QString());

    /// A WriteFailed exception whose detail is `text` translated in the
    /// context "ImageIO" with "%1" the library's or system's code, followed by
    /// `reason` (what happened, e.g. "No space left on device") when not empty.
    /// When `systemError` says the disk or the file size limit left no room
    /// (ENOSPC, EDQUOT, EFBIG), the message says only that, without the
    /// advice about other applications, which cannot help then.
    static ImageIOException WriteFailure(const char* text, long code, const QString& reason = QString(),
                                         int systemError = 0);
    /// WriteFailure with the system error `error` as code, reason and cause.
    static ImageIOException SystemWriteFailure(const char* text, int error);
    /// A WriteFailed exception with `detail`, left without the advice about
    /// other applications when `systemError` says no room was left.
    static ImageIOException WriteFailedWith(const QString& detail, int systemError);

    /// The system's text for an errno value; empty for 0.
    static QString SystemErrorText(int error);

    QString message;
};

} // namespace didora
