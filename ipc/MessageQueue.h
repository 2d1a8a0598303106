#pragma once
// A bounded ring of fixed-size message slots in a named shared buffer,
// guarded by a named mutex and two named conditions: one process puts
// messages in, the other takes them out, each able to sleep until the other
// has acted. Messages leave in the order they entered.
//
// Named objects of a queue q: the storage buffer q, the lock q_mutex, the
// condition q_sentCond (a message was put in; receivers wait on it) and
// q_receivedCond (a message was taken out; senders wait on a full queue).
//
// Storage payload (little-endian; after the buffer's size prefix):
//   0                       capacity (signed 32-bit)
//   4                       message size (signed 32-bit)
//   8                       read index: slot of the oldest unread message
//   12                      full flags, one signed 32-bit per slot (1 = full)
//   12 + 4 * capacity       the slots, message size bytes each
// No length is stored: a slot holds what the sender copied, followed by
// whatever an earlier message left there.
//
// Safety: an opened queue takes capacity and message size from the
// creator's header only when they describe storage that fits the mapping;
// the read index and the flags are re-checked on every use. A sender that
// passes more than the message size is refused (InterProcessException), so
// a message never spills into the next slot. Time-outs run on the monotonic
// clock.
//
// Threads: one sending and one receiving process per queue; within a
// process the caller serialises (the proxies' send lock).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace didora {

class IPCMemoryBuffer;
class NamedCondition;
class NamedMutex;

class MessageQueue {
public:
    /// Creates lock, sent condition, received condition, then the storage
    /// (payload (messageSize + 4) * capacity + 12) with every slot free.
    static std::shared_ptr<MessageQueue> create(const std::string& name, int32_t capacity, int32_t messageSize);
    /// Opens lock, sent condition, received condition, then the storage;
    /// capacity and message size come from the storage's header. A queue
    /// nobody created fails at its lock: "Cannot open NamedMutex".
    static std::shared_ptr<MessageQueue> open(const std::string& name);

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
    /// Sets the queue's, its storage's and both conditions' owner flags.
    void setOwnership(bool flag);

private:
    MessageQueue() = default;
    void attach(uint8_t* payload, int32_t capacity, int32_t messageSize);
    bool receiveImpl(void* buffer, size_t length, int milliseconds);
    int32_t readIndex() const;

    uint8_t* m_header = nullptr;
    int32_t* m_fullFlags = nullptr;
    uint8_t* m_slots = nullptr;
    bool m_owner = false;
    int32_t m_capacity = 0;
    int32_t m_messageSize = 0;
    // Released in the reverse order: received condition, sent condition, lock, storage.
    std::shared_ptr<IPCMemoryBuffer> m_storage;
    std::shared_ptr<NamedMutex> m_lock;
    std::shared_ptr<NamedCondition> m_sentCondition;
    std::shared_ptr<NamedCondition> m_receivedCondition;
    std::string m_name;
};

} // namespace didora
