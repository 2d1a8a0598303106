// The plug-in's handlers of the render server's pixel requests (input tiles,
// shape-mask tiles, output tiles) on any request: the request is the peer's
// word, while the shared buffer it names and the host's document are real.
// Every copy must stay inside the shared payload and the planes the host
// delivered.
//
// Input: byte 0 picks the document (8-bit RGB, 16-bit RGB with transparency,
// 8-bit gray with a selection), bytes 1-2 the payload size (little-endian,
// bytes), the rest is the queue slot; its selector picks the handler (16, 18
// or 20; anything else picks one by its value). The slot's buffer name is
// replaced by the name of the buffer made for the input.

#include "ipc/IPCMemoryBuffer.h"
#include "ipc/Messages.h"
#include "plugin/FilterGlobals.h"
#include "plugin/HostRecord.h"
#include "plugin/PluginModule.h"
#include "plugin/ShapeMask.h"
#include "plugin/host/TestHost.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

using namespace didora;
using namespace didora::plugin;
using namespace didora::testhost;

HostDocument Document(uint8_t pick)
{
    switch (pick % 3) {
    case 0:
        return MakeSyntheticDocument(16, 12, DocumentColor::RGB, 8, false);
    case 1:
        return MakeSyntheticDocument(16, 12, DocumentColor::RGB, 16, true);
    default: {
        HostDocument d = MakeSyntheticDocument(16, 12, DocumentColor::Gray, 8, false);
        SelectEllipse(d, Rect(2, 1, 13, 10), 2);
        return d;
    }
    }
}

template <typename T>
void Serve(FilterGlobals& g, void (FilterGlobals::*handler)(const MessageSlot&), MessageSlot& slot,
           const std::string& name)
{
    T q = T::Decode(slot.data());
    q.bufferName = name;
    q.Encode(slot.data());
    try {
        (g.*handler)(slot);
    } catch (const std::exception&) {
        // Without a link the answer cannot go out; the copy happened before it.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    TestHost host(Document(data[0]), HostOptions());
    ResetModuleStateForTesting();
    filterRecord = &host.Record();
    basicSuite = filterRecord->sSPBasic;
    AcquireSuites();
    UseBigDocumentCoordinates();
    {
        FilterGlobals g;
        BuildShapeMask(g.shapeMask, true, g.transparencyIsMask, g.maskCoversAll);
        MessageSlot slot{};
        std::memcpy(slot.data(), data + 3, std::min(size - 3, slot.size()));
        int32_t selector = SelectorOf(slot.data());
        if (selector != 16 && selector != 18 && selector != 20)
            selector = 16 + 2 * static_cast<int32_t>(static_cast<uint32_t>(selector) % 3);
        const int32_t payload = data[1] | (data[2] << 8);
        const char* prefix = selector == 16 ? "In" : selector == 18 ? "MaskBuffer" : "OutData";
        IPCMemoryBuffer buffer(prefix, g.name(), payload, true);
        std::memset(buffer.data(), 0x5a, static_cast<size_t>(payload));
        if (selector == 16)
            Serve<msgReadScaledInputPixels>(g, &FilterGlobals::OnReadScaledInputPixels, slot, buffer.name());
        else if (selector == 18)
            Serve<msgReadScaledMaskPixels>(g, &FilterGlobals::OnReadScaledMaskPixels, slot, buffer.name());
        else
            Serve<msgWriteOutputPixels>(g, &FilterGlobals::OnWriteOutputPixels, slot, buffer.name());
    }
    ReleaseSuites();
    ResetModuleStateForTesting();
    return 0;
}
