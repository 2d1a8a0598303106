#pragma once
// Memory for large working images and arrays. Blocks of a few megabytes and
// more lie on huge-page boundaries and are advised as huge-page memory, so
// their first touch costs one fault per 2 MB rather than one per 4 KB page and
// random access over them needs far fewer address translations (the advice is
// only a hint; without it a block simply keeps small pages). Qt-free.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace didora {

struct LargeBlockFree {
    void operator()(void* p) const { std::free(p); }
};

/// `bytes` (at least 1) of uninitialised memory, aligned to 64 bytes at least.
/// Throws std::bad_alloc when it cannot be had.
void* AllocateLargeBlock(size_t bytes);

/// Gives every heap block of kOwnMappingBytes and more a mapping of its own,
/// returned to the system when the block is freed. Left to itself the heap
/// raises that bound to the largest block freed so far (up to 32 MB), and
/// later blocks below it are carved from the heap of whichever thread asks
/// and kept there when freed: a process that renders again and again then
/// grows by the working sets of its renders, thread by thread. Programs that
/// render call this once at start, before their threads; calling it again
/// changes nothing.
void ReturnLargeBlocksWhenFreed();

constexpr size_t kOwnMappingBytes = size_t(4) << 20;

/// An owned block; freed with std::free.
template <typename T>
using LargeArray = std::unique_ptr<T[], LargeBlockFree>;

/// `count` uninitialised elements of a trivially constructible type.
template <typename T>
LargeArray<T> MakeLargeArray(size_t count)
{
    if (count > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
    return LargeArray<T>(static_cast<T*>(AllocateLargeBlock(count * sizeof(T))));
}

} // namespace didora
