/*
 * Joins the link from the program's side: the constructor checks its arguments, opens the peer's
 * channel, makes its own under a random token and only then registers the ping handler. The token
 * kept in m_token is the one whose channel was made, and each ping is answered with it.
 */
#include "ipc/ClientProxy.h"

#include "ipc/ChannelName.h"
#include "ipc/InterProcessException.h"

namespace didora {

ClientProxy::ClientProxy(const std::string& channelName, int32_t peerProcessId)
{
    // Both come from the command line and become parts of shared-memory names.
    if (!IsValidChannelName(channelName))
        throw InterProcessException("Invalid channel name");
    if (peerProcessId < 1)
        throw InterProcessException("Invalid process id");
    setPeerProcessId(peerProcessId);
    setName(channelName);
    openIncomingChannel();
    for (int attempt = 1;; ++attempt) {
        m_token = MakeNameToken();
        try {
            createOutgoingChannel(m_token);
            break;
        } catch (const SharedNameTaken&) {
            // Only a taken name is tried again, up to kNameAttempts times; the last such failure,
            // and every other exception, leaves the constructor.
            if (attempt == kNameAttempts)
                throw;
        }
    }
    // The handler captures this and reads m_token, so it is registered once the token is final.
    registerHandler(msgPing::kSelector, [this](const MessageSlot& m) { onPing(m); });
}

void ClientProxy::onPing(const MessageSlot&)
{
    msgPingResponse answer;
    answer.channelToken = m_token;
    sendResponse(answer);
}

} // namespace didora
