#pragma once
// The plug-in's state for one run of the filter inside the host, and the
// client end of the link to the render server (a ServerProxy): it registers
// the handlers of the server's requests, keeps what Start learned about the
// host's document (the shape mask and the descriptor's flags) and sends the
// plug-in's announcements (host, image, apply flag, show dialog, render).
//
// One instance serves one run; everything runs on the host's calling thread.
// Sends fail with the library's runtime errors ("Coms are broken in
// sendMessage.", "Unable to send message on outgoing channel.").
//
// Requests from the server are outside input: every rectangle, row length,
// channel count and buffer name is checked against the mapped buffer and the
// host's buffers before a byte is copied.

#include "image/core/KWImageBuffer.h"
#include "ipc/IPCMemoryBuffer.h"
#include "plugin/ActionDescriptor.h"
#include "plugin/HostApi.h"
#include "plugin/PluginParameters.h"
#include "plugin/ServerProxy.h"

#include <memory>
#include <vector>

namespace didora::plugin {

class FilterGlobals : public ServerProxy {
public:
    FilterGlobals();
    /// Says goodbye (best effort, msgExit) to a connected server that was not
    /// told yet and whose link is intact, waits a little for a server told to
    /// exit, and reaps ended servers.
    ~FilterGlobals() override;

    /// The host's window (for message boxes and the wait).
    virtual intptr_t HostWindow();

    // ---- Announcements ----
    void SendSessionInfo();
    /// msgAddImage (3) or msgAddImageWithPixels (4).
    void SendImage(const Rect& imageRect, const Rect& documentRect, int32_t selector);
    void SendApplyFlag();
    void SendShowUI();
    void SendRender();

    // ---- Parameter exchanges ----
    /// Sends the map through a "SetParams" buffer; nothing for an empty map.
    void SetParameters(const PluginParameterMap& map);
    /// The server's current parameters; empty when it has none, reports a
    /// failure, or announces a blob larger than the plug-in accepts.
    PluginParameterMap GetParameters();
    NewLayerParameters GetNewLayerParameters();

    // ---- Handlers of the server's requests ----
    void OnOK(const MessageSlot& message);
    void OnCancel(const MessageSlot& message);
    void OnRenderFinished(const MessageSlot& message);
    void OnProgress(const MessageSlot& message);
    void OnReadScaledInputPixels(const MessageSlot& message);
    void OnReadScaledMaskPixels(const MessageSlot& message);
    void OnWriteOutputPixels(const MessageSlot& message);
    void OnColorServices(const MessageSlot& message);
    void OnConvertColor(const MessageSlot& message);
    void OnConvertByteImageColorSpace(const MessageSlot& message);
    void OnColorCorrect(const MessageSlot& message);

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

    // Views of the server's named buffers, opened on demand by name.
    IPCMemoryBuffer inputView{true};
    IPCMemoryBuffer outputView{true};
    IPCMemoryBuffer maskView{true};
    IPCMemoryBuffer colorSourceView{true};
    IPCMemoryBuffer colorOutputView{true};

    /// The drawing surface of the colour correction, kept between requests.
    struct ColorCorrectionCache {
        HostDrawSurface surface{};
        std::vector<uint8_t> bits;
        bool made = false;
    } colorCache;
};

} // namespace didora::plugin
