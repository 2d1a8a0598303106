#include "plugin/ServerLaunch.h"

#include "image/core/DebugSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace didora::plugin {

namespace {

constexpr const char* kConfigurationFile = "Dodedida/Didora 7.conf";
constexpr const char* kServerPathKey = "ServerPath";
constexpr off_t kMaxConfigurationSize = 1 << 20;

uid_t requiredOwner = 0;
std::vector<pid_t> startedServers;

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A value as the settings writer stores it: plain, or in double quotes with
// backslash escapes.
std::string IniValue(const std::string& raw)
{
    const std::string v = Trim(raw);
    if (v.size() < 2 || v.front() != '"')
        return v;
    std::string out;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i] == '"')
            return out;
        if (v[i] == '\\' && i + 1 < v.size())
            ++i;
        out.push_back(v[i]);
    }
    return {}; // no closing quote
}

// Reads the configuration file through one descriptor, checking what it is
// before trusting what it says.
bool ReadConfiguration(const std::string& file, std::string& text, std::string& reason)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok || !S_ISREG(st.st_mode)) {
        reason = "the configuration is not a regular file";
        ok = false;
    } else if (st.st_uid != requiredOwner || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        reason = "the configuration may be changed by other users";
        ok = false;
    } else if (st.st_size > kMaxConfigurationSize) {
        reason = "the configuration is too large";
        ok = false;
    }
    if (ok) {
        text.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = read(fd, text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        text.resize(done);
    }
    close(fd);
    return ok;
}

std::string ServerPathFrom(const std::string& text)
{
    std::string section = "General";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t eq = line.find('=');
        if (section == "General" && eq != std::string::npos && Trim(line.substr(0, eq)) == kServerPathKey)
            return IniValue(line.substr(eq + 1));
    }
    return {};
}

bool CheckExecutable(const std::string& path, std::string& reason)
{
    if (path.empty() || path[0] != '/') {
        reason = "the configured server path is not absolute";
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "the configured server is not a regular file";
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        reason = "the configured server may be changed by other users";
        return false;
    }
    if (access(path.c_str(), X_OK) != 0) {
        reason = "the configured server is not executable";
        return false;
    }
    return true;
}

std::string CanonicalPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

void Forget(pid_t pid)
{
    startedServers.erase(std::remove(startedServers.begin(), startedServers.end(), pid), startedServers.end());
}

// True when the child has been waited for (or is not ours to wait for).
bool TryReap(pid_t pid)
{
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

} // namespace

ServerPathLookup FindServerPath()
{
    ServerPathLookup lookup;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/')
            continue; // relative entries are ignored, as the base directory rules say
        std::string text;
        std::string reason;
        const std::string file = dir + "/" + kConfigurationFile;
        if (!ReadConfiguration(file, text, reason)) {
            if (!reason.empty()) {
                lookup.reason = reason + " (" + file + ")";
                return lookup; // the first configuration found decides
            }
            continue;
        }
        const std::string path = ServerPathFrom(text);
        if (path.empty()) {
            lookup.reason = "no ServerPath in " + file;
            return lookup;
        }
        if (CheckExecutable(path, lookup.reason))
            lookup.path = path;
        return lookup;
    }
    lookup.reason = "no configuration names the server";
    return lookup;
}

std::vector<std::string> ServerArguments(const std::string& channel, int32_t clientPid)
{
    return {"-server:" + channel, "-clientpid:" + std::to_string(clientPid)};
}

std::string ServerParametersText(const std::string& channel, int32_t clientPid)
{
    std::string text;
    for (const std::string& a : ServerArguments(channel, clientPid))
        text += " " + a;
    return text;
}

pid_t StartServerProcess(const std::string& channel)
{
    ReapEndedServers();
    const ServerPathLookup lookup = FindServerPath();
    auto fail = [&](int error) {
        if (!lookup.reason.empty())
            DebugLogString("The render server cannot be started: " + lookup.reason + ".\n");
        throw std::runtime_error(" Unable to launch server at " + lookup.path + "\nError : " + std::to_string(error));
    };
    if (lookup.path.empty())
        fail(ENOENT);

    std::vector<std::string> args = ServerArguments(channel, int32_t(getpid()));
    args.insert(args.begin(), lookup.path);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The server gets a signal mask and dispositions of its own, not the host's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, lookup.path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        fail(rc);
    startedServers.push_back(pid);
    return pid;
}

bool IsOurServerProcess(pid_t pid)
{
    if (pid <= 0)
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st;
    if (stat(proc.c_str(), &st) != 0 || st.st_uid != geteuid())
        return false;
    const ServerPathLookup lookup = FindServerPath();
    if (lookup.path.empty())
        return false;
    char buffer[PATH_MAX];
    const ssize_t n = readlink((proc + "/exe").c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return false;
    buffer[n] = 0;
    const std::string configured = CanonicalPath(lookup.path);
    return !configured.empty() && configured == buffer;
}

void ReapEndedServers()
{
    const std::vector<pid_t> servers = startedServers;
    for (pid_t pid : servers)
        if (TryReap(pid))
            Forget(pid);
}

bool AwaitServerExit(pid_t pid, int milliseconds)
{
    if (std::find(startedServers.begin(), startedServers.end(), pid) == startedServers.end())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (TryReap(pid)) {
            Forget(pid);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<pid_t> UnreapedServers()
{
    return startedServers;
}

void SetConfigurationOwnerForTesting(uid_t owner)
{
    requiredOwner = owner;
}

} // namespace didora::plugin
