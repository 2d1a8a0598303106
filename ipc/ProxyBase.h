#pragma once
// One process's end of the link between the render server and the plug-in:
// two channels, a table of request handlers keyed by selector, the peer
// process, a send lock and a broken-link flag, and the few exchanges every
// message of the protocol is built from:
//   sendMessage   post a record, no answer awaited
//   sendAndWait   post a request and wait for its answer
//   postProgress  post a progress record with no wait for queue space
//   sendResponse  answer a request of the peer
// and, for the receiving side, handleRequest (dispatch one received record)
// and in the program's build processRequest (poll and dispatch).
//
// Queue names for a process id p: "kwipcreq" + channel name + p and
// "kwipcrsp" + channel name + p, followed by "_" and the side's channel
// token when it has one. Each side creates the two named with its own
// process id (its outgoing channel: its requests out, their answers back)
// and opens the two named with the peer's (its incoming channel). The
// plug-in's channel has no token: the server finds it from its command line
// (the random channel name is secret until the channel exists). The
// server's channel ends in a token of its own, drawn when it is made and
// told to the plug-in in the answer to its ping, on the plug-in's channel.
//
// Time-outs (ProxyTimings, all on the monotonic clock): 10 s for queue
// space when posting or answering; answers are awaited in rounds of 60 s,
// repeated while the peer lives. While waiting for space or for an answer
// the peer's process is looked at every second, so a peer that ended is
// noticed at once instead of at the end of the wait (a full queue whose
// reader has ended fails without waiting).
//
// Failures: std::runtime_error with the texts of the constants below. A
// failed post or a wait that finds the peer gone marks the link broken:
// every later post, request and progress post is refused at once, while
// answers and request handling go on.
//
// Threads: each process drives its proxy from one thread; the send lock
// keeps a request and its answer together when another thread posts too.
// Handlers run on the thread that dispatches, without the send lock.

#include "ipc/Messages.h"
#include "ipc/Mutex.h"
#include "ipc/ProxyChannel.h"

#include <boost/function.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace didora {

namespace platform {
class ProcessHandle;
}

/// One received queue slot.
using MessageSlot = std::array<uint8_t, kQueueMessageSize>;
/// A request handler; receives the whole slot of the request.
using RequestHandler = boost::function<void(const MessageSlot&)>;

struct ProxyTimings {
    int postMilliseconds = 10000;          ///< wait for queue space (posts, requests, answers)
    int responseRoundMilliseconds = 60000; ///< one round of waiting for an answer
    int livenessCheckMilliseconds = 1000;  ///< how often a waiting side looks at the peer
};

namespace proxytext {
constexpr const char* kUnknownSelector = "Unknown selector in handleRequest.";
constexpr const char* kUnableToSendResponse = "Unable to send response";
constexpr const char* kBrokenInSendMessage = "Coms are broken in sendMessage.";
constexpr const char* kBroken = "Coms are broken";
constexpr const char* kUnableToSendMessage = "Unable to send message on outgoing channel.";
constexpr const char* kUnableToPostMessage = "Unable to post message on outgoing channel.";
constexpr const char* kNotResponding = "The remote process is running but is not responding.";
constexpr const char* kNotRunning = "The remote process is not running.";
constexpr const char* kUnexpectedSelector = "Unexpected selector received.";
} // namespace proxytext

class ProxyBase {
public:
    virtual ~ProxyBase();
    ProxyBase(const ProxyBase&) = delete;
    ProxyBase& operator=(const ProxyBase&) = delete;

    /// "kwipcreq" + channel + pid / "kwipcrsp" + channel + pid, then "_" +
    /// token when a token is given.
    static std::string requestQueueName(const std::string& channel, int32_t pid, const std::string& token = {});
    static std::string responseQueueName(const std::string& channel, int32_t pid, const std::string& token = {});
    std::string requestQueueName(int32_t pid) const { return requestQueueName(m_name, pid); }
    std::string responseQueueName(int32_t pid) const { return responseQueueName(m_name, pid); }

    /// Stores the handler for the selector, replacing an earlier one.
    void registerHandler(int32_t selector, RequestHandler handler);
    /// Calls the handler of the slot's selector. Unknown selector:
    /// "Unknown selector in handleRequest."; an empty handler:
    /// boost::bad_function_call.
    void handleRequest(const MessageSlot& message);
#if defined(DIDORA_IPC_SERVER_BUILD)
    /// Takes one waiting request (waiting up to `milliseconds` when none is
    /// there yet) and dispatches it; false when none came.
    bool processRequest(int milliseconds);
#endif

    /// Answers a request of the peer on the incoming channel's response
    /// queue (10 s for space, else "Unable to send response").
    template <typename T>
    void sendResponse(const T& record)
    {
        uint8_t bytes[T::kSize];
        record.Encode(bytes);
        sendResponseBytes(bytes, T::kSize);
    }
    void sendResponseBytes(const uint8_t* bytes, size_t length);

    /// Posts a record on the outgoing channel without awaiting an answer.
    template <typename T>
    void sendMessage(const T& record)
    {
        uint8_t bytes[T::kSize];
        record.Encode(bytes);
        sendMessageBytes(bytes, T::kSize);
    }
    void sendMessageBytes(const uint8_t* bytes, size_t length);

    /// Posts a request and waits for the answer of type TResponse. With
    /// `abandon`, a wait that finds it set gives up (see sendAndWaitBytes).
    template <typename TRequest, typename TResponse>
    std::shared_ptr<TResponse> sendAndWait(const TRequest& request, const std::atomic<bool>* abandon = nullptr)
    {
        uint8_t bytes[TRequest::kSize];
        request.Encode(bytes);
        const MessageSlot answer = sendAndWaitBytes(bytes, TRequest::kSize, TResponse::kSelector, abandon);
        return std::make_shared<TResponse>(TResponse::Decode(answer.data()));
    }
    /// Posts `bytes` and waits for an answer with `expectedSelector`; the
    /// whole answer slot. A wait whose `abandon` flag is set (looked at every
    /// 20 ms) ends with "Coms are broken" and marks the link broken: the
    /// answer may still come, and no later exchange may take it for its own.
    MessageSlot sendAndWaitBytes(const uint8_t* bytes, size_t length, int32_t expectedSelector,
                                 const std::atomic<bool>* abandon = nullptr);

    /// Posts a progress record with no wait for queue space; a full queue
    /// drops it silently. "Coms are broken" when the link is broken.
    void postProgress(const msgProgress& record);

    /// Whether the peer's process still runs (a peer id of 0 with no handle
    /// counts as alive).
    bool isPeerAlive();

    bool isBroken() const { return m_broken; }
    const std::string& name() const { return m_name; }
    int32_t peerProcessId() const { return m_peerProcessId; }
    const std::shared_ptr<ProxyChannel>& outgoingChannel() const { return m_outgoing; }
    const std::shared_ptr<ProxyChannel>& incomingChannel() const { return m_incoming; }
    const ProxyTimings& timings() const { return m_timings; }
    void setTimings(const ProxyTimings& timings) { m_timings = timings; }

protected:
    ProxyBase();

    void setName(const std::string& channelName) { m_name = channelName; }
    /// Sets the peer's process id and tries to open its process; when that
    /// fails, isPeerAlive opens it later.
    void setPeerProcessId(int32_t pid);
    /// The outgoing channel under this process's id (and `token`, when
    /// given): created (a fresh link; SharedNameTaken when another object
    /// has the name) or opened (the plug-in's channel, kept by the server
    /// after a release).
    void createOutgoingChannel(const std::string& token = {});
    void openOutgoingChannel();
    /// The incoming channel under the peer's id (and the peer's `token`),
    /// created by the peer.
    void openIncomingChannel(const std::string& token = {});
    void setOutgoingChannel(std::shared_ptr<ProxyChannel> channel) { m_outgoing = std::move(channel); }
    void setIncomingChannel(std::shared_ptr<ProxyChannel> channel) { m_incoming = std::move(channel); }
    void markBroken() { m_broken = true; }

private:
    [[noreturn]] void failAndBreak(const char* text);
    /// A send with the post time-out, in slices between which the peer's
    /// process is looked at; false at once when it has ended.
    bool sendWatchingPeer(ProxyChannel& channel, bool request, const uint8_t* bytes, size_t length);

    // Destroyed in the reverse order: send lock, handlers, incoming channel,
    // outgoing channel, name, peer process.
    std::shared_ptr<platform::ProcessHandle> m_peerProcess;
    int32_t m_peerProcessId = 0;
    std::string m_name;
    std::shared_ptr<ProxyChannel> m_outgoing;
    std::shared_ptr<ProxyChannel> m_incoming;
    std::map<int32_t, RequestHandler> m_handlers;
    std::shared_ptr<Mutex> m_sendLock;
    bool m_broken = false;
    ProxyTimings m_timings;
};

} // namespace didora
