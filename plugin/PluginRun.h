#pragma once
// The work of the Start, Continue and Finish selectors.

#include <cstdint>

namespace didora::plugin {

/// Start: 0 success, 1 refused or cancelled, -1 error, -108 out of memory.
int32_t DoStart();
/// Continue: the final render's result (0, 1, -1 or -108).
int32_t DoContinue();
/// Finish: ends the run and returns the result kept for it.
int16_t DoFinish();

} // namespace didora::plugin
