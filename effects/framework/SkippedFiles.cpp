/*
 * Collects paths in one process-wide record and reports them together. With an application object,
 * a note queues a single call to the application's thread, and paths noted before that call runs
 * join the same warning. The record's mutex is released before the warning is reported.
 */
#include "effects/framework/SkippedFiles.h"

#include "effects/framework/UserWarning.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QSet>

#include <mutex>

namespace didora {

namespace {

/// At most this many files are listed by name in one warning.
constexpr int kListedFiles = 20;

struct NotedFiles {
    std::mutex mutex;
    QSet<QString> noted;
    QStringList pending;
    // True from the note that queues a call until the pending list is taken.
    bool sayingPosted = false;
};

NotedFiles& Noted()
{
    static NotedFiles files;
    return files;
}

} // namespace

QString SkippedFilesText(const QStringList& paths)
{
    QStringList lines;
    for (int i = 0; i < paths.size() && i < kListedFiles; ++i)
        lines << QDir::toNativeSeparators(paths[i]);
    // With 25 paths, 20 are listed and this line counts the other 5.
    if (paths.size() > kListedFiles)
        lines << QCoreApplication::translate("SkippedFiles", "and %n more", nullptr, paths.size() - kListedFiles);
    return QCoreApplication::translate("SkippedFiles",
                                       "These files were skipped: they are not regular files, or they are far "
                                       "larger or hold far longer texts than any Didora writes.\n\n%1")
        .arg(lines.join(QLatin1Char('\n')));
}

void NoteSkippedFile(const QString& path)
{
    NotedFiles& files = Noted();
    QCoreApplication* app = QCoreApplication::instance();
    {
        std::lock_guard<std::mutex> lock(files.mutex);
        if (files.noted.contains(path))
            return;
        files.noted.insert(path);
        files.pending << path;
        if (app && files.sayingPosted)
            return;
        files.sayingPosted = app != nullptr;
    }
    // Done outside the lock: SayNotedSkippedFiles takes the same mutex, which is not recursive.
    if (app)
        QMetaObject::invokeMethod(
            app, [] { SayNotedSkippedFiles(); }, Qt::QueuedConnection);
    else
        SayNotedSkippedFiles();
}

QStringList SayNotedSkippedFiles()
{
    NotedFiles& files = Noted();
    QStringList paths;
    {
        std::lock_guard<std::mutex> lock(files.mutex);
        // List and flag change under one lock, so a later note finds the flag down and queues a
        // new call.
        paths.swap(files.pending);
        files.sayingPosted = false;
    }
    if (paths.isEmpty())
        return paths;
    UserWarning warning;
    warning.title = QStringLiteral("Didora");
    warning.text = SkippedFilesText(paths);
    ReportUserWarning(warning);
    return paths;
}

void ForgetSkippedFiles()
{
    NotedFiles& files = Noted();
    std::lock_guard<std::mutex> lock(files.mutex);
    // A call already queued still runs, and gives no warning unless new paths were noted
    // meanwhile.
    files.noted.clear();
    files.pending.clear();
}

} // namespace didora
