#pragma once
// What an install run reports while it unpacks: the event codes, the sink
// that receives them, and the fields of the run the sink reads when an
// event arrives (the install engine holds them).

#include <QByteArray>
#include <QList>
#include <QString>

namespace didora::setup {

enum InstallEvent : int {
    ItemStarting = 0, ///< before each entry of an archive unpacked with a sink
    ItemDone = 1,     ///< after each such entry, written, skipped or failed
    Finished = 2,     ///< once, at the end of the install
    Error = 3,        ///< an archive is missing or unreadable, or an entry cannot be written
    Tick = 4,         ///< while a long step runs, and after each host's steps
    Started = 5,      ///< once, at the start of the install
};

class IInstallProgressEventSink {
public:
    virtual ~IInstallProgressEventSink() = default;
    /// Called synchronously; reads what it needs from the run's fields.
    virtual void OnInstallEvent(int event) = 0;
};

/// The run's fields that unpacking sets and reads.
struct InstallProgressState {
    virtual ~InstallProgressState() = default;

    QString statusText;               ///< the item worked on (an entry or archive name)
    int progressPosition = 0;         ///< +1 for each archive entry processed
    int lastUnzipResult = 0;          ///< result code of the last entry that failed
    QString errorDetail;              ///< text of that result, with the system's reason when there is one
    bool abortRequested = false;      ///< set (from the sink) to stop before the next entry
    QList<QByteArray> installedFiles; ///< UTF-8 paths of the files written, for the uninstall log
    int failedEntries = 0;            ///< entries that could not be written, with or without a sink

    /// Called with the path of each file that goes into installedFiles,
    /// before anything of it is written, so that a run that ends at any
    /// moment has recorded every file it leaves. Returns 0, or an errno
    /// after setting statusText and errorDetail: then the file is not
    /// written and the unpacking stops.
    virtual int RecordBeforeWrite(const QByteArray& path)
    {
        (void)path;
        return 0;
    }
};

} // namespace didora::setup
