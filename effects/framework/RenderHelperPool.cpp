#include "effects/framework/RenderHelperPool.h"

#include "image/core/ParallelFor.h"

#include <QRunnable>
#include <QThreadPool>

#include <new>

namespace didora {

namespace {

class GlobalQtPool : public HelperPool {
public:
    bool Start(std::function<void()> job) override
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        if (!pool)
            return false; // the application object is gone
        try {
            pool->start(QRunnable::create(std::move(job)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    int ThreadCount() const override
    {
        const QThreadPool* pool = QThreadPool::globalInstance();
        return pool ? pool->maxThreadCount() : 0;
    }
};

} // namespace

void InstallRenderHelperPool()
{
    static GlobalQtPool pool;
    SetHelperPool(&pool);
}

} // namespace didora
