/*
 * Counts raw steady_clock ticks and divides down to milliseconds only when read, so short
 * intervals add up across Start and Stop without losing their fractions.
 */
#include "image/core/Stopwatch.h"

#include <chrono>

namespace didora {

namespace {
using Clock = std::chrono::steady_clock;
}

int64_t Stopwatch::Now()
{
    return static_cast<int64_t>(Clock::now().time_since_epoch().count());
}

Stopwatch::Stopwatch()
{
    const int64_t perSecond = static_cast<int64_t>(Clock::period::den) / Clock::period::num;
    ticksPerMs = perSecond / 1000;
    // ElapsedMs divides by this value, and a clock below 1000 ticks per second would make it 0.
    if (ticksPerMs < 1)
        ticksPerMs = 1;
}

void Stopwatch::Start()
{
    if (running)
        accumulated = 0;
    start = Now();
    running = true;
}

void Stopwatch::Stop()
{
    running = false;
    accumulated += Now() - start;
}

void Stopwatch::Reset()
{
    if (running)
        start = Now();
    accumulated = 0;
}

int64_t Stopwatch::ElapsedMs() const
{
    int64_t ticks = accumulated;
    if (running)
        ticks += Now() - start;
    return ticks / ticksPerMs;
}

} // namespace didora
