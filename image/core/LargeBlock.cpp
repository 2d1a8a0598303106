#include "image/core/LargeBlock.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <new>

namespace didora {

void* AllocateLargeBlock(size_t bytes)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes == 0)
        bytes = 1;
    void* p = nullptr;
    if (bytes >= 2 * kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (rounded < bytes || posix_memalign(&p, kHugePage, rounded) != 0)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
    if (posix_memalign(&p, 64, bytes) != 0)
        throw std::bad_alloc();
    return p;
}

void ReturnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // Setting the bound also stops the heap from moving it.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
#endif
}

} // namespace didora
