#pragma once
// A per-pixel random offset within a small symmetric range: 256 evenly spaced
// values from -0.0075 * strength to +0.0075 * strength, picked per pixel by
// the lattice hash of the pixel.

#include "engines/NewField.h"

#include <cstdint>
#include <vector>

namespace didora {

class DoubleField : public NewField {
public:
    /// Built on a NewField with modulus 256; values[i] = (i / 255) *
    /// (0.0075 s - (-0.0075 s)) + (-0.0075 s). The values are not shuffled and
    /// no draws follow the tables. A NaN or infinite strength counts as 0.
    DoubleField(int32_t seed, bool tileable, IntPoint tileSize, double strength);
    ~DoubleField() override = default;

    /// The offset of pixel (x, y); repeats every 4096 pixels.
    double ValueAt(int32_t x, int32_t y) const { return values[static_cast<size_t>(LatticeHash(x, y))]; }

    std::vector<double> values;  ///< 256 values
};

} // namespace didora
