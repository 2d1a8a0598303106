#include "ipc/ProxyChannel.h"

#include "ipc/MessageQueue.h"

namespace didora {

ProxyQueue::ProxyQueue(const std::string& name, bool create)
    : m_queue(create ? MessageQueue::create(name, kQueueCapacity, kQueueMessageSize) : MessageQueue::open(name))
{
}

ProxyChannel::ProxyChannel(const std::string& requestQueueName, const std::string& responseQueueName, bool create)
    : m_owner(create), m_requestQueueName(requestQueueName), m_responseQueueName(responseQueueName)
{
    m_requestQueue = std::make_shared<ProxyQueue>(requestQueueName, create);
    m_responseQueue = std::make_shared<ProxyQueue>(responseQueueName, create);
}

bool ProxyChannel::sendRequest(const void* message, size_t length, int milliseconds)
{
    return requestQueue().send(message, length, milliseconds);
}

bool ProxyChannel::receiveRequest(void* buffer, size_t length, int milliseconds)
{
    return requestQueue().receive(buffer, length, milliseconds);
}

#if defined(DIDORA_IPC_SERVER_BUILD)
bool ProxyChannel::tryReceiveRequest(void* buffer, size_t length)
{
    return requestQueue().tryReceive(buffer, length);
}
#endif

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
    m_owner = flag;
    requestQueue().setOwnership(flag);
    responseQueue().setOwnership(flag);
}

} // namespace didora
