#include "image/core/CompositeOverTable.h"
#include "image/core/RegionOperations.h"

#include "image/tests/core/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace didora {
namespace {

using namespace testing_support;

TEST(CompositeOverTableTest, Entries)
{
    struct Case {
        int a, b, weight, alpha;
    };
    const Case cases[] = {{0, 0, 0, 0},     {0, 77, 77, 77},    {0, 255, 255, 255}, {255, 0, 0, 255},
                          {255, 200, 0, 255}, {128, 255, 127, 255}, {128, 0, 0, 128},   {1, 255, 254, 255},
                          {64, 128, 95, 159}};
    const CompositeOverTable& table = CompositeOverTable::Get();
    for (const Case& c : cases) {
        EXPECT_EQ(table.At(c.a, c.b).weight, c.weight) << c.a << "," << c.b;
        EXPECT_EQ(table.At(c.a, c.b).alpha, c.alpha) << c.a << "," << c.b;
    }
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const int w = b * (255 - a) / 255;
            ASSERT_EQ(table.At(a, b).weight, w);
            ASSERT_EQ(table.At(a, b).alpha, w + a);
        }
    EXPECT_EQ(&CompositeOverTable::Get(), &table); // one table for the process
}

// The colour division of an 8-bit composite goes through the table's
// multipliers: every numerator a composite can form, by every result alpha,
// must give the integer quotient.
TEST(CompositeOverTableTest, DivideGivesTheQuotientOfEveryEightBitComposite)
{
    const CompositeOverTable& table = CompositeOverTable::Get();
    constexpr uint32_t kLargestNumerator = 2 * 255 * 255;
    for (int alpha = 1; alpha < 256; ++alpha) {
        uint32_t wrong = 0;
        for (uint32_t n = 0; n <= kLargestNumerator; ++n)
            wrong += table.Divide(n, alpha) != n / static_cast<uint32_t>(alpha);
        ASSERT_EQ(wrong, 0u) << "alpha " << alpha;
    }
}

/// Starts `kThreads` threads that wait on one barrier and then make their
/// first 8-bit composite together (half through the image operation, half
/// through the table itself). True when every thread saw the same table and
/// got the rule's result.
bool ConcurrentCompositesAgree()
{
    constexpr int kThreads = 16;
    const Rect bounds(0, 0, 64, 64);
    Image<uint8_t> top(Rgba(), bounds), bottom(Rgba(), bounds);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            SetPixel(top, x, y, {x * 4, y * 4, 200, (x * 7 + y * 3) % 256});
            SetPixel(bottom, x, y, {255 - x, 100, y, (x * 5 + y * 11) % 256});
        }

    std::mutex mutex;
    std::condition_variable go;
    bool started = false;
    int waiting = 0;
    std::vector<const CompositeOverTable*> seen(kThreads, nullptr);
    std::vector<std::vector<int>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Image<uint8_t> dest(Rgba(), bounds);
            dest.Fill(0);
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++waiting;
                go.notify_all();
                go.wait(lock, [&] { return started; });
            }
            if (t % 2 == 1)
                seen[t] = &CompositeOverTable::Get();
            CompositeOver(bounds, top, bottom, dest);
            if (t % 2 == 0)
                seen[t] = &CompositeOverTable::Get();
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int v : GetPixel(dest, x, y))
                        results[t].push_back(v);
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return waiting == kThreads; });
        started = true;
    }
    go.notify_all();
    for (std::thread& th : threads)
        th.join();

    std::vector<int> expected;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::vector<int> t = GetPixel(top, x, y), b = GetPixel(bottom, x, y);
            const int w = b[3] * (255 - t[3]) / 255, alpha = t[3] + w;
            for (int c = 0; c < 3; ++c)
                expected.push_back(alpha == 0 ? 0 : (w * b[c] + t[c] * t[3]) / alpha);
            expected.push_back(alpha);
        }
    bool ok = true;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], &CompositeOverTable::Get()) << "thread " << t;
        EXPECT_EQ(results[t], expected) << "thread " << t;
        ok = ok && seen[t] == &CompositeOverTable::Get() && results[t] == expected;
    }
    return ok;
}

TEST(CompositeOverTableTest, ConcurrentUse)
{
    EXPECT_TRUE(ConcurrentCompositesAgree());
}

// The same in a fresh process (the "threadsafe" death-test style re-runs the
// test binary for just this test), where the threads really are the table's
// first users.
TEST(CompositeOverTableDeathTest, ConcurrentFirstUseInAFreshProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ConcurrentCompositesAgree() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace didora
