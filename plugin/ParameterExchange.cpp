// The three parameter exchanges with the render server.

#include "plugin/FilterGlobals.h"

#include "image/core/DebugSupport.h"
#include "ipc/Messages.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace didora::plugin {

namespace {

// The largest parameter blob the plug-in takes from the server; a real
// setting is a few kilobytes.
constexpr int32_t kMaxParameterBlob = 16 << 20;

// The process id as text, which differs between processes running at the same time and so
// separates their shared buffers.
std::string ProcessSuffix()
{
    return std::to_string(getpid());
}

} // namespace

void FilterGlobals::SetParameters(const PluginParameterMap& map)
{
    if (map.empty())
        return;
    const std::vector<uint8_t> blob = WriteParameterBlob(map);
    // The buffer is a local that must outlive the request below, since the server is told only its
    // name.
    IPCMemoryBuffer buffer("SetParams", ProcessSuffix(), static_cast<int32_t>(blob.size()), true);
    std::memcpy(buffer.data(), blob.data(), blob.size());
    msgSetParameters request;
    request.bufferName = buffer.name();
    Request<msgSetParameters, msgSetParametersResponse>(request);
}

PluginParameterMap FilterGlobals::GetParameters()
{
    // The size is asked first because the plug-in creates the buffer that the server then fills.
    const int32_t size = Request<msgGetParametersSize, msgGetParametersSizeResponse>(msgGetParametersSize())->value;
    if (size < 1)
        return {};
    // Checked before anything is allocated: the limit is 16 * 1048576 = 16777216 bytes, and a
    // larger size yields an empty map.
    if (size > kMaxParameterBlob) {
        DebugLog("The render server announced a setting larger than the plug-in accepts.\n");
        return {};
    }
    IPCMemoryBuffer buffer("GetParams", ProcessSuffix(), size, true);
    msgGetParameters request;
    request.bufferName = buffer.name();
    if (Request<msgGetParameters, msgGetParametersResponse>(request)->value != 0)
        return {};
    // Parsing works on a private copy, so the bytes cannot change in shared memory while they are
    // being read.
    const std::vector<uint8_t> copy(buffer.data(), buffer.data() + buffer.size());
    return ReadParameterBlob(copy.data(), copy.size());
}

NewLayerParameters FilterGlobals::GetNewLayerParameters()
{
    const auto answer =
        Request<msgGetNewLayerParameters, msgGetNewLayerParametersResponse>(msgGetNewLayerParameters());
    NewLayerParameters p;
    p.flagA = answer->notMode2 != 0;
    p.flagB = answer->mode3 != 0;
    p.flagC = answer->mode4 != 0;
    p.textA = answer->displayName;
    p.textB = answer->identifier;
    // Takes at most 64 UTF-16 units, which fill 128 bytes; a longer title is cut, and no
    // terminator is added here.
    const size_t units = std::min<size_t>(answer->windowTitle.size(), 64);
    for (size_t i = 0; i < units; ++i) {
        // Low byte first, whatever the machine's byte order: 0x0041 is stored as 0x41, 0x00.
        p.layerName[2 * i] = static_cast<uint8_t>(answer->windowTitle[i] & 0xff);
        p.layerName[2 * i + 1] = static_cast<uint8_t>(answer->windowTitle[i] >> 8);
    }
    return p;
}

} // namespace didora::plugin
