/*
 * Builds small JPEG metadata payloads and test images in memory, and reads written files back so
 * that tests can compare them. Payloads made by the two builders go into a JPEG as marker and
 * payload pairs, and the segment walker returns pairs of the same form, so its output can be
 * spliced into another JPEG. Payload filtering and quantization table lookup both rest on that
 * walker. XMP is instead read through the Exempi library from a file on disk. The functions share
 * no state of their own.
 */
#include "app/tests/WriteTestSupport.h"

#include <QDir>
#include <QFile>

#include <exempi/xmp.h>

#include <algorithm>
#include <cstdlib>

namespace didora {
namespace testing {

namespace {

void Put16(QByteArray& b, uint16_t v, bool big)
{
    if (big) {
        b.append(char(v >> 8));
        b.append(char(v & 0xFF));
    } else {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    }
}

void Put32(QByteArray& b, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(big ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF));
}

// Appends one 12-byte IFD entry. The last four bytes hold either the value itself or, when the
// data is larger than that, an offset counted from the start of the TIFF header.
void Entry(QByteArray& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value, bool big)
{
    Put16(b, tag, big);
    Put16(b, type, big);
    Put32(b, count, big);
    // A single SHORT fills the first two bytes of the value field in either byte order, so
    // orientation 6 in big-endian is 00 06 00 00. Writing it as a 32-bit number would put the 6 in
    // the wrong half.
    if (type == 3 && count == 1) {
        Put16(b, static_cast<uint16_t>(value), big);
        Put16(b, 0, big);
    } else {
        Put32(b, value, big);
    }
}

} // namespace

// An orientation of 0 leaves out that entry, and an empty thumbnail leaves out IFD1.
QByteArray ExifPayload(int orientation, const QByteArray& thumbnail, bool big)
{
    // TIFF header, IFD0 at 8.
    QByteArray t;
    t.append(big ? "MM" : "II", 2);
    Put16(t, 42, big);
    Put32(t, 8, big);
    const uint16_t count0 = orientation != 0 ? 2 : 1;
    // An IFD takes a 2-byte count, 12 bytes per entry and a 4-byte link to the next IFD. With an
    // orientation, IFD0 ends at 8 + 2 + 24 + 4 = 38, so the make string is at 38, IFD1 at 46 and
    // the thumbnail at 76. The appends below must keep this order and these sizes.
    const uint32_t ifd0End = 8 + 2 + 12 * count0 + 4;
    const uint32_t makeAt = ifd0End;                      // "TestCam\0" (8 bytes)
    const uint32_t ifd1At = thumbnail.isEmpty() ? 0 : makeAt + 8;
    const uint32_t ifd1End = ifd1At + 2 + 12 * 2 + 4;
    Put16(t, count0, big);
    Entry(t, 0x010F, 2, 8, makeAt, big); // Make
    if (orientation != 0)
        Entry(t, 0x0112, 3, 1, static_cast<uint32_t>(orientation), big);
    // A link of 0 ends the IFD chain when there is no thumbnail.
    Put32(t, ifd1At, big);
    t.append("TestCam", 8);
    if (!thumbnail.isEmpty()) {
        Put16(t, 2, big);
        Entry(t, 0x0201, 4, 1, ifd1End, big);
        Entry(t, 0x0202, 4, 1, static_cast<uint32_t>(thumbnail.size()), big);
        Put32(t, 0, big);
        t.append(thumbnail);
    }
    // The prefix is added last because the offsets count from the TIFF header, not from the start
    // of the payload.
    return QByteArray("Exif\0\0", 6) + t;
}

QByteArray ImageResourcesPayload(const QList<QPair<uint16_t, QByteArray>>& blocks)
{
    QByteArray p("Photoshop 3.0\0", 14);
    for (const auto& block : blocks) {
        p.append("8BIM", 4);
        Put16(p, block.first, true);
        p.append('\0'); // empty name
        p.append('\0'); // padding to even
        // The size field holds the unpadded length: a 3-byte block records 3 but takes up 4 bytes,
        // as blocks start on even offsets.
        Put32(p, static_cast<uint32_t>(block.second.size()), true);
        p.append(block.second);
        if (block.second.size() % 2)
            p.append('\0');
    }
    return p;
}

std::vector<QPair<int, QByteArray>> SegmentsOf(const QByteArray& jpeg)
{
    std::vector<QPair<int, QByteArray>> out;
    const auto* d = reinterpret_cast<const uint8_t*>(jpeg.constData());
    // Skips the two-byte start-of-image marker.
    int i = 2;
    while (i + 4 <= jpeg.size() && d[i] == 0xFF) {
        const int marker = d[i + 1];
        // Compressed image data follows the start-of-scan marker and has no segment lengths to
        // step by, so the walk ends there.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // The stored length counts its own two bytes but not the marker, hence the payload of
        // length - 2 and the step of 2 + length.
        const int length = (d[i + 2] << 8) | d[i + 3];
        out.push_back(qMakePair(marker, jpeg.mid(i + 4, length - 2)));
        i += 2 + length;
    }
    return out;
}

// Each payload must be at most 65533 bytes, since the 16-bit length field also counts itself.
QByteArray WithSegments(const QByteArray& jpeg, const std::vector<QPair<int, QByteArray>>& segments)
{
    int at = 2;
    const auto* d = reinterpret_cast<const uint8_t*>(jpeg.constData());
    // A leading APP0 segment stays first and the new ones go after it. With a stored length of 16
    // the insertion point is 4 + 16 = 20.
    if (jpeg.size() > 6 && d[2] == 0xFF && d[3] == 0xE0)
        at = 4 + ((d[4] << 8) | d[5]);
    QByteArray inserted;
    for (const auto& s : segments) {
        inserted.append(char(0xFF));
        inserted.append(char(s.first));
        const int length = s.second.size() + 2;
        inserted.append(char(length >> 8));
        inserted.append(char(length & 0xFF));
        inserted.append(s.second);
    }
    return jpeg.left(at) + inserted + jpeg.mid(at);
}

QList<QByteArray> PayloadsOf(const QByteArray& jpeg, int marker, const QByteArray& prefix)
{
    QList<QByteArray> out;
    for (const auto& s : SegmentsOf(jpeg)) {
        if (s.first == marker && s.second.startsWith(prefix))
            out << s.second;
    }
    return out;
}

// Returns a null string when the library fails to start, the file can't be opened or the property
// is absent.
QString XmpPropertyOf(const QString& path, const char* schema, const char* name)
{
    if (!xmp_init())
        return QString();
    QString result;
    const QByteArray file = QFile::encodeName(path);
    XmpFilePtr f = xmp_files_open_new(file.constData(),
                                      static_cast<XmpOpenFileOptions>(XMP_OPEN_READ | XMP_OPEN_USESMARTHANDLER));
    if (f) {
        XmpPtr xmp = xmp_files_get_new_xmp(f);
        if (xmp) {
            XmpStringPtr value = xmp_string_new();
            uint32_t options = 0;
            if (xmp_get_property(xmp, schema, name, value, &options))
                result = QString::fromUtf8(xmp_string_cstr(value));
            // The text has already been copied into the result, so the library's string can be
            // freed.
            xmp_string_free(value);
            xmp_free(xmp);
        }
        xmp_files_close(f, XMP_CLOSE_NOOPTION);
        xmp_files_free(f);
    }
    xmp_terminate();
    return result;
}

std::vector<int> FirstQuantizationTable(const QByteArray& jpeg)
{
    for (const auto& s : SegmentsOf(jpeg)) {
        // One byte for precision and table id plus 64 one-byte values make 65. The values are
        // returned in the order stored, which in JPEG is zigzag.
        if (s.first != 0xDB || s.second.size() < 65)
            continue;
        const auto* p = reinterpret_cast<const uint8_t*>(s.second.constData());
        const bool sixteen = (p[0] >> 4) != 0;
        std::vector<int> table;
        for (int k = 0; k < 64; ++k)
            table.push_back(sixteen ? (p[1 + 2 * k] << 8) | p[2 + 2 * k] : p[1 + k]);
        return table;
    }
    return {};
}

QStringList FolderEntries(const QString& folder)
{
    // Hidden and system entries are listed too, so leftover files show up, and sorting by name
    // gives a predictable order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Returns the largest absolute difference over the first three channels, or -1 if the images can't
// be compared. Differences in further channels go unnoticed.
int MaxSampleDifference(const KWImageBuffer& a, const KWImageBuffer& b)
{
    if (!(a.bounds == b.bounds) || a.bytesPerSample != b.bytesPerSample || a.channels < 3 || b.channels < 3)
        return -1;
    int worst = 0;
    for (int32_t y = a.bounds.top; y < a.bounds.bottom; ++y) {
        for (int32_t x = a.bounds.left; x < a.bounds.right; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int va = a.bytesPerSample == 1 ? *a.At<uint8_t>(x, y, c) : *a.At<uint16_t>(x, y, c);
                const int vb = b.bytesPerSample == 1 ? *b.At<uint8_t>(x, y, c) : *b.At<uint16_t>(x, y, c);
                worst = std::max(worst, std::abs(va - vb));
            }
        }
    }
    return worst;
}

boost::shared_ptr<KWImageBuffer> PatternImage(int width, int height, int bytesPerSample, int channels)
{
    boost::shared_ptr<KWImageBuffer> image(new KWImageBuffer(Rect(0, 0, width, height), bytesPerSample, channels));
    // 16-bit samples run from 0 to 32768, not 65535.
    const int max = bytesPerSample == 1 ? 255 : 32768;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Ramps run across, down and diagonally, so flips and swapped channels tend to show.
            // At width 5 in 8 bits, x = 2 gives 2 * 255 / 4 = 127. The lower limit of 1 avoids
            // dividing by zero when a side is one pixel.
            const int v[3] = {x * max / std::max(1, width - 1), y * max / std::max(1, height - 1),
                              (x + y) * max / std::max(1, width + height - 2)};
            for (int c = 0; c < channels; ++c) {
                // Channels after the third are filled with the maximum.
                const int value = c < 3 ? v[c] : max;
                if (bytesPerSample == 1)
                    *image->At<uint8_t>(x, y, c) = static_cast<uint8_t>(value);
                else
                    *image->At<uint16_t>(x, y, c) = static_cast<uint16_t>(value);
            }
        }
    }
    return image;
}

} // namespace testing
} // namespace didora
