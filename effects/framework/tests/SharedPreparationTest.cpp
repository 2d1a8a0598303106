// The once-per-chunk preparation that tasks share: made once however many
// tasks ask at once, and a failure reaches every task without a retry.

#include "effects/framework/RenderException.h"
#include "effects/framework/SharedPreparation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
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
        const std::shared_ptr<const int> v = preparation.Get([&] {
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
                preparation.Get([&]() -> std::shared_ptr<const int> {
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

} // namespace
} // namespace didora
