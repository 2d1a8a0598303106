#include "image/core/LargeBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DIDORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIDORA_ASAN 1
#endif
#endif
#if defined(DIDORA_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace didora {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

/// With the address sanitizer, kept pages and the slack behind a block's end
/// are poisoned, so reads and writes there are reported as with heap blocks.
/// Addresses are cleaned before their pages leave, since whatever is mapped
/// there next must not inherit the marks.
void MarkPoisoned(uintptr_t start, size_t bytes, bool poisoned)
{
#if defined(DIDORA_ASAN)
    if (poisoned)
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(start), bytes);
    else
        ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(start), bytes);
#else
    (void)start;
    (void)bytes;
    (void)poisoned;
#endif
}

void Poison(uintptr_t start, size_t bytes)
{
    MarkPoisoned(start, bytes, true);
}

void Unpoison(uintptr_t start, size_t bytes)
{
    MarkPoisoned(start, bytes, false);
}

/// Pages of one mapping the system made for us, or a part of one.
struct Range {
    uintptr_t start = 0;
    size_t bytes = 0;
    uintptr_t mapping = 0; ///< the start of the mapping it is part of
};

/// `bytes` (a multiple of 2 MB) at a 2 MB boundary, readable and writable;
/// 0 when the system refuses.
uintptr_t MapAligned(size_t bytes)
{
    const size_t over = bytes + kHugePage;
    if (over < bytes)
        return 0;
    void* p = mmap(nullptr, over, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return 0;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = (raw + kHugePage - 1) & ~(kHugePage - 1);
    if (start > raw)
        munmap(p, start - raw);
    const uintptr_t end = start + bytes;
    if (raw + over > end)
        munmap(reinterpret_cast<void*>(end), raw + over - end);
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
    return start;
}

/// The process's resident bytes now; 0 when they cannot be read.
size_t ResidentBytes()
{
    static const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    static const long page = sysconf(_SC_PAGESIZE);
    char text[128];
    const ssize_t n = fd >= 0 ? pread(fd, text, sizeof(text) - 1, 0) : -1;
    if (n <= 0 || page <= 0)
        return 0;
    text[n] = '\0';
    unsigned long total = 0;
    unsigned long resident = 0;
    if (std::sscanf(text, "%lu %lu", &total, &resident) != 2)
        return 0;
    return static_cast<size_t>(resident) * static_cast<size_t>(page);
}

class Pool {
public:
    void* Allocate(size_t bytes, LargeBlockUse use)
    {
        const size_t mapped = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        if (mapped < bytes)
            throw std::bad_alloc();
        std::lock_guard<std::mutex> lock(m_mutex);
        FollowResidentPeak();
        Range block;
        if (use == LargeBlockUse::Whole)
            block = TakeKept(mapped);
        else
            ReleaseKept();
        if (!block.start) {
            MakeRoom(mapped);
            block.start = Fresh(mapped);
            if (!block.start) {
                // The system is short of memory: what we keep goes back first.
                ReleaseKept();
                block.start = Fresh(mapped);
            }
            if (!block.start)
                throw std::bad_alloc();
            block.mapping = block.start;
        }
        const uintptr_t start = block.start;
        try {
            m_blocks.emplace(start, Block{mapped, bytes, block.mapping});
        } catch (...) {
            Unmap(start, mapped);
            throw;
        }
        m_counts.inUse += mapped;
        m_counts.peakInUse = std::max(m_counts.peakInUse, m_counts.inUse);
        Unpoison(start, bytes);
        Poison(start + bytes, mapped - bytes);
        return reinterpret_cast<void*>(start);
    }

    /// False when `p` is no block of ours.
    bool Free(void* p) noexcept
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_blocks.find(reinterpret_cast<uintptr_t>(p));
        if (it == m_blocks.end())
            return false;
        // While the block still counts as in use: its pages are part of what
        // the process holds without kept ones.
        NoteResidentPeak();
        const Range r{it->first, it->second.mapped, it->second.mapping};
        m_blocks.erase(it);
        m_counts.inUse -= r.bytes;
        bool keep = m_keep;
        if (keep) {
            try {
                Keep(r);
            } catch (...) {
                keep = false;
            }
        }
        if (keep) {
            Poison(r.start, r.bytes);
            m_counts.kept += r.bytes;
            TrimKept();
        } else {
            Unmap(r.start, r.bytes);
        }
        return true;
    }

    void SetKeep()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keep = true;
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ReleaseKept();
    }

    LargeBlockCounts Counts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts;
    }

    void ResetPeak()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_counts.peakInUse = m_counts.inUse;
        m_counts.fresh = 0;
        m_counts.reused = 0;
        const size_t resident = ResidentBytes();
        m_residentPeak = resident > m_counts.kept ? resident - m_counts.kept : 0;
    }

private:
    static void Unmap(uintptr_t start, size_t bytes) noexcept
    {
        Unpoison(start, bytes);
        munmap(reinterpret_cast<void*>(start), bytes);
    }

    /// Follows the most the process has been resident without its kept
    /// pages (kept bytes counted as resident, so the estimate errs low), and
    /// gives kept pages back until the process would stay within that most
    /// even once every page of the blocks in use is touched: pages their
    /// owners have yet to touch count as coming.
    void FollowResidentPeak() noexcept
    {
        NoteResidentPeak();
        TrimKept();
    }

    void NoteResidentPeak() noexcept
    {
        if (!m_keep)
            return;
        const size_t resident = ResidentBytes();
        m_residentPeak = std::max(m_residentPeak, resident > m_counts.kept ? resident - m_counts.kept : 0);
    }

    void TrimKept() noexcept
    {
        if (!m_keep || m_counts.kept == 0)
            return;
        const size_t resident = ResidentBytes();
        const size_t without = resident > m_counts.kept ? resident - m_counts.kept : 0;
        // Other memory comes and goes by a little (the heap, stacks): a
        // shortfall smaller than one large block is taken for that.
        const size_t coming = UntouchedInUse();
        const size_t limit = m_residentPeak + kOwnMappingBytes;
        const size_t room = limit > without + coming ? limit - without - coming : 0;
        if (m_counts.kept > room)
            ReleaseKept(m_counts.kept - room);
    }

    /// The bytes of blocks in use whose pages are not resident.
    size_t UntouchedInUse() noexcept
    {
        static const long page = sysconf(_SC_PAGESIZE);
        if (page <= 0)
            return 0;
        size_t untouched = 0;
        for (const auto& block : m_blocks) {
            // Only the bytes asked for: the rest of the last page is never touched.
            const size_t pages = (block.second.bytes + static_cast<size_t>(page) - 1) / static_cast<size_t>(page);
            try {
                if (m_residency.size() < pages)
                    m_residency.resize(pages);
            } catch (...) {
                return m_counts.inUse; // cannot tell: count every page
            }
            if (mincore(reinterpret_cast<void*>(block.first), pages * static_cast<size_t>(page), m_residency.data()) !=
                0) {
                untouched += pages * static_cast<size_t>(page);
                continue;
            }
            for (size_t i = 0; i < pages; ++i)
                untouched += (m_residency[i] & 1) ? 0 : static_cast<size_t>(page);
        }
        return untouched;
    }

    /// Gives back at least `bytes` of kept pages (whole 2 MB pages), from
    /// as few ranges as it can: the end of the smallest range that holds
    /// them all, else the largest whole and again for the rest.
    void ReleaseKept(size_t bytes) noexcept
    {
        bytes = bytes > SIZE_MAX - kHugePage ? SIZE_MAX : (bytes + kHugePage - 1) & ~(kHugePage - 1);
        while (bytes > 0 && !m_kept.empty()) {
            auto chosen = m_kept.end();
            for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
                if (it->bytes >= bytes && (chosen == m_kept.end() || it->bytes < chosen->bytes))
                    chosen = it;
            if (chosen != m_kept.end() && chosen->bytes > bytes) {
                chosen->bytes -= bytes;
                Unmap(chosen->start + chosen->bytes, bytes);
                m_counts.kept -= bytes;
                return;
            }
            if (chosen == m_kept.end())
                chosen = std::max_element(m_kept.begin(), m_kept.end(),
                                          [](const Range& a, const Range& b) { return a.bytes < b.bytes; });
            Unmap(chosen->start, chosen->bytes);
            m_counts.kept -= chosen->bytes;
            bytes -= std::min(bytes, chosen->bytes);
            *chosen = m_kept.back();
            m_kept.pop_back();
        }
    }

    void ReleaseKept() noexcept
    {
        for (const Range& r : m_kept)
            Unmap(r.start, r.bytes);
        m_kept.clear();
        m_counts.kept = 0;
    }

    /// Before `bytes` of fresh pages: kept ranges go back until the bytes in
    /// use and kept, with the new ones, are no more than the most in use at
    /// once so far.
    void MakeRoom(size_t bytes) noexcept
    {
        const size_t total = m_counts.inUse + m_counts.kept + bytes;
        if (total > m_counts.peakInUse)
            ReleaseKept(total - m_counts.peakInUse);
    }

    /// A new mapping of `bytes`; 0 when the system refuses.
    uintptr_t Fresh(size_t bytes)
    {
        const uintptr_t start = MapAligned(bytes);
        if (start)
            m_counts.fresh += bytes;
        return start;
    }

    /// The first `bytes` of the smallest kept range that holds them (most
    /// likely one a block of the same kind left; the rest of the range stays
    /// kept, and takes the block back when it is freed); none when no range
    /// holds them. A block made of kept pages takes no more of the process
    /// than one of fresh pages would once touched, and the fresh pages would
    /// have to be zeroed by the system first.
    Range TakeKept(size_t bytes)
    {
        auto fits = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->bytes >= bytes && (fits == m_kept.end() || it->bytes < fits->bytes))
                fits = it;
        if (fits == m_kept.end())
            return Range();
        const Range taken{fits->start, bytes, fits->mapping};
        if (fits->bytes == bytes) {
            *fits = m_kept.back();
            m_kept.pop_back();
        } else {
            fits->start += bytes;
            fits->bytes -= bytes;
        }
        m_counts.kept -= bytes;
        m_counts.reused += bytes;
        return taken;
    }

    /// Adds `r` to the kept ranges, joined with the kept parts of its own
    /// mapping that adjoin it: a range a block was cut from is whole again
    /// once the block comes back.
    void Keep(Range r)
    {
        m_kept.reserve(m_kept.size() + 1); // the only step that may throw: nothing changed then
        for (size_t i = 0; i < m_kept.size();) {
            const Range& k = m_kept[i];
            if (k.mapping == r.mapping && (k.start + k.bytes == r.start || r.start + r.bytes == k.start)) {
                r.start = std::min(r.start, k.start);
                r.bytes += k.bytes;
                m_kept[i] = m_kept.back();
                m_kept.pop_back();
                continue;
            }
            ++i;
        }
        m_kept.push_back(r);
    }

    std::mutex m_mutex;
    bool m_keep = false;
    /// The most the process has been found resident, less its kept pages.
    size_t m_residentPeak = 0;
    /// A block in use: its mapped bytes, the bytes asked for and the
    /// mapping it is part of.
    struct Block {
        size_t mapped = 0;
        size_t bytes = 0;
        uintptr_t mapping = 0;
    };
    std::unordered_map<uintptr_t, Block> m_blocks; ///< by the block's start
    std::vector<Range> m_kept;
    std::vector<unsigned char> m_residency; ///< room for what mincore says of a block's pages
    LargeBlockCounts m_counts;
};

/// Never destroyed: blocks may be freed while static objects are destroyed.
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

} // namespace

void* AllocateLargeBlock(size_t bytes, LargeBlockUse use)
{
    if (bytes >= kOwnMappingBytes)
        return ThePool().Allocate(bytes, use);
    void* p = nullptr;
    if (posix_memalign(&p, 64, std::max<size_t>(bytes, 1)) != 0)
        throw std::bad_alloc();
    return p;
}

void FreeLargeBlock(void* block) noexcept
{
    if (block && !ThePool().Free(block))
        std::free(block);
}

void FreeLargeBlock(void* block, size_t bytes) noexcept
{
    if (bytes >= kOwnMappingBytes)
        FreeLargeBlock(block);
    else
        std::free(block);
}

void ReturnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // Setting the bound also stops the heap from moving it.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
#endif
}

void KeepFreedLargeBlocks()
{
    ThePool().SetKeep();
}

void ReleaseKeptLargeBlocks()
{
    ThePool().Release();
}

LargeBlockCounts CountLargeBlocks()
{
    return ThePool().Counts();
}

void ResetLargeBlockPeak()
{
    ThePool().ResetPeak();
}

} // namespace didora
