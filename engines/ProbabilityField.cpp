/*
 * Sets the leading entries of a zeroed 4096-entry table to 1: a probability of 0.25 turns on
 * entries 0 to 1023.
 */
#include "engines/ProbabilityField.h"

#include <cmath>

namespace didora {

ProbabilityField::ProbabilityField(double probability, int32_t seed, bool tileable_, IntPoint tileSize)
    : NewField(seed, tileable_, tileSize, kTableSize), onTable(static_cast<size_t>(kTableSize), 0)
{
    const int32_t on = FieldLimits::RoundedCount(kTableSize * probability, 0, kTableSize);
    for (int32_t i = 0; i < on; ++i)
        onTable[static_cast<size_t>(i)] = 1;
}

} // namespace didora
