/*
 * Runs helper jobs on a Qt thread pool that is looked up afresh at every call, and registers Qt's
 * global pool as the source of helpers.
 */
#include "effects/framework/RenderHelperPool.h"

#include <QRunnable>
#include <QThreadPool>

#include <new>

namespace didora {

bool QtPoolHelpers::Start(std::function<void()> job)
{
    QThreadPool* pool = m_pool();
    if (!pool)
        return false;
    try {
        pool->start(QRunnable::create(std::move(job)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int QtPoolHelpers::ThreadCount() const
{
    const QThreadPool* pool = m_pool();
    return pool ? pool->maxThreadCount() : 0;
}

void InstallRenderHelperPool()
{
    // Static because SetHelperPool receives its address; the language constructs it once even
    // under concurrent calls.
    static QtPoolHelpers pool(&QThreadPool::globalInstance);
    SetHelperPool(&pool);
}

} // namespace didora
