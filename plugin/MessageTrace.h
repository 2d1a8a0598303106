#pragma once
// A record of the messages the plug-in exchanges with the render server, for
// tests: every record the plug-in sends and every request it receives, by
// selector, in order. Off unless a test installs a receiver.

#include <cstdint>
#include <functional>

namespace didora::plugin {

/// `sent` is true for the plug-in's own records, false for the server's
/// requests as they are dispatched.
using MessageTraceReceiver = std::function<void(bool sent, int32_t selector)>;

void SetMessageTraceForTesting(MessageTraceReceiver receiver);
void TraceMessage(bool sent, int32_t selector);

} // namespace didora::plugin
