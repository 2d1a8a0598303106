#pragma once
// Splitting one piece of work into numbered parts that run on the calling
// thread and on helper threads of a process-wide pool.
//
// The calling thread always takes part: it starts up to `threads` - 1 helpers
// on the pool and then claims parts itself until none is left, so a call
// makes progress even when the pool is busy or has no free thread (a render
// task may call it from a pool thread). A helper that starts late finds no
// part left and ends at once; the call never waits for helpers that did not
// claim a part.
//
// Where helpers come from: the pool installed with SetHelperPool (the render
// framework installs one that runs helpers on the render thread pool), or,
// when none is installed, a small built-in pool of std::threads (one fewer
// than the hardware threads) that is started on first use.

#include <algorithm>
#include <cstdint>
#include <functional>

namespace didora {

/// Runs jobs on threads other than the caller's.
class HelperPool {
public:
    virtual ~HelperPool() = default;
    /// Queues `job` to run once on a pool thread. False when it cannot be
    /// queued; the caller then does the work without that helper.
    virtual bool Start(std::function<void()> job) = 0;
    /// How many threads the pool runs jobs on.
    virtual int ThreadCount() const = 0;
};

/// Makes `pool` (not owned; null: the built-in pool) the process-wide source of
/// helpers. Calls already running keep the pool they started with.
void SetHelperPool(HelperPool* pool);

/// Makes `pool` (not owned) the source of helpers for the calling thread alone
/// while the scope lives, whatever the process-wide pool is. A render task
/// that prepares data the other tasks of its chunk are waiting for lends them
/// out this way (SharedPreparation). Scopes nest.
class HelperPoolScope {
public:
    explicit HelperPoolScope(HelperPool* pool);
    ~HelperPoolScope();
    HelperPoolScope(const HelperPoolScope&) = delete;
    HelperPoolScope& operator=(const HelperPoolScope&) = delete;

private:
    HelperPool* m_previous;
};

/// The calling thread's scoped pool, else the installed pool, else the
/// built-in one.
HelperPool& CurrentHelperPool();

/// The number of threads a call may use to keep every hardware thread busy:
/// the pool's threads plus the caller, at least 1.
int AvailableThreads();

/// Calls body(i) once for every i in [0, count), on the calling thread and on
/// up to `threads` - 1 helpers; returns when every call has returned. Parts are
/// claimed in ascending order. `threads` <= 1 or `count` <= 1 runs everything
/// on the calling thread in order. When a part throws, parts not yet claimed
/// are skipped and the first exception is rethrown on the calling thread once
/// the running parts have ended. Safe to call from inside a part or from a
/// pool thread.
void ParallelFor(int count, int threads, const std::function<void(int)>& body);

/// Calls row(y) for every y in [top, bottom), in up to 4 x `threads` bands of
/// consecutive rows run through ParallelFor; rows of one band in ascending
/// order. Nothing when top >= bottom.
template <typename Row>
void ParallelForRows(int32_t top, int32_t bottom, int threads, const Row& row)
{
    const int64_t height = static_cast<int64_t>(bottom) - top;
    if (height <= 0)
        return;
    const int bands =
        static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(int64_t(std::max(1, threads)) * 4, height)));
    ParallelFor(bands, threads, [&](int band) {
        const int32_t y0 = static_cast<int32_t>(top + height * band / bands);
        const int32_t y1 = static_cast<int32_t>(top + height * (band + 1) / bands);
        for (int32_t y = y0; y < y1; ++y)
            row(y);
    });
}

} // namespace didora
