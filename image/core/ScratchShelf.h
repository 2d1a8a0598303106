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

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace didora {

/// Items a piece is done with, kept for the pieces that follow.
template <typename Item>
class HandOnShelf {
public:
    /// The kept item at the index `choose(items)` returns, taken off the
    /// shelf; nothing when that index is past the last item.
    template <typename Choose>
    std::optional<Item> Take(Choose choose)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t i = choose(static_cast<const std::vector<Item>&>(m_kept));
        if (i >= m_kept.size())
            return std::nullopt;
        std::optional<Item> item(std::move(m_kept[i]));
        m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
        return item;
    }

    /// Keeps `item` for a later piece (or lets it go where it cannot).
    void Give(Item&& item) noexcept
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            m_kept.push_back(std::move(item));
        } catch (...) {
        }
    }

    /// The items kept now.
    size_t KeptCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_kept.size();
    }

private:
    std::mutex m_mutex;
    std::vector<Item> m_kept;
};

template <typename T>
class ScratchShelf {
public:
    /// A kept array (its size and values whatever its last user left), or an
    /// empty one.
    std::vector<T> Take()
    {
        std::optional<std::vector<T>> memory =
            m_kept.Take([](const std::vector<std::vector<T>>& kept) { return kept.empty() ? 0 : kept.size() - 1; });
        return memory ? std::move(*memory) : std::vector<T>();
    }

    /// Keeps `memory` for a later piece (or lets it go where it cannot).
    void Give(std::vector<T>&& memory) noexcept { m_kept.Give(std::move(memory)); }

private:
    HandOnShelf<std::vector<T>> m_kept;
};

} // namespace didora
