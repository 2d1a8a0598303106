// The once-per-chunk preparation that tasks share: made once however many
// tasks ask at once, its parallel pieces run by the tasks that wait, and a
// failure reaches every task without a retry.

#include "effects/framework/RenderException.h"
#include "effects/framework/SharedPreparation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace didora {
namespace {

/// Runs `body` on `count` threads released together.
template <typename Body>
void OnManyThreads(int count, Body body)
{
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            body();
        });
    go.store(true);
    for (std::thread& t : threads)
        t.join();
}

TEST(SharedPreparationTest, ManyTasksAskingAtOnceGetOneValueMadeOnce)
{
    SharedPreparation<int> preparation;
    std::atomic<int> made(0);
    std::atomic<int> sawValue(0);
    OnManyThreads(12, [&] {
        const std::shared_ptr<const int> v = preparation.Get([&](const SharedPreparation<int>::ParallelFor&) {
            ++made;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // others arrive meanwhile
            return std::make_shared<const int>(42);
        });
        if (v && *v == 42)
            ++sawValue;
    });
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(sawValue.load(), 12);
}

TEST(SharedPreparationTest, AFailureReachesEveryTaskAndIsNotRetried)
{
    struct Case {
        const char* name;
        bool cancel; ///< else out of memory
    };
    for (const Case& c : {Case{"cancelled", true}, Case{"out of memory", false}}) {
        SCOPED_TRACE(c.name);
        SharedPreparation<int> preparation;
        std::atomic<int> made(0);
        std::atomic<int> cancelled(0);
        std::atomic<int> outOfMemory(0);
        OnManyThreads(6, [&] {
            try {
                preparation.Get([&](const SharedPreparation<int>::ParallelFor&) -> std::shared_ptr<const int> {
                    ++made;
                    if (c.cancel)
                        throw RenderAbortException();
                    throw std::bad_alloc();
                });
            } catch (const RenderAbortException&) {
                ++cancelled;
            } catch (const std::bad_alloc&) {
                ++outOfMemory;
            }
        });
        EXPECT_EQ(made.load(), 1);
        EXPECT_EQ(cancelled.load(), c.cancel ? 6 : 0);
        EXPECT_EQ(outOfMemory.load(), c.cancel ? 0 : 6);
    }
}

TEST(SharedPreparationTest, WaitingTasksRunThePiecesOfTheMaker)
{
    SharedPreparation<long> preparation;
    std::atomic<int> made(0);
    std::mutex seenMutex;
    std::set<std::thread::id> workers;
    std::atomic<int> results(0);
    OnManyThreads(6, [&] {
        const auto v = preparation.Get([&](const SharedPreparation<long>::ParallelFor& parallelFor) {
            ++made;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the others arrive and wait
            std::vector<long> parts(200, 0);
            for (int round = 0; round < 3; ++round) {
                parallelFor(static_cast<int>(parts.size()), [&](int i) {
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    parts[static_cast<size_t>(i)] += i;
                    std::lock_guard<std::mutex> lock(seenMutex);
                    workers.insert(std::this_thread::get_id());
                });
            }
            long sum = 0;
            for (long p : parts)
                sum += p;
            return std::make_shared<const long>(sum);
        });
        if (*v == 3L * 199 * 200 / 2)
            ++results;
    });
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(results.load(), 6);
    EXPECT_GT(workers.size(), 1u);
}

TEST(SharedPreparationTest, AFailingPieceFailsEveryTask)
{
    SharedPreparation<int> preparation;
    std::atomic<int> cancelled(0);
    std::atomic<int> ran(0);
    OnManyThreads(4, [&] {
        try {
            preparation.Get([&](const SharedPreparation<int>::ParallelFor& parallelFor) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                parallelFor(1000, [&](int i) {
                    ++ran;
                    if (i == 3)
                        throw RenderAbortException();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                });
                return std::make_shared<const int>(1);
            });
        } catch (const RenderAbortException&) {
            ++cancelled;
        }
    });
    EXPECT_EQ(cancelled.load(), 4);
    EXPECT_LT(ran.load(), 1000); // the pieces after the failure are skipped
}

} // namespace
} // namespace didora
