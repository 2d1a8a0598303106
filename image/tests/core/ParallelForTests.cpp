/*
 * Checks that the parallel loop runs each index once, reports failures to its caller and copes
 * with any supply of helper threads. The parts record what they did in locals captured by
 * reference, which are read after the call returns, so the loop must not return while a part is
 * still running. Where parts may overlap, the records are atomic or locked.
 */
#include "image/core/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace didora {
namespace {

TEST(ParallelFor, EveryPartRunsOnceWhateverTheThreads)
{
    for (int threads : {0, 1, 2, 8, 64}) {
        for (int count : {0, 1, 3, 100}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            // Thread counts of 0 and above the number of parts are legal, and a count of 0 calls
            // nothing.
            ParallelFor(count, threads, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << threads << " threads, part " << i;
        }
    }
}

TEST(ParallelFor, OneThreadRunsInOrderOnTheCaller)
{
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    // The vector and the flag have no lock, which is correct just because a single thread runs all
    // five parts.
    ParallelFor(5, 1, [&](int i) {
        order.push_back(i);
        elsewhere |= std::this_thread::get_id() != caller;
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(elsewhere);
}

TEST(ParallelFor, HelpersShareTheWork)
{
    // Parts that wait for each other can only finish on several threads.
    std::atomic<int> arrived{0};
    std::mutex m;
    std::set<std::thread::id> threads;
    ParallelFor(2, 2, [&](int) {
        {
            // The lock ends before the wait below; held longer, it would keep the other part from
            // arriving until the deadline.
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
        }
        arrived.fetch_add(1);
        // The deadline lets the test end if one thread has to run both parts in turn.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    });
    if (AvailableThreads() > 1) {
        EXPECT_EQ(threads.size(), 2u);
    }
}

TEST(ParallelFor, AnExceptionReachesTheCallerAfterTheRunningParts)
{
    std::atomic<int> finished{0};
    EXPECT_THROW(ParallelFor(200, 8,
                             [&](int i) {
                                 if (i == 3)
                                     throw std::runtime_error("part 3");
                                 std::this_thread::sleep_for(std::chrono::microseconds(50));
                                 finished.fetch_add(1);
                             }),
                 std::runtime_error);
    // Parts claimed after the failure are skipped.
    EXPECT_LT(finished.load(), 199);
}

TEST(ParallelFor, NestedCallsFinish)
{
    std::atomic<int> total{0};
    // Outer parts may occupy the helpers while the inner loops ask for more, so a loop that
    // insisted on a free helper could hang here.
    ParallelFor(8, 8, [&](int) { ParallelFor(8, 8, [&](int) { total.fetch_add(1); }); });
    EXPECT_EQ(total.load(), 64);
}

/// A pool that never runs anything: the caller must still finish every part.
class RefusingPool : public HelperPool {
public:
    // False tells the loop that the function was not taken and will never run.
    bool Start(std::function<void()>) override { return false; }
    int ThreadCount() const override { return 7; }
};

TEST(ParallelFor, APoolWithoutFreeThreadsLeavesTheWorkToTheCaller)
{
    RefusingPool pool;
    SetHelperPool(&pool);
    int sum = 0;
    ParallelFor(10, 8, [&](int i) { sum += i; }); // only the caller runs: no race
    // The pool is a local, so the global pointer must be cleared before it goes out of scope.
    SetHelperPool(nullptr);
    EXPECT_EQ(sum, 45);
}

} // namespace
} // namespace didora
