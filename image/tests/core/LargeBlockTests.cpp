#include "image/core/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Sanitizer runtimes bring their own allocator, which neither takes glibc's
// mapping threshold nor counts its blocks in mallinfo2.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DIDORA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DIDORA_OWN_ALLOCATOR 1
#endif
#endif

namespace didora {
namespace {

TEST(LargeBlock, IsAlignedAndWritableAtEverySize)
{
    for (size_t bytes : {size_t(0), size_t(1), size_t(100), size_t(3) << 20, size_t(4) << 20, (size_t(9) << 20) + 7}) {
        LargeArray<uint8_t> block = MakeLargeArray<uint8_t>(bytes);
        ASSERT_NE(block.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 64, 0u) << bytes;
        if (bytes >= (size_t(4) << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % (size_t(2) << 20), 0u) << bytes;
        }
        std::memset(block.get(), 0xA5, bytes);
        if (bytes > 0) {
            EXPECT_EQ(block[bytes - 1], 0xA5);
        }
    }
    EXPECT_THROW(MakeLargeArray<double>(SIZE_MAX / 4), std::bad_alloc);
}

#if defined(__GLIBC__)
// A render frees working images of tens of megabytes. Once one has been
// freed, blocks a little smaller must still get mappings of their own (and
// leave the process when freed) rather than be carved from a thread's heap.
TEST(LargeBlock, BlocksFreedAfterALargerOneStillLeaveTheProcess)
{
#if defined(DIDORA_OWN_ALLOCATOR)
    GTEST_SKIP() << "glibc's allocator is replaced by the sanitizer's";
#endif
    ReturnLargeBlocksWhenFreed();
    ReturnLargeBlocksWhenFreed();
    {
        LargeArray<uint8_t> first = MakeLargeArray<uint8_t>(size_t(24) << 20);
        first[0] = 1;
    }
    for (size_t megabytes : {size_t(5), size_t(12), size_t(20)}) {
        const size_t mappedBefore = mallinfo2().hblkhd;
        LargeArray<uint8_t> block = MakeLargeArray<uint8_t>(megabytes << 20);
        block[0] = 1;
        EXPECT_GE(mallinfo2().hblkhd, mappedBefore + (megabytes << 20)) << megabytes << " MB";
        block.reset();
        EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << megabytes << " MB";
    }
}
#endif

} // namespace
} // namespace didora
