/*
 * Precomputes the weights, alphas and reciprocals that 8-bit compositing looks up.
 */
#include "image/core/CompositeOverTable.h"

namespace didora {

CompositeOverTable::CompositeOverTable()
{
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const int weight = b * (255 - a) / 255;
            entries[a][b].weight = static_cast<uint8_t>(weight);
            entries[a][b].alpha = static_cast<uint8_t>(weight + a);
        }
    }
    reciprocals[0] = 0;
    // Adding alpha - 1 rounds the quotient up; alpha 1 gives 2^31, which still fits 32 bits.
    for (uint64_t alpha = 1; alpha < 256; ++alpha)
        reciprocals[alpha] = static_cast<uint32_t>(((uint64_t(1) << 31) + alpha - 1) / alpha);
}

} // namespace didora
