// The once-per-chunk preparation that tasks share: made once however many
// tasks ask at once, its parallel pieces run by the tasks that wait, and a
// failure reaches every task without a retry.

#include "effects/framework/SharedPreparation.h"
#include "effects/framework/core/RenderException.h"
#include "image/core/ParallelFor.h"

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
    // Threads spin on this flag until all have been created; otherwise early ones could finish
    // before late ones start and the calls would not overlap.
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            // All threads call the same body object at once, so what it shares must be atomic or
            // locked. An exception leaving it would end the process, which is why the tests that
            // expect one catch it inside.
            body();
        });
    go.store(true);
    // Joining before the return keeps the captured references valid and lets callers read plain
    // variables afterwards.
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
            // Atomic although one call is expected, so that the count would still be right if
            // several tasks ran the maker together.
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
    // Each case needs a fresh preparation, because a failure stays with the object it happened in.
    for (const Case& c : {Case{"cancelled", true}, Case{"out of memory", false}}) {
        SCOPED_TRACE(c.name);
        SharedPreparation<int> preparation;
        std::atomic<int> made(0);
        std::atomic<int> cancelled(0);
        std::atomic<int> outOfMemory(0);
        OnManyThreads(6, [&] {
            try {
                // The return type is spelled out because the body only throws, and it would
                // otherwise be deduced as void.
                preparation.Get([&](const SharedPreparation<int>::ParallelFor&) -> std::shared_ptr<const int> {
                    ++made;
                    if (c.cancel)
                        throw RenderAbortException();
                    throw std::bad_alloc();
                });
            } catch (const RenderAbortException&) {
                // Waiting tasks must get the same exception type as the maker, so that
                // cancellation is not mistaken for lack of memory.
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
            // Several loops in one preparation: the waiting tasks have to be usable again after
            // the first has ended.
            for (int round = 0; round < 3; ++round) {
                parallelFor(static_cast<int>(parts.size()), [&](int i) {
                    // Makes the pieces slow enough for others to take some: 200 pieces of 300
                    // microseconds are at least 60 ms for a single thread.
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    // Needs no lock: within a round each index belongs to one piece, and a round
                    // ends before the next begins. The lock below is for the set of thread ids.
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
        // Each index is added once per round: 0 + 1 + ... + 199 is 19900, and three rounds make
        // 59700. A lost or repeated piece changes the sum.
        if (*v == 3L * 199 * 200 / 2)
            ++results;
    });
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(results.load(), 6);
    // How many tasks join in depends on scheduling, so the test asks only for more than one.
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
                    // An early piece fails while most of the 1000 are still to come; the pause in
                    // the others keeps them from being finished before the failure is noticed.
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
    // The exception travels from the piece through parallelFor to the maker and on to the waiting
    // tasks, whichever thread ran that piece.
    EXPECT_EQ(cancelled.load(), 4);
    EXPECT_LT(ran.load(), 1000); // the pieces after the failure are skipped
}

TEST(SharedPreparationTest, TheEnginesParallelLoopsRunOnTheWaitingTasks)
{
    // The maker's engine-level loop has parts that wait for each other, so it
    // can only finish when a task waiting for the value runs one of them: the
    // process-wide pool lends no thread here.
    struct NoThreads : HelperPool {
        bool Start(std::function<void()>) override { return false; }
        int ThreadCount() const override { return 0; }
    } none;
    // The pool is process-wide and none is a local object, so it is taken out again below before
    // the test returns.
    SetHelperPool(&none);
    SharedPreparation<int> preparation;
    // The four tasks that will call Get; inside the maker, Threads() gives this number, which is
    // then passed to the engine's loop.
    preparation.SetSharers(4);
    std::mutex m;
    std::set<std::thread::id> ran;
    std::atomic<int> arrived(0);
    bool met = false;
    OnManyThreads(4, [&] {
        preparation.Get([&](const SharedPreparation<int>::ParallelFor&) {
            EXPECT_EQ(preparation.Threads(), 4);
            ParallelFor(2, preparation.Threads(), [&](int) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    ran.insert(std::this_thread::get_id());
                }
                arrived.fetch_add(1);
                // The deadline turns a loop that gets no second thread into a failed test instead
                // of one that hangs.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (arrived.load() < 2 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            });
            met = arrived.load() == 2;
            return std::make_shared<const int>(1);
        });
    });
    SetHelperPool(nullptr);
    EXPECT_TRUE(met);
    // Counting thread ids tells two tasks running side by side from one thread that ran both parts
    // in turn.
    EXPECT_EQ(ran.size(), 2u);
}

} // namespace
} // namespace didora
