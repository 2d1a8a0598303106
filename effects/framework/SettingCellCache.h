#pragma once
// What a render made for its cells, kept by the pipeline (CachingRenderPipeline)
// for the next render of the same setting: a preview pass while a slider that
// does not reach this work moves takes it as it is.

#include "image/core/Rect.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace didora {

/// The entries of the cells of the last setting rendered, newest last, while
/// their areas add up to no more than MostPixels (a preview's cells; a render
/// at full resolution keeps what fits). Keeping a cell of another setting
/// lets go of the others.
///
/// Entry has a member `key` whose type has a Rect `area` (the cell's),
/// SameSetting(other) (equal but perhaps for the area) and operator==.
///
/// Threads: Find and Keep may be called from any thread; an entry once kept
/// never changes, and every task keeps the one it reads alive.
template <typename EntryType, int64_t MostPixels>
class SettingCellCache {
public:
    using Entry = EntryType;
    static constexpr int64_t kMostPixels = MostPixels;

    /// The entry kept for `key`, or null.
    template <typename Key>
    std::shared_ptr<const Entry> Find(const Key& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::shared_ptr<const Entry>& entry : m_entries)
            if (entry->key == key)
                return entry;
        return nullptr;
    }

    /// Whether an entry kept satisfies `test`.
    template <typename Test>
    bool Any(const Test& test) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::shared_ptr<const Entry>& entry : m_entries)
            if (test(*entry))
                return true;
        return false;
    }

    /// Keeps `entry` in place of one for the same area, and lets go of those
    /// of another setting, and of the oldest while the areas kept add up to
    /// more than kMostPixels (cells cut otherwise, a view that moved). An
    /// entry whose area alone is larger is not kept.
    void Keep(std::shared_ptr<const Entry> entry)
    {
        const int64_t area = entry->key.area.Area();
        if (area > kMostPixels)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::shared_ptr<const Entry>> kept;
        int64_t pixels = area;
        for (auto old = m_entries.rbegin(); old != m_entries.rend(); ++old) {
            const auto& key = (*old)->key;
            if (!key.SameSetting(entry->key) || key.area == entry->key.area || pixels + key.area.Area() > kMostPixels)
                continue;
            pixels += key.area.Area();
            kept.insert(kept.begin(), std::move(*old));
        }
        kept.push_back(std::move(entry));
        m_entries = std::move(kept);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<const Entry>> m_entries;
};

} // namespace didora
