#include "image/core/DebugSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace didora {

bool IsDebuggerAttached()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

void BreakIntoDebugger()
{
    // Without a tracer SIGTRAP would end the process; only stop when someone
    // is there to catch it.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}

void DebugLog(const char* text)
{
    if (!text)
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void DebugLogString(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace didora
