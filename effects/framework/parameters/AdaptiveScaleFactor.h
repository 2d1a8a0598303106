#pragma once
// The factor that scales each size parameter's percentage in 'FSad' mode:
// pixels = percent x 0.01 x factor x reference length. A process-wide table,
// built once on first use and read-only afterwards, so it may be read from any
// thread without a lock.

#include <cstdint>
#include <map>

namespace didora {

/// The code's factor, or 1.0 when the table has no entry. Never inserts.
float AdaptiveScaleFactor(int32_t code);

/// The whole table, ascending by code (for checks and tools).
const std::map<int32_t, float>& AdaptiveScaleFactorTable();

} // namespace didora
