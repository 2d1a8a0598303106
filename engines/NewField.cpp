#include "engines/NewField.h"

#include "image/core/Numeric.h"
#include "image/core/RandomGenerator.h"

#include <utility>

namespace didora {

NewField::NewField(int32_t seed, bool tileable_, IntPoint tileSize, int32_t modulus_)
    : tileable(tileable_), tileWidth(tileSize.x), tileHeight(tileSize.y)
{
    // The modulus is an internal choice (256 or 4096); clamping keeps the
    // remainder below defined for any value and the hash inside both tables.
    modulus = modulus_ < 1 ? 1 : (modulus_ > kTableSize ? kTableSize : modulus_);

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
