/*
 * Drives a child process over two pipes: command lines go into its stdin, and the bytes coming
 * back from its stdout are collected and cut into answer lines. The constructor forks and wires
 * the pipes, after which Ask is one Tell followed by one ReadLine. The pid doubles as the state of
 * the child: once Wait has collected it the pid becomes -1, and later calls to Wait or Kill return
 * at once.
 */
#include "ipc/tests/support/PeerProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace didora::testing {

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The pointers refer into the strings of args, so args must not change between here and execv,
    // which also needs the closing null entry.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int in[2], out[2];
    // With O_CLOEXEC the child keeps just the dup2 copies on 0 and 1 after exec. A leaked write
    // end of its stdin, here or in a second peer, would keep end of file from arriving when the
    // parent closes its own.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork");
    // A failed exec must leave through _exit, so that exit handlers and stdio buffers inherited
    // from the parent do not run twice. The parent then sees wait status 127 << 8.
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_toPeer = in[1];
    m_fromPeer = out[0];
    ::signal(SIGPIPE, SIG_IGN);
}

PeerProcess::~PeerProcess()
{
    // Closing stdin has to come before the wait, as end of file is what asks the peer to finish.
    // The reading end stays open until the peer is gone.
    if (m_toPeer >= 0)
        ::close(m_toPeer);
    if (m_pid > 0) {
        // Closing stdin ends a well-behaved peer; a stuck one is killed.
        if (Wait(2000) == -1)
            Kill();
    }
    if (m_fromPeer >= 0)
        ::close(m_fromPeer);
}

void PeerProcess::Tell(const std::string& command)
{
    const std::string line = command + "\n";
    if (::write(m_toPeer, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("peer does not listen");
}

std::string PeerProcess::ReadLine(int timeoutMs)
{
    // One deadline covers the whole line, so a peer that trickles bytes cannot extend the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered text is searched before the clock is checked. If one read brings "ok\nsent\n",
        // this call returns "ok" and the next returns "sent" without reading. An unfinished line
        // stays in m_pending after a timeout.
        const size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::string();
        pollfd p{m_fromPeer, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::string();
        char buf[512];
        const ssize_t n = ::read(m_fromPeer, buf, sizeof buf);
        if (n <= 0)
            return std::string();
        m_pending.append(buf, static_cast<size_t>(n));
    }
}

std::string PeerProcess::Ask(const std::string& command, int timeoutMs)
{
    Tell(command);
    return ReadLine(timeoutMs);
}

void PeerProcess::Kill()
{
    // After reaping the pid is -1, and kill(-1, SIGKILL) would signal every process this user may
    // signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    Wait(10000);
}

int PeerProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // The raw wait status is returned, so exit code 7 comes back as 7 << 8 = 1792. The check
        // precedes the deadline test, so even a timeout of 0 looks once.
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            return status;
        }
        if (r < 0) {
            m_pid = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace didora::testing
