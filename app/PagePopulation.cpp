#include "app/PagePopulation.h"

#include "image/core/ParallelFor.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace didora {

namespace {

/// Chunks are huge pages: the system backs a large picture with them where it
/// can (LargeBlock.h), and a chunk then costs one request.
constexpr size_t kChunkBytes = size_t(2) << 20;
constexpr size_t kPageBytes = 4096;

} // namespace

struct PagePopulation::State {
    std::mutex mutex;
    std::condition_variable idle;
    uintptr_t begin = 0; ///< page-aligned
    uintptr_t end = 0;
    size_t next = 0; ///< the next chunk to hand out
    size_t chunks = 0;
    int running = 0;
    bool closed = false;

    /// Backs chunks until none is left or the owner has closed the state.
    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!closed && next < chunks) {
            const size_t chunk = next++;
            ++running;
            lock.unlock();
            const uintptr_t from = begin + chunk * kChunkBytes;
            const uintptr_t to = std::min(end, from + kChunkBytes);
            // Backing is a request that leaves every byte as it is; a system
            // that does not know it refuses, and the writer then faults the
            // pages in itself.
            const bool refused = ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0;
            lock.lock();
            --running;
            if (refused)
                closed = true;
            if (running == 0)
                idle.notify_all();
        }
    }
};

PagePopulation::PagePopulation(void* data, size_t bytes)
{
    if (!data || bytes < kMinBytes)
        return;
    const int helpers = AvailableThreads() - 1;
    if (helpers < 1)
        return;
    auto state = std::make_shared<State>();
    // Whole pages inside the block only: the pages at its edges may hold
    // other data, and the writer backs them itself.
    const uintptr_t first = reinterpret_cast<uintptr_t>(data);
    state->begin = (first + kPageBytes - 1) / kPageBytes * kPageBytes;
    state->end = (first + bytes) / kPageBytes * kPageBytes;
    if (state->end <= state->begin)
        return;
    state->chunks = (state->end - state->begin + kChunkBytes - 1) / kChunkBytes;
    HelperPool& pool = CurrentHelperPool();
    for (int i = 0; i < helpers; ++i) {
        // A helper that starts after the owner is gone finds the state closed.
        if (!pool.Start([state] { state->Work(); }))
            break;
    }
    m_state = std::move(state);
}

PagePopulation::~PagePopulation()
{
    if (!m_state)
        return;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->closed = true;
    m_state->idle.wait(lock, [&] { return m_state->running == 0; });
}

} // namespace didora
