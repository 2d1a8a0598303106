/*
 * Collects the metadata segments in front of a JPEG's scan and edits two kinds of them for saving.
 * EXIF payloads are changed in place through a bounds-checked view of their TIFF structure;
 * image-resource payloads are split into blocks and rebuilt without the unwanted ones.
 * ReadSegments supplies the list and PrepareForSave runs the edits over it, removing the EXIF
 * thumbnail before setting the orientation. Each edit builds its own view, because removing a
 * thumbnail can shorten the payload. Metadata an editor cannot parse makes it return false instead
 * of throwing.
 */
#include "app/JpegMetadataBlocks.h"

#include "app/ImageFileHandle.h"
#include "app/ImageIOException.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace didora {

namespace {

/// Segments kept from one file, in bytes; later ones are passed over.
constexpr int64_t kMaxKeptBytes = int64_t(16) << 20;

// Spelled out character by character so that the array is exactly the bytes to compare, without
// the terminator a string literal would add.
const char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
const char kResourcesSignature[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
// TIFF offsets count from the byte after this signature, so each access to the payload adds this
// to the offset.
constexpr int kExifHeader = 6;

constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagStripOffsets = 0x0111;
constexpr uint16_t kTagStripByteCounts = 0x0117;
constexpr uint16_t kTagThumbnailOffset = 0x0201;
constexpr uint16_t kTagThumbnailLength = 0x0202;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

/// The TIFF structure inside an EXIF payload; offsets are relative to the
/// TIFF header, every access is checked.
class ExifView {
public:
    // On an early return m_size stays 0, so every read and write is refused. A payload needs at
    // least 14 bytes: the 6-byte signature and the 8-byte TIFF header (byte order, magic number,
    // first directory's offset).
    explicit ExifView(QByteArray& payload) : m_payload(payload)
    {
        if (payload.size() < kExifHeader + 8 || std::memcmp(payload.constData(), kExifSignature, 6) != 0)
            return;
        const char* t = payload.constData() + kExifHeader;
        if (t[0] == 'I' && t[1] == 'I')
            m_little = true;
        else if (t[0] == 'M' && t[1] == 'M')
            m_little = false;
        else
            return;
        // Set before the magic number is read, since U16 checks its offset against m_size.
        m_size = payload.size() - kExifHeader;
        uint16_t magic = 0;
        m_valid = true;
        if (!U16(2, magic) || magic != 42)
            m_valid = false;
    }

    bool Valid() const { return m_valid; }
    int64_t Size() const { return m_size; }

    // Offsets are 64-bit so that adding to a 32-bit offset from the file cannot wrap past the
    // check. On failure `value` is left as it was.
    bool U16(int64_t offset, uint16_t& value) const
    {
        if (offset < 0 || offset + 2 > m_size)
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(m_payload.constData() + kExifHeader + offset);
        // The bytes 01 12 give 0x0112 in big-endian order and 0x1201 in little-endian order.
        value = m_little ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
        return true;
    }
    bool U32(int64_t offset, uint32_t& value) const
    {
        if (offset < 0 || offset + 4 > m_size)
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(m_payload.constData() + kExifHeader + offset);
        value = m_little ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
                         : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
        return true;
    }
    bool SetU16(int64_t offset, uint16_t value)
    {
        if (offset < 0 || offset + 2 > m_size)
            return false;
        // The non-const data() detaches a shared QByteArray first, so other copies of the payload
        // keep their bytes.
        char* p = m_payload.data() + kExifHeader + offset;
        p[m_little ? 0 : 1] = static_cast<char>(value & 0xFF);
        p[m_little ? 1 : 0] = static_cast<char>(value >> 8);
        return true;
    }
    bool SetU32(int64_t offset, uint32_t value)
    {
        if (offset < 0 || offset + 4 > m_size)
            return false;
        char* p = m_payload.data() + kExifHeader + offset;
        for (int i = 0; i < 4; ++i) {
            const int shift = 8 * i;
            // Byte i counts from the least significant one; big-endian order stores it at the
            // mirrored place, 3 - i.
            p[m_little ? i : 3 - i] = static_cast<char>((value >> shift) & 0xFF);
        }
        return true;
    }
    // Zeroes [from, to) after clamping it to the TIFF data; an empty or reversed range does
    // nothing. The size stays the same, so other offsets remain valid.
    void Blank(int64_t from, int64_t to)
    {
        from = std::max<int64_t>(from, 0);
        to = std::min(to, m_size);
        if (from < to)
            std::memset(m_payload.data() + kExifHeader + from, 0, static_cast<size_t>(to - from));
    }

    /// The first directory's offset and entry count; false when it does not fit.
    bool Directory(int64_t offset, uint16_t& count) const
    {
        // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next
        // directory. With 2 entries at offset 8 it needs 8 + 2 + 24 + 4 = 38 bytes.
        return U16(offset, count) && offset + 2 + 12 * int64_t(count) + 4 <= m_size;
    }
    bool FirstDirectory(int64_t& offset, uint16_t& count) const
    {
        uint32_t o = 0;
        // The validity test matters here: a payload with a wrong magic number still has a nonzero
        // m_size, so U32 alone would accept it.
        if (!m_valid || !U32(4, o))
            return false;
        offset = o;
        return Directory(offset, count);
    }
    /// The value of an entry of type SHORT or LONG with count 1.
    bool EntryValue(int64_t entry, uint32_t& value) const
    {
        uint16_t type = 0;
        uint32_t count = 0;
        if (!U16(entry + 2, type) || !U32(entry + 4, count) || count != 1)
            return false;
        // A SHORT fills only the first two of the four value bytes. Read as a LONG in big-endian
        // order, the value 6 would come out as 0x00060000.
        if (type == kTypeShort) {
            uint16_t v = 0;
            if (!U16(entry + 8, v))
                return false;
            value = v;
            return true;
        }
        return type == kTypeLong && U32(entry + 8, value);
    }

private:
    // Held by reference: the payload must outlive the view, and the view must not be used after
    // the payload is resized, as m_size is taken once.
    QByteArray& m_payload;
    int64_t m_size = 0;
    bool m_little = true;
    bool m_valid = false;
};

/// The entry of `tag` in the directory at `dir`, or -1.
int64_t FindEntry(const ExifView& view, int64_t dir, uint16_t count, uint16_t tag)
{
    // The first match wins if a tag is repeated.
    for (uint16_t i = 0; i < count; ++i) {
        const int64_t entry = dir + 2 + 12 * int64_t(i);
        uint16_t t = 0;
        if (view.U16(entry, t) && t == tag)
            return entry;
    }
    return -1;
}

// Half-open span of offsets relative to the TIFF header.
struct Range {
    int64_t from;
    int64_t to;
};

/// Reads exactly `n` bytes; false at the end of the file.
bool ReadExactly(QFile& file, char* data, int64_t n)
{
    return n == 0 || file.read(data, n) == n;
}

/// The resource blocks of an image-resources payload, or false when the
/// payload does not parse. Each block is [start, end) with its id.
struct ResourceBlock {
    // Starts at the block's signature and ends after its padding, so copying the span carries the
    // block over whole.
    int64_t start;
    int64_t end;
    uint16_t id;
};

// On failure `blocks` may already hold the blocks found before the damage; callers must look at
// the result first.
bool ParseResources(const QByteArray& payload, std::vector<ResourceBlock>& blocks)
{
    const int64_t size = payload.size();
    if (size < 14 || std::memcmp(payload.constData(), kResourcesSignature, 14) != 0)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData());
    int64_t pos = 14;
    while (pos < size) {
        const int64_t start = pos;
        // The least that must be left: signature, id and the name's length byte.
        if (pos + 4 + 2 + 1 > size)
            return false;
        pos += 4; // signature, normally "8BIM"
        const uint16_t id = static_cast<uint16_t>((p[pos] << 8) | p[pos + 1]);
        pos += 2;
        const int64_t nameLength = p[pos];
        // The length byte counts towards the padding: a name of 3 characters takes 4 bytes, one of
        // 4 takes 6, and an empty one 2.
        pos += (1 + nameLength + 1) & ~int64_t(1); // Pascal string padded to an even length
        if (pos + 4 > size)
            return false;
        const int64_t dataLength =
            (int64_t(p[pos]) << 24) | (int64_t(p[pos + 1]) << 16) | (int64_t(p[pos + 2]) << 8) | int64_t(p[pos + 3]);
        pos += 4;
        // Odd data are padded to an even length, 5 bytes taking 6; the stored length does not
        // include the padding.
        const int64_t end = pos + ((dataLength + 1) & ~int64_t(1));
        // The padding byte of the last block is sometimes missing.
        if (pos + dataLength > size)
            return false;
        // Clamping lets a last block without its padding end exactly at `size`, which also ends
        // the loop.
        pos = std::min(end, size);
        blocks.push_back(ResourceBlock {start, pos, id});
    }
    return true;
}

} // namespace

std::vector<JpegSegment> JpegMetadataBlocks::ReadSegments(const QString& path)
{
    ImageFileHandle handle;
    handle.Open(path);
    QFile file;
    // The descriptor changes owner here. Once opened, the QFile closes it; if opening fails, it
    // has to be closed by hand.
    const int fd = handle.Release();
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ImageIOException(ImageIOException::FileBusy);
    }

    std::vector<JpegSegment> segments;
    uint8_t head[2] = {0, 0};
    if (!ReadExactly(file, reinterpret_cast<char*>(head), 2) || head[0] != 0xFF || head[1] != 0xD8)
        throw ImageIOException(ImageIOException::CorruptImage);
    // After the start marker the walk is as lenient as the decoder: stray
    // bytes between segments are skipped, and a structure that ends early
    // ends the list (the pixels were read already; only metadata is sought).
    int64_t kept = 0;
    for (;;) {
        char c = 0;
        do {
            if (!file.getChar(&c))
                return segments;
        } while (static_cast<uint8_t>(c) != 0xFF);
        // A marker may be preceded by several 0xFF fill bytes; the first other byte is its code.
        do {
            if (!file.getChar(&c))
                return segments;
        } while (static_cast<uint8_t>(c) == 0xFF);
        const int marker = static_cast<uint8_t>(c);
        if (marker == 0xD9 || marker == 0xDA)
            break; // end of image, start of scan: no metadata follows
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0x00)
            continue; // markers without a length, stuffed bytes
        uint8_t length[2] = {0, 0};
        if (!ReadExactly(file, reinterpret_cast<char*>(length), 2))
            return segments;
        // The stored length includes its own two bytes, so a payload has at most 65533 bytes, and
        // a stored 0 or 1 is damage.
        const int64_t payloadLength = ((int64_t(length[0]) << 8) | length[1]) - 2;
        if (payloadLength < 0)
            return segments;
        // APP0 is left out because the encoder writes its own JFIF header. APP14 is where Adobe
        // software records the colour transform of the source's coding, which need not match the
        // new file.
        const bool wanted = (marker > kApp0 && marker <= 0xEF && marker != kApp14) || marker == kCom;
        // A segment that would exceed the budget is skipped without ending the walk, so a smaller
        // one after it may still be kept.
        if (wanted && kept + payloadLength <= kMaxKeptBytes) {
            JpegSegment segment;
            segment.marker = marker;
            segment.payload.resize(static_cast<int>(payloadLength));
            // A segment cut short is dropped, not kept in part.
            if (!ReadExactly(file, segment.payload.data(), payloadLength))
                return segments;
            kept += payloadLength;
            // The size is compared first because a seek past the end of a file can succeed.
            segments.push_back(std::move(segment));
        } else if (file.pos() + payloadLength > file.size() || !file.seek(file.pos() + payloadLength)) {
            return segments;
        }
    }
    return segments;
}

std::vector<JpegSegment> JpegMetadataBlocks::PrepareForSave(std::vector<JpegSegment> segments, int orientation)
{
    for (JpegSegment& s : segments) {
        if (IsExif(s)) {
            // The result is ignored, since having no thumbnail is normal. An orientation outside
            // 1..8 leaves the stored tag unchanged.
            RemoveExifThumbnail(s.payload);
            if (orientation >= 1 && orientation <= 8)
                SetExifOrientation(s.payload, orientation);
        } else if (IsImageResources(s)) {
            // The segment stays in the list even if this was its only block and just the signature
            // remains.
            RemoveImageResource(s.payload, kResolutionInfoResource);
        }
    }
    return segments;
}

// Tests the signature only; the TIFF structure behind it may still be unusable, which the editing
// methods find out themselves.
bool JpegMetadataBlocks::IsExif(const JpegSegment& segment)
{
    return segment.marker == kApp1 && segment.payload.size() >= kExifHeader &&
           std::memcmp(segment.payload.constData(), kExifSignature, 6) == 0;
}

bool JpegMetadataBlocks::IsImageResources(const JpegSegment& segment)
{
    return segment.marker == kApp13 && segment.payload.size() >= 14 &&
           std::memcmp(segment.payload.constData(), kResourcesSignature, 14) == 0;
}

bool JpegMetadataBlocks::HasExifThumbnail(const QByteArray& exifPayload)
{
    // The view needs a non-const payload. The copy shares its bytes with the original, and as
    // nothing is written they are never duplicated.
    QByteArray copy = exifPayload;
    ExifView view(copy);
    int64_t dir = 0;
    uint16_t count = 0;
    if (!view.FirstDirectory(dir, count))
        return false;
    uint32_t next = 0;
    // A nonzero link after the first directory's entries counts as a thumbnail; the directory it
    // points to is not examined.
    return view.U32(dir + 2 + 12 * int64_t(count), next) && next != 0;
}

// Clears the link to the second directory, then blanks that directory and the image data it names,
// and cuts off what is blank at the end. Returns true once the link is cleared, even if nothing
// more could be removed.
bool JpegMetadataBlocks::RemoveExifThumbnail(QByteArray& exifPayload)
{
    ExifView view(exifPayload);
    int64_t dir0 = 0;
    uint16_t count0 = 0;
    if (!view.FirstDirectory(dir0, count0))
        return false;
    const int64_t linkAt = dir0 + 2 + 12 * int64_t(count0);
    uint32_t dir1 = 0;
    if (!view.U32(linkAt, dir1) || dir1 == 0)
        return false;
    view.SetU32(linkAt, 0);

    uint16_t count1 = 0;
    if (!view.Directory(dir1, count1))
        return true; // unlinked; the damaged directory is left as it was
    std::vector<Range> ranges;
    ranges.push_back(Range {int64_t(dir1), int64_t(dir1) + 2 + 12 * int64_t(count1) + 4});
    // The thumbnail is either one compressed stream or strips of pixels. EntryValue accepts a
    // count of 1 only, so data in several strips are unlinked but not blanked.
    const struct {
        uint16_t offsetTag;
        uint16_t lengthTag;
    } pairs[] = {{kTagThumbnailOffset, kTagThumbnailLength}, {kTagStripOffsets, kTagStripByteCounts}};
    for (const auto& pair : pairs) {
        const int64_t offsetEntry = FindEntry(view, dir1, count1, pair.offsetTag);
        const int64_t lengthEntry = FindEntry(view, dir1, count1, pair.lengthTag);
        uint32_t offset = 0;
        uint32_t length = 0;
        if (offsetEntry >= 0 && lengthEntry >= 0 && view.EntryValue(offsetEntry, offset) &&
            view.EntryValue(lengthEntry, length) && int64_t(offset) < view.Size())
            ranges.push_back(Range {int64_t(offset), std::min(int64_t(offset) + length, view.Size())});
    }
    // Blanking waits until all ranges are known, because it wipes the directory entries they are
    // read from.
    for (const Range& r : ranges)
        view.Blank(r.from, r.to);

    // Blanked ranges that reach the end of the payload are cut off.
    int64_t end = view.Size();
    // Repeats because one cut can expose another range as the new end. With a directory at
    // 100..142 and its image at 142..500 in 500 bytes, the first pass cuts to 142, the second to
    // 100, and the third finds nothing. Ranges starting below 8 are not cut, which keeps the TIFF
    // header.
    bool cut = true;
    while (cut) {
        cut = false;
        for (const Range& r : ranges) {
            if (r.from < end && r.to >= end && r.from >= 8) {
                end = r.from;
                cut = true;
            }
        }
    }
    if (end < view.Size())
        exifPayload.truncate(static_cast<int>(kExifHeader + end));
    return true;
}

int JpegMetadataBlocks::ExifOrientation(const QByteArray& exifPayload)
{
    QByteArray copy = exifPayload;
    ExifView view(copy);
    int64_t dir = 0;
    uint16_t count = 0;
    if (!view.FirstDirectory(dir, count))
        return 0;
    const int64_t entry = FindEntry(view, dir, count, kTagOrientation);
    uint32_t value = 0;
    // 0 stands for a missing or unreadable tag. A stored value is returned as it is, not limited
    // to 1..8.
    return entry >= 0 && view.EntryValue(entry, value) ? static_cast<int>(value) : 0;
}

bool JpegMetadataBlocks::SetExifOrientation(QByteArray& exifPayload, int orientation)
{
    ExifView view(exifPayload);
    int64_t dir = 0;
    uint16_t count = 0;
    if (!view.FirstDirectory(dir, count) || orientation < 0 || orientation > 0xFFFF)
        return false;
    const int64_t entry = FindEntry(view, dir, count, kTagOrientation);
    uint16_t type = 0;
    uint32_t n = 0;
    // Only an existing single SHORT is overwritten; the tag is never added, as that would move the
    // data behind it. A LONG is refused because the two bytes written would not fill its value.
    if (entry < 0 || !view.U16(entry + 2, type) || !view.U32(entry + 4, n) || type != kTypeShort || n != 1)
        return false;
    return view.SetU16(entry + 8, static_cast<uint16_t>(orientation));
}

bool JpegMetadataBlocks::HasImageResource(const QByteArray& payload, uint16_t id)
{
    std::vector<ResourceBlock> blocks;
    if (!ParseResources(payload, blocks))
        return false;
    return std::any_of(blocks.begin(), blocks.end(), [id](const ResourceBlock& b) { return b.id == id; });
}

// Removes every block with this id and keeps the others in order, byte for byte. The payload is
// replaced only if something was removed.
bool JpegMetadataBlocks::RemoveImageResource(QByteArray& payload, uint16_t id)
{
    std::vector<ResourceBlock> blocks;
    if (!ParseResources(payload, blocks))
        return false;
    // The 14-byte signature comes before the first block and has to be carried over separately.
    QByteArray rebuilt = payload.left(14);
    bool removed = false;
    for (const ResourceBlock& b : blocks) {
        if (b.id == id)
            removed = true;
        else
            rebuilt.append(payload.constData() + b.start, static_cast<int>(b.end - b.start));
    }
    if (removed)
        payload = rebuilt;
    return removed;
}

} // namespace didora
