#pragma once
// Helpers of the fuzz targets: fuzz input as a file the readers can open.

#include <cstddef>
#include <cstdint>

namespace didora {
namespace fuzz {

/// A memory-backed regular file holding `data`, positioned at its start; -1
/// when none can be made. The caller closes it.
int MemoryFileWith(const uint8_t* data, size_t size);

} // namespace fuzz
} // namespace didora
