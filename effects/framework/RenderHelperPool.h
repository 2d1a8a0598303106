#pragma once
// Makes the render thread pool (Qt's global pool, where render tasks run) the
// source of helper threads for the engines' parallel loops (ParallelFor), so
// a loop inside a render task borrows the pool's idle threads instead of
// starting threads of its own. Other Qt pools serve the same way through
// QtPoolHelpers.

#include "image/core/ParallelFor.h"

class QThreadPool;

namespace didora {

/// Helpers from a Qt thread pool, which `pool` names at every use (null, as
/// once the application object is gone: no helper starts and no thread
/// counts).
class QtPoolHelpers : public HelperPool {
public:
    explicit QtPoolHelpers(QThreadPool* (*pool)()) : m_pool(pool) {}
    bool Start(std::function<void()> job) override;
    int ThreadCount() const override;

private:
    QThreadPool* (*m_pool)();
};

/// Installs the render pool as the process-wide helper pool; idempotent and
/// thread-safe. The render drivers call it before every render.
void InstallRenderHelperPool();

} // namespace didora
