/*
 * Answers questions about user, environment and clock with direct system calls, and starts
 * programs for a desktop user. SpawnAsUser prepares all data first, then forks a child that gives
 * up rights, enters the home folder and forks again; the grandchild executes the program while the
 * child exits and is reaped. A close-on-exec pipe links them to the caller: a failing step writes
 * its errno there, and a successful exec closes it with nothing written.
 */
#include "setup/common/SetupPlatform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace didora::setup {

namespace {

// Everything the new process needs, made before fork: after it, the child of
// a threaded program may only make async-signal-safe calls.
struct PreparedSpawn {
    std::string program;
    std::vector<std::string> argumentText;
    std::vector<std::string> environmentText;
    // argv and envp point into the string vectors above, so those must not change, nor the struct
    // be copied, once Pointers has run.
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string home;
    std::vector<gid_t> groups;
    uid_t uid = 0;
    gid_t gid = 0;
    bool dropRights = false;
};

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& t : texts)
        pointers.push_back(t.data());
    // execve finds the end of the array by this null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

bool GroupsOf(const UserAccount& user, std::vector<gid_t>& groups)
{
    const QByteArray name = user.name.toUtf8();
    int count = 32;
    // getgrouplist fails when the array is too small and puts the needed count in n: with 40
    // groups, 32 slots fail, n becomes 40 and the second attempt fits. If n did not grow, the size
    // doubles instead; eight attempts bound the loop.
    for (int attempt = 0; attempt < 8; ++attempt) {
        groups.resize(size_t(count));
        int n = count;
        if (getgrouplist(name.constData(), user.gid, groups.data(), &n) >= 0) {
            groups.resize(size_t(n));
            return true;
        }
        if (n <= count)
            n = count * 2;
        count = n;
    }
    return false;
}

[[noreturn]] void FailChild(int pipeFd, int error)
{
    const ssize_t unused = write(pipeFd, &error, sizeof error);
    (void)unused;
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
}

// Runs in the forked child: drop rights, fork again so that the program is
// nobody's child here, and start it.
[[noreturn]] void RunChild(const PreparedSpawn& s, int pipeFd)
{
    // The signal mask and ignored signals survive exec, so the program would otherwise start with
    // those of the setup program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    setsid();
    if (s.dropRights) {
        // Groups go first and the user id last: without root the process may no longer change its
        // groups. Real, effective and saved ids are all set, so none is left to switch back to.
        if (setgroups(s.groups.size(), s.groups.data()) != 0 || setresgid(s.gid, s.gid, s.gid) != 0 ||
            setresuid(s.uid, s.uid, s.uid) != 0)
            FailChild(pipeFd, errno);
        // A process that could take root back has not dropped anything.
        if (getuid() != s.uid || geteuid() != s.uid || getegid() != s.gid || setuid(0) == 0)
            FailChild(pipeFd, EPERM);
    }
    // This comes after the drop, so the user's own rights decide whether the home folder can be
    // entered; if not, the program starts in the root folder.
    if (s.home.empty() || chdir(s.home.c_str()) != 0) {
        if (chdir("/") != 0)
            FailChild(pipeFd, errno);
    }
    const pid_t grandchild = fork();
    if (grandchild < 0)
        FailChild(pipeFd, errno);
    // This exit lets the parent's waitpid return without waiting for the program, and hands the
    // grandchild to init or a subreaper.
    if (grandchild > 0)
        _exit(0);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0)
        dup2(devNull, STDIN_FILENO);
    // No descriptor of the setup program reaches the new one, the error pipe
    // included (it closes when the program starts).
    struct rlimit limit;
    rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    // The cap keeps the loop below short when the descriptor limit is huge or unlimited.
    if (last > 65536)
        last = 65536;
    // Marking the descriptors instead of closing them keeps the error pipe usable if execve fails.
    for (int fd = 3; fd < int(last); ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    execve(s.program.c_str(), const_cast<char* const*>(s.argv.data()), const_cast<char* const*>(s.envp.data()));
    FailChild(pipeFd, errno);
}

} // namespace

uid_t SetupPlatform::EffectiveUid() const
{
    return geteuid();
}

QString SetupPlatform::EnvironmentValue(const char* name) const
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

std::optional<UserAccount> SetupPlatform::LookupUser(uid_t uid) const
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry;
    struct passwd* found = nullptr;
    // ERANGE means the buffer is too small: 16384 bytes grow to 32768 and so on, up to 1 MiB. For
    // an unknown uid, found stays null.
    while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found)
        return std::nullopt;
    UserAccount user;
    user.uid = found->pw_uid;
    user.gid = found->pw_gid;
    user.name = QString::fromUtf8(found->pw_name);
    user.home = QString::fromUtf8(found->pw_dir);
    return user;
}

int SetupPlatform::SpawnAsUser(const SpawnRequest& request)
{
    PreparedSpawn s;
    s.program = request.program.toStdString();
    if (s.program.empty() || s.program[0] != '/')
        return EINVAL;
    if (request.user.uid == 0)
        return EPERM; // nothing the setup programs start runs as root
    s.argumentText.push_back(s.program);
    for (const QString& a : request.arguments)
        s.argumentText.push_back(a.toStdString());
    for (const QString& e : request.environment)
        s.environmentText.push_back(e.toStdString());
    s.argv = Pointers(s.argumentText);
    s.envp = Pointers(s.environmentText);
    s.home = request.user.home.toStdString();
    s.uid = request.user.uid;
    s.gid = request.user.gid;
    // With both ids equal the drop is skipped; setgroups would fail for an ordinary user even when
    // nothing changes.
    s.dropRights = request.user.uid != geteuid() || request.user.gid != getegid();
    if (s.dropRights && !GroupsOf(request.user, s.groups))
        return EPERM;

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        return error;
    }
    if (child == 0) {
        close(pipeFds[0]);
        RunChild(s, pipeFds[1]);
    }
    // The parent must close its own write end, or the read below would never see the end of the
    // pipe.
    close(pipeFds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe stays open until the program starts (then it closes unread)
    // or a step before it fails (then it carries that step's errno).
    int error = 0;
    ssize_t n;
    do {
        n = read(pipeFds[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(pipeFds[0]);
    if (n == ssize_t(sizeof error))
        return error != 0 ? error : ECHILD;
    // A child killed by a signal, for example, writes nothing to the pipe, so its exit status is
    // checked too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ECHILD;
    return 0;
}

void SetupPlatform::SleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t SetupPlatform::MonotonicMilliseconds() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<FileVersion> SetupPlatform::FileVersionOf(const QString&) const
{
    return std::nullopt;
}

} // namespace didora::setup
