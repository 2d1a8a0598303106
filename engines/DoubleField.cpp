/*
 * Builds a lookup table of evenly spaced offsets at construction; with strength 2, entry 0 is
 * -0.015 and entry 255 is 0.015.
 */
#include "engines/DoubleField.h"

#include <cmath>

namespace didora {

DoubleField::DoubleField(int32_t seed, bool tileable_, IntPoint tileSize, double strength)
    : NewField(seed, tileable_, tileSize, 256), values(256, 0.0)
{
    const double s = std::isfinite(strength) ? strength : 0.0;
    const double low = -0.0075 * s;
    const double high = 0.0075 * s;
    for (int32_t i = 0; i < 256; ++i)
        values[static_cast<size_t>(i)] = (static_cast<double>(i) / 255.0) * (high - low) + low;
}

} // namespace didora
