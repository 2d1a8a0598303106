#pragma once
// The protocol's records between the render server (the main program) and
// the filter plug-in. Each record is one fixed layout in one 768-byte queue
// slot; its first 32-bit field is the selector that names its type.
//
// Every record type T offers:
//   T::kSelector               the selector
//   T::kSize                   bytes the sender copies into the slot
//   void Encode(uint8_t* out)  writes exactly kSize bytes, unset bytes zero
//   static T Decode(const uint8_t* in)
//                              reads only bytes the layout defines, inside
//                              kSize; `in` holds at least kSize bytes
// ProxyBase::sendMessage, sendAndWait and sendResponse take such types.

#include "ipc/WireFormat.h"

#include <cstddef>
#include <cstdint>

namespace didora {

/// Selector of the record in a received slot.
inline int32_t SelectorOf(const uint8_t* slot)
{
    return wire::GetInt32(slot);
}

/// A record that is its selector alone.
template <int32_t Selector>
struct SelectorOnlyMessage {
    static constexpr int32_t kSelector = Selector;
    static constexpr size_t kSize = 4;
    int32_t selector = kSelector;

    void Encode(uint8_t* out) const { wire::PutInt32(out, selector); }
    static SelectorOnlyMessage Decode(const uint8_t* in)
    {
        SelectorOnlyMessage m;
        m.selector = wire::GetInt32(in);
        return m;
    }
};

using msgPing = SelectorOnlyMessage<0>;
using msgPingResponse = SelectorOnlyMessage<1>;

/// 36: from the server, progress (done 0..1000 of total 1000) or an abort
/// poll (done -1); from the plug-in, the host's user cancelled (only the
/// selector is read).
struct msgProgress {
    static constexpr int32_t kSelector = 36;
    static constexpr size_t kSize = 16;
    int32_t selector = kSelector;
    int32_t done = 0;
    int32_t total = 1000;

    void Encode(uint8_t* out) const
    {
        wire::PutInt32(out, selector);
        wire::PutInt32(out + 4, done);
        wire::PutInt32(out + 8, total);
        wire::PutInt32(out + 12, 0);
    }
    static msgProgress Decode(const uint8_t* in)
    {
        msgProgress m;
        m.selector = wire::GetInt32(in);
        m.done = wire::GetInt32(in + 4);
        m.total = wire::GetInt32(in + 8);
        return m;
    }
};

} // namespace didora
