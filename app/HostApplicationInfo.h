#pragma once
// Who started this program: the parent process's executable and its
// version, for the usage report's host version.
//
// Linux executables carry no version resource. The version is taken from the
// package metadata note that distributions embed in ELF files (a note of
// owner "FDO" and type 0xcafe1a7e whose JSON text has a "version" member);
// an executable without that note has no version, and the host name stays
// empty, as for a program without a version resource.

#include <QString>

#include <cstdint>

namespace didora {

/// The path of an executable as the process table gives it, in the form
/// the rest of the program uses: empty text for null, for a relative path
/// and for a path longer than the system's path limit; otherwise the cleaned
/// path, without the " (deleted)" mark of an executable replaced on disk.
QString DevicePathToDosPath(const char* path);

/// The executable of process `pid` (from /proc/<pid>/exe); empty text when
/// it cannot be read.
QString ProcessExecutablePath(int64_t pid);

/// The parent process of this one; -1 when it cannot be told.
int64_t ParentProcessId();

/// Reads the major and minor version from the executable's package note.
/// False when the file is not a readable little-endian ELF file, has no such
/// note or the note names no version beginning with a number. Reads at most
/// a bounded number of headers and bytes.
bool ReadExecutableVersion(const QString& path, uint32_t& major, uint32_t& minor);

/// "<name> <major>.<minor>" for an executable: the name is the file name up
/// to its first full stop, "LR" when it contains "lightroom" in any case.
/// Empty text when the version cannot be read.
QString HostNameForExecutable(const QString& path);

} // namespace didora
