/*
 * Joins a request queue and a response queue into one channel that lives in a single shared
 * object. The constructor makes or opens that object under the request queue's name and attaches
 * one queue to each half. The side that asks uses sendRequest and receiveResponse, the side that
 * answers uses receiveRequest and sendResponse, and all four pass the time-out and the result
 * straight through.
 */
#include "ipc/ProxyChannel.h"

#include "ipc/MessageQueue.h"
#include "ipc/SharedObjectKinds.h"
#include "platform/sharedmemory/SharedObject.h"

namespace didora {

ProxyQueue::ProxyQueue(const std::string& name, bool create)
    : m_queue(create ? MessageQueue::create(name, kQueueCapacity, kQueueMessageSize) : MessageQueue::open(name))
{
}

ProxyChannel::ProxyChannel(const std::string& requestQueueName, const std::string& responseQueueName, bool create)
    : m_owner(create), m_requestQueueName(requestQueueName), m_responseQueueName(responseQueueName)
{
    // The request queue's region, then the response queue's.
    const size_t region = MessageQueue::RegionBytes(kQueueCapacity, kQueueMessageSize);
    std::shared_ptr<platform::SharedObject> mapping;
    try {
        if (create) {
            mapping = platform::SharedObject::Create(requestQueueName, kSharedChannelKind, 2 * region, [&](void* body) {
                MessageQueue::Initialise(static_cast<uint8_t*>(body), kQueueCapacity, kQueueMessageSize);
                MessageQueue::Initialise(static_cast<uint8_t*>(body) + region, kQueueCapacity, kQueueMessageSize);
            });
        } else {
            mapping = platform::SharedObject::Open(requestQueueName, kSharedChannelKind, 2 * region);
        }
    } catch (const platform::SharedObjectError& e) {
        // Neither throw helper may return: mapping is still null here and is dereferenced right
        // after the handler.
        if (create)
            ThrowQueueCreationFailure(e);
        ThrowQueueOpeningFailure(e);
    }
    uint8_t* body = static_cast<uint8_t*>(mapping->Body());
    m_requestQueue = MessageQueue::attach(mapping, body, region, requestQueueName, create);
    // Starts one region in, so with a region of R bytes this queue covers bytes R to 2R - 1. Its
    // name plays no part in finding the memory.
    m_responseQueue = MessageQueue::attach(mapping, body + region, region, responseQueueName, create);
}

bool ProxyChannel::sendRequest(const void* message, size_t length, int milliseconds)
{
    return requestQueue().send(message, length, milliseconds);
}

bool ProxyChannel::receiveRequest(void* buffer, size_t length, int milliseconds)
{
    return requestQueue().receive(buffer, length, milliseconds);
}

bool ProxyChannel::receiveResponse(void* buffer, size_t length, int milliseconds)
{
    return responseQueue().receive(buffer, length, milliseconds);
}

bool ProxyChannel::sendResponse(const void* message, size_t length, int milliseconds)
{
    return responseQueue().send(message, length, milliseconds);
}

void ProxyChannel::setOwnership(bool flag)
{
    // The channel's own flag and those of both queues change together, so that they do not
    // disagree about who owns the channel.
    m_owner = flag;
    requestQueue().setOwnership(flag);
    responseQueue().setOwnership(flag);
}

} // namespace didora
