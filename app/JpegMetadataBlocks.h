#pragma once
// The metadata segments of a JPEG file (APP1..APP15 and COM) and the edits a
// saved file needs when they are carried over from the file that was read:
// the EXIF thumbnail goes (it shows the picture before the effect), the EXIF
// orientation follows the pixels that are written, and the resolution record
// of the image-resources block goes (the new file states its own).
//
// The edits work on segment payloads as libjpeg hands them over (without the
// marker and length bytes). Every offset read from a payload is checked
// against the payload's size; a payload that cannot be parsed is left as it
// is. Pure functions; any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace didora {

/// One segment: its marker code (0xE0 + n for APPn, 0xFE for COM) and payload.
struct JpegSegment {
    int marker = 0;
    QByteArray payload;
};

class JpegMetadataBlocks {
public:
    static constexpr int kApp0 = 0xE0;
    static constexpr int kApp1 = 0xE1;
    static constexpr int kApp13 = 0xED;
    static constexpr int kApp14 = 0xEE;
    static constexpr int kCom = 0xFE;
    /// The image resource that records the resolution (ResolutionInfo).
    static constexpr uint16_t kResolutionInfoResource = 0x03ED;

    /// The APPn (n >= 1) and COM segments before the first scan of the file,
    /// in file order. The JFIF/JFXX (APP0) and Adobe (APP14) segments are left
    /// out: the encoder writes its own, and a copied Adobe segment could
    /// misstate the colour transform of the new data. A structure that ends
    /// early ends the list. Throws ImageIOException FileBusy when the file
    /// cannot be opened (after the reader's retries), IoError when it is not a
    /// regular file, CorruptImage when it does not begin like a JPEG file.
    static std::vector<JpegSegment> ReadSegments(const QString& path);

    /// The segments to write into a saved file: EXIF thumbnails removed, the
    /// EXIF orientation set to `orientation` where the EXIF block states one,
    /// the resolution record dropped from the image-resources block.
    static std::vector<JpegSegment> PrepareForSave(std::vector<JpegSegment> segments, int orientation);

    /// True for an APP1 payload that holds EXIF data ("Exif\0\0" + TIFF header).
    static bool IsExif(const JpegSegment& segment);
    /// True for an APP13 payload that holds image resources ("Photoshop 3.0\0").
    static bool IsImageResources(const JpegSegment& segment);

    /// Unlinks the second image directory (the thumbnail) of an EXIF payload
    /// and blanks the thumbnail's bytes and directory; a thumbnail at the end
    /// of the payload is cut off. True when a thumbnail directory was found.
    static bool RemoveExifThumbnail(QByteArray& exifPayload);
    /// Sets the Orientation entry of the first image directory. True when the
    /// entry exists and was changed or already held the value.
    static bool SetExifOrientation(QByteArray& exifPayload, int orientation);
    /// Reads the Orientation entry; 0 when there is none.
    static int ExifOrientation(const QByteArray& exifPayload);
    /// True when the EXIF payload links a second image directory.
    static bool HasExifThumbnail(const QByteArray& exifPayload);
    /// Removes every resource `id` from an image-resources payload. True when
    /// one was removed; a payload that does not parse is left unchanged.
    static bool RemoveImageResource(QByteArray& payload, uint16_t id);
    /// True when the image-resources payload holds resource `id`.
    static bool HasImageResource(const QByteArray& payload, uint16_t id);
};

} // namespace didora
