#pragma once
// Moving between KWResult codes and render exceptions, and combining the
// codes of a stage's tasks.

#include "image/core/KWResult.h"

namespace didora {

/// Turns a status an engine returned into the exception ProcessTask maps back:
/// 0 returns; 1 throws RenderAbortException; -108 throws std::bad_alloc
/// ("bad allocation"); any other code throws RenderException.
void ThrowOnRenderStatus(const KWResult& status);

/// Reduce step over task results, the worst code winning in the order
/// -108, -1, 1, 0: -108 replaces anything; -1 replaces 0 and 1; 1 replaces 0;
/// any other code changes nothing. The accumulation starts at 0. Not locked:
/// the caller serialises (Qt's mapped-reduce does).
void CombineResults(KWResult& accumulated, const KWResult& next);

} // namespace didora
