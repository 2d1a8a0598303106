#pragma once
// The standalone host's image file reader: a JPEG or TIFF file into a
// three-channel KWImageBuffer of 8-bit (0..255) or 16-bit (0..32768) samples,
// remembering what a later save needs to write the result back in the same
// form (sample layout, resolution, TIFF compression, orientation, XMP), and
// the writer that does so (Save).
//
// One reader may read many files one after another; after a failed Load its
// members are partly updated and must not be relied on. Callers take a copy
// of `image`, which stays valid after the reader is gone.
//
// Threads: UI thread only; a reader is never shared between threads.

#include "app/DecodedImage.h"
#include "app/XmpMetadata.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/Rect.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>

namespace didora {

class ImageIO : public QObject {
    Q_OBJECT
public:
    /// File format codes, decided by the path's suffix alone.
    enum FileFormat : int { FormatUnknown = 0, FormatTiff = 1, FormatJpeg = 2 };

    ImageIO();
    /// Frees the metadata and closes the reader's toolkit sessions.
    ~ImageIO() override;

    /// "jpg"/"jpeg" give FormatJpeg, "tif"/"tiff" FormatTiff (any case);
    /// anything else FormatUnknown.
    static int FormatForPath(const QString& path);

    /// Reads the file. Afterwards `image`, `fileName`, `orientation`,
    /// `metadata`, `tiffCompression`, `dpiX`, `dpiY` and `pixelFormat` (and the
    /// colour profile when the file has one) describe it; pixels stored with
    /// orientation 3, 6 or 8 have been turned upright and `orientation` is 1.
    /// Throws ImageIOException (UnsupportedFormat before anything changes
    /// for an unknown suffix) or std::bad_alloc. Metadata never fails a load.
    ///
    /// With `pixelsComing`, a JPEG file's orientation is read before its
    /// pixels, and when they need no turning `pixelsComing` is called (on
    /// the loading thread) once their memory is made and before any of them
    /// is decoded, with that memory: the `image` Load ends with.
    void Load(const QString& path,
              const std::function<void(const boost::shared_ptr<KWImageBuffer>&)>& pixelsComing = {});

    /// Writes `image` to `destinationPath` as a JPEG or TIFF file (chosen by
    /// the destination's suffix) in the form of the file this reader read
    /// last: its resolution, TIFF compression and orientation, the metadata
    /// blocks of `sourcePath` (when it exists and has the same format), and
    /// the XMP of the last read stamped with the program's name, the
    /// orientation and, when `parameters` holds 'SSrr', the resolution.
    /// `jpegQuality` runs 0..1. The destination is replaced only once the new
    /// file is complete, its pixels and its metadata (through a temporary file
    /// beside it, see ReplacementFile); on any failure, the metadata step's
    /// included, it is unchanged and no temporary file remains. Throws ImageIOException
    /// (UnsupportedFormat before anything is written for an unknown suffix)
    /// or std::bad_alloc.
    void Save(const QString& sourcePath, const QString& destinationPath, const QMap<int, QVariant>& parameters,
              boost::shared_ptr<KWImageBuffer> image, float jpegQuality);

    /// The output buffer of the current image, made when needed: with an
    /// empty rectangle an existing buffer is kept, a missing one is made with
    /// the bounds, sample size and channels of `image`; a non-empty rectangle
    /// replaces it by a new buffer of that rectangle with the sample size and
    /// channels of `image`. Needs `image`. Throws std::bad_alloc.
    boost::shared_ptr<KWImageBuffer>& OutputBuffer(const Rect& rect);

    /// A copy of `source` (three channels of 1 or 2 bytes) turned upright for
    /// a TIFF/EXIF orientation: 3 a half turn, 6 a quarter turn clockwise, 8
    /// counter-clockwise. Null for any other orientation or sample size.
    /// Throws std::bad_alloc.
    static boost::shared_ptr<KWImageBuffer> TurnUpright(const KWImageBuffer& source, int orientation);

    /// Pixels of the last file read: 3 channels, R, G, B.
    boost::shared_ptr<KWImageBuffer> image;
    /// Rendered pixels of the current image (see OutputBuffer).
    boost::shared_ptr<KWImageBuffer> outputBuffer;
    /// File-name part (no folder) of the last path read.
    QString fileName;
    /// TIFF/EXIF orientation code of the last file; 1 once the pixels are upright.
    int orientation = 1;
    /// The XMP properties of the last file read.
    XmpMetadata metadata;
    /// Byte count of `colorProfile`.
    uint32_t colorProfileSize = 0;
    /// ICC profile embedded in the last file read that had one.
    QByteArray colorProfile;
    /// TIFF Compression tag of the last file; 0 for a JPEG file.
    int tiffCompression = 1;
    /// Resolution of the last file in pixels per inch.
    double dpiX = 72.0;
    double dpiY = 72.0;
    /// Sample layout of the last file as stored.
    FilePixelFormat pixelFormat;

protected:
    /// Decodes the pixels of `path` in `format` into the members above.
    void DecodePixels(const QString& path, int format, const std::function<void(const DecodedImage&)>& allocated = {});
    /// Sets `orientation` (1 when the file states none) and `metadata` from
    /// the file's XMP; problems go to the debug output only.
    void ReadMetadata(const QString& path);
    /// Encodes `image` into the file `targetPath` (created or truncated; a
    /// link is not followed), with the metadata blocks of `sourcePath`.
    void EncodeFile(const boost::shared_ptr<KWImageBuffer>& image, const QString& sourcePath,
                    const QString& targetPath, float jpegQuality);
    /// Stamps the file's XMP (see Save). A file the toolkit cannot open or
    /// hold the packet in is left as it is (the debug output says why); a
    /// write that fails throws ImageIOException WriteFailed ("Cannot write
    /// metadata", with the system's reason when one can be told, e.g. no
    /// space left), which fails the save.
    void WriteMetadata(const QString& path, const QMap<int, QVariant>& parameters);
    /// Starts the metadata toolkit (once for the whole process; it is never
    /// ended, see the definition); false when it cannot be initialised.
    static bool OpenToolkitSession();
};

} // namespace didora
