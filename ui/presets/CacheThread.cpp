#include "ui/presets/CacheThread.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace didora {

namespace {

std::atomic<int> g_stopWaitMs{2000};

QMutex g_hookMutex;
std::function<void(const QString&)> g_fileHook;

std::function<void(const QString&)> FileHook()
{
    QMutexLocker lock(&g_hookMutex);
    return g_fileHook;
}

} // namespace

CacheThread::CacheThread(QObject* parent, const QString& cachePath, const QString& folderPath,
                         const QString& folderName)
    : QThread(parent), m_cachePath(cachePath), m_folderPath(folderPath), m_folderName(folderName)
{
}

CacheThread::~CacheThread()
{
    // Only reached once the thread has ended: StopAndRelease never lets an
    // owner delete a running writer.
    wait();
}

void CacheThread::run()
{
    const std::function<void(const QString&)> hook = FileHook();
    m_result = WriteCacheFile(m_cachePath, m_folderPath, m_folderName, [this, &hook]() {
        if (hook)
            hook(m_folderPath);
        return isInterruptionRequested();
    });
}

void CacheThread::StopAndRelease(int waitMs)
{
    requestInterruption();
    if (wait(static_cast<unsigned long>(waitMs > 0 ? waitMs : 0))) {
        deleteLater();
        return;
    }
    // Still inside a slow read: let it finish on its own copies. Nothing of
    // its old owner hears from it again, and it goes once it has ended.
    disconnect();
    setParent(nullptr);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (isFinished())
        deleteLater();
}

int CacheThread::StopWaitMs()
{
    return g_stopWaitMs.load();
}

void CacheThread::SetStopWaitMsForTesting(int waitMs)
{
    g_stopWaitMs.store(waitMs > 0 ? waitMs : 2000);
}

void CacheThread::SetFileHookForTesting(std::function<void(const QString&)> hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_fileHook = std::move(hook);
}

} // namespace didora
