#pragma once
// Unpacking the installer's payload archives (resources of type
// "TYPE_ZIP_FILE") into folders.

#include "setup/common/InstallProgress.h"

#include <QByteArray>
#include <QString>

namespace didora::setup {

/// Resource type of the payload archives.
extern const char* const kZipResourceType;

enum UnpackFlags : int {
    UnpackQuietIfMissing = 1, ///< a missing resource is not reported to the sink
    UnpackReplaceAll = 2,     ///< every entry is written; ShouldReplaceFile is not asked
    UnpackNoLog = 4,          ///< written files are not added to installedFiles
    /// Each file is written beside its target under a name of its own
    /// ("." + name + ".new", recorded like a logged file) and renamed over
    /// the target once complete, so a run that fails or is killed keeps
    /// the old file; the survey deletes no target.
    UnpackReplaceInPlace = 8,
};

/// Longest wait for a deleted file's name to disappear.
constexpr int kGoneWaitMilliseconds = 10000;

/// Waits until `name` in the open `folder` no longer exists (a link counts
/// as existing), looking every `interval` milliseconds, at most
/// kGoneWaitMilliseconds. False when it is still there.
bool WaitForNameToGo(int folder, const QByteArray& name, int interval);

/// Unpacks the archive resource `resourceName` into `folder` (an absolute
/// path, created when missing):
///
/// 1. A resource that cannot be loaded: reported as Error with the resource
///    name in statusText, unless UnpackQuietIfMissing is set or there is no
///    sink; its error is returned. An archive that cannot be opened: Error
///    (with a sink) and 0x40000.
/// 2. Survey: for each file entry to be written, an existing target is
///    listed, and the folder of a target ending in ".f1s" is a preset
///    folder. The existing targets are deleted; each deletion waits (at most
///    kGoneWaitMilliseconds, polling every 250 ms) for the name to go.
/// 3. In every preset folder every "*.f1s" is deleted, so the factory
///    presets are renewed as a whole.
/// 4. For each entry, in archive order, until abortRequested is set:
///    ItemStarting; statusText = the stored name; a file to be logged is
///    recorded first (InstallProgressState::RecordBeforeWrite); an existing
///    target is deleted (a folder stays) with the same bounded wait; the
///    entry is unzipped (ZipArchive.h); a failure counts in failedEntries
///    and, with a sink, sets lastUnzipResult and errorDetail (the result's
///    text followed by the system's reason, "Couldn't create/open file
///    (Read-only file system)") and raises Error; a file whose old version
///    could not be deleted fails as "Couldn't create/open file" with that
///    deletion's reason; a written file (not a folder) goes into
///    installedFiles as folder + "/" + name unless UnpackNoLog is set;
///    ItemDone; progressPosition + 1. Events go only to a sink that is given.
///
/// Nothing is written outside `folder`: see ZipArchive.h for the names and
/// links that are refused. Returns 0 once the archive was opened, whatever
/// happened to single entries, except when a record could not be kept:
/// then the Error (with the fields RecordBeforeWrite set) and ItemDone of
/// that entry are raised, and 0x400 is returned at once.
int UnpackZipResource(InstallProgressState& engine, const QString& resourceName, const QString& folder,
                      IInstallProgressEventSink* sink, int flags);

/// Number of entries (folders included) of an archive resource; 0 when it
/// is missing or unreadable.
int CountArchiveEntries(const QString& resourceName);

/// Gives a file without its owner's write permission that permission back,
/// without following a link. Returns 0 or an errno.
int ClearReadOnly(const QString& path);

} // namespace didora::setup
