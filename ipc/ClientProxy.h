#pragma once
// The main program's end of the link (the render server's proxy; the remote
// host adapter derives from it). Only in the program's build.
//
// Construction opens the plug-in's channel (its queues must exist: the
// plug-in creates them before it starts the server), creates the server's
// own channel under a fresh token (another one when the name is taken) and
// answers pings (selector 0) with msgPingResponse holding that token.
//
// Failures: a channel name that is not 1 to 10 decimal digits or a process
// id below 1 gives InterProcessException "Invalid channel name" / "Invalid
// process id"; the queues' failures pass through (for example "Cannot open
// NamedMutex" when the plug-in's queues do not exist).

#if !defined(DIDORA_IPC_SERVER_BUILD)
#error "ClientProxy belongs to the main program's build of the messaging library"
#endif

#include "ipc/ProxyBase.h"

#include <string>

namespace didora {

class ClientProxy : public ProxyBase {
public:
    ClientProxy(const std::string& channelName, int32_t peerProcessId);

    /// Answers msgPing with msgPingResponse.
    void onPing(const MessageSlot& message);
    /// The token of the server's own channel.
    const std::string& channelToken() const { return m_token; }

private:
    std::string m_token;
};

} // namespace didora
