#pragma once
// Folders, running programs and starting programs as the desktop user.

#include "setup/common/SetupPlatform.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace didora::setup {

/// Whether the machine store has a 64-bit view (SetupRegistry.h); true on
/// Linux.
bool IsWow64();

/// The folder of programs (the roots' programFiles, /opt); the product's
/// programs and its uninstaller lie in its "dodedida/didora7".
QString GetProgramFilesFolder();
/// The folder of 64-bit programs: the same, or empty without a 64-bit view.
QString GetProgramFilesDir();
/// The shared data folder (/usr/local/share).
QString GetCommonAppDataFolder();
/// The scratch folder, with a closing "/".
QString GetTempFolder();

/// The names of the programs that run: for each process of the roots'
/// process folder, the file name of its executable (/proc/<pid>/exe), or
/// of its first argument when the executable cannot be read; processes
/// without either are left out. In ascending process id.
QStringList ListProcessNames();
/// Whether a program runs whose name begins with the file-name part of
/// `path`, without regard to letter case (the name must be at least as long).
/// False for a path without a file name.
bool IsProcessRunning(const QString& path);

/// The user of the desktop session: this program's user when it does not
/// run as root; for root, the user that started it through sudo or pkexec
/// (SUDO_UID, PKEXEC_UID), never root itself. None when there is no such
/// user.
std::optional<UserAccount> DesktopUser();

/// Starts `program` (an absolute path) with `arguments` as the desktop
/// user, never as root, with the environment of a desktop program (the
/// user's home and name, the display and session variables of this
/// program). False, with a message appended to `errorText` (when given),
/// when there is no desktop user or the program cannot be started.
bool RunAsDesktopUser(const QString& program, const QStringList& arguments, QString* errorText = nullptr);

/// The program that opens web addresses in the user's browser.
extern const char* const kUrlOpener;

/// Opens a web address in the desktop user's browser. Only an http or https
/// address with a host that strict URL parsing accepts is opened, in its
/// encoded form, and only as the desktop user; anything else, or when that
/// cannot be done, shows the address in a message box for the user to
/// copy. Reports nothing.
void OpenUrlInDefaultBrowser(const QString& url);

} // namespace didora::setup
