#pragma once
// Moving the user folder: when the user points the "User Folder" preference at
// another place, the product's folder below the old place (presets,
// reflection maps, other user content) can be copied to the same product
// folder below the new place.
//
// The copy never removes anything from the old place, and never loses a file
// at the new one: every file is written to a temporary file beside its
// target, read back and compared with what was read from the source, and
// only then renamed over the target. A file that cannot be read, written or
// verified leaves its target as it was and is listed for the user at the end.
// A target that is the source file itself (the same folder written two ways,
// or reached through a link) is left alone.
//
// The walk, in name order, does not enter symbolically linked folders (a link
// back to a parent would never end), nor "reports" folders, nor the folders
// that hold the new product folder when it lies inside the old one; files
// whose names contain ".xml" or ".dat" stay behind.
//
// Questions go through the message-box seam, so tests answer them. UI thread
// only.

#include "image/qt/MessageBoxSeam.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace didora {

/// Fills the copy plan: `folders` receives, in pre-order, the destination
/// folders that do not exist yet, `files` the source files to copy (a folder's
/// files before those of its sub-folders). Both lists are appended to.
void CollectUserFolderContents(const QString& source, const QString& destination, QStringList& folders,
                               QList<QFileInfo>& files);

/// Carries out a plan: makes the folders, then copies the files, asking
/// before an existing target is replaced ("Stop", "Skip", "Replace",
/// "Replace All"). False only when a folder could not be made (the user is
/// told; no file is copied). `failed`, when given, receives the paths
/// relative to `source` of the files that could not be copied.
bool CopyUserFolderContents(const QString& source, const QString& destination, const QStringList& folders,
                            const QList<QFileInfo>& files, QStringList* failed = nullptr);

/// Copies `source` over `target` through a verified temporary file beside
/// `target`; true when the target then holds the source's bytes. On false the
/// target is as it was.
bool CopyFileVerified(const QString& source, const QString& target);

/// Whether two paths name the same file or folder on disk (same device and
/// inode); false when either does not exist.
bool SameFileOnDisk(const QString& a, const QString& b);

/// The folder to store for a folder the user browsed to: where the chosen
/// path passes through a folder named after the maker (letter case ignored),
/// the part before the last such folder, with a trailing separator; else the
/// path whole. Native separators.
QString UserFolderFromChosenPath(const QString& chosen);

/// The question before an existing target is replaced, and the warning that
/// lists the files that could not be copied (as the move shows them).
MessageBoxRequest UserFolderReplaceQuestion(const QString& fileName);
MessageBoxRequest UserFolderCopyFailures(const QString& source, const QStringList& failed);

enum class UserFolderMoveOutcome {
    Unchanged, ///< the folder text is the stored one: nothing to do
    Cancelled, ///< the user cancelled: nothing is written, the dialog stays
    Moved,     ///< the new folder stands (copied, partly copied, or not copied)
    Reverted,  ///< the new folder's sub-folders could not be made: keep the old one
};

/// The move step of the preferences dialog's OK: compares `chosen` with the
/// stored folder (`stored`, exactly), asks whether to copy ("Cancel", "No
/// Copy", "Copy"), and copies. Files that could not be copied are listed in
/// one warning at the end.
UserFolderMoveOutcome MoveUserFolder(const QString& stored, const QString& chosen);

} // namespace didora
