#pragma once
// The plug-in's state for one run of the filter inside the host, and the
// client end of the link to the render server (a ServerProxy): it registers
// the handlers of the server's requests and keeps what Start learned about
// the host's document (the shape mask and the descriptor's flags).

#include "image/core/KWImageBuffer.h"
#include "plugin/ServerProxy.h"

#include <memory>

namespace didora::plugin {

class FilterGlobals : public ServerProxy {
public:
    FilterGlobals();
    ~FilterGlobals() override;

    /// The host's window (for message boxes and the wait).
    virtual intptr_t HostWindow();

    /// Where the effect applies, in host depth; null means the whole image.
    std::unique_ptr<KWImageBuffer> shapeMask;
    bool maskCoversAll = false;
    bool transparencyIsMask = false;
    bool outputToNewLayer = false;
    bool runningFromLayrix = false;
    bool dialogAccepted = true;
    bool suppressFinalRender = false;
    bool skipImageOnReconnect = false;
    bool applyFlag = false;
    /// msgExit went out: the server is expected to end.
    bool exitSent = false;
};

} // namespace didora::plugin
