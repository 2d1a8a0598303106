#pragma once
// Records the plug-in posts on its own account: msgActivateWindow (9),
// msgExit (25), msgRelease (27). Same form as the messaging library's
// records (kSelector, kSize, Encode, Decode); kept in the plug-in's
// namespace so they never clash with the library's own declarations.

#include "ipc/Messages.h"
#include "ipc/WireFormat.h"

namespace didora::plugin {

using msgActivateWindow = SelectorOnlyMessage<9>;
using msgExit = SelectorOnlyMessage<25>;

/// 27: keep the server alive for `seconds` without a plug-in (0 or less: no deadline).
struct msgRelease {
    static constexpr int32_t kSelector = 27;
    static constexpr size_t kSize = 8;
    int32_t selector = kSelector;
    int32_t seconds = 0;

    void Encode(uint8_t* out) const
    {
        wire::PutInt32(out, selector);
        wire::PutInt32(out + 4, seconds);
    }
    static msgRelease Decode(const uint8_t* in)
    {
        msgRelease m;
        m.selector = wire::GetInt32(in);
        m.seconds = wire::GetInt32(in + 4);
        return m;
    }
};

} // namespace didora::plugin
