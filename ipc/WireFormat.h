#pragma once
// Byte-level helpers for the protocol's records: every field little-endian,
// rectangles as left, right, top, bottom, buffer names in 32-byte fields.
// Encoders write every byte of a record (bytes the layout leaves unset are
// zero); decoders read only inside the record.

#include "image/core/Rect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace didora::wire {

/// Bytes of a buffer-name field.
constexpr size_t kNameField = 32;

inline void PutInt32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

inline int32_t GetInt32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

inline void PutUInt16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t GetUInt16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void PutDouble(uint8_t* p, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

inline double GetDouble(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

/// A rectangle in wire order: left, right, top, bottom.
inline void PutRect(uint8_t* p, const Rect& r)
{
    PutInt32(p, r.left);
    PutInt32(p + 4, r.right);
    PutInt32(p + 8, r.top);
    PutInt32(p + 12, r.bottom);
}

inline Rect GetRect(const uint8_t* p)
{
    Rect r;
    r.left = GetInt32(p);
    r.right = GetInt32(p + 4);
    r.top = GetInt32(p + 8);
    r.bottom = GetInt32(p + 12);
    return r;
}

/// At most 32 bytes of the name, the rest of the field zero (a name of 32
/// bytes or more has no terminator).
inline void PutName(uint8_t* p, const std::string& name)
{
    std::memset(p, 0, kNameField);
    std::memcpy(p, name.data(), name.size() < kNameField ? name.size() : kNameField);
}

/// The field's text up to its first zero byte or its 32nd byte.
inline std::string GetName(const uint8_t* p)
{
    size_t n = 0;
    while (n < kNameField && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace didora::wire
