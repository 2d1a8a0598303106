#pragma once
// Scratch memory handed on between the pieces of one piece of work.
//
// A render's pieces (cells, bands of rows) often each need a scratch array of
// about the same size, a megabyte or two. Made and freed by every piece, such
// an array comes from the heap, which gives the pages of a freed block at its
// top back to the system: the next piece's array is then faulted in and
// zeroed page by page again. A shelf that lives as long as the work keeps the
// arrays pieces are done with for the pieces that follow; it holds at most as
// many as ran at once, and they go with it. Any thread at any time.

#include <mutex>
#include <utility>
#include <vector>

namespace didora {

template <typename T>
class ScratchShelf {
public:
    /// A kept array (its size and values whatever its last user left), or an
    /// empty one.
    std::vector<T> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kept.empty())
            return {};
        std::vector<T> memory = std::move(m_kept.back());
        m_kept.pop_back();
        return memory;
    }

    /// Keeps `memory` for a later piece (or lets it go where it cannot).
    void Give(std::vector<T>&& memory) noexcept
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            m_kept.push_back(std::move(memory));
        } catch (...) {
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<T>> m_kept;
};

} // namespace didora
