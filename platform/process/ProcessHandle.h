#pragma once
// A handle on another process, standing where a process handle opened for
// query access would: it tells whether the process still runs, and for a
// child of ours it collects the exit status, so an ended child is reaped and
// never lingers as a zombie that still looks alive by its pid.
//
// Built on pidfd_open (Linux 5.3 and later): a pidfd refers to one process
// for its whole life, so a pid reused after the process ended is never
// mistaken for it.
//
// Threads: one handle may be queried from several threads; the state reads
// are plain system calls on the descriptor.

#include <cstdint>
#include <memory>

namespace didora::platform {

class ProcessHandle {
public:
    enum class State {
        Running, ///< the process has not ended
        Ended,   ///< the process has ended (also when it is an unreaped zombie)
        Unknown  ///< the state could not be read
    };

    /// A handle on `pid`; empty when no such process exists (or it cannot be
    /// opened). `pid` <= 0 always gives an empty pointer.
    static std::shared_ptr<ProcessHandle> Open(int32_t pid);

    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    int32_t Pid() const { return m_pid; }

    /// Whether the process still runs. A child of this process that has
    /// ended is reaped here; its exit status is then kept (ExitStatus).
    State Query();

    /// Waits up to `milliseconds` for the process to end; true when it has.
    bool WaitForEnd(int milliseconds);

    /// The wait status (as waitpid gives it) of a child that was reaped by
    /// this handle; -1 while none was reaped (or the process is no child).
    int ExitStatus() const { return m_status; }

private:
    ProcessHandle(int32_t pid, int fd) : m_pid(pid), m_fd(fd) {}
    void ReapIfChild();

    int32_t m_pid = 0;
    int m_fd = -1;
    int m_status = -1;
};

/// True while a process of that pid exists and has not ended: a zombie
/// counts as ended. A process of another user that exists counts as running.
bool IsProcessRunning(int32_t pid);

} // namespace didora::platform
