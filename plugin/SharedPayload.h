#pragma once
// Checks for what the render server says about its shared buffers. Every
// name, rectangle, row length, sample size and channel count in a request is
// the peer's word: a view is only laid over a payload when the described
// rows fit the mapping.

#include "image/core/KWImageBuffer.h"
#include "ipc/IPCMemoryBuffer.h"

#include <optional>
#include <string>

namespace didora::plugin {

/// True for `prefix` + `channel`, then the counter's digits (none when
/// `counter` is false), "_" and a name token: the names the server gives
/// its buffers of this link.
bool IsServerBufferName(const std::string& name, const std::string& prefix, const std::string& channel,
                        bool counter);

/// Opens `view` by `name` when `fresh` is set or the name differs from the
/// one it holds. False when the name is not one of the server's for this
/// link (the view is left as it was) or the buffer cannot be opened (the
/// view then holds nothing).
bool FollowServerBuffer(IPCMemoryBuffer& view, const std::string& name, bool fresh, const std::string& prefix,
                        const std::string& channel, bool counter);

/// A view of the payload as `area` with the given row bytes, bytes per
/// sample (1, 2 or 4) and channels (1 to 16), when every row fits:
/// rowBytes >= width * pixel bytes and height * rowBytes <= the payload's
/// size (64-bit arithmetic). An empty area gives an empty view.
std::optional<KWImageBuffer> PayloadView(const IPCMemoryBuffer& view, const Rect& area, int64_t rowBytes,
                                         int64_t bytesPerSample, int64_t channels);

} // namespace didora::plugin
