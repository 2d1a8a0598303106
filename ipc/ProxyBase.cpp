/*
 * Runs the request and answer exchanges of one end of a two-process link. Posts, requests and
 * progress records leave through the outgoing channel under the send lock, and the peer's answers
 * come back on that same channel; answers to the peer go out on the incoming one without the lock.
 * Except for progress records, sends go through one routine that watches the peer while it waits
 * for space. The channel name, and for the incoming channel the peer's process id, must be set
 * before a channel is made, because the queue names are built from them.
 */
#include "ipc/ProxyBase.h"

#include "image/core/DebugSupport.h"
#include "ipc/NamedCondition.h"
#include "platform/process/ProcessHandle.h"

#include <unistd.h>

namespace didora {

ProxyBase::ProxyBase() : m_sendLock(std::make_shared<Mutex>()) {}

ProxyBase::~ProxyBase() = default;

std::string ProxyBase::requestQueueName(const std::string& channel, int32_t pid, const std::string& token)
{
    // Channel "ab", process 42 and token "x9" give "kwipcreqab42_x9"; without a token the name
    // ends after 42.
    return "kwipcreq" + channel + std::to_string(pid) + (token.empty() ? std::string() : "_" + token);
}

std::string ProxyBase::responseQueueName(const std::string& channel, int32_t pid, const std::string& token)
{
    return "kwipcrsp" + channel + std::to_string(pid) + (token.empty() ? std::string() : "_" + token);
}

void ProxyBase::registerHandler(int32_t selector, RequestHandler handler)
{
    m_handlers[selector] = std::move(handler);
}

void ProxyBase::handleRequest(const MessageSlot& message)
{
    const auto it = m_handlers.find(SelectorOf(message.data()));
    if (it == m_handlers.end())
        throw std::runtime_error(proxytext::kUnknownSelector);
    it->second(message);
}

// A record that fits at once is sent without looking at the peer, so true says that it was queued,
// not that anyone is there to read it.
bool ProxyBase::sendWatchingPeer(ProxyChannel& channel, bool request, const uint8_t* bytes, size_t length)
{
    auto send = [&](int milliseconds) {
        return request ? channel.sendRequest(bytes, length, milliseconds)
                       : channel.sendResponse(bytes, length, milliseconds);
    };
    // A full queue whose reader has ended never empties: the peer is looked
    // at before the wait and every slice of it, as the answer wait does.
    if (send(0))
        return true;
    const int slice = m_timings.livenessCheckMilliseconds > 0 ? m_timings.livenessCheckMilliseconds : 1000;
    const timespec deadline = MonotonicDeadline(m_timings.postMilliseconds);
    // Each turn waits for the shorter of the slice and the time left: with 10000 and 1000 ms, a
    // peer that lives but never reads gets about ten turns before the result is false.
    while (!MonotonicPassed(deadline) && isPeerAlive()) {
        const int left = MonotonicRemaining(deadline);
        if (send(left < slice ? left : slice))
            return true;
    }
    return false;
}

void ProxyBase::sendResponseBytes(const uint8_t* bytes, size_t length)
{
    // A failed answer throws but leaves m_broken as it was, unlike a failed post.
    if (!m_incoming || !sendWatchingPeer(*m_incoming, false, bytes, length))
        throw std::runtime_error(proxytext::kUnableToSendResponse);
}

void ProxyBase::failAndBreak(const char* text)
{
    m_broken = true;
    DebugLogString(std::string(text) + "\n");
    throw std::runtime_error(text);
}

void ProxyBase::sendMessageBytes(const uint8_t* bytes, size_t length)
{
    if (m_broken)
        throw std::runtime_error(proxytext::kBrokenInSendMessage);
    IMutexLock guard(*m_sendLock);
    if (!m_outgoing || !sendWatchingPeer(*m_outgoing, true, bytes, length))
        failAndBreak(proxytext::kUnableToSendMessage);
}

MessageSlot ProxyBase::sendAndWaitBytes(const uint8_t* bytes, size_t length, int32_t expectedSelector,
                                        const std::atomic<bool>* abandon)
{
    if (m_broken)
        throw std::runtime_error(proxytext::kBroken);
    IMutexLock guard(*m_sendLock);
    if (!m_outgoing || !sendWatchingPeer(*m_outgoing, true, bytes, length))
        failAndBreak(proxytext::kUnableToPostMessage);

    MessageSlot answer;
    constexpr int kAbandonLook = 20;
    int slice = m_timings.livenessCheckMilliseconds > 0 ? m_timings.livenessCheckMilliseconds : 1000;
    // With a flag to watch, the default slice shrinks from 1000 to 20 ms, and the peer is then
    // looked at just as often.
    if (abandon && slice > kAbandonLook)
        slice = kAbandonLook;
    timespec roundEnd = MonotonicDeadline(m_timings.responseRoundMilliseconds);
    for (;;) {
        const int left = MonotonicRemaining(roundEnd);
        if (m_outgoing->receiveResponse(answer.data(), answer.size(), left < slice ? left : slice))
            break;
        // Looked at only after a receive that got nothing, so an answer already queued is returned
        // even when the flag is set.
        if (abandon && abandon->load())
            failAndBreak(proxytext::kBroken);
        if (MonotonicPassed(roundEnd)) {
            if (!isPeerAlive())
                failAndBreak(proxytext::kNotRunning);
            DebugLogString(std::string(proxytext::kNotResponding) + "\n");
            // A living peer is given another full round, so without an abandon flag this wait has
            // no upper limit.
            roundEnd = MonotonicDeadline(m_timings.responseRoundMilliseconds);
        } else if (!isPeerAlive()) {
            failAndBreak(proxytext::kNotRunning);
        }
    }
    // Unlike the failures above, a mismatch throws without marking the link broken.
    if (SelectorOf(answer.data()) != expectedSelector)
        throw std::runtime_error(proxytext::kUnexpectedSelector);
    return answer;
}

void ProxyBase::postProgress(const msgProgress& record)
{
    if (m_broken)
        throw std::runtime_error(proxytext::kBroken);
    uint8_t bytes[msgProgress::kSize];
    record.Encode(bytes);
    IMutexLock guard(*m_sendLock);
    // The result is dropped, so a full queue does not break the link. The zero covers queue space
    // only: taking the lock above can still wait out another thread's whole exchange.
    if (m_outgoing)
        m_outgoing->sendRequest(bytes, sizeof bytes, 0);
}

bool ProxyBase::isPeerAlive()
{
    if (!m_peerProcess) {
        if (m_peerProcessId == 0)
            return true;
        m_peerProcess = platform::ProcessHandle::Open(m_peerProcessId);
        if (!m_peerProcess)
            return false;
    }
    // Only Ended counts as gone; with any other state the waits go on.
    return m_peerProcess->Query() != platform::ProcessHandle::State::Ended;
}

void ProxyBase::setPeerProcessId(int32_t pid)
{
    m_peerProcessId = pid;
    m_peerProcess = platform::ProcessHandle::Open(pid);
}

void ProxyBase::createOutgoingChannel(const std::string& token)
{
    const int32_t self = static_cast<int32_t>(::getpid());
    m_outgoing = std::make_shared<ProxyChannel>(requestQueueName(m_name, self, token),
                                                responseQueueName(m_name, self, token), true);
}

void ProxyBase::openOutgoingChannel()
{
    const int32_t self = static_cast<int32_t>(::getpid());
    m_outgoing = std::make_shared<ProxyChannel>(requestQueueName(self), responseQueueName(self), false);
}

void ProxyBase::openIncomingChannel(const std::string& token)
{
    m_incoming = std::make_shared<ProxyChannel>(requestQueueName(m_name, m_peerProcessId, token),
                                                responseQueueName(m_name, m_peerProcessId, token), false);
}

} // namespace didora
