#pragma once
// Cancellation of the final render: one process-wide flag, raised by the tile
// drivers' progress proxies on the UI thread and read by worker tasks without
// a lock (a relaxed atomic is enough: a task that misses the change sees it at
// its next poll).

#include "effects/framework/core/AbortTester.h"

#include <atomic>

namespace didora {

class FinalRenderingAbort : public AbortTester {
public:
    /// Clears the flag: a driver makes one at the start of every render.
    FinalRenderingAbort();

    bool IsAborted() override;
    void ThrowIfAborted() override;

    /// Stays set, once raised, until the next FinalRenderingAbort is made.
    static std::atomic<bool> aborted;
};

} // namespace didora
