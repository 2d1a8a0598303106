#pragma once
// Memory for large working images and arrays. Blocks of kOwnMappingBytes and
// more are mappings of their own that lie on huge-page boundaries and are
// advised as huge-page memory, so their first touch costs one fault per 2 MB
// rather than one per 4 KB page and random access over them needs far fewer
// address translations (the advice is only a hint; without it a block simply
// keeps small pages). Smaller blocks come from the heap. Qt-free.
//
// Reuse. The system hands out fresh pages only after zeroing them, and a
// render makes and frees many working images of the same few sizes (the
// picture's, a chunk's, a band's): left to itself every one of them is
// faulted in and zeroed again. Once a program calls KeepFreedLargeBlocks,
// freed large blocks are kept with their pages, and a later block is made
// from the start of the smallest kept range that holds it (most likely one
// a block of the same kind left); the rest of that range stays kept, and a
// block freed next to kept pages of its own mapping joins them again, so a
// range cut up by smaller blocks is whole once they are all back. A block
// is only ever made from pages that no block in use holds.
//
// Footprint. Kept pages must not take the process beyond the peak it would
// reach without them. Before fresh pages are mapped, kept ones go back until
// the bytes in use and kept are no more than the most in use at once so
// far. Pages stay resident while kept, though, and a page handed on counts
// at once, while a fresh page counts only when its owner first touches it:
// so blocks whose owners may touch few of their pages take no kept ones
// (LargeBlockUse::Sparse), and whenever a block is made or freed, kept pages
// go back until the process would stay within the most it has held without
// them even once the owners of the blocks in use have touched every page.
// When the system refuses a new mapping, every kept page is given back and
// the mapping is tried once more.
//
// Threads: every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace didora {

/// How the owner of a block will touch its pages.
enum class LargeBlockUse {
    Whole,  ///< every page, soon (images and arrays that are filled)
    Sparse, ///< maybe only some, or late (tables sized for the worst case)
};

/// `bytes` (at least 1) of uninitialised memory, aligned to 64 bytes at least
/// (to 2 MB from kOwnMappingBytes on). Throws std::bad_alloc when it cannot be
/// had. Give it back with FreeLargeBlock (never std::free).
///
/// A Sparse block is made of fresh pages only, and every kept page is given
/// back first: a page its owner never touches then never counts against the
/// process, as kept pages always would.
void* AllocateLargeBlock(size_t bytes, LargeBlockUse use = LargeBlockUse::Whole);

/// Gives back a block of AllocateLargeBlock; null is ignored.
void FreeLargeBlock(void* block) noexcept;

/// The same, for a block of `bytes` (the size it was asked with): a small
/// block goes straight back to the heap.
void FreeLargeBlock(void* block, size_t bytes) noexcept;

struct LargeBlockFree {
    void operator()(void* p) const { FreeLargeBlock(p); }
};

/// Gives every heap block of kOwnMappingBytes and more a mapping of its own,
/// returned to the system when the block is freed. Left to itself the heap
/// raises that bound to the largest block freed so far (up to 32 MB), and
/// later blocks below it are carved from the heap of whichever thread asks
/// and kept there when freed: a process that renders again and again then
/// grows by the working sets of its renders, thread by thread. Programs that
/// render call this once at start, before their threads; calling it again
/// changes nothing. (Large blocks of AllocateLargeBlock never come from the
/// heap.)
void ReturnLargeBlocksWhenFreed();

/// From now on the pages of freed large blocks are kept for later blocks (see
/// the top of this file). Programs that render call this once at start;
/// without it every large block is returned to the system when freed.
void KeepFreedLargeBlocks();

/// Returns every kept page to the system (nothing changes for blocks in use).
/// For a pause after which no render is expected soon.
void ReleaseKeptLargeBlocks();

/// The large blocks' bytes (whole mappings: sizes rounded up to 2 MB).
struct LargeBlockCounts {
    size_t inUse = 0;     ///< in blocks handed out and not yet freed
    size_t kept = 0;      ///< kept for later blocks
    size_t peakInUse = 0; ///< the most in use at once since ResetLargeBlockPeak
    size_t fresh = 0;     ///< in new mappings: faulted in and zeroed by the system when first touched
    size_t reused = 0;    ///< in blocks made from kept pages
};

LargeBlockCounts CountLargeBlocks();

/// Starts a new peak (peakInUse = inUse; the process's resident peak
/// without kept pages, which kept pages must not exceed, from now on) and
/// clears `fresh` and `reused`.
void ResetLargeBlockPeak();

constexpr size_t kOwnMappingBytes = size_t(4) << 20;

/// A standard allocator whose elements lie in large blocks: a container that
/// grows to the size of a working image takes kept pages, and leaves its own
/// for the next one, as working images do (small ones come from the heap).
template <typename T>
struct LargeBlockAllocator {
    static_assert(alignof(T) <= 64, "large blocks are aligned to 64 bytes");
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(AllocateLargeBlock(count * sizeof(T)));
    }
    void deallocate(T* p, size_t count) noexcept { FreeLargeBlock(p, count * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const LargeBlockAllocator<U>&) const noexcept
    {
        return false;
    }
};

/// A vector in large blocks.
template <typename T>
using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

/// An owned block; freed with FreeLargeBlock.
template <typename T>
using LargeArray = std::unique_ptr<T[], LargeBlockFree>;

/// `count` uninitialised elements of a trivially constructible type.
template <typename T>
LargeArray<T> MakeLargeArray(size_t count, LargeBlockUse use = LargeBlockUse::Whole)
{
    if (count > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
    return LargeArray<T>(static_cast<T*>(AllocateLargeBlock(count * sizeof(T), use)));
}

} // namespace didora
