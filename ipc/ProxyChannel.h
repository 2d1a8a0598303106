#pragma once
// ProxyQueue creates or opens one message queue of the protocol's geometry
// (10 slots of 768 bytes); ProxyChannel pairs a request queue with a
// response queue, both created or both opened.
//
// The two queues of a channel lie in one shared mapping, named like the
// request queue: the channel is created whole, in one step, so that nobody
// can take the name of one of its parts after seeing another.
//
// Failures: those of MessageQueue::create / open (SharedNameTaken when the
// name is taken, "Cannot create NamedMutex", "Cannot open NamedMutex", "IPC
// queue header does not fit its storage").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace didora {

class MessageQueue;

/// Slots and slot size of every queue of the protocol.
constexpr int32_t kQueueCapacity = 10;
constexpr int32_t kQueueMessageSize = 768;

class ProxyQueue {
public:
    ProxyQueue(const std::string& name, bool create);
    MessageQueue& queue() const { return *m_queue; }

private:
    std::shared_ptr<MessageQueue> m_queue;
};

class ProxyChannel {
public:
    /// The channel's mapping is named `requestQueueName`.
    ProxyChannel(const std::string& requestQueueName, const std::string& responseQueueName, bool create);

    bool sendRequest(const void* message, size_t length, int milliseconds);
    bool receiveRequest(void* buffer, size_t length, int milliseconds);
#if defined(DIDORA_IPC_SERVER_BUILD)
    bool tryReceiveRequest(void* buffer, size_t length);
#endif
    bool receiveResponse(void* buffer, size_t length, int milliseconds);
    /// Answers go straight into the response queue.
    bool sendResponse(const void* message, size_t length, int milliseconds);

    /// Sets the channel's flag and both queues' flags.
    void setOwnership(bool flag);
    bool ownership() const { return m_owner; }

    const std::string& requestQueueName() const { return m_requestQueueName; }
    const std::string& responseQueueName() const { return m_responseQueueName; }
    MessageQueue& requestQueue() const
    {
        return *m_requestQueue;
    }
    MessageQueue& responseQueue() const
    {
        return *m_responseQueue;
    }

private:
    bool m_owner = false;
    std::string m_requestQueueName;
    std::string m_responseQueueName;
    std::shared_ptr<MessageQueue> m_requestQueue;
    std::shared_ptr<MessageQueue> m_responseQueue;
};

} // namespace didora
