#pragma once
// A per-pixel on/off pattern in which a given fraction of the pixels is on,
// addressed through the lattice hash of the pixel itself.

#include "engines/NewField.h"

#include <cstdint>
#include <vector>

namespace didora {

class ProbabilityField : public NewField {
public:
    /// Built on a NewField with modulus 4096 (so hashTable equals
    /// permutation); the first floor(4096 * probability + 0.5) hash values,
    /// limited to 0..4096 (NaN gives 0), are on. No draws beyond the tables.
    ProbabilityField(double probability, int32_t seed, bool tileable, IntPoint tileSize);
    ~ProbabilityField() override = default;

    /// Whether pixel (x, y) is on. The pattern repeats every 4096 pixels in
    /// each direction; the tiling data are stored but not used here.
    bool IsOn(int32_t x, int32_t y) const { return onTable[static_cast<size_t>(LatticeHash(x, y))] != 0; }

    std::vector<uint8_t> onTable;  ///< 4096 flags, 0 or 1
};

} // namespace didora
