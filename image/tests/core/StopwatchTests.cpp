#include "image/core/Stopwatch.h"

#include <gtest/gtest.h>

namespace didora {
namespace {

// The watch's bookkeeping is checked through its fields; no test here depends
// on how long anything takes.

TEST(StopwatchTest, NewWatch)
{
    const Stopwatch w;
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.accumulated, 0);
    EXPECT_EQ(w.start, 0);
    EXPECT_EQ(w.ElapsedMs(), 0);
    EXPECT_EQ(w.ticksPerMs, 1000000); // nanosecond ticks
}

TEST(StopwatchTest, IntervalsAddUpOverStopAndStart)
{
    Stopwatch w;
    w.Start();
    EXPECT_TRUE(w.IsRunning());
    w.Stop();
    EXPECT_FALSE(w.IsRunning());
    EXPECT_GE(w.accumulated, 0);

    w.accumulated = 7 * w.ticksPerMs; // as if the first interval took 7 ms
    EXPECT_EQ(w.ElapsedMs(), 7);
    w.Start(); // a stopped watch keeps what it has
    EXPECT_EQ(w.accumulated, 7 * w.ticksPerMs);
    EXPECT_GE(w.ElapsedMs(), 7);
    w.Stop();
    EXPECT_GE(w.ElapsedMs(), 7);

    w.Start();
    w.Start(); // a running watch restarts from zero
    EXPECT_EQ(w.accumulated, 0);
    EXPECT_TRUE(w.IsRunning());
}

TEST(StopwatchTest, Reset)
{
    Stopwatch w;
    w.accumulated = 5 * w.ticksPerMs;
    w.Reset();
    EXPECT_EQ(w.accumulated, 0);
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.ElapsedMs(), 0);

    w.Start();
    w.start -= 3 * w.ticksPerMs; // pretend the interval began 3 ms ago
    EXPECT_GE(w.ElapsedMs(), 3);
    w.Reset();
    EXPECT_TRUE(w.IsRunning());
    EXPECT_EQ(w.accumulated, 0);
    EXPECT_LE(w.start, Stopwatch::Now());
}

} // namespace
} // namespace didora
