/*
 * Unpacks a zip resource held in memory in passes: a survey of the entries, the deletion of old
 * targets and presets, then the writing entry by entry. A target is a folder descriptor and a leaf
 * name, so the file operations act in the folder that was opened, not along a path looked up
 * again. The descriptors are cached by the archive's FolderBeneath and must not be closed here.
 * Progress, status texts and failures go into the engine state, and the error fields are filled
 * before Error is raised, so the sink can read them in its handler.
 */
#include "setup/common/PayloadUnpack.h"

#include "setup/common/BillOfMaterials.h"
#include "setup/common/PathComponents.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/SetupText.h"
#include "setup/common/ZipArchive.h"

#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::setup {

const char* const kZipResourceType = "TYPE_ZIP_FILE";

namespace {

// A target below the base folder: its folder (opened without following
// links, never created here) and its own name.
struct Target {
    // Borrowed from FolderBeneath, which closes it in its destructor. After a failed lookup it
    // holds a negative errno.
    int folder = -1;
    QByteArray leaf;
};

// For "a/b/c.txt" the folder is that of "a/b" and the leaf is "c.txt". False when a folder on the
// way cannot be opened, for instance because it does not exist yet. The name must have at least
// one component, since last() needs one.
bool FindTarget(FolderBeneath& folders, const QString& name, Target& target)
{
    const QList<QByteArray> parts = NameComponents(name);
    target.folder = folders.Folder(parts, parts.size() - 1, false);
    target.leaf = parts.last();
    return target.folder >= 0;
}

// A link counts as itself, even when what it names is missing. A lookup that fails for any reason
// reads as "does not exist".
bool Exists(int folder, const QByteArray& name)
{
    struct stat st;
    return fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Exists(const Target& target)
{
    return Exists(target.folder, target.leaf);
}

// Deletes every "*.f1s" of a preset folder, links included (never what they
// name); folders stay.
void DeletePresets(FolderBeneath& folders, const QString& presetFolder)
{
    const QList<QByteArray> parts = presetFolder.isEmpty() ? QList<QByteArray>() : NameComponents(presetFolder);
    const int folder = folders.Folder(parts, parts.size(), false);
    if (folder < 0)
        return;
    // The listing gets a descriptor of its own, because closedir closes the one it works on, while
    // `folder` stays with FolderBeneath and is needed for the deletions below.
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return;
    }
    // The names are collected first, so that the folder does not change while readdir walks
    // through it.
    QList<QByteArray> presets;
    while (const dirent* e = readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.size() > 4 && name.right(4).toLower() == ".f1s")
            presets.append(name);
    }
    closedir(dir);
    for (const QByteArray& name : presets)
        unlinkat(folder, name.constData(), 0);
}

void Raise(IInstallProgressEventSink* sink, int event)
{
    if (sink)
        sink->OnInstallEvent(event);
}

} // namespace

bool WaitForNameToGo(int folder, const QByteArray& name, int interval)
{
    // On Linux a name goes with its unlink; one that is still (or again)
    // there after the bound is left to the exclusive create, which then
    // fails with a clear result.
    SetupPlatform& platform = *SetupLayer::Current().platform;
    // Monotonic time, so that setting the system clock neither shortens nor extends the wait.
    const int64_t start = platform.MonotonicMilliseconds();
    while (Exists(folder, name)) {
        if (platform.MonotonicMilliseconds() - start >= kGoneWaitMilliseconds)
            return false;
        platform.SleepMilliseconds(interval);
    }
    return true;
}

int UnpackZipResource(InstallProgressState& engine, const QString& resourceName, const QString& folder,
                      IInstallProgressEventSink* sink, int flags)
{
    ResourceBytes bytes;
    const int loadError = LoadResourceBytes(resourceName, QLatin1String(kZipResourceType), bytes);
    if (loadError != 0) {
        if (!(flags & UnpackQuietIfMissing) && sink) {
            engine.statusText = resourceName;
            sink->OnInstallEvent(Error);
        }
        return loadError;
    }
    int openResult = 0;
    const std::unique_ptr<ZipArchive> archive = ZipArchive::OpenFromMemory(bytes.data, bytes.size, openResult);
    if (!archive) {
        if (sink) {
            engine.statusText = resourceName;
            sink->OnInstallEvent(Error);
        }
        return kZipPreviousError;
    }
    archive->SetBaseFolder(folder);
    FolderBeneath& folders = archive->Folders();
    const bool replaceAll = flags & UnpackReplaceAll;
    const int count = archive->EntryCount();
    // Asked in the survey and again in the write loop, where the old target may be gone already.
    // With UnpackReplaceAll, ShouldReplaceFile is not reached.
    const auto wanted = [&](const ZipEntryInfo& entry) {
        return replaceAll || ShouldReplaceFile(PathComponents(folder).Append(entry.name).ToString(), entry);
    };

    // Survey: what will be replaced, and which folders receive presets.
    QList<Target> existing;
    QStringList presetFolders;
    for (int i = 0; i < count; ++i) {
        const ZipEntryInfo& entry = archive->Entry(i);
        if (entry.isFolder || entry.refusal != 0 || !wanted(entry))
            continue;
        Target target;
        if (!(flags & UnpackReplaceInPlace) && FindTarget(folders, entry.name, target) && Exists(target))
            existing.append(target);
        if (entry.name.endsWith(QLatin1String(".f1s"))) {
            const int slash = entry.name.lastIndexOf(QLatin1Char('/'));
            // "a/b/x.f1s" gives "a/b". A name without a slash gives an empty text, which
            // DeletePresets takes as the base folder itself.
            const QString presetFolder = slash < 0 ? QString() : entry.name.left(slash);
            if (!presetFolders.contains(presetFolder))
                presetFolders.append(presetFolder);
        }
    }
    // Only targets that were really deleted are waited for; one that cannot be deleted would use
    // up the whole bound. The write loop tries such a target again and reports the failure there.
    QList<Target> deleted;
    for (const Target& target : existing) {
        if (unlinkat(target.folder, target.leaf.constData(), 0) == 0)
            deleted.append(target);
    }
    for (const Target& target : deleted)
        WaitForNameToGo(target.folder, target.leaf, 250);
    // This must come after the survey, which completes the list of folders, and before the first
    // entry is written, or new presets would be deleted with the old ones.
    for (const QString& presetFolder : presetFolders)
        DeletePresets(folders, presetFolder);

    // The abort is looked at between entries only, so an entry that was started is finished and
    // gets its ItemDone.
    for (int i = 0; i < count && !engine.abortRequested; ++i) {
        Raise(sink, ItemStarting);
        const ZipEntryInfo& entry = archive->Entry(i);
        engine.statusText = entry.storedName;
        // A refused entry gets in without `wanted` being asked. It is neither logged nor recorded,
        // and its result comes from UnzipEntry.
        if (entry.refusal != 0 || wanted(entry)) {
            const bool file = entry.refusal == 0 && !entry.isFolder;
            const bool logged = file && !(flags & UnpackNoLog);
            const bool inPlace = file && (flags & UnpackReplaceInPlace);
            const QByteArray path = file ? PathComponents(folder).Append(entry.name).ToUtf8() : QByteArray();
            QByteArray temporaryName;
            QByteArray temporaryPath;
            if (inPlace) {
                // With the folder "/opt/x" and the entry "a/b.txt" the name is ".b.txt.new" and
                // the path "/opt/x/a/.b.txt.new". The file lies in the target's own folder because
                // a rename cannot cross file systems.
                PathComponents parts(folder);
                parts.Append(entry.name);
                temporaryName = "." + parts.Leaf().toUtf8() + ".new";
                parts.RemoveLast();
                temporaryPath = parts.ToUtf8() + '/' + temporaryName;
            }
            // The records come before the first write, so that a run killed halfway has noted what
            // it may have left. The temporary file is recorded even with UnpackNoLog, which leaves
            // out only the target's path.
            if ((logged && engine.RecordBeforeWrite(path) != 0) ||
                (inPlace && engine.RecordBeforeWrite(temporaryPath) != 0)) {
                // Without its record nothing more may be written.
                ++engine.failedEntries;
                engine.lastUnzipResult = kZipWriteFailed;
                Raise(sink, Error);
                Raise(sink, ItemDone);
                ++engine.progressPosition;
                return kZipWriteFailed;
            }
            int result = 0;
            int reason = 0;
            Target target;
            if (inPlace) {
                // What a killed run left under the temporary name goes first.
                if (FindTarget(folders, entry.name, target))
                    unlinkat(target.folder, temporaryName.constData(), 0);
                result = archive->UnzipEntry(i, temporaryName);
                reason = archive->LastSystemError();
                // The target is looked up again because its folder may have been missing before
                // UnzipEntry ran. The rename swaps the old file for the complete new one in a
                // single step.
                if (result == 0 &&
                    (!FindTarget(folders, entry.name, target) ||
                     renameat(target.folder, temporaryName.constData(), target.folder, target.leaf.constData()) != 0)) {
                    result = kZipCreateFailed;
                    // Saved before the cleanup below, since unlinkat may change errno.
                    reason = errno;
                    if (target.folder >= 0)
                        unlinkat(target.folder, temporaryName.constData(), 0);
                }
            } else if (entry.refusal == 0 && FindTarget(folders, entry.name, target) && Exists(target)) {
                // This meets targets the survey could not delete, those that appeared since, and
                // folder entries, which the survey skips. At a folder entry's name a link or file
                // is deleted, while for a real folder unlinkat fails and the folder stays. ENOENT
                // means the name went away after Exists looked, which is no failure.
                if (unlinkat(target.folder, target.leaf.constData(), 0) == 0) {
                    if (!WaitForNameToGo(target.folder, target.leaf, 400))
                        result = kZipOldFileRemains;
                } else if (!entry.isFolder && errno != ENOENT) {
                    // The file cannot be created while the old one stays;
                    // its removal's failure is the reason (a read-only
                    // file system, no permission). A folder stays as it is.
                    result = kZipCreateFailed;
                    reason = errno;
                }
            }
            // Not reached after a failed deletion, whose result and reason would otherwise be
            // overwritten.
            if (result == 0 && !inPlace) {
                result = archive->UnzipEntry(i);
                reason = archive->LastSystemError();
            }
            if (result != 0) {
                ++engine.failedEntries;
                if (sink) {
                    engine.lastUnzipResult = result;
                    engine.errorDetail = WithSystemReason(ZipResultText(result), reason);
                    sink->OnInstallEvent(Error);
                }
            }
            // Added only after success, unlike the record above, which precedes the write.
            if (result == 0 && logged)
                engine.installedFiles.append(path);
        }
        Raise(sink, ItemDone);
        ++engine.progressPosition;
    }
    return 0;
}

int CountArchiveEntries(const QString& resourceName)
{
    ResourceBytes bytes;
    if (LoadResourceBytes(resourceName, QLatin1String(kZipResourceType), bytes) != 0)
        return 0;
    int result = 0;
    const auto archive = ZipArchive::OpenFromMemory(bytes.data, bytes.size, result);
    return archive ? archive->EntryCount() : 0;
}

int ClearReadOnly(const QString& path)
{
    const QByteArray file = path.toUtf8();
    struct stat st;
    if (fstatat(AT_FDCWD, file.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // A link is left alone and counts as success, as does a file its owner may already write.
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR))
        return 0;
    // The mask drops the file type and keeps the permission and special bits: a regular file's
    // 0100444 becomes 0444, and with S_IWUSR 0644.
    if (fchmodat(AT_FDCWD, file.constData(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return 0;
}

} // namespace didora::setup
