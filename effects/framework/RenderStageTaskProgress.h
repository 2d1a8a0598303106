#pragma once
// A task's own progress sink: its worker stores, the UI thread reads, without
// a lock (a stale value only delays the progress shown).

#include "image/core/ProgressUpdateSink.h"

#include <atomic>

namespace didora {

class RenderStageTaskProgress : public ProgressUpdateSink {
public:
    void SetProgress(double fraction) override { value.store(fraction, std::memory_order_relaxed); }
    double Value() const { return value.load(std::memory_order_relaxed); }

    std::atomic<double> value{0.0};
};

} // namespace didora
