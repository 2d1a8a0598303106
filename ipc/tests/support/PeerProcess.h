#pragma once
// The other process of a messaging test: a helper program started with
// fork/exec, driven one line at a time through its stdin and stdout.

#include <string>
#include <vector>
#include <sys/types.h>

namespace didora::testing {

class PeerProcess {
public:
    /// Starts `program` with the given arguments.
    explicit PeerProcess(const std::string& program, const std::vector<std::string>& arguments = {});
    /// Kills the peer if it still runs and reaps it.
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    /// Sends one command and returns the answer line ("" when none came
    /// within `timeoutMs` or the peer ended).
    std::string Ask(const std::string& command, int timeoutMs = 10000);
    /// Sends a command without waiting for an answer.
    void Tell(const std::string& command);
    /// Reads the next answer line.
    std::string ReadLine(int timeoutMs = 10000);
    /// SIGKILL, then reaps.
    void Kill();
    /// Waits for the end; the wait status, or -1 when it did not end in time.
    int Wait(int timeoutMs = 10000);

private:
    pid_t m_pid = -1;
    int m_toPeer = -1;
    int m_fromPeer = -1;
    std::string m_pending;
};

} // namespace didora::testing
