#pragma once
// Files the program reads on its own (presets, preset caches, map companions,
// the settings file) that lie beyond what it reads: not a regular file, far
// larger than any it writes, or holding texts or entries beyond the readers'
// bounds. Such a file is skipped and named to the user once per run, in one
// warning with every file noted meanwhile (UserWarning.h).
//
// Threads: NoteSkippedFile may be called from any thread (the preset cache
// writer notes files too). The warning is given on the application's thread
// from its event loop, so a note made in the middle of building the window
// shows once the window's start has run; without an application object it
// is given at once.

#include <QString>
#include <QStringList>

namespace didora {

/// Notes `path` (shown as given) as skipped. A path noted before in this run
/// is not noted again.
void NoteSkippedFile(const QString& path);

/// Gives the warning for the files noted and not yet named, now, on the
/// calling thread; nothing when there are none. Returns the files named.
QStringList SayNotedSkippedFiles();

/// The warning's text for `paths`.
QString SkippedFilesText(const QStringList& paths);

/// Forgets every file noted in this run (tests).
void ForgetSkippedFiles();

} // namespace didora
