#pragma once
// Peak resident memory per benchmark (Linux). The benchmarks run under the
// program's heap policy for large blocks, so what they report is what the
// program would hold.

#include "image/core/LargeBlock.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace didora {
namespace bench {

/// Applies the program's heap policy, returns freed heap to the system and
/// resets the kernel's record of the peak resident set, so the next
/// PeakResidentMegabytes belongs to what runs in between.
inline void ResetPeakMemory()
{
    ReturnLargeBlocksWhenFreed();
    KeepFreedLargeBlocks();
    ReleaseKeptLargeBlocks();
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

/// The peak resident set since the last ResetPeakMemory (or since start).
inline double PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0; // kilobytes
    }
    return 0.0;
}

} // namespace bench
} // namespace didora
