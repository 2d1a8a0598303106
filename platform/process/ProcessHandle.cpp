/*
 * Tells whether a process has ended, by two separate routes. A ProcessHandle polls its pidfd,
 * which becomes readable when the process ends, and then tries to collect the exit status into
 * m_status. IsProcessRunning needs no handle: it probes a bare pid with signal 0 and then reads
 * /proc to rule out zombies.
 */
#include "platform/process/ProcessHandle.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace didora::platform {

namespace {

int PidfdOpen(int32_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    // Reported as a kernel without the call would report it, so Open returns an empty pointer in
    // both cases.
    errno = ENOSYS;
    return -1;
#endif
}

// The state letter of /proc/<pid>/stat ('Z' for a zombie), or 0.
char ProcStateLetter(int32_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    text[n] = 0;
    // The command name may hold spaces and parentheses: the state follows the last ')'.
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ')
        return 0;
    return close[2];
}

} // namespace

std::shared_ptr<ProcessHandle> ProcessHandle::Open(int32_t pid)
{
    if (pid <= 0)
        return nullptr;
    const int fd = PidfdOpen(pid);
    if (fd < 0)
        return nullptr;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return std::shared_ptr<ProcessHandle>(new ProcessHandle(pid, fd));
}

ProcessHandle::~ProcessHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ProcessHandle::ReapIfChild()
{
    // A child can be collected just once, so a stored status is kept and not asked for again.
    if (m_status != -1)
        return;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    // Only a child can be collected; for any other process this fails with
    // ECHILD and changes nothing.
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_fd), &info, WEXITED | WNOHANG) == 0 &&
        info.si_pid != 0) {
        // waitid reports cause and value separately; they are packed as waitpid would: exit code 7
        // becomes 7 << 8 = 1792, death by SIGKILL becomes 9. The core dump bit is not carried
        // over.
        if (info.si_code == CLD_EXITED)
            m_status = (info.si_status & 0xff) << 8;
        else
            m_status = info.si_status & 0x7f;
    }
}

ProcessHandle::State ProcessHandle::Query()
{
    if (m_fd < 0)
        return State::Unknown;
    pollfd p{m_fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return State::Unknown;
    if (r == 0)
        return State::Running;
    ReapIfChild();
    return State::Ended;
}

bool ProcessHandle::WaitForEnd(int milliseconds)
{
    if (m_fd < 0)
        return false;
    // A negative wait is taken as 0, because poll would treat a negative timeout as endless.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r > 0) {
            ReapIfChild();
            return true;
        }
        // An interrupted poll goes round again with the time that is left; a timeout or any other
        // error gives false.
        if (r == 0 || (r < 0 && errno != EINTR))
            return false;
    }
}

bool IsProcessRunning(int32_t pid)
{
    if (pid <= 0)
        return false;
    // EPERM means the process exists but may not be signalled by us, so it goes on to the zombie
    // check.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // Signal 0 also succeeds on a zombie, hence the second look. An unreadable stat file gives 0
    // and counts as running, so a doubtful process is not declared dead.
    return ProcStateLetter(pid) != 'Z';
}

} // namespace didora::platform
