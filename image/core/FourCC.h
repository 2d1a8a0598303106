#pragma once
// Four-character codes name parameters, enumerated values and effects.
// The first character sits in the high byte: FourCC("FiMO") == 1181306191.

#include <cstdint>
#include <string>

namespace didora {

constexpr int32_t FourCC(const char (&s)[5])
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(s[3])));
}

/// The four characters of a code, high byte first (for messages and tests).
inline std::string FourCCToString(int32_t code)
{
    const uint32_t u = static_cast<uint32_t>(code);
    std::string s(4, ' ');
    s[0] = static_cast<char>((u >> 24) & 0xff);
    s[1] = static_cast<char>((u >> 16) & 0xff);
    s[2] = static_cast<char>((u >> 8) & 0xff);
    s[3] = static_cast<char>(u & 0xff);
    return s;
}

static_assert(FourCC("FiMO") == 1181306191, "four-character code layout");
static_assert(FourCC("FSad") == 1179869540, "four-character code layout");

} // namespace didora
