/*
 * Keeps one shared receiver in a function-local static, created on first use, and forwards traced
 * messages to it unless it is empty.
 */
#include "plugin/MessageTrace.h"

namespace didora::plugin {

namespace {
MessageTraceReceiver& Receiver()
{
    static MessageTraceReceiver receiver;
    return receiver;
}
} // namespace

void SetMessageTraceForTesting(MessageTraceReceiver receiver)
{
    Receiver() = std::move(receiver);
}

void TraceMessage(bool sent, int32_t selector)
{
    if (Receiver())
        Receiver()(sent, selector);
}

} // namespace didora::plugin
