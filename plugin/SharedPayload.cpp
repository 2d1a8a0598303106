/*
 * Checks a buffer name sent by the render server, maps the buffer and lays an image view over it.
 * FollowServerBuffer runs the name check before it opens anything, and PayloadView then measures
 * the described rows against the size of that mapping, so the view has to be open first.
 */
#include "plugin/SharedPayload.h"

#include "image/core/DebugSupport.h"
#include "ipc/ChannelName.h"

namespace didora::plugin {

namespace {
// Also keeps the row arithmetic in PayloadView small: a width below 2^32 times 4 bytes times 16
// channels stays under 2^38.
constexpr int64_t kMaxChannels = 16;
} // namespace

bool IsServerBufferName(const std::string& name, const std::string& prefix, const std::string& channel,
                        bool counter)
{
    const std::string head = prefix + channel;
    // An empty channel would let the bare prefix match. A name shorter than the head fails the
    // comparison, so the substr below starts within the string.
    if (channel.empty() || name.compare(0, head.size(), head) != 0)
        return false;
    return IsBufferNameTail(name.substr(head.size()), counter);
}

bool FollowServerBuffer(IPCMemoryBuffer& view, const std::string& name, bool fresh, const std::string& prefix,
                        const std::string& channel, bool counter)
{
    if (!IsServerBufferName(name, prefix, channel, counter)) {
        DebugLogString("The render server named a buffer that is not of this link: " + name + "\n");
        return false;
    }
    // The current mapping is kept only if the name is unchanged and it still has data; `fresh`
    // forces a reopen even under the same name.
    if (!fresh && view.name() == name && view.data())
        return true;
    try {
        view.open(name);
    } catch (const std::exception& e) {
        DebugLogString(std::string(e.what()) + "\n");
        return false; // a failed open leaves the view without a mapping
    }
    return view.data() != nullptr;
}

std::optional<KWImageBuffer> PayloadView(const IPCMemoryBuffer& view, const Rect& area, int64_t rowBytes,
                                         int64_t bytesPerSample, int64_t channels)
{
    if (!view.data() || (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4) || channels < 1 ||
        channels > kMaxChannels || rowBytes < 0 || rowBytes > INT32_MAX)
        return std::nullopt;
    if (area.IsEmpty())
        return KWImageBuffer(view.data(), int32_t(rowBytes), int32_t(bytesPerSample), int32_t(channels), Rect());
    const int64_t width = int64_t(area.right) - area.left;
    const int64_t height = int64_t(area.bottom) - area.top;
    // The last row must fit with its padding too. An area of 100 by 50 with 4 channels of 2 bytes
    // needs rowBytes of at least 800, and at 800 a payload of 40000 bytes.
    if (rowBytes < width * bytesPerSample * channels || height * rowBytes > int64_t(view.size()))
        return std::nullopt;
    return KWImageBuffer(view.data(), int32_t(rowBytes), int32_t(bytesPerSample), int32_t(channels), area);
}

} // namespace didora::plugin
