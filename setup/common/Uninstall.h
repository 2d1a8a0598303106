#pragma once
// Removing an installation: the shortcuts and server records the install
// listed, every file of the uninstall log with the folders this empties,
// the uninstaller and the uninstall entry. Nothing else: other values of
// the installation key, the maker's other keys and files the log does not
// name stay.
//
// What is removed is named only by records of the machine store and by the
// uninstall log beside them, and each is checked before root deletes
// anything (InstallRecords.h): a record that fails a check is skipped with
// a message, and everything else is still removed. Nothing is ever deleted
// through a link.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace didora::setup {

/// What an uninstall left behind.
struct UninstallReport {
    /// Files, folders and records that were to go but are still there.
    QStringList remaining;
    /// Records that were skipped, each with its reason.
    QStringList skipped;

    bool Complete() const { return remaining.isEmpty() && skipped.isEmpty(); }
};

/// The folders below which a logged file's removal may empty folders: its
/// own folder up to the recorded root it lies in, and the root's parent
/// when that is the maker's folder ("Dodedida", any case).
QStringList FoldersToEmpty(const QString& file, const QString& root);

/// What is left in a folder after RemoveEmptyFolders.
struct FolderRemains {
    QStringList items;    ///< files, links, and folders too deep to look into
    QStringList failures; ///< folders that could not be read or removed, each with the system's reason
};

/// Removes the empty folders below `root`, deepest first and following no
/// link, then `root` itself when nothing is left in it, and after it the
/// maker's folder above it ("Dodedida", any case) when that is empty too.
/// Nothing but empty folders is removed. Returns whether `root` is still
/// there; `remains` says what is left in it.
bool RemoveEmptyFolders(const QString& root, FolderRemains& remains);

void RemoveShortcutsAndServerKeys(UninstallReport& report);
void RemoveLoggedFiles(UninstallReport& report);
void RemoveUninstallEntry(UninstallReport& report);

/// Runs the three steps in this order.
UninstallReport RunUninstall();

} // namespace didora::setup
