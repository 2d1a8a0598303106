#pragma once
// The byte form of a parameter map as it travels between the program and
// the plug-in (and as the plug-in stores it with the host): entries back to
// back, no header, count or terminator; an empty map is an empty blob.
//
// Entry (little-endian): 0 key (signed 32-bit four-character code), 4
// length of the data (signed 32-bit), 8 kind (unsigned 8-bit), 9 data.
//   kind 0 text     UTF-8 bytes and one zero byte     length = bytes + 1
//   kind 1 double   IEEE 754, 8 bytes                 8
//   kind 2 integer  signed 32-bit                     4
//   kind 3 boolean  signed 32-bit, 1 or 0             4
// The next entry starts at 9 + length.
//
// This header is the Qt-free core both sides share: a reader that never
// reads past the blob and a writer with the growth rule of the format. The
// program's map conversion is ParameterBlob.h.
//
// A blob is the peer's bytes: an entry whose length is negative or runs past
// the end ends the walk (nothing of it is used); a text of length 0 is
// empty; a double or integer entry shorter than its value is skipped.

#include "ipc/WireFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace didora::blob {

enum Kind : uint8_t { kText = 0, kDouble = 1, kInteger = 2, kBoolean = 3 };

constexpr size_t kEntryHeader = 9;

struct Entry {
    int32_t key = 0;
    int32_t length = 0;
    uint8_t kind = 0;
    const uint8_t* data = nullptr; ///< `length` bytes, all inside the blob
};

/// The entry at `position`; false at the end of the blob or when the entry
/// does not fit in it (the walk ends there). On success `position` moves to
/// the next entry.
inline bool NextEntry(const uint8_t* blob, size_t size, size_t& position, Entry& entry)
{
    if (position >= size || size - position < kEntryHeader)
        return false;
    const uint8_t* p = blob + position;
    entry.key = wire::GetInt32(p);
    entry.length = wire::GetInt32(p + 4);
    entry.kind = p[8];
    if (entry.length < 0 || static_cast<uint64_t>(entry.length) > size - position - kEntryHeader)
        return false;
    entry.data = p + kEntryHeader;
    position += kEntryHeader + static_cast<size_t>(entry.length);
    return true;
}

/// Kind 0: the data's first length - 1 bytes up to the first zero byte.
inline std::string TextOf(const Entry& e)
{
    if (e.length <= 0)
        return std::string();
    const size_t limit = static_cast<size_t>(e.length) - 1;
    size_t n = 0;
    while (n < limit && e.data[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(e.data), n);
}

/// Kind 1; false when the entry is shorter than a double.
inline bool DoubleOf(const Entry& e, double& value)
{
    if (e.length < 8)
        return false;
    value = wire::GetDouble(e.data);
    return true;
}

/// Kinds 2 and 3; false when the entry is shorter than 4 bytes.
inline bool Int32Of(const Entry& e, int32_t& value)
{
    if (e.length < 4)
        return false;
    value = wire::GetInt32(e.data);
    return true;
}

/// Appends entries with the format's growth rule: a 4096-byte start, grown
/// to twice its length plus the entry when an entry does not fit, cut to
/// the written length at the end.
class Writer {
public:
    Writer() : m_bytes(4096) {}

    void Append(int32_t key, Kind kind, const void* data, size_t length)
    {
        const size_t need = m_position + length + kEntryHeader;
        if (m_bytes.size() < need)
            m_bytes.resize(m_bytes.size() * 2 + length + kEntryHeader);
        uint8_t* p = m_bytes.data() + m_position;
        wire::PutInt32(p, key);
        wire::PutInt32(p + 4, static_cast<int32_t>(length));
        p[8] = kind;
        if (length)
            std::memcpy(p + kEntryHeader, data, length);
        m_position += length + kEntryHeader;
    }
    void AppendText(int32_t key, const std::string& utf8)
    {
        std::string data = utf8;
        data.push_back('\0');
        Append(key, kText, data.data(), data.size());
    }
    void AppendDouble(int32_t key, double v)
    {
        uint8_t b[8];
        wire::PutDouble(b, v);
        Append(key, kDouble, b, 8);
    }
    void AppendInt32(int32_t key, Kind kind, int32_t v)
    {
        uint8_t b[4];
        wire::PutInt32(b, v);
        Append(key, kind, b, 4);
    }

    std::vector<uint8_t> Finish()
    {
        m_bytes.resize(m_position);
        return std::move(m_bytes);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

} // namespace didora::blob
