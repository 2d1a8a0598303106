#include "ipc/ChannelName.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <sys/random.h>

namespace didora {

std::string MakeChannelName()
{
    uint32_t value = 0;
    size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("No random numbers for a channel name");
        }
        got += static_cast<size_t>(n);
    }
    return std::to_string(value & 0x7fffffffu);
}

bool IsValidChannelName(const std::string& name)
{
    if (name.empty() || name.size() > 10)
        return false;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace didora
