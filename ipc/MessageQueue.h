#pragma once
// A bounded ring of fixed-size message slots in shared memory, guarded by a
// lock and two conditions: one process puts messages in, the other takes
// them out, each able to sleep until the other has acted. Messages leave in
// the order they entered.
//
// A queue is one region of a shared mapping: its lock, its sent condition
// (a message was put in; receivers wait on it) and its received condition
// (a message was taken out; senders wait on a full queue), then its storage:
// a 4-byte size prefix and the payload. A queue made by create/open has a
// mapping of its own named like the queue; the two queues of a channel
// share one (ProxyChannel). Being one object, a queue is created whole or
// not at all: no part of it has a name another process could take first.
//
// Storage payload (little-endian; after the size prefix):
//   0                       capacity (signed 32-bit)
//   4                       message size (signed 32-bit)
//   8                       read index: slot of the oldest unread message
//   12                      full flags, one signed 32-bit per slot (1 = full)
//   12 + 4 * capacity       the slots, message size bytes each
// No length is stored: a slot holds what the sender copied, followed by
// whatever an earlier message left there.
//
// Waits: before it sleeps, a waiting side watches the shared flags for up to
// 30 µs, giving the processor away between short runs of looks (and at
// once when this process may run on one processor only), so that a peer
// waiting for this very processor runs at once; a queue whose watches keep
// ending empty-handed stops watching for a while.
//
// Safety: an opened queue takes capacity and message size from the
// creator's header only when they describe storage that fits the mapping;
// the read index and the flags are re-checked on every use. A sender that
// passes more than the message size is refused (InterProcessException), so
// a message never spills into the next slot. Time-outs run on the monotonic
// clock.
//
// Failures: creating under a name another live object has gives
// SharedNameTaken ("Cannot create NamedMutex"), any other failure to create
// std::runtime_error with that text; a queue that cannot be opened gives
// "Cannot open NamedMutex"; a header that does not fit its storage
// InterProcessException "IPC queue header does not fit its storage".
//
// Threads: one sending and one receiving process per queue; within a
// process the caller serialises (the proxies' send lock).

#include "ipc/SharedSync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace didora {

namespace platform {
class SharedObject;
class SharedObjectError;
} // namespace platform

/// The library's failures for a queue's (or channel's) mapping that cannot
/// be created (SharedNameTaken when the name is taken) or opened.
[[noreturn]] void ThrowQueueCreationFailure(const platform::SharedObjectError& e);
[[noreturn]] void ThrowQueueOpeningFailure(const platform::SharedObjectError& e);

class MessageQueue {
public:
    /// A queue in a mapping of its own named `name`: payload
    /// (messageSize + 4) * capacity + 12 with every slot free.
    static std::shared_ptr<MessageQueue> create(const std::string& name, int32_t capacity, int32_t messageSize);
    /// The queue of that name; capacity and message size come from its
    /// storage's header.
    static std::shared_ptr<MessageQueue> open(const std::string& name);

    /// Bytes a queue of that geometry takes in a mapping.
    static size_t RegionBytes(int32_t capacity, int32_t messageSize);
    /// Sets up an empty queue in `region` (RegionBytes long, zero-filled),
    /// before anyone else can see the mapping.
    static void Initialise(uint8_t* region, int32_t capacity, int32_t messageSize);
    /// The queue in `region` (of `bytes`) of a mapping that `mapping` keeps.
    static std::shared_ptr<MessageQueue> attach(std::shared_ptr<platform::SharedObject> mapping, uint8_t* region,
                                                size_t bytes, const std::string& name, bool owner);

    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    /// Copies `length` bytes into the first free slot from the read index
    /// on; with every slot full waits up to `milliseconds` for one to be
    /// taken. False when the queue stayed full. `length` above the message
    /// size throws InterProcessException.
    bool send(const void* message, size_t length, int milliseconds);
    /// Takes the oldest message, copying min(length, message size) bytes
    /// (the rest of `buffer` is zeroed); waits up to `milliseconds` for one.
    /// False when none came.
    bool receive(void* buffer, size_t length, int milliseconds);
#if defined(DIDORA_IPC_SERVER_BUILD)
    /// receive without any wait.
    bool tryReceive(void* buffer, size_t length);
#endif

    const std::string& name() const { return m_name; }
    int32_t capacity() const { return m_capacity; }
    int32_t messageSize() const { return m_messageSize; }
    bool owner() const { return m_owner; }
    /// Sets the queue's owner flag (the release hand-over between the two
    /// processes); the mapping lives while either process holds it.
    void setOwnership(bool flag)
    {
        m_owner = flag;
    }

    /// The storage payload as both processes see it (tests).
    uint8_t* payload() const
    {
        return m_header;
    }
    int32_t payloadSize() const
    {
        return m_payloadSize;
    }

private:
    MessageQueue() = default;
    bool receiveImpl(void* buffer, size_t length, int milliseconds);
    int32_t readIndex() const;
    bool hasFreeSlot() const;
    /// Watches `ready` for a short while before a sleep; whether it came.
    template <typename Ready>
    bool watch(Ready ready);

    std::shared_ptr<platform::SharedObject> m_mapping;
    SharedMutexRef m_lock;
    SharedConditionState* m_sentCondition = nullptr;
    SharedConditionState* m_receivedCondition = nullptr;
    uint8_t* m_header = nullptr;
    int32_t* m_fullFlags = nullptr;
    uint8_t* m_slots = nullptr;
    int32_t m_payloadSize = 0;
    bool m_owner = false;
    int32_t m_capacity = 0;
    int32_t m_messageSize = 0;
    std::string m_name;
    // This process's record of its watches on this queue: waits still to go
    // without one, and how many a watch that finds nothing makes skip next.
    std::atomic<int32_t> m_unwatchedWaits{0};
    std::atomic<int32_t> m_watchPause{0};
};

} // namespace didora
