#pragma once
// The temporary file through which a saved image replaces its destination.
//
// The temporary file is created exclusively (O_EXCL, mode 0600) in the
// destination's own folder, under a name no other process can predict,
// keeping the destination's suffix so that format detection by name still
// works on it. Once its content is complete, Commit gives it the
// destination's permissions and group (and, for the superuser, its owner;
// a group the user may not give leaves the group bits no wider than the
// bits for others), flushes it to disk and renames it over the
// destination in one step: the destination is either the old file or the
// complete new one, never a partial file. A temporary file that was not
// committed is removed when the object goes, also when an exception leaves
// the scope.
//
// A destination that is a symbolic link is not replaced itself: the file it
// names is (the link stays).
//
// Every temporary file is named NamePrefixFor(HostTag(), pid) followed by
// random characters and the suffix; the metadata library's own side files of
// a save are made by appending to that name ("<name>._00_"), so they share
// the pattern. A save that was killed leaves such files behind: the first
// Create of a process in a folder removes there every file of the pattern
// that this user owns, that is older than the save now starting, and whose
// process no longer lives (on this host; a process id now used by a process
// started after the file was last written counts as gone). Files of other
// hosts, other users, live processes and any other name are left alone.
//
// Threads: one object per save, used by one thread.

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <time.h>

namespace didora {

class ReplacementFile {
public:
    /// Names the destination; creates nothing yet.
    explicit ReplacementFile(const QString& destination);
    /// Removes the temporary file, and the side files named after it, unless
    /// it was committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    /// Creates the temporary file. Throws ImageIOException WriteFailed when
    /// it cannot be created (the folder is missing or not writable) and,
    /// like a direct write would, when the destination exists and the user
    /// may not write it (a read-only file; the superuser may write any file).
    void Create();
    /// Path of the temporary file (empty before Create).
    QString TemporaryPath() const { return QString::fromLocal8Bit(m_temporary); }
    /// The file that will be replaced: the destination with links resolved.
    QString TargetPath() const { return QString::fromLocal8Bit(m_target); }

    /// Puts the complete temporary file in place of the destination. Throws
    /// ImageIOException WriteFailed ("Unable to overwrite original image")
    /// when it cannot; the temporary file is then removed by the destructor
    /// and the destination is unchanged.
    void Commit();

    /// Start of every temporary file name (hidden); the host tag, the
    /// process id, random characters and the destination's suffix follow.
    static constexpr const char* kNamePrefix = ".rorazi_tmp_image_final_";

    /// The prefix of the temporary files of process `pid` on the host with
    /// `hostTag`: kNamePrefix, the tag, "-", the id in decimal, "_".
    static QByteArray NamePrefixFor(const QByteArray& hostTag, long long pid);
    /// Eight lower-case hexadecimal digits naming this host (a hash of its
    /// name), so that files in a folder shared between machines are only
    /// judged by the machine that made them.
    static QByteArray HostTag();

    /// Removes the left-over temporary files of `folder` as Create does for
    /// a save that started at `saveStart` (wall clock). Failures are ignored.
    static void RemoveStaleTemporaryFiles(const QByteArray& folder, const struct timespec& saveStart);

private:
    /// Throws WriteFailed when the destination exists and may not be written.
    void CheckDestinationWritable() const;
    static mode_t NewFileMode();

    QByteArray m_target;
    QByteArray m_temporary;
    bool m_committed = false;
};

} // namespace didora
