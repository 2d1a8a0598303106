#pragma once
// The background writer of a preset tree's cache file.
//
// It is made on the UI thread with copies of everything it needs (the cache
// file, the tree's folder and the filter name) and never touches the tree or
// any widget: a writer that does not stop in time can be left to finish on
// its own (Detach) while its tree goes away. An interrupted writer keeps the
// cache file as it was.

#include "ui/presets/PresetCache.h"

#include <QString>
#include <QThread>

#include <functional>

namespace didora {

class CacheThread : public QThread {
    Q_OBJECT
public:
    CacheThread(QObject* parent, const QString& cachePath, const QString& folderPath, const QString& folderName);
    ~CacheThread() override;

    /// How the last run ended; read after finished().
    CacheWriteResult Result() const { return m_result; }

    /// Asks the writer to stop and waits up to `waitMs` for it. A writer that
    /// has not ended by then is detached: it loses its parent, its connections
    /// and its claim on anyone's attention, and deletes itself once it ends.
    /// Either way the object must not be used afterwards by the caller, who
    /// drops its pointer: an ended writer is scheduled for deletion.
    void StopAndRelease(int waitMs);

    /// The wait of StopAndRelease used by the trees (2000 ms).
    static int StopWaitMs();
    /// Tests shorten the wait; 0 or less restores it.
    static void SetStopWaitMsForTesting(int waitMs);
    /// Called on the writer thread before each preset file is read (tests hold
    /// a writer with it); empty by default.
    static void SetFileHookForTesting(std::function<void(const QString&)> hook);

protected:
    void run() override;

private:
    const QString m_cachePath;
    const QString m_folderPath;
    const QString m_folderName;
    CacheWriteResult m_result = CacheWriteResult::Stopped;
};

} // namespace didora
