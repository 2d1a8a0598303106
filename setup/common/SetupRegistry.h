#pragma once
// The setup programs' registry operations over the machine store
// (MachineStore.h), with the view selector callers pass: 2 the 64-bit view,
// 1 the 32-bit view, any other value (callers pass -1) the default view.
//
// Roots: LocalMachine has two views, the 64-bit one and the 32-bit one that
// is also the default (the setup programs keep the records of a 32-bit
// program on a 64-bit machine); CurrentUser holds the setup programs' own
// records, in one view; ClassesRoot reads LocalMachine's default view below
// "Software\Classes". When the platform reports no 64-bit view (IsWow64),
// LocalMachine has its one default view: reads and lists asked for view 2
// find nothing, writes and deletions asked for it use the default view.
//
//   operation                          view 2            view 1            other
//   RegReadString, RegListSubkeys      64-bit            32-bit            RegReadString 32-bit,
//                                                                          RegListSubkeys default
//   RegDeleteValue, RegDeleteTree,     64-bit            default           default
//   RegWriteString
//
// Nothing here reports a failure to the user: readers give an empty result,
// writers an errno.

#include <QString>
#include <QStringList>

namespace didora::setup {

enum class RegRoot { LocalMachine, CurrentUser, ClassesRoot };
/// A view asked for explicitly when a key is opened.
enum class RegView { Default, View32, View64 };

/// The value as text: Sz as stored; MultiSz with its strings joined by NUL
/// characters (no final NUL); Dword as an unsigned decimal number; any other
/// type, a missing key or value: empty. An empty name reads the key's default
/// value.
QString RegReadValue(RegRoot root, const QString& key, const QString& valueName, RegView view);
/// LocalMachine with the view selector as in the table above.
QString RegReadString(const QString& key, const QString& valueName, int view);

/// Fixed-root readers.
QString RegReadLocalMachine(const QString& key, const QString& valueName);
QString RegReadLocalMachine32(const QString& key, const QString& valueName);
QString RegReadLocalMachine64(const QString& key, const QString& valueName);
QString RegReadCurrentUser(const QString& key, const QString& valueName);
QString RegReadClassesRoot(const QString& key, const QString& valueName);

/// Every string of a LocalMachine value (default view), empty ones included.
QStringList RegReadMultiString(const QString& key, const QString& valueName);
/// Writes the strings as one LocalMachine value (default view); an empty
/// list deletes the value.
int RegWriteMultiString(const QString& key, const QString& valueName, const QStringList& strings);

/// Names of the values of a CurrentUser key, in the order they were written.
QStringList RegListValueNames(const QString& key);
/// Names of the direct subkeys of a LocalMachine key.
QStringList RegListSubkeys(const QString& key, int view);

/// Deletes a LocalMachine value; nothing happens when the key is missing.
void RegDeleteValue(const QString& key, const QString& valueName, int view);
/// Deletes `subkey` of `key` with everything below it (an empty subkey:
/// everything below `key`). Returns 0 or an errno (ENOENT for a missing
/// key or subkey).
int RegDeleteTree(RegRoot root, const QString& key, const QString& subkey, int view);

/// Writes text as a string value, creating the key. Returns 0 or an errno.
int RegWriteString(RegRoot root, const QString& key, const QString& valueName, const QString& text, int view);
/// LocalMachine in the 64-bit view.
int RegWriteString64(const QString& key, const QString& valueName, const QString& text);
/// LocalMachine in the 64-bit view where there is one, else the default view.
int RegWriteStringNative(const QString& key, const QString& valueName, const QString& text);

} // namespace didora::setup
