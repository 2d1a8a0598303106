#pragma once
// The user's settings files are outside input like any file the program
// reads at start: the settings object reads its whole file whenever one is
// made, and opening a FIFO in its place would wait for ever. Before the
// program makes its first settings object, each file Qt reads for the user
// ("<config>/Dodedida/Didora 7.conf" and the maker's "<config>/Dodedida.conf")
// must be a regular file of at most kMaxSettingsFileSize bytes. One that is
// not (a FIFO, a folder, a device, a link that leads nowhere readable, or a
// file far larger than any the program writes) is moved aside beside itself
// as "<name>.set-aside" (numbered when that name is taken), so the program
// starts with its default settings and writes a new file; the user is told
// once. When it cannot be moved, this run keeps its settings in a private
// folder of its own and saves none of them.
//
// Threads: runs once, at start, before any other thread touches settings.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace didora {

/// Far beyond any settings file the program writes (a few kilobytes, with
/// the last used setting as one text).
constexpr int64_t kMaxSettingsFileSize = 16 * 1024 * 1024;

/// The folder Qt keeps the user's settings files in (no closing "/").
QString UserSettingsFolder();

/// Checks the user's settings files as above and returns what the user is
/// to be told, one text per file moved aside or left unused (empty when all
/// is well).
QStringList SetAsideUnusableSettingsFiles();

} // namespace didora
