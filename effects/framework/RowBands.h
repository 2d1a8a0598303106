#pragma once
// Rows of a prepared image split into bands for a preparation's parallel
// loop (SharedPreparation::ParallelFor, or any callable taking a count and a
// body): rows [top, bottom) in bands of `rowsPerBand`, each band a piece of
// its own. The bands cover the rows exactly once; their order is the loop's.

#include <algorithm>
#include <cstdint>
#include <functional>

namespace didora {

/// Runs rows(first, last) for every band [first, last) of [top, bottom)
/// through `parallelFor(count, body)`. Nothing for an empty range; a band
/// size below 1 counts as 1.
template <typename ParallelFor>
void ForRowBands(const ParallelFor& parallelFor, int32_t top, int32_t bottom, int32_t rowsPerBand,
                 const std::function<void(int32_t, int32_t)>& rows)
{
    if (bottom <= top)
        return;
    const int64_t band = std::max(rowsPerBand, 1);
    const int64_t count = (static_cast<int64_t>(bottom) - top + band - 1) / band;
    parallelFor(static_cast<int>(count), [&](int piece) {
        const int64_t first = top + piece * band;
        rows(static_cast<int32_t>(first), static_cast<int32_t>(std::min<int64_t>(bottom, first + band)));
    });
}

} // namespace didora
