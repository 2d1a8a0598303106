/*
 * Finds the render server's executable through the system configuration, checks it, starts it for
 * a channel and keeps track of the processes started. Finding the path, starting the server and
 * recognising a running one all go through LookUpServer, which reads the configuration and walks
 * the path again on each call, so no result is cached. It hands back an open descriptor that pins
 * the checked file, and the later steps compare against that descriptor or run from it. Started
 * process ids stay in one list until a wait collects them. That list and the two test settings
 * have no lock, so calls must come from one thread.
 */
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
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

// Handed to posix_spawn, so the server inherits the host's environment as it stands at the launch.
extern char** environ;

namespace didora::plugin {

namespace {

constexpr const char* kConfigurationFile = "Dodedida/Didora 7.conf";
constexpr const char* kServerPathKey = "ServerPath";
// In bytes: 1 << 20 is 1048576, and a file of exactly that size is still accepted.
constexpr off_t kMaxConfigurationSize = 1 << 20;

// Applies to the configuration file alone; the server and its folders are judged by TrustedOwner,
// which this value does not change.
uid_t requiredOwner = 0;
// Holds children not yet waited for. An id must leave the list once it is reaped, because the
// system may then give the same number to another process.
std::vector<pid_t> startedServers;
std::function<void()> serverCheckedHook;

// Cuts blanks, tabs and carriage returns from both ends, so files with CRLF line ends read the
// same; "  a b\r" gives b = 2, e = 4 and the three characters "a b". Text made only of such
// characters gives an empty string.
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
    // A lone quote character is too short to be a quoted value and is returned as it is.
    if (v.size() < 2 || v.front() != '"')
        return v;
    std::string out;
    for (size_t i = 1; i < v.size(); ++i) {
        // The first unescaped quote ends the value; whatever follows it on the line is dropped.
        if (v[i] == '"')
            return out;
        // Skips the backslash and keeps the next character literally, so "a\"b" in the file yields
        // a"b, while \n yields the letter n and not a line break.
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
    // O_NOFOLLOW makes the open fail when the file itself is a link, and O_NONBLOCK keeps the open
    // from hanging on a pipe without a writer. A failed open leaves `reason` empty, which tells
    // LookUpServer to try the next folder; a file that opens but fails a check sets it and ends
    // the search.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    // A failed fstat is caught here first, so the later branches never read an unfilled `st`.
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
        // A read may return fewer bytes than asked for, so it is repeated from where the last one
        // stopped. If the file has shrunk since fstat, the loop ends early and the text is cut to
        // what arrived.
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

// Returns the value of the first matching key and looks no further, even when that value is empty.
// Key and section names must match in case, and an empty result counts as no path at all.
std::string ServerPathFrom(const std::string& text)
{
    // Keys that stand before any section header count as part of General.
    std::string section = "General";
    size_t start = 0;
    // With `<=` a last line without a newline is still handled; afterwards `start` is one past the
    // size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A single character cannot be both brackets, so the line has at least two characters here
        // and the length below cannot wrap around.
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

// The effective user counts, since the opens and the launch run with that identity.
bool TrustedOwner(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

// Closes the descriptors it holds when it goes.
class Descriptors {
public:
    ~Descriptors()
    {
        for (int fd : m_fds)
            close(fd);
    }
    int Top() const { return m_fds.back(); }
    size_t Size() const { return m_fds.size(); }
    void Push(int fd) { m_fds.push_back(fd); }
    void Pop()
    {
        close(m_fds.back());
        m_fds.pop_back();
    }

private:
    std::vector<int> m_fds;
};

// Splits at slashes and drops empty names, so "/opt//a/" gives "opt" and "a"; "." and ".." are
// kept for the walk to deal with.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Walks the path from the root one name at a time, each opened relative to
// the folder before it and never through a link unseen, so that what is
// checked is what the walk arrives at: every folder belongs to root or this
// user and nobody else can change it (a sticky folder, such as /tmp, only
// lets each user replace their own entries, and every entry used belongs to
// root or this user); links are followed only from such folders; the file
// is a regular executable of root or this user that nobody else can write.
// Returns its descriptor (O_PATH), or -1 with `reason`.
int OpenCheckedExecutable(const std::string& path, std::string& reason)
{
    if (path.empty() || path[0] != '/') {
        reason = "the configured server path is not absolute";
        return -1;
    }
    constexpr int kMaxLinks = 40;
    Descriptors folders;
    // Empties the stack before opening the root, so it also serves to restart the walk at an
    // absolute link.
    auto openRoot = [&] {
        while (folders.Size() > 0)
            folders.Pop();
        const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root >= 0)
            folders.Push(root);
        return root >= 0;
    };
    auto checkFolder = [&](int fd, const std::string& name) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            reason = "the folder " + name + " of the configured server cannot be examined";
            return false;
        }
        if (!TrustedOwner(st.st_uid)) {
            reason = "the folder " + name + " of the configured server belongs to another user";
            return false;
        }
        // Mode 0755 passes, 0777 is refused, and 01777 passes because of its sticky bit.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
            reason = "the folder " + name + " of the configured server may be changed by other users";
            return false;
        }
        return true;
    };
    if (!openRoot() || !checkFolder(folders.Top(), "/"))
        return -1;

    // Names still to visit, stored in reverse so that a link's target can be put in front of the
    // remaining names with plain push_back.
    std::vector<std::string> pending = Components(path);
    std::reverse(pending.begin(), pending.end()); // taken from the back
    // The text of the folders entered so far, used for messages only; files are opened relative to
    // the descriptor on top of the stack.
    std::string walked;
    int links = 0;
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == ".")
            continue;
        // Goes back to the folder already opened and checked instead of opening "..", so a move
        // meanwhile cannot lead the walk elsewhere. At the root it stays there, and `walked` stays
        // empty.
        if (part == "..") {
            if (folders.Size() > 1)
                folders.Pop();
            walked = walked.substr(0, walked.rfind('/'));
            continue;
        }
        const std::string here = walked + "/" + part;
        // O_PATH together with O_NOFOLLOW opens a link itself instead of failing, so its type and
        // owner can be read from the descriptor. O_PATH also needs no read permission on the file.
        const int fd = openat(folders.Top(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0)
                close(fd);
            reason = "the configured server " + here + " cannot be found";
            return -1;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            // An empty name reads the link behind `fd` itself, not whatever the name leads to by
            // now. readlinkat adds no terminator, so the text is built from `n`.
            const ssize_t n = readlinkat(fd, "", target, sizeof target - 1);
            const bool ownLink = TrustedOwner(st.st_uid);
            close(fd);
            // The count covers the whole walk, so links that point at each other end at the 41st.
            // An empty target is refused too, which lets text[0] be read below.
            if (n <= 0 || ++links > kMaxLinks) {
                reason = "the link " + here + " on the configured server's path cannot be followed";
                return -1;
            }
            // In a sticky folder another user may own (and so replace) a link.
            struct stat folder;
            if (!ownLink && fstat(folders.Top(), &folder) == 0 && (folder.st_mode & S_ISVTX)) {
                reason = "the link " + here + " on the configured server's path belongs to another user";
                return -1;
            }
            const std::string text(target, size_t(n));
            // For /opt/cur/srv with cur linking to "v7", `pending` holds srv and then v7, so v7 is
            // opened next in /opt, the folder the link stands in. An absolute target starts over
            // from the root instead.
            std::vector<std::string> more = Components(text);
            for (auto it = more.rbegin(); it != more.rend(); ++it)
                pending.push_back(*it);
            if (text[0] == '/') {
                if (!openRoot())
                    return -1;
                walked.clear();
            }
            continue;
        }
        if (S_ISDIR(st.st_mode) && !pending.empty()) {
            // Pushed before it is checked, so that the stack closes the descriptor when the check
            // fails. A folder as the last name does not come here and is refused below as not
            // regular.
            folders.Push(fd);
            walked = here;
            if (!checkFolder(fd, here))
                return -1;
            continue;
        }
        // At this point `fd` is not on the stack, so each refusal has to close it.
        auto refuse = [&](const std::string& why) {
            close(fd);
            reason = why;
            return -1;
        };
        if (!pending.empty() || !S_ISREG(st.st_mode))
            return refuse("the configured server is not a regular file");
        if (!TrustedOwner(st.st_uid))
            return refuse("the configured server belongs to another user");
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return refuse("the configured server may be changed by other users");
        if (!(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
            return refuse("the configured server is not executable");
        return fd;
    }
    // Reached when no name is left to open, as with "/" or a path that ends in "..".
    reason = "the configured server is not a regular file";
    return -1;
}

// Compares device and inode, which together identify a file whatever path leads to it. stat
// follows links, so the path is resolved afresh here.
bool SameFile(int fd, const std::string& path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Forget(pid_t pid)
{
    startedServers.erase(std::remove(startedServers.begin(), startedServers.end(), pid), startedServers.end());
}

// True when the child has been waited for (or is not ours to wait for).
bool TryReap(pid_t pid)
{
    // waitpid gives 0 while the child still runs. ECHILD means there is nothing left to collect,
    // for instance because the host has already waited for it, and the id would otherwise stay on
    // the list for good.
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

} // namespace

namespace {

// The configured path and, when every check passed, the checked file's
// descriptor (-1 otherwise; closed by the caller).
ServerPathLookup LookUpServer(int& descriptor)
{
    descriptor = -1;
    ServerPathLookup lookup;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    // An empty variable is treated like an unset one.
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
        // Without a reason the file could not be opened, and the search goes on in the next
        // folder.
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
        descriptor = OpenCheckedExecutable(path, lookup.reason);
        // The path is filled in only along with a valid descriptor; otherwise it stays empty and
        // `reason` tells why.
        if (descriptor >= 0)
            lookup.path = path;
        return lookup;
    }
    lookup.reason = "no configuration names the server";
    return lookup;
}

} // namespace

ServerPathLookup FindServerPath()
{
    int descriptor = -1;
    const ServerPathLookup lookup = LookUpServer(descriptor);
    if (descriptor >= 0)
        close(descriptor);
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

// Goes through reaping, lookup, a second comparison of path and file, and the spawn. The new id
// goes on the list, so the server must later be collected by ReapEndedServers or AwaitServerExit.
pid_t StartServerProcess(const std::string& channel)
{
    ReapEndedServers();
    int descriptor = -1;
    ServerPathLookup lookup = LookUpServer(descriptor);
    // Closes the descriptor on return and on each throw. It refers to the variable itself and must
    // outlive the spawn, which opens the file through that descriptor.
    struct Closer {
        int& fd;
        ~Closer()
        {
            if (fd >= 0)
                close(fd);
        }
    } closer{descriptor};
    // Does not return. It sees `lookup` by reference, so a reason set just before the call is the
    // one logged. When the lookup failed, the path in the text is empty and the number is ENOENT.
    auto fail = [&](int error) {
        if (!lookup.reason.empty())
            DebugLogString("The render server cannot be started: " + lookup.reason + ".\n");
        throw std::runtime_error(" Unable to launch server at " + lookup.path + "\nError : " + std::to_string(error));
    };
    if (descriptor < 0)
        fail(ENOENT);
    if (serverCheckedHook)
        serverCheckedHook();
    // The file started is the one checked (through its descriptor); a path
    // that meanwhile leads elsewhere means someone is changing it: refused.
    if (!SameFile(descriptor, lookup.path)) {
        lookup.reason = "the configured server changed while it was being checked";
        fail(ESTALE);
    }

    std::vector<std::string> args = ServerArguments(channel, int32_t(getpid()));
    // The program name shown to the server is the configured path, not the /proc name it is run
    // from. It has to go in before the pointers are collected, as a later insertion would leave
    // them dangling.
    args.insert(args.begin(), lookup.path);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child resolves this name against its own copy of the descriptor. O_CLOEXEC closes that
    // copy only once the exec has succeeded, so the name is still valid when it is needed.
    const std::string checked = "/proc/self/fd/" + std::to_string(descriptor);

    // The server gets a signal mask and dispositions of its own, not the host's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    // Signals blocked or ignored in the host would otherwise stay so in the server across the
    // exec.
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // Errors come back as the return value and not through errno, so `rc` is what gets reported.
    const int rc = posix_spawn(&pid, checked.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        fail(rc);
    startedServers.push_back(pid);
    return pid;
}

// Reads the configuration anew, so a server started before the configured path was changed to
// another file is no longer recognised.
bool IsOurServerProcess(pid_t pid)
{
    if (pid <= 0)
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st;
    // The owner of a process's /proc folder is normally its effective user; a process that has
    // ended has no such folder and gives false.
    if (stat(proc.c_str(), &st) != 0 || st.st_uid != geteuid())
        return false;
    int descriptor = -1;
    LookUpServer(descriptor);
    if (descriptor < 0)
        return false;
    // The process runs the very file the checks accept.
    const bool same = SameFile(descriptor, proc + "/exe");
    close(descriptor);
    return same;
}

void ReapEndedServers()
{
    // Works on a copy, because Forget erases from the list during the loop.
    const std::vector<pid_t> servers = startedServers;
    for (pid_t pid : servers)
        if (TryReap(pid))
            Forget(pid);
}

// Tries to reap before looking at the clock, so 0 milliseconds still makes one attempt. Polling in
// steps of 5 ms can overrun the limit by about one step.
bool AwaitServerExit(pid_t pid, int milliseconds)
{
    // An id not on the list was either reaped already or not started here, so there is nothing to
    // wait for.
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

void SetServerCheckedHookForTesting(std::function<void()> hook)
{
    serverCheckedHook = std::move(hook);
}

} // namespace didora::plugin
