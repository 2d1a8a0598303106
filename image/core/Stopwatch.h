#pragma once
// Millisecond timer on the monotonic clock (nanosecond ticks). Elapsed time
// adds up over Stop/Start pairs; it restarts from zero only through Start on a
// running watch or Reset. Belongs to the object that times with it.

#include <cstdint>

namespace didora {

class Stopwatch {
public:
    /// Stopped, nothing accumulated.
    Stopwatch();

    /// On a running watch: accumulated = 0 and restart. On a stopped watch:
    /// keep the accumulated ticks and start. Either way the watch then runs.
    void Start();
    /// running = false; accumulated += now - start. Does not check the flag:
    /// stopping a stopped watch adds the time since the last start again.
    void Stop();
    /// accumulated = 0; a running watch restarts its interval.
    void Reset();
    /// (accumulated + running interval) in whole milliseconds.
    int64_t ElapsedMs() const;

    bool IsRunning() const { return running; }

    /// The clock's current tick count.
    static int64_t Now();

    bool running = false;
    int64_t start = 0;        ///< ticks at the last start
    int64_t accumulated = 0;  ///< ticks of finished intervals
    int64_t ticksPerMs = 1;   ///< clock frequency / 1000
};

} // namespace didora
