#pragma once
// Finding and starting the render server.
//
// The server's path comes only from the system-scope configuration written
// by the installer: the first "Dodedida/Didora 7.conf" found in the folders
// of $XDG_CONFIG_DIRS (default /etc/xdg), key "ServerPath" of its [General]
// section. The file must be a regular file owned by root and writable by
// nobody else. The path must be absolute and lead, through folders that
// belong to root or this user and that nobody else can change (a sticky
// folder may be open to all; what is used in it must be root's or this
// user's), to a regular executable file of root or this user that neither
// its group nor others can write. The checks run through one descriptor per
// step, and the server is started from the checked file's descriptor
// (posix_spawn of /proc/self/fd/N, with an argument array, never through a
// shell) with the arguments "-server:<channel>" and "-clientpid:<pid>"; a
// path that no longer leads to that file is refused.
//
// Every server this module starts is reaped: its process id is kept until a
// wait for it succeeds, and every selector call collects servers that have
// ended, so none stays a zombie in the host.

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace didora::plugin {

/// Why FindServerPath found nothing (for the launch error's text).
struct ServerPathLookup {
    std::string path;   ///< the checked absolute path; empty when none
    std::string reason; ///< why there is none
};

/// The configured server executable, checked as described above.
ServerPathLookup FindServerPath();

/// The server's arguments after the program name: "-server:<channel>",
/// "-clientpid:<pid>".
std::vector<std::string> ServerArguments(const std::string& channel, int32_t clientPid);
/// The same as one text with a blank before each argument, as the launch
/// error and the debugger output show it: " -server:8231 -clientpid:4120".
std::string ServerParametersText(const std::string& channel, int32_t clientPid);

/// Starts the configured server for the channel; returns its process id.
/// Throws std::runtime_error " Unable to launch server at <path>\nError : <n>"
/// when there is no usable path or the start fails.
pid_t StartServerProcess(const std::string& channel);

/// Whether `pid` is a process of this user running the configured server
/// executable (its /proc/<pid>/exe is that file, as the checks accept it).
/// Used before reconnecting to a server named by stored settings.
bool IsOurServerProcess(pid_t pid);

/// Waits without blocking for every started server that has ended.
void ReapEndedServers();
/// Waits up to `milliseconds` for the server to end, then reaps it; false
/// when it still runs (it stays on the list and is reaped later).
bool AwaitServerExit(pid_t pid, int milliseconds);
/// Started servers not yet reaped (tests).
std::vector<pid_t> UnreapedServers();

/// Owner required of the configuration file (root; tests may change it).
void SetConfigurationOwnerForTesting(uid_t owner);
/// Called between the checks of the server and its start (tests).
void SetServerCheckedHookForTesting(std::function<void()> hook);

} // namespace didora::plugin
