#pragma once
// A render's source whose pixels are still being written when the render
// begins (a file decoded on another thread while the effect prepares what
// depends on the selection alone). Whoever reads a pixel of such a source
// waits for it first; the writer says once that it is done, and whether the
// pixels are all there.
//
// Threads: Arrive on the writing thread, Wait and Arrived on any; Wait
// returns once Arrive has been called, with what it said. Arrive is called
// once; later calls change nothing.

#include "effects/framework/core/AbortTester.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace didora {

class SourceArrival {
public:
    /// The writer is done: the pixels are all there (`complete`), or they
    /// never will be (the file turned out to be damaged, memory ran out).
    void Arrive(bool complete)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_arrived)
                return;
            m_arrived = true;
            m_complete = complete;
        }
        m_changed.notify_all();
    }

    /// Waits until Arrive has been called; true when the pixels are complete.
    /// With `abort`, the wait looks at it now and then and leaves with its
    /// exception (RenderAbortException) once it is set.
    bool Wait(AbortTester* abort = nullptr) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_arrived) {
            if (abort) {
                lock.unlock();
                abort->ThrowIfAborted();
                lock.lock();
                if (m_arrived)
                    break;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        }
        return m_complete;
    }

    /// Whether Arrive has been called.
    bool Arrived() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrived;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_complete = false;
};

} // namespace didora
