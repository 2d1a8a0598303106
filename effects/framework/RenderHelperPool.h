#pragma once
// Makes the render thread pool (Qt's global pool, where render tasks run) the
// source of helper threads for the engines' parallel loops (ParallelFor), so
// a loop inside a render task borrows the pool's idle threads instead of
// starting threads of its own.

namespace didora {

/// Installs the render pool as the process-wide helper pool; idempotent and
/// thread-safe. The render drivers call it before every render.
void InstallRenderHelperPool();

} // namespace didora
