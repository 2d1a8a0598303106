#include "plugin/ServerProxy.h"

#include "image/core/DebugSupport.h"
#include "image/core/KWResult.h"
#include "ipc/ChannelName.h"
#include "ipc/InterProcessException.h"
#include "ipc/Messages.h"
#include "plugin/PluginModule.h"
#include "plugin/ServerLaunch.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace didora::plugin {

namespace {

constexpr int kReceiveMilliseconds = 250;
constexpr auto kSilence = std::chrono::milliseconds(2000);
// How often the render's request loop, while the server is silent, looks at
// the server's process and asks the host whether its user cancelled.
constexpr auto kRenderCheckInterval = std::chrono::milliseconds(1000);
constexpr int kReleaseSeconds = 600;
// How long a wait that the host's user cancelled goes on answering the server
// while it winds down.
constexpr auto kCancelledWaitEnd = std::chrono::milliseconds(3000);
constexpr const char* kNotOurServer = "The kept render server is not ours.";
constexpr const char* kNoChannelToken = "The render server's answer names no channel of its own.";

} // namespace

ServerProxy::ServerProxy()
{
    setName(MakeChannelName());
}

ServerProxy::~ServerProxy() = default;

void ServerProxy::LaunchServer()
{
    m_startedServer = StartServerProcess(name());
    setPeerProcessId(static_cast<int32_t>(m_startedServer));
}

void ServerProxy::Connect()
{
    // A channel name another process already has (another user may have
    // made one) is given up for a new one before the server learns it.
    for (int attempt = 1;; ++attempt) {
        try {
            createOutgoingChannel();
            break;
        } catch (const SharedNameTaken&) {
            if (attempt == kNameAttempts)
                throw;
            setName(MakeChannelName());
        }
    }
    LaunchServer();
    openIncomingChannel(Ping());
    m_connected = true;
}

bool ServerProxy::Reconnect(const std::string& channel, int32_t serverPid)
{
    // The name and process come from settings the host stored: only a
    // channel name of ours and the configured server of this user qualify.
    if (!IsValidChannelName(channel) || serverPid <= 0 || !IsOurServerProcess(serverPid))
        throw std::runtime_error(kNotOurServer);
    setName(channel);
    setPeerProcessId(serverPid);
    openOutgoingChannel();
    openIncomingChannel(Ping());
    m_connected = true;
    return true;
}

std::string ServerProxy::Ping()
{
    const std::string token = Request<msgPing, msgPingResponse>(msgPing())->channelToken;
    if (!IsNameToken(token))
        throw std::runtime_error(kNoChannelToken);
    return token;
}

bool ServerProxy::ProcessOneRequest()
{
    if (!incomingChannel())
        return false;
    MessageSlot slot;
    if (!incomingChannel()->receiveRequest(slot.data(), slot.size(), kReceiveMilliseconds))
        return false;
    handleRequest(slot);
    return true;
}

void ServerProxy::RunRequestLoop()
{
    if (!incomingChannel())
        throw std::runtime_error(proxytext::kNotRunning);
    requestLoopRunning = true;
    // A server that is silent may be stopped rather than gone: its process
    // still runs, but no request and no abort poll will come. The host's
    // cancel is asked here too, so that the editor is never held by it.
    auto lastCheck = std::chrono::steady_clock::now();
    do {
        MessageSlot slot;
        if (incomingChannel()->receiveRequest(slot.data(), slot.size(), kReceiveMilliseconds)) {
            handleRequest(slot);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck < kRenderCheckInterval)
            continue;
        lastCheck = now;
        if (!isPeerAlive())
            throw std::runtime_error(proxytext::kNotRunning);
        if (filterRecord && filterRecord->abortProc && filterRecord->abortProc()) {
            requestLoopRunning = false;
            m_stoppedAnswering = true;
            runResult = KWResult::Cancelled;
            // The answer to an abort poll: a server that goes on stops its render.
            try {
                msgProgress cancel;
                cancel.done = 0;
                cancel.total = 1000;
                TraceMessage(true, msgProgress::kSelector);
                postProgress(cancel);
            } catch (const std::exception& e) {
                DebugLogString(std::string(e.what()) + "\n");
            }
        }
    } while (requestLoopRunning);
}

void ServerProxy::ShowWaitDialog(intptr_t)
{
    m_waitEnded = false;
    bool serverDied = false;
    if (filterRecord && filterRecord->progressProc)
        filterRecord->progressProc(0, 1);
    // Its first display brings the server's dialog to the front.
    SendActivateWindow();
    auto lastActivity = std::chrono::steady_clock::now();
    while (!m_waitEnded) {
        if (ProcessOneRequest()) {
            lastActivity = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastActivity > kSilence) {
            lastActivity = std::chrono::steady_clock::now();
            if (!isPeerAlive()) {
                serverDied = true;
                break;
            }
        }
        // Asked after every request too: a long image read is cancelled
        // between its tiles.
        if (!m_waitEnded && filterRecord && filterRecord->abortProc && filterRecord->abortProc()) {
            EndWaitCancelledInHost();
            break;
        }
    }
    m_waitEnded = true;
    if (serverDied)
        throw std::runtime_error(proxytext::kNotRunning);
}

void ServerProxy::EndWaitCancelledInHost()
{
    DebugLog("The filter was cancelled in the host.\n");
    m_cancelledInHost = true;
    // The server may be waiting for the answer to a request (a tile of the
    // image it reads) or about to ask one: it is told to quit, and what it
    // asks meanwhile is answered (the host's pixels with the host's cancel)
    // until it has ended, so that it is never left waiting for an answer
    // that does not come.
    try {
        SendExit();
        const auto end = std::chrono::steady_clock::now() + kCancelledWaitEnd;
        while (isPeerAlive() && std::chrono::steady_clock::now() < end)
            ProcessOneRequest();
    } catch (const std::exception& e) {
        DebugLogString(std::string(e.what()) + "\n");
    }
    // Whatever the server answered meanwhile (even its OK), the run is over.
    runResult = KWResult::Cancelled;
}

void ServerProxy::EndWaitDialog()
{
    m_waitEnded = true;
}

void ServerProxy::SendActivateWindow()
{
    Post(msgActivateWindow());
}

void ServerProxy::SendRelease()
{
    if (outgoingChannel())
        outgoingChannel()->setOwnership(false);
    Post(msgRelease(kReleaseSeconds));
    m_goodbyeSent = true;
}

void ServerProxy::SendExit()
{
    Post(msgExit());
    m_goodbyeSent = m_exitSent = true;
}

} // namespace didora::plugin
