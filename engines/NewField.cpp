#include "engines/NewField.h"

#include "image/core/Numeric.h"
#include "image/core/RandomGenerator.h"

#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace didora {

namespace {

/// The tables of the last fields made. Every task of a render builds its
/// own fields, most of them of one or two seeds: a task then copies the
/// tables instead of drawing 4096 numbers (and dividing 4096) again.
class ShuffleMemo {
public:
    static constexpr size_t kKept = 8;
    using Table = std::array<int32_t, NewField::kTableSize>;

    static ShuffleMemo& Instance()
    {
        static ShuffleMemo memo;
        return memo;
    }

    /// Copies the tables of (`seed`, `modulus`) into `field` when they are kept.
    bool Find(int32_t seed, int32_t modulus, NewField& field)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry& e : m_entries) {
            if (e.seed == seed && e.modulus == modulus) {
                std::memcpy(field.permutation, e.permutation.data(), sizeof(Table));
                std::memcpy(field.hashTable, e.hashTable.data(), sizeof(Table));
                return true;
            }
        }
        return false;
    }

    /// Keeps the tables of `field`, made from `seed`, as the newest.
    void Keep(int32_t seed, const NewField& field)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry& e : m_entries)
            if (e.seed == seed && e.modulus == field.modulus)
                return; // another task made them meanwhile
        if (m_entries.size() == kKept)
            m_entries.pop_back();
        m_entries.emplace_front();
        Entry& e = m_entries.front();
        e.seed = seed;
        e.modulus = field.modulus;
        std::memcpy(e.permutation.data(), field.permutation, sizeof(Table));
        std::memcpy(e.hashTable.data(), field.hashTable, sizeof(Table));
    }

private:
    struct Entry {
        int32_t seed = 0;
        int32_t modulus = 0;
        Table permutation;
        Table hashTable;
    };
    std::mutex m_mutex;
    std::deque<Entry> m_entries; ///< newest first
};

} // namespace

NewField::NewField(int32_t seed, bool tileable_, IntPoint tileSize, int32_t modulus_)
    : tileable(tileable_), tileWidth(tileSize.x), tileHeight(tileSize.y)
{
    // The modulus is an internal choice (256 or 4096); clamping keeps the
    // remainder below defined for any value and the hash inside both tables.
    modulus = modulus_ < 1 ? 1 : (modulus_ > kTableSize ? kTableSize : modulus_);

    if (ShuffleMemo::Instance().Find(seed, modulus, *this))
        return;
    RandomGenerator generator(seed);
    for (int32_t i = 0; i < kTableSize; ++i) {
        permutation[i] = i;
        hashTable[i] = i % modulus;
    }
    for (int32_t i = 0; i < kTableSize; ++i) {
        const int32_t j = generator.NextInt(kTableSize);
        std::swap(permutation[i], permutation[j]);
        std::swap(hashTable[i], hashTable[j]);
    }
    ShuffleMemo::Instance().Keep(seed, *this);
}

namespace FieldLimits {

int32_t RoundedCount(double v, int32_t low, int32_t high)
{
    const int32_t n = SaturatingToInt(std::floor(v + 0.5));
    if (n < low)
        return low;
    return n > high ? high : n;
}

} // namespace FieldLimits

} // namespace didora
