#pragma once
// Writes ZIP archives into memory: the build's payload packer uses it, and
// tests make archives of every shape with it, broken ones included (names
// as given, declared sizes and checksums that lie, links, other hosts).
//
// Entries are stored or deflated, in the order added; each carries its
// modification time as an MS-DOS date (local time) and as a Unix time stamp
// ("UT" extra field). No ZIP64: an archive stays below 4 GiB.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace didora::setup {

struct ZipWriterEntry {
    std::string name; ///< bytes as stored; folders end with "/"
    std::string data;
    bool deflate = true;
    /// Host system of "version made by": 3 Unix (attributes hold the mode in
    /// the high 16 bits), 0 MS-DOS (attribute bits only).
    unsigned hostSystem = 3;
    uint32_t externalAttributes = 0;
    int64_t modificationTime = 0;         ///< seconds since 1970, UTC
    bool encrypted = false;               ///< only the flag: the data is not encrypted
    std::optional<uint32_t> declaredSize; ///< in place of the true uncompressed size
    std::optional<uint32_t> declaredCrc;  ///< in place of the true checksum

    /// External attributes of a Unix entry with `mode` (type and permission
    /// bits), with the matching MS-DOS folder and read-only bits.
    static uint32_t UnixAttributes(mode_t mode);
};

class ZipWriter {
public:
    /// Deflate level 1 (fast) to 9 (small); 6 by default.
    explicit ZipWriter(int level = 6) : m_level(level) {}
    /// Adds an entry; false when the archive would pass 4 GiB or 65,535
    /// entries.
    bool Add(const ZipWriterEntry& entry);
    /// The archive's bytes (the central directory is written now).
    std::string Finish();

private:
    struct Central {
        ZipWriterEntry entry;
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint16_t method = 0;
        uint16_t dosTime = 0;
        uint16_t dosDate = 0;
        uint32_t offset = 0;
    };
    static void PutHeader(std::string& out, const Central& c, const ZipWriterEntry& e);

    int m_level;
    std::string m_bytes;
    std::vector<Central> m_central;
};

} // namespace didora::setup
