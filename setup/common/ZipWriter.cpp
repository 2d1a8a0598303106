/*
 * Builds a ZIP archive in a byte string. Add compresses one entry, appends its local header, name,
 * extra field and data to m_bytes, and remembers in m_central what the directory will need. Finish
 * then writes the central directory from that list and closes with the end record. PutHeader
 * writes the fields common to both headers, so the two copies agree.
 */
#include "setup/common/ZipWriter.h"

#include <zlib.h>

#include <ctime>
#include <sys/stat.h>

namespace didora::setup {

namespace {

// Low byte first, as ZIP requires: 0x5455 is written as 55 54. Higher bits are dropped.
void Put16(std::string& out, uint32_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void DosTime(int64_t seconds, uint16_t& time, uint16_t& date)
{
    const time_t t = time_t(seconds);
    struct tm local = {};
    localtime_r(&t, &local);
    // The format counts years from 1980, so an earlier time is raised to midnight on the first day
    // it can hold.
    if (local.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    // Seconds are halved to fit five bits, so odd ones are rounded down. 13:45:31 gives 13 << 11 |
    // 45 << 5 | 15 = 28079, and 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 22639.
    time = uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    date = uint16_t((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::string TimeStampExtra(int64_t seconds)
{
    std::string extra;
    Put16(extra, 0x5455);
    // Length of what follows: one flag byte and four time bytes. The whole field takes 9 bytes.
    Put16(extra, 5);
    extra.push_back(1); // modification time present
    Put32(extra, uint32_t(int32_t(seconds)));
    return extra;
}

bool Deflate(const std::string& data, int level, std::string& out)
{
    z_stream z = {};
    // Negative window bits give raw deflate data without the zlib header and trailer, which is
    // what a ZIP entry holds.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can complete
    // the stream.
    out.resize(deflateBound(&z, uLong(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return r == Z_STREAM_END;
}

uint16_t Flags(const ZipWriterEntry& e)
{
    uint16_t flags = e.encrypted ? 1 : 0;
    for (const char c : e.name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return flags | (1 << 11); // UTF-8 name
    }
    return flags;
}

} // namespace

// The fields the local header and the central directory share, from the
// version needed on to the extra field's length.
void ZipWriter::PutHeader(std::string& out, const Central& c, const ZipWriterEntry& e)
{
    Put16(out, 20);
    Put16(out, Flags(e));
    Put16(out, c.method);
    Put16(out, c.dosTime);
    Put16(out, c.dosDate);
    // Declared values replace the true ones in both headers. The compressed size stays true, so a
    // reader can still find the entry's data.
    Put32(out, e.declaredCrc.value_or(c.crc));
    Put32(out, c.compressedSize);
    Put32(out, e.declaredSize.value_or(c.size));
    Put16(out, uint32_t(e.name.size()));
    Put16(out, uint32_t(TimeStampExtra(e.modificationTime).size()));
}

uint32_t ZipWriterEntry::UnixAttributes(mode_t mode)
{
    // A folder of mode 040755 gives 0x41ED0010, and a read-only file of mode 0100444 gives
    // 0x81240001.
    uint32_t attributes = uint32_t(mode) << 16;
    if (S_ISDIR(mode))
        attributes |= 0x10;
    if (!(mode & S_IWUSR))
        attributes |= 0x01;
    return attributes;
}

bool ZipWriter::Add(const ZipWriterEntry& entry)
{
    if (entry.data.size() > 0xFFFFFFF0u || m_central.size() >= 0xFFFF)
        return false;
    Central c;
    c.entry = entry;
    c.entry.data = std::string(); // the central directory needs no data
    c.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), uInt(entry.data.size())));
    c.size = uint32_t(entry.data.size());
    std::string stored;
    // Deflated data is kept only if it is smaller; otherwise, or when Deflate fails, the entry is
    // stored unchanged with method 0.
    if (entry.deflate && !entry.data.empty() && Deflate(entry.data, m_level, stored) &&
        stored.size() < entry.data.size()) {
        c.method = 8;
    } else {
        stored = entry.data;
        c.method = 0;
    }
    // Tested before m_bytes is touched, so a refused entry leaves the archive as it was. The 64
    // covers the 30-byte local header and the 9-byte extra field.
    if (m_bytes.size() + stored.size() + entry.name.size() + 64 > 0xFFFFFFF0u)
        return false;
    c.compressedSize = uint32_t(stored.size());
    DosTime(entry.modificationTime, c.dosTime, c.dosDate);
    // Taken before the header is appended, because the directory must point at the header's
    // signature.
    c.offset = uint32_t(m_bytes.size());
    Put32(m_bytes, 0x04034b50);
    PutHeader(m_bytes, c, entry);
    m_bytes += entry.name;
    m_bytes += TimeStampExtra(entry.modificationTime);
    m_bytes += stored;
    m_central.push_back(std::move(c));
    return true;
}

std::string ZipWriter::Finish()
{
    const uint32_t start = uint32_t(m_bytes.size());
    for (const Central& c : m_central) {
        const ZipWriterEntry& e = c.entry;
        Put32(m_bytes, 0x02014b50);
        // The high byte names the host and the low byte the version: host 3 gives 3 << 8 | 20 =
        // 788.
        Put16(m_bytes, (e.hostSystem << 8) | 20);
        PutHeader(m_bytes, c, e);
        Put16(m_bytes, 0); // comment
        Put16(m_bytes, 0); // disk
        Put16(m_bytes, 0); // internal attributes
        Put32(m_bytes, e.externalAttributes);
        Put32(m_bytes, c.offset);
        m_bytes += e.name;
        m_bytes += TimeStampExtra(e.modificationTime);
    }
    const uint32_t size = uint32_t(m_bytes.size()) - start;
    // With no entries added, this 22-byte record is the whole archive, the form IsEmptyArchive
    // recognises.
    Put32(m_bytes, 0x06054b50);
    Put16(m_bytes, 0);
    Put16(m_bytes, 0);
    Put16(m_bytes, uint32_t(m_central.size()));
    Put16(m_bytes, uint32_t(m_central.size()));
    Put32(m_bytes, size);
    Put32(m_bytes, start);
    Put16(m_bytes, 0);
    std::string out;
    // Leaves the writer empty, so later entries start a new archive at offset 0.
    out.swap(m_bytes);
    m_central.clear();
    return out;
}

} // namespace didora::setup
