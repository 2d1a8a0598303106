// What only the main program's build of the messaging library adds (the
// render server polls its requests; the plug-in always waits for its
// answers): the receive without a wait, the request poll and the growth of
// a buffer the server owns. The plug-in's build neither declares them
// (DIDORA_IPC_SERVER_BUILD) nor compiles this file.

#include "ipc/IPCMemoryBuffer.h"
#include "ipc/MessageQueue.h"
#include "ipc/ProxyBase.h"
#include "ipc/ProxyChannel.h"

namespace didora {

bool MessageQueue::tryReceive(void* buffer, size_t length)
{
    return receiveImpl(buffer, length, 0);
}

bool ProxyChannel::tryReceiveRequest(void* buffer, size_t length)
{
    return requestQueue().tryReceive(buffer, length);
}

bool ProxyBase::processRequest(int milliseconds)
{
    if (!m_incoming)
        return false;
    MessageSlot slot;
    bool received = m_incoming->tryReceiveRequest(slot.data(), slot.size());
    if (!received && milliseconds > 0)
        received = m_incoming->receiveRequest(slot.data(), slot.size(), milliseconds);
    if (!received)
        return false;
    handleRequest(slot);
    return true;
}

bool IPCMemoryBuffer::grow(int32_t newPayloadSize)
{
    if (!m_owner || newPayloadSize <= m_payloadSize)
        return false;
    unmap();
    m_payloadSize = newPayloadSize;
    map();
    return true;
}

} // namespace didora
