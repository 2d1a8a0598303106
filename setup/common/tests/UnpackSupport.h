#pragma once
// Helpers of the unpacking tests: a sink that records what it saw, and a
// listing of a folder tree to compare before and after.

#include "setup/common/InstallProgress.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <functional>

namespace didora::setup::testing {

struct SeenEvent {
    int event;
    QString status;
    int position;
    int lastResult;
    QString detail;
};

class RecordingSink : public IInstallProgressEventSink {
public:
    explicit RecordingSink(InstallProgressState& engine) : m_engine(engine) {}
    void OnInstallEvent(int event) override
    {
        events.append(
            {event, m_engine.statusText, m_engine.progressPosition, m_engine.lastUnzipResult, m_engine.errorDetail});
        if (onEvent)
            onEvent(event);
    }
    QList<int> Codes() const
    {
        QList<int> codes;
        for (const SeenEvent& e : events)
            codes.append(e.event);
        return codes;
    }

    QList<SeenEvent> events;
    std::function<void(int)> onEvent;

private:
    InstallProgressState& m_engine;
};

/// Every file, folder and link below `root` (relative path -> kind, size,
/// link target, modification time), leaving out the folder `skip`.
inline QMap<QString, QString> TreeListing(const QString& root, const QString& skip = QString())
{
    QMap<QString, QString> listing;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skip.isEmpty() && (path == skip || path.startsWith(skip + QLatin1Char('/'))))
            continue;
        const QFileInfo info(path);
        listing.insert(path.mid(root.size()),
                       info.isSymLink() ? QStringLiteral("link ") + info.symLinkTarget()
                                        : QStringLiteral("%1 %2 %3")
                                              .arg(info.isDir() ? QStringLiteral("dir") : QStringLiteral("file"))
                                              .arg(info.isDir() ? 0 : info.size())
                                              .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return listing;
}

} // namespace didora::setup::testing
