#pragma once
// The plug-in's end of the link to the render server: it makes up the
// channel name, creates (or reopens) the plug-in's queues, starts the
// server, pings it and opens the server's queues; then it serves the
// server's requests, one at a time for the wait while the server's dialog is
// up, or in a loop while the final render runs; and it posts the session
// messages that are its own (activate window, release, exit).
//
// Everything runs on the host's calling thread. Operations that need the
// link fail with the library's runtime errors before Connect or Reconnect
// has succeeded ("Coms are broken" style texts or "Unable to ...").
//
// The wait for the server's dialog has no window of its own: a module inside
// a foreign host must not bring a toolkit along. It is the host's own
// progress display: the wait reports itself once through the host's progress
// procedure and asks the host's abort procedure between requests; a user
// cancel there ends the wait as the dialog's own OK button would (the run
// then ends as cancelled and the server is told to quit).

#include "ipc/ProxyBase.h"
#include "plugin/MessageTrace.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace didora::plugin {

class ServerProxy : public ProxyBase {
public:
    /// Draws the channel name (the messaging library's random names).
    ServerProxy();
    ~ServerProxy() override;

    /// A fresh server: creates the plug-in's channel (under a new channel
    /// name when the first is taken), starts the server, pings it, opens the
    /// server's channel by the token the ping's answer names.
    void Connect();
    /// A server kept alive by an earlier run: opens the plug-in's channel
    /// under `channel`, pings the server `serverPid`, opens its channel.
    /// Returns true; failures leave as the library's exceptions. Refused
    /// ("The kept render server is not ours.", nothing opened) unless the
    /// channel is a name the library makes and the process runs the
    /// configured server executable as this user.
    bool Reconnect(const std::string& channel, int32_t serverPid);
    /// Pings the server; the token of its channel from the answer (refused
    /// with "The render server's answer names no channel of its own." when
    /// it holds none).
    std::string Ping();

    /// One request of the server, waiting at most 250 ms; false when none came.
    bool ProcessOneRequest();
    /// Serves requests until a handler clears `requestLoopRunning`. While the
    /// server is silent it looks at least once a second at the server's
    /// process (gone: throws "The remote process is not running.") and at the
    /// host's abort procedure: a cancel there ends the loop with the run's
    /// result cancelled (1), tells the server to stop (an abort answer, no
    /// wait) and marks the server as no longer answering.
    virtual void RunRequestLoop();
    /// Serves requests while the server's dialog is up, until EndWaitDialog,
    /// a cancel in the host, or the server's death (then throws "The remote
    /// process is not running."). After a cancel in the host the server is
    /// told to quit and answered (its image reads as cancelled) until it has
    /// ended, at most 3 seconds.
    virtual void ShowWaitDialog(intptr_t hostWindow);
    virtual void EndWaitDialog();
    virtual void Hook1(int32_t) {}
    virtual void Hook2(int32_t) {}
    virtual void Hook3(int32_t) {}

    /// Posts msgActivateWindow (9): the server brings its dialog to the front.
    void SendActivateWindow();
    /// Gives up the ownership of the plug-in's channel, then posts
    /// msgRelease (27) with 600 seconds.
    void SendRelease();
    /// Posts msgExit (25).
    void SendExit();

    /// Whether Connect or Reconnect has succeeded.
    bool IsConnected() const { return m_connected; }
    /// The server's process id (0 before a connection).
    int32_t ServerProcessId() const { return peerProcessId(); }
    /// Whether this proxy started the server (not a reconnection).
    bool StartedServer() const { return m_startedServer != 0; }

    /// Cleared by the OK, Cancel and render-finished handlers.
    bool requestLoopRunning = false;

    /// Whether msgExit or msgRelease went out (the server was told goodbye).
    bool GoodbyeSent() const { return m_goodbyeSent; }
    /// Whether msgExit went out (the server is expected to end soon).
    bool ExitSent() const { return m_exitSent; }
    /// Whether the render's request loop ended on the host's cancel while the
    /// server was silent: nothing more is asked of it, and no one waits for it.
    bool StoppedAnswering() const { return m_stoppedAnswering; }
    /// Whether the wait for the server's dialog ended on the host's cancel:
    /// the server's reads of the host's pixels are answered as cancelled.
    bool CancelledInHost() const { return m_cancelledInHost; }

protected:
    void LaunchServer();

    /// ProxyBase::sendMessage, recorded for the message trace.
    template <typename T>
    void Post(const T& record)
    {
        TraceMessage(true, T::kSelector);
        sendMessage(record);
    }
    /// ProxyBase::sendAndWait, recorded for the message trace.
    template <typename TRequest, typename TResponse>
    std::shared_ptr<TResponse> Request(const TRequest& request)
    {
        TraceMessage(true, TRequest::kSelector);
        return sendAndWait<TRequest, TResponse>(request);
    }
    /// Registers a member handler that is recorded for the message trace.
    template <typename Derived>
    void RegisterTracedHandler(int32_t selector, void (Derived::*handler)(const MessageSlot&))
    {
        Derived* self = static_cast<Derived*>(this);
        registerHandler(selector, [self, handler](const MessageSlot& m) {
            TraceMessage(false, SelectorOf(m.data()));
            (self->*handler)(m);
        });
    }
    void MarkExitSent() { m_goodbyeSent = m_exitSent = true; }

private:
    void EndWaitCancelledInHost();

    bool m_connected = false;
    bool m_waitEnded = false;
    bool m_goodbyeSent = false;
    bool m_exitSent = false;
    bool m_stoppedAnswering = false;
    bool m_cancelledInHost = false;
    pid_t m_startedServer = 0;
};

} // namespace didora::plugin
