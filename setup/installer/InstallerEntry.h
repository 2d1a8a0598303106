#pragma once
// The installer's start: the install without a window ("/quiet") and the
// interactive one with its window.

#include <QString>
#include <QStringList>

#include <cstdio>

namespace didora::setup {

/// Exit codes: not run as root, and an install that failed or ended early.
constexpr int kInstallerNotAdministrator = 2;
constexpr int kInstallerFailed = 1;

/// Whether the command line (the arguments after the program's name) is
/// exactly "/quiet": one argument, that text, in that case.
bool IsQuietCommandLine(const QStringList& arguments);

/// Installs into every host found, without a window and without questions.
/// Errors go to `err`. Returns 0 after a complete install,
/// kInstallerNotAdministrator when not root (nothing is touched), else
/// kInstallerFailed.
int RunQuietInstall(FILE* err);

/// Runs the window until the flow ends or it is closed (a widget
/// application must exist). `program`: the installer's own path. Returns 0,
/// or kInstallerFailed when the window was closed while installing.
int RunInteractiveInstaller(const QString& program, FILE* err);

} // namespace didora::setup
