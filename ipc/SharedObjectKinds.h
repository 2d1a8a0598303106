#pragma once
// The kinds of shared object the library makes, so that a name opened as
// the wrong kind is refused instead of being read with the wrong layout.

#include <cstdint>

namespace didora {

constexpr uint32_t kSharedMutexKind = 0x4d555458u;     // "MUTX"
constexpr uint32_t kSharedConditionKind = 0x434f4e44u; // "COND"
constexpr uint32_t kSharedBufferKind = 0x42554646u;    // "BUFF"
constexpr uint32_t kSharedQueueKind = 0x51554555u;     // "QUEU": one message queue
constexpr uint32_t kSharedChannelKind = 0x4348414eu;   // "CHAN": the two queues of a channel

} // namespace didora
