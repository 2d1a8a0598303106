#pragma once
// Cancels background renders nobody waits for any more (setting thumbnails):
// the owner raises `aborted`; progress goes nowhere.

#include "effects/framework/ProgressAbortDelegate.h"

#include <atomic>

namespace didora {

class LowPriorityAbort : public ProgressAbortDelegate {
public:
    bool IsAborted() override { return aborted.load(std::memory_order_relaxed); }
    void SetProgress(double) override {}
    void SetBatchProgress(double) override {}

    std::atomic<bool> aborted{false};
};

} // namespace didora
