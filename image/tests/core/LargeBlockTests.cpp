#include "image/core/LargeBlock.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Sanitizer runtimes bring their own allocator, which neither takes glibc's
// mapping threshold nor counts its blocks in mallinfo2, and reserve more
// address space than any limit a test could set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DIDORA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DIDORA_OWN_ALLOCATOR 1
#endif
#endif

namespace didora {
namespace {

constexpr size_t kMB = size_t(1) << 20;

/// What a large block of `bytes` takes from the system: whole 2 MB pages.
size_t Mapped(size_t bytes)
{
    return (bytes + 2 * kMB - 1) / (2 * kMB) * (2 * kMB);
}

/// Every block's bytes hold a pattern of its own: a block handed out twice,
/// or made of pages another block still holds, shows as a broken pattern.
void Stamp(uint8_t* p, size_t bytes, uint8_t seed)
{
    for (size_t i = 0; i < bytes; i += 4096)
        p[i] = static_cast<uint8_t>(seed + i / 4096);
    if (bytes > 0)
        p[bytes - 1] = static_cast<uint8_t>(~seed);
}

bool StampHolds(const uint8_t* p, size_t bytes, uint8_t seed)
{
    for (size_t i = 0; i + 1 < bytes; i += 4096)
        if (p[i] != static_cast<uint8_t>(seed + i / 4096))
            return false;
    return bytes == 0 || p[bytes - 1] == static_cast<uint8_t>(~seed);
}

/// The counts hold the promise of the pool: kept pages never take the
/// process beyond the most its blocks in use have held at once.
void ExpectWithinPeak(const char* when)
{
    const LargeBlockCounts c = CountLargeBlocks();
    EXPECT_LE(c.inUse + c.kept, c.peakInUse) << when;
}

size_t AddressSpaceBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024; // kilobytes
    }
    return 0;
}

/// Whether any page of [p, p + bytes) is still mapped.
bool StillMapped(void* p, size_t bytes)
{
    std::vector<unsigned char> resident(bytes / 4096);
    return mincore(p, bytes, resident.data()) == 0 || errno != ENOMEM;
}

/// Touches `bytes` of fresh memory outside the large blocks (as the heap or
/// a library would) while it lives.
class OtherMemory {
public:
    explicit OtherMemory(size_t bytes) : m_bytes(bytes)
    {
        m_p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_p != MAP_FAILED)
            std::memset(m_p, 1, bytes);
    }
    ~OtherMemory()
    {
        if (m_p != MAP_FAILED)
            munmap(m_p, m_bytes);
    }
    bool Ok() const { return m_p != MAP_FAILED; }

private:
    size_t m_bytes;
    void* m_p;
};

class LargeBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepFreedLargeBlocks();
        ReleaseKeptLargeBlocks();
        ResetLargeBlockPeak();
    }
    void TearDown() override { ReleaseKeptLargeBlocks(); }
};

TEST_F(LargeBlockTest, BlocksOfEverySizeAreAlignedWritableAndTheirOwn)
{
    const size_t sizes[] = {0, 1, 100, (3 * kMB), (4 * kMB), (9 * kMB) + 7, 64 * kMB};
    std::vector<LargeArray<uint8_t>> blocks;
    uint8_t seed = 1;
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        blocks.push_back(MakeLargeArray<uint8_t>(bytes));
        uint8_t* p = blocks.back().get();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        if (bytes >= kOwnMappingBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * kMB), 0u);
        }
        Stamp(p, bytes, seed++);
    }
    seed = 1;
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_TRUE(StampHolds(blocks[i].get(), sizes[i], seed++)) << sizes[i];
    // Only blocks of kOwnMappingBytes and more are mappings of their own.
    size_t large = 0;
    for (size_t bytes : sizes)
        large += bytes >= kOwnMappingBytes ? Mapped(bytes) : 0;
    EXPECT_EQ(CountLargeBlocks().inUse, large);
    blocks.clear();
    EXPECT_EQ(CountLargeBlocks().inUse, 0u);
    EXPECT_EQ(CountLargeBlocks().kept, large);
    EXPECT_THROW(MakeLargeArray<double>(SIZE_MAX / 4), std::bad_alloc);
}

// Renders make and free working images of the same few sizes, one render
// after another. A later block is cut from the smallest kept range that holds
// it, so a later render touches fresh pages only for blocks larger than any
// kept range; kept pages that would take the process beyond the most it has
// held at once go back before fresh pages are mapped, and no more of them.
TEST_F(LargeBlockTest, FreedBlocksMakeUpLaterBlocksOfAboutTheirSize)
{
    struct Case {
        const char* name;
        std::vector<size_t> first;  ///< blocks of the first render, all freed at its end
        std::vector<size_t> second; ///< blocks of the next render, all alive at once
        size_t fresh;               ///< bytes the next render takes from the system
        size_t kept;                ///< bytes still kept while the next render's blocks live
    } cases[] = {
        {"the same sizes again", {24 * kMB, 96 * kMB}, {96 * kMB, 24 * kMB}, 0, 0},
        {"odd sizes round to whole pages", {(9 * kMB) + 7}, {10 * kMB}, 0, 0},
        {"a little smaller", {100 * kMB}, {92 * kMB}, 0, 8 * kMB},
        {"much smaller: cut from the kept one, the rest stays kept", {96 * kMB}, {30 * kMB}, 0, 66 * kMB},
        {"larger than any kept block: fresh, and only what would go beyond the peak goes back",
         {24 * kMB, 40 * kMB},
         {48 * kMB},
         48 * kMB,
         16 * kMB},
        {"each from the smallest kept range that holds it",
         {64 * kMB, 16 * kMB, 8 * kMB},
         {16 * kMB, 12 * kMB},
         0,
         60 * kMB},
        {"larger than the smallest, cut from the next", {10 * kMB, 40 * kMB}, {12 * kMB, 10 * kMB}, 0, 28 * kMB},
        {"nothing kept", {}, {8 * kMB}, 8 * kMB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseKeptLargeBlocks();
        ResetLargeBlockPeak();
        {
            std::vector<LargeArray<uint8_t>> first;
            for (size_t bytes : c.first) {
                first.push_back(MakeLargeArray<uint8_t>(bytes));
                std::memset(first.back().get(), 0x5A, bytes);
            }
        }
        ExpectWithinPeak("after the first render");
        const LargeBlockCounts before = CountLargeBlocks();
        std::vector<LargeArray<uint8_t>> second;
        uint8_t seed = 7;
        for (size_t bytes : c.second) {
            second.push_back(MakeLargeArray<uint8_t>(bytes));
            Stamp(second.back().get(), bytes, seed++);
            ExpectWithinPeak("while the second render makes its blocks");
        }
        seed = 7;
        for (size_t i = 0; i < second.size(); ++i)
            EXPECT_TRUE(StampHolds(second[i].get(), c.second[i], seed++)) << i;
        const LargeBlockCounts after = CountLargeBlocks();
        size_t mapped = 0;
        for (size_t bytes : c.second)
            mapped += Mapped(bytes);
        EXPECT_EQ(after.fresh - before.fresh, c.fresh);
        EXPECT_EQ(after.reused - before.reused, mapped - c.fresh);
        EXPECT_EQ(after.kept, c.kept);
        second.clear();
        ExpectWithinPeak("after the second render");
    }
}

// Smaller blocks cut from one kept range leave it whole again once they are
// all back, whatever the order they come back in, so a block of its size is
// made of it again; ranges of different mappings never join, even where the
// system placed them side by side.
TEST_F(LargeBlockTest, ARangeCutUpBySmallerBlocksIsWholeAgainOnceTheyAreBack)
{
    {
        LargeArray<uint8_t> first = MakeLargeArray<uint8_t>(64 * kMB);
        std::memset(first.get(), 1, 64 * kMB);
    }
    ASSERT_EQ(CountLargeBlocks().kept, 64 * kMB);
    LargeBlockCounts before = CountLargeBlocks();
    {
        std::vector<LargeArray<uint8_t>> parts;
        for (uint8_t seed = 1; seed <= 3; ++seed) {
            parts.push_back(MakeLargeArray<uint8_t>(16 * kMB));
            Stamp(parts.back().get(), 16 * kMB, seed);
        }
        EXPECT_EQ(CountLargeBlocks().fresh, before.fresh);
        EXPECT_EQ(CountLargeBlocks().kept, 16 * kMB);
        for (uint8_t seed = 1; seed <= 3; ++seed)
            EXPECT_TRUE(StampHolds(parts[seed - 1u].get(), 16 * kMB, seed));
        parts[1].reset();
        parts[0].reset();
        parts[2].reset();
    }
    before = CountLargeBlocks();
    LargeArray<uint8_t> whole = MakeLargeArray<uint8_t>(64 * kMB);
    Stamp(whole.get(), 64 * kMB, 5);
    EXPECT_EQ(CountLargeBlocks().fresh, before.fresh);
    EXPECT_EQ(CountLargeBlocks().reused - before.reused, 64 * kMB);
    EXPECT_EQ(CountLargeBlocks().kept, 0u);
    whole.reset();

    ReleaseKeptLargeBlocks();
    ResetLargeBlockPeak();
    LargeArray<uint8_t> a = MakeLargeArray<uint8_t>(32 * kMB);
    LargeArray<uint8_t> b = MakeLargeArray<uint8_t>(32 * kMB);
    std::memset(a.get(), 1, 32 * kMB);
    std::memset(b.get(), 2, 32 * kMB);
    a.reset();
    b.reset();
    ASSERT_EQ(CountLargeBlocks().kept, 64 * kMB);
    before = CountLargeBlocks();
    LargeArray<uint8_t> joined = MakeLargeArray<uint8_t>(64 * kMB);
    Stamp(joined.get(), 64 * kMB, 3);
    EXPECT_EQ(CountLargeBlocks().fresh - before.fresh, 64 * kMB);
    EXPECT_EQ(CountLargeBlocks().kept, 0u); // both went back: they would have gone beyond the peak
    ExpectWithinPeak("after two mappings' ranges were asked for as one");
}

// Many threads make, fill and free blocks at once, each checking every block
// it holds before freeing it: no block is ever handed out while another
// holds any of its pages.
TEST_F(LargeBlockTest, NoBlockIsHandedOutWhileItsPagesAreInUse)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    struct Held {
        LargeArray<uint8_t> block;
        size_t bytes;
        uint8_t seed;
    };
    std::atomic<int> broken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &broken] {
            uint32_t random = 2654435761u * static_cast<uint32_t>(t + 1);
            std::vector<Held> held;
            for (int round = 0; round < kRounds; ++round) {
                random = random * 1664525u + 1013904223u;
                const size_t bytes = (4 + (random >> 8) % 13) * kMB + (random & 0xFFF);
                const uint8_t seed = static_cast<uint8_t>(t * 37 + round);
                held.push_back(Held{MakeLargeArray<uint8_t>(bytes), bytes, seed});
                Stamp(held.back().block.get(), bytes, seed);
                if (held.size() > 3 || (random & 0x10000)) {
                    const size_t i = (random >> 4) % held.size();
                    if (!StampHolds(held[i].block.get(), held[i].bytes, held[i].seed))
                        ++broken;
                    held.erase(held.begin() + static_cast<ptrdiff_t>(i));
                }
            }
            for (const Held& h : held)
                if (!StampHolds(h.block.get(), h.bytes, h.seed))
                    ++broken;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(CountLargeBlocks().inUse, 0u);
    ExpectWithinPeak("after the threads");
}

// A vector in large blocks: small while small (from the heap), a block of
// its own once it outgrows kOwnMappingBytes, its elements kept through every
// growth; the pages it leaves make up the next vector of its size.
TEST_F(LargeBlockTest, VectorsInLargeBlocksGrowAndLeaveTheirPagesForTheNext)
{
    struct Case {
        const char* name;
        size_t count; ///< elements pushed one by one
        bool large;   ///< whether the last block is a block of its own
    } cases[] = {
        {"small: from the heap", 1000, false},
        {"just below a block of its own", kOwnMappingBytes / sizeof(uint32_t) / 2, false},
        {"grown past it", 3 * kOwnMappingBytes / sizeof(uint32_t), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseKeptLargeBlocks();
        ResetLargeBlockPeak();
        size_t capacityBytes = 0;
        {
            LargeVector<uint32_t> v;
            for (size_t i = 0; i < c.count; ++i)
                v.push_back(static_cast<uint32_t>(i * 2654435761u));
            capacityBytes = v.capacity() * sizeof(uint32_t);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % 64, 0u);
            EXPECT_EQ(CountLargeBlocks().inUse, c.large ? Mapped(capacityBytes) : 0u);
            bool holds = true;
            for (size_t i = 0; i < c.count; ++i)
                holds = holds && v[i] == static_cast<uint32_t>(i * 2654435761u);
            EXPECT_TRUE(holds);
        }
        EXPECT_EQ(CountLargeBlocks().inUse, 0u);
        ExpectWithinPeak("after the first vector");
        // The next vector of that size takes the pages the first one left.
        const LargeBlockCounts before = CountLargeBlocks();
        LargeVector<uint32_t> next;
        next.reserve(capacityBytes / sizeof(uint32_t));
        std::fill_n(next.data(), next.capacity(), 7u);
        const LargeBlockCounts after = CountLargeBlocks();
        EXPECT_EQ(after.fresh - before.fresh, 0u);
        EXPECT_EQ(after.reused - before.reused, c.large ? Mapped(capacityBytes) : 0u);
    }
}

// Kept pages are resident while kept, and pages handed on count at once,
// where fresh ones count only when touched: a block whose owner may touch
// few of its pages takes fresh ones, and the kept ones go back first.
TEST_F(LargeBlockTest, SparseBlocksTakeFreshPagesAndGiveTheKeptOnesBack)
{
    LargeArray<uint8_t> first = MakeLargeArray<uint8_t>(24 * kMB);
    std::memset(first.get(), 1, 24 * kMB);
    first.reset();
    ASSERT_EQ(CountLargeBlocks().kept, 24 * kMB);
    const LargeBlockCounts before = CountLargeBlocks();
    LargeArray<uint8_t> sparse = MakeLargeArray<uint8_t>(16 * kMB, LargeBlockUse::Sparse);
    sparse[0] = 1;
    const LargeBlockCounts after = CountLargeBlocks();
    EXPECT_EQ(after.kept, 0u);
    EXPECT_EQ(after.fresh - before.fresh, 16 * kMB);
    EXPECT_EQ(after.reused, before.reused);
    // Once freed, its pages serve later blocks like any others.
    sparse.reset();
    LargeArray<uint8_t> whole = MakeLargeArray<uint8_t>(16 * kMB);
    EXPECT_EQ(CountLargeBlocks().fresh, after.fresh);
}

// Whatever else the process touches while pages are kept would take it
// beyond the peak it reaches without them: found when the next block is made
// or freed, the kept pages go back.
TEST_F(LargeBlockTest, KeptPagesGoBackWhenTheProcessGrowsBeyondItsPeakWithoutThem)
{
    LargeArray<uint8_t> first = MakeLargeArray<uint8_t>(32 * kMB);
    LargeArray<uint8_t> second = MakeLargeArray<uint8_t>(32 * kMB);
    std::memset(first.get(), 1, 32 * kMB);
    std::memset(second.get(), 1, 32 * kMB);
    void* const firstAt = first.get();
    void* const secondAt = second.get();
    first.reset();
    second.reset();
    ASSERT_EQ(CountLargeBlocks().kept, 64 * kMB);

    // Nothing else grew: the next block is made from a kept one, and the
    // other stays kept.
    LargeArray<uint8_t> next = MakeLargeArray<uint8_t>(32 * kMB);
    std::memset(next.get(), 1, 32 * kMB);
    ASSERT_EQ(CountLargeBlocks().kept, 32 * kMB);
    void* const stillKept = next.get() == firstAt ? secondAt : firstAt;

    OtherMemory other(160 * kMB);
    ASSERT_TRUE(other.Ok());
    // Only the block freed now is kept, and of the other no more than the
    // room a heap's coming and going is allowed.
    next.reset();
    EXPECT_GE(CountLargeBlocks().kept, 32 * kMB);
    EXPECT_LE(CountLargeBlocks().kept, 32 * kMB + kOwnMappingBytes);
    EXPECT_FALSE(StillMapped(stillKept, 32 * kMB));
}

// Pages of blocks in use that their owners have not touched yet count as
// coming: a block freed meanwhile is not kept where those pages would take
// the process beyond its peak once touched.
TEST_F(LargeBlockTest, PagesOfBlocksInUseNotYetTouchedCountAsComing)
{
    LargeArray<uint8_t> touched = MakeLargeArray<uint8_t>(48 * kMB);
    std::memset(touched.get(), 1, 48 * kMB);
    LargeArray<uint8_t> later = MakeLargeArray<uint8_t>(48 * kMB);
    touched.reset();
    EXPECT_LE(CountLargeBlocks().kept, kOwnMappingBytes); // at most the allowance for the heap
    std::memset(later.get(), 1, 48 * kMB);

    // Touched at once, the same blocks leave the freed one kept.
    LargeArray<uint8_t> other = MakeLargeArray<uint8_t>(48 * kMB);
    std::memset(other.get(), 1, 48 * kMB);
    other.reset();
    EXPECT_EQ(CountLargeBlocks().kept, 48 * kMB);
}

TEST_F(LargeBlockTest, KeptPagesGoBackWhenAskedOrWhenTheSystemRefusesAMapping)
{
    // Asked: every kept page leaves the process; blocks in use stay.
    LargeArray<uint8_t> kept = MakeLargeArray<uint8_t>(32 * kMB);
    std::memset(kept.get(), 1, 32 * kMB);
    void* keptAt = kept.get();
    LargeArray<uint8_t> held = MakeLargeArray<uint8_t>(8 * kMB);
    Stamp(held.get(), 8 * kMB, 3);
    kept.reset();
    EXPECT_EQ(CountLargeBlocks().kept, 32 * kMB);
    EXPECT_TRUE(StillMapped(keptAt, 32 * kMB));
    ReleaseKeptLargeBlocks();
    EXPECT_EQ(CountLargeBlocks().kept, 0u);
    EXPECT_FALSE(StillMapped(keptAt, 32 * kMB));
    EXPECT_TRUE(StampHolds(held.get(), 8 * kMB, 3));

#if defined(DIDORA_OWN_ALLOCATOR)
    GTEST_SKIP() << "the sanitizer's runtime reserves more address space than the limit allows";
#else
    // Refused: 96 and 64 MB kept beside 40 MB in use; a block of 120 MB,
    // larger than either, takes fresh pages: the 96 MB range and part of the
    // other go back first (they would take the process beyond its peak), but
    // the address space left holds the new block only once the rest of the
    // other has gone back too.
    LargeArray<uint8_t> a = MakeLargeArray<uint8_t>(96 * kMB);
    LargeArray<uint8_t> b = MakeLargeArray<uint8_t>(64 * kMB);
    LargeArray<uint8_t> c = MakeLargeArray<uint8_t>(32 * kMB);
    std::memset(a.get(), 1, 96 * kMB);
    std::memset(b.get(), 1, 64 * kMB);
    std::memset(c.get(), 1, 32 * kMB);
    a.reset();
    b.reset();
    ASSERT_EQ(CountLargeBlocks().kept, 160 * kMB);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = AddressSpaceBytes() - 20 * kMB;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const LargeBlockCounts before = CountLargeBlocks();
    LargeArray<uint8_t> large;
    try {
        large = MakeLargeArray<uint8_t>(120 * kMB);
    } catch (const std::bad_alloc&) {
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    ASSERT_NE(large.get(), nullptr);
    Stamp(large.get(), 120 * kMB, 9);
    EXPECT_TRUE(StampHolds(large.get(), 120 * kMB, 9));
    EXPECT_EQ(CountLargeBlocks().kept, 0u);
    EXPECT_EQ(CountLargeBlocks().fresh - before.fresh, 120 * kMB);
    EXPECT_TRUE(StampHolds(held.get(), 8 * kMB, 3));
#endif
}

#if defined(__GLIBC__)
// A render frees working arrays of tens of megabytes from the heap too. Once
// one has been freed, blocks a little smaller must still get mappings of
// their own (and leave the process when freed) rather than be carved from a
// thread's heap.
TEST(HeapPolicy, BlocksFreedAfterALargerOneStillLeaveTheProcess)
{
#if defined(DIDORA_OWN_ALLOCATOR)
    GTEST_SKIP() << "glibc's allocator is replaced by the sanitizer's";
#endif
    ReturnLargeBlocksWhenFreed();
    ReturnLargeBlocksWhenFreed();
    {
        void* first = std::malloc(24 * kMB);
        ASSERT_NE(first, nullptr);
        static_cast<volatile uint8_t*>(first)[0] = 1;
        std::free(first);
    }
    for (size_t megabytes : {size_t(5), size_t(12), size_t(20)}) {
        const size_t mappedBefore = mallinfo2().hblkhd;
        void* block = std::malloc(megabytes * kMB);
        ASSERT_NE(block, nullptr);
        static_cast<volatile uint8_t*>(block)[0] = 1;
        EXPECT_GE(mallinfo2().hblkhd, mappedBefore + megabytes * kMB) << megabytes << " MB";
        std::free(block);
        EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << megabytes << " MB";
    }
}
#endif

} // namespace
} // namespace didora
