#pragma once
// What an install leaves behind besides the unpacked files, in one place:
// the server configuration the filter plug-in reads, the records of the
// machine store (server-path list, shortcut list, the folders the install
// owns, the uninstall entry), the external-editor list and the uninstall log.
//
// The uninstaller runs as root and deletes what these records name, so every
// record it reads is kept where only root can write (the machine store) and
// is checked again before anything is deleted: record names are plain names,
// shortcut paths lie in the known shortcut folder, and the log must belong to
// root, be writable by nobody else, and name only files below the folders
// the install recorded as its own.
//
// Places (roots of the setup layer):
//   <systemConfig>/Dodedida/<product>.conf     [General] ServerPath=<program>
//   <machineStore>/Dodedida Didora 7 Uninstaller.log  one path a line, 0600
//   <commonData>/applications/<product>.desktop       shortcuts
//   <commonData>/Dodedida/Brightvane X/ExternalEditors.csv

#include "setup/common/SafeFolders.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace didora::setup {

/// "Software\Dodedida\<name>".
QString ProductKeyPath(const QString& name);
/// ProductKeyPath(name) + "\installation".
QString InstallationKeyPath(const QString& name);

/// The uninstall log in the machine store's folder.
QString UninstallLogPath();
/// The uninstaller beside the program: <program folder>/didora7-uninstaller.
QString UninstallerPath();
/// The program the plug-in starts: <program folder>/didora.
QString ServerProgramPath();
/// The server configuration of a product: <systemConfig>/Dodedida/<name>.conf.
QString ServerConfigurationPath(const QString& product);
/// The one folder shortcuts go into: <commonData>/applications.
QString ShortcutFolder();
/// The external-editor list.
QString ExternalEditorsPath();

/// Where the uninstall entry lies (machine store, 64-bit view).
extern const char* const kUninstallEntryParent;
/// "Dodedida Didora 7".
QString UninstallEntryName();

/// Whether a record's name may name a key or a file of its own: not empty,
/// no "/" or "\", not "." or "..", no control character.
bool IsSafeRecordName(const QString& name);

// --- Server configuration -------------------------------------------------

/// The INI text with "<key>=<value>" in its [General] section (keys before
/// any section count as General): the first such line is replaced, later
/// ones dropped; without one the line is added after the [General] header,
/// or a [General] section is put first. Every other line stays as it was.
QByteArray SetIniGeneralValue(const QByteArray& text, const QByteArray& key, const QByteArray& value);
/// The INI text without the key's lines in [General]; `leftEmpty` tells
/// whether no key of any section is left.
QByteArray RemoveIniGeneralValue(const QByteArray& text, const QByteArray& key, bool* leftEmpty);

/// Sets "ServerPath" in the product's configuration, keeping everything else
/// in it. The file is replaced atomically with mode 0644; an existing file
/// is merged only when it is a regular file of this program's user that
/// nobody else may write (EACCES otherwise). The path must be absolute
/// printable ASCII without quotes or backslashes, since the plug-in's
/// reader decodes no escapes (EINVAL). Returns 0 or an errno.
int WriteServerPath(const QString& product, const QString& serverPath);
/// Removes "ServerPath" from the product's configuration; the file goes
/// when nothing else is left in it. ENOENT when there is no file, EACCES
/// for one that is not trusted as above.
int RemoveServerPath(const QString& product);

// --- Records of the machine store -----------------------------------------

/// Key of the installation records ("Software\Dodedida\Didora 7\installation").
QString InstallationKey();
/// The folders the install owns, with files below them that the uninstall
/// may delete.
QStringList RecordedRoots();
/// Records `roots` (an empty list removes the record). 0 or an errno.
int WriteRecordedRoots(const QStringList& roots);
/// A recorded root as a normalised absolute path, or empty when it is not
/// one (relative, holding "." or "..", or fewer than two components).
QString CheckedRoot(const QString& root);
/// The recorded root `path` lies strictly below, or empty.
QString RootOf(const QString& path, const QStringList& roots);

// --- External-editor list -------------------------------------------------

/// One line of the list ("<executable>,<name>,9|4,2,1003,100,ORIGINAL,\n"),
/// or empty when a field holds a comma or a line break (the format has no
/// quoting).
QByteArray ExternalEditorLine(const QString& executable, const QString& name, bool isPhotoshop);
/// Appends a line to the list, creating its folders and the file (0644),
/// never through a link. Returns 0 or an errno.
int AppendExternalEditorLine(const QByteArray& line);
/// Deletes the list file (not through a link); 0 or an errno.
int DeleteExternalEditors();

// --- Uninstall log -------------------------------------------------------

/// The log's lines (longer than one byte; a last line without its line
/// feed is a line cut short and is left out), when the log is a regular
/// file of this program's user that nobody else may write. Returns 0, ENOENT when
/// there is none, or EACCES (with `problem` saying why) when it is not to be
/// trusted.
int ReadUninstallLog(QList<QByteArray>& lines, QString* problem = nullptr);
/// The uninstall log of one install run, kept as the run goes so that
/// whatever a run leaves (also one that fails, or is killed at any moment)
/// is named by the log and lies below a recorded root:
///
/// - Begin, before the run writes anything: the recorded roots become the
///   previous ones with the run's planned roots added, and the log keeps
///   the previous entries that still name regular files below the previous
///   roots (so what a killed reinstall deleted and had not yet rewritten is
///   still named). Both are replaced atomically; the log is then open for
///   appending.
/// - Record, before each file is written: its path is appended in one
///   write; a write that fails is undone, so the log never ends in a part
///   of a line.
/// - Finish, at the end of the run: the log is rewritten atomically as
///   `installed` in order, then the carried entries not listed again. A
///   planned or previous root that holds no listed file loses the empty
///   folders the run made there (Uninstall.h: RemoveEmptyFolders) and stays
///   recorded only while it is still there. A run that leaves nothing to
///   list removes the log, and with no root left the roots record too, so a
///   run that wrote nothing leaves the machine as it was.
class UninstallJournal {
public:
    /// 0, or an errno when the records could not be written (then nothing
    /// of the run may be written, and the records are as they were).
    int Begin(const QStringList& plannedRoots);
    bool IsOpen() const { return m_log.IsOpen(); }
    /// 0 or an errno (ENOTCONN before Begin).
    int Record(const QByteArray& path);
    /// 0 or an errno; the log as appended stays when the rewrite fails.
    int Finish(const QList<QByteArray>& installed);

private:
    UniqueFd m_log;
    QList<QByteArray> m_carried;
    QStringList m_roots; ///< planned roots, then the previous ones
};

} // namespace didora::setup
