#pragma once
// Where preset files of the trees lie, and the few file operations every
// writer of presets shares: asking before a file is replaced, deleting a file
// with a message on failure, copying a file, and keeping a Recently Used
// folder short.
//
// A preset root holds the composite's folder ("Didora"), below it one folder
// per effect, and below each of those the effect's "Recently Used" history:
//
//   <root>/Didora/<effect>/<category>__<name>.f1s
//   <root>/Didora/<effect>/Recently Used/yyyy_MM_dd_hh_mm_ss.f1s
//
// Category and name are outside input (preset files, the cache, the
// properties dialog): they reach a path only as PresetFileName, one file name.
// Everything here runs on the UI thread (message boxes), except
// CopyFileAtomically and IsHistoryFileName, which may run anywhere.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace didora {

/// The folder name of the history, the same in every language.
QString RecentlyUsedFolderName();

/// root + "/" + product + "/", then effect + "/" unless the effect folder is
/// empty or equal to the product folder, then "Recently Used/" when
/// `inRecentlyUsed`. Always ends in "/".
QString SettingFolderPath(const QString& root, const QString& productFolder, const QString& effectFolder,
                          bool inRecentlyUsed);

/// Whether `fileName` can be one file name: no NUL or other control
/// character, at most 255 bytes in the file system's encoding.
bool IsUsableFileName(const QString& fileName);

/// SettingFolderPath followed by PresetFileName(category, name). Empty text
/// when the file name cannot be a name in that folder: it holds a NUL
/// character or a control character, or it is longer than a file name may be
/// (255 bytes in the file system's encoding).
QString SettingFilePath(const QString& category, const QString& name, const QString& root, const QString& productFolder,
                        const QString& effectFolder, bool inRecentlyUsed);

/// The tooltip of a description: "\n\n" becomes " \n"; a text of 40
/// characters or more is broken after the blank that takes a line beyond 40
/// characters, and then ends in a blank or a line break.
QString WrapToolTip(const QString& description);

/// A message box of the preset trees: titled "Didora", the single button Ok.
void ShowPresetMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);
/// A question of the preset trees: titled "Didora", no icon, Yes and No with
/// Yes the default. True unless the answer is No.
bool AskPresetQuestion(QWidget* parent, const QString& text);

/// True when nothing exists at `path`, or the user answered Yes to
/// " '<displayName>' already exists. Would you like to replace it? This
/// operation cannot be undone" (title "Didora", Yes and No, Yes the default).
bool ConfirmReplaceExisting(QWidget* parent, const QString& path, const QString& displayName);

/// Deletes the preset file `path`, but only when it resolves to a file inside
/// `folder` (symbolic links resolved). True when nothing is left at `path`
/// afterwards (also when nothing was there). When the file stays - it lies
/// outside the folder, or removing it failed - a critical box "The file '%1'
/// could not be deleted.\n Please make sure it is writable and that is not
/// opened by another process." (title "Didora", parent `parent`) says so and
/// the result is false.
bool DeleteSettingFile(QWidget* parent, const QString& folder, const QString& path);

/// True when both paths name one existing file (the same device and inode).
bool SameFile(const QString& a, const QString& b);

/// Writes the bytes of the regular file `source` (at most the preset document
/// limit) to `target` through the atomic writer; the target's folder must
/// exist. False, leaving the target as it was, when any step fails.
bool CopyFileAtomically(const QString& source, const QString& target);

/// True for a history entry's file name: "yyyy_MM_dd_hh_mm_ss" (a valid date
/// and time) followed by ".f1s" in any letter case.
bool IsHistoryFileName(const QString& fileName);

/// Keeps a Recently Used folder to 9 entries before a new one is written: of
/// the history entries (IsHistoryFileName; files only) the newest are kept, one
/// per time stamp, and the others deleted, oldest first. Files that are not
/// history entries are neither counted nor touched. Never reports; a file that
/// cannot be deleted stays.
void PruneRecentlyUsed(const QString& folder);

} // namespace didora
