/*
 * Keeps one process-wide abort flag: making an object clears it, IsAborted reports it, and
 * ThrowIfAborted turns it into a RenderAbortException that unwinds the task.
 */
#include "effects/framework/FinalRenderingAbort.h"

namespace didora {

std::atomic<bool> FinalRenderingAbort::aborted{false};

FinalRenderingAbort::FinalRenderingAbort()
{
    aborted.store(false, std::memory_order_relaxed);
}

bool FinalRenderingAbort::IsAborted()
{
    return aborted.load(std::memory_order_relaxed);
}

void FinalRenderingAbort::ThrowIfAborted()
{
    if (aborted.load(std::memory_order_relaxed))
        throw RenderAbortException();
}

} // namespace didora
