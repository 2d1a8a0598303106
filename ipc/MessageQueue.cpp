/*
 * Lays out, checks and runs the shared ring. create has Initialise fill a new region, open maps an
 * existing one, and both end in attach, which checks the header and copies the geometry into
 * members. send fills a slot, sets its flag and signals the sent condition; receive empties the
 * slot at the read index, signals the received condition and moves the index on. Both do this
 * under the shared lock. The watch before a sleep reads the flags without it, so what it finds is
 * only a hint, checked again once the lock is held.
 */
#include "ipc/MessageQueue.h"

#include "image/core/DebugSupport.h"
#include "ipc/InterProcessException.h"
#include "ipc/NamedCondition.h"
#include "ipc/SharedObjectKinds.h"
#include "platform/sharedmemory/SharedObject.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>

namespace didora {

namespace {

constexpr int32_t kHeaderBytes = 12;
// Far beyond the protocol's 10 x 768; keeps every size product in range.
constexpr int32_t kMaxCapacity = 4096;
constexpr int32_t kMaxMessageSize = 1 << 20;

// A queue's region: its lock and conditions, then its storage (the size
// prefix and the payload) at kSyncBytes.
struct QueueSync {
    pthread_mutex_t lock;
    SharedConditionState sent;
    SharedConditionState received;
};
// The storage starts at a fixed offset whatever the size of QueueSync; the assertion stops a build
// in which the two would overlap. The payload then lies at offset 260 and the flags at 272, both
// multiples of 4, as the atomic integers need.
constexpr size_t kSyncBytes = 256;
static_assert(sizeof(QueueSync) <= kSyncBytes, "queue lock and conditions");

// Acquire here pairs with the release in StoreInt: a watching side reads flags without the lock
// while the other process may be writing them.
int32_t LoadInt(const void* p)
{
    return __atomic_load_n(static_cast<const int32_t*>(p), __ATOMIC_ACQUIRE);
}

void StoreInt(void* p, int32_t v)
{
    __atomic_store_n(static_cast<int32_t*>(p), v, __ATOMIC_RELEASE);
}

// For 10 slots of 768 bytes: (768 + 4) * 10 + 12 = 7732. The sum is 64-bit because attach passes
// in values from a header, whose product can exceed 32 bits.
int64_t StorageBytes(int32_t capacity, int32_t messageSize)
{
    return (static_cast<int64_t>(messageSize) + 4) * capacity + kHeaderBytes;
}

// The watch before a sleep lasts this long at most.
constexpr auto kWatch = std::chrono::microseconds(30);
// Looks at the flags between two offers of the processor, where both sides
// may run at once (a look and a pause take some tens of nanoseconds).
constexpr int kLooksPerYield = 64;
// The most waits a queue goes without a watch after watches found nothing.
constexpr int32_t kMaxWatchPause = 64;

// Processors this process may run on (its affinity), looked at again every
// half second so that a change (taskset -p) is followed.
int ProcessorsForThisProcess(std::chrono::steady_clock::time_point now)
{
    static std::atomic<int> processors{0};
    static std::atomic<int64_t> lookedAt{0};
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    int n = processors.load(std::memory_order_relaxed);
    if (n == 0 || ms - lookedAt.load(std::memory_order_relaxed) > 500) {
        cpu_set_t set;
        CPU_ZERO(&set);
        // A failed query counts as one processor, which makes watch yield after every look.
        // Threads that refresh at the same moment each store a fresh count, so relaxed order is
        // enough.
        n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        if (n < 1)
            n = 1;
        processors.store(n, std::memory_order_relaxed);
        lookedAt.store(ms, std::memory_order_relaxed);
    }
    return n;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// SharedNameTaken lets a caller try another name. It derives from std::runtime_error and carries
// the same text, so code that catches only the base class sees no difference.
void ThrowQueueCreationFailure(const platform::SharedObjectError& e)
{
    DebugLogString(std::string(e.what()) + "\n");
    if (e.Failure() == platform::SharedObjectFailure::AlreadyExists ||
        e.Failure() == platform::SharedObjectFailure::NotOurs)
        throw SharedNameTaken("Cannot create NamedMutex");
    throw std::runtime_error("Cannot create NamedMutex");
}

void ThrowQueueOpeningFailure(const platform::SharedObjectError& e)
{
    DebugLogString(std::string(e.what()) + "\n");
    throw std::runtime_error("Cannot open NamedMutex");
}

// Refuses a geometry outside the limits before anything is sized by it. 10 slots of 768 bytes take
// 256 + 4 + 7732 = 7992 bytes.
size_t MessageQueue::RegionBytes(int32_t capacity, int32_t messageSize)
{
    if (capacity < 1 || capacity > kMaxCapacity || messageSize < 1 || messageSize > kMaxMessageSize)
        throw InterProcessException("IPC cannot create file mapping");
    return kSyncBytes + 4 + static_cast<size_t>(StorageBytes(capacity, messageSize));
}

// Writes without taking the lock, which is itself only being made here, so it must run before the
// region is shared. The slots are not touched: a flag of 0 already marks them as free.
void MessageQueue::Initialise(uint8_t* region, int32_t capacity, int32_t messageSize)
{
    auto* sync = new (region) QueueSync;
    InitSharedMutex(&sync->lock);
    InitSharedCondition(&sync->sent);
    InitSharedCondition(&sync->received);
    uint8_t* storage = region + kSyncBytes;
    StoreInt(storage, static_cast<int32_t>(StorageBytes(capacity, messageSize)));
    uint8_t* payload = storage + 4;
    StoreInt(payload, capacity);
    StoreInt(payload + 4, messageSize);
    StoreInt(payload + 8, 0);
    for (int32_t i = 0; i < capacity; ++i)
        StoreInt(payload + kHeaderBytes + 4 * i, 0);
}

std::shared_ptr<MessageQueue> MessageQueue::create(const std::string& name, int32_t capacity, int32_t messageSize)
{
    const size_t bytes = RegionBytes(capacity, messageSize);
    std::shared_ptr<platform::SharedObject> mapping;
    try {
        mapping = platform::SharedObject::Create(name, kSharedQueueKind, bytes, [&](void* body) {
            Initialise(static_cast<uint8_t*>(body), capacity, messageSize);
        });
    } catch (const platform::SharedObjectError& e) {
        ThrowQueueCreationFailure(e);
    }
    return attach(mapping, static_cast<uint8_t*>(mapping->Body()), bytes, name, true);
}

std::shared_ptr<MessageQueue> MessageQueue::open(const std::string& name)
{
    std::shared_ptr<platform::SharedObject> mapping;
    try {
        // The least size covers the lock area, the prefix and the fixed header, 272 bytes, so that
        // attach can read the header before it knows the capacity.
        mapping = platform::SharedObject::Open(name, kSharedQueueKind, kSyncBytes + 4 + kHeaderBytes);
    } catch (const platform::SharedObjectError& e) {
        ThrowQueueOpeningFailure(e);
    }
    return attach(mapping, static_cast<uint8_t*>(mapping->Body()), mapping->BodySize(), name, false);
}

std::shared_ptr<MessageQueue> MessageQueue::attach(std::shared_ptr<platform::SharedObject> mapping, uint8_t* region,
                                                   size_t bytes, const std::string& name, bool owner)
{
    // Also keeps the unsigned subtraction for the available bytes below from wrapping around.
    if (bytes < kSyncBytes + 4 + kHeaderBytes)
        throw InterProcessException("IPC queue header does not fit its storage");
    std::shared_ptr<MessageQueue> q(new MessageQueue);
    q->m_mapping = std::move(mapping);
    q->m_name = name;
    q->m_owner = owner;
    auto* sync = reinterpret_cast<QueueSync*>(region);
    q->m_lock = SharedMutexRef(&sync->lock);
    q->m_sentCondition = &sync->sent;
    q->m_receivedCondition = &sync->received;
    // Declared after q, so that when a check below throws, the lock is released before q lets go
    // of the mapping.
    IMutexLock guard(q->m_lock);
    uint8_t* storage = region + kSyncBytes;
    uint8_t* payload = storage + 4;
    // The size prefix, capacity and message size are the creator's word:
    // they must describe storage that fits the region as mapped.
    const int64_t available = static_cast<int64_t>(bytes - kSyncBytes - 4);
    const int32_t payloadSize = LoadInt(storage);
    const int32_t capacity = LoadInt(payload);
    const int32_t messageSize = LoadInt(payload + 4);
    if (payloadSize < kHeaderBytes || payloadSize > available || capacity < 1 || capacity > kMaxCapacity ||
        messageSize < 1 || messageSize > kMaxMessageSize || StorageBytes(capacity, messageSize) > payloadSize)
        throw InterProcessException("IPC queue header does not fit its storage");
    // From here on the queue uses these checked copies, so a later change to the header's geometry
    // cannot move an access out of the region.
    q->m_payloadSize = payloadSize;
    q->m_capacity = capacity;
    q->m_messageSize = messageSize;
    q->m_header = payload;
    q->m_fullFlags = reinterpret_cast<int32_t*>(payload + kHeaderBytes);
    q->m_slots = payload + kHeaderBytes + 4 * static_cast<size_t>(capacity);
    return q;
}

MessageQueue::~MessageQueue() = default;

int32_t MessageQueue::readIndex() const
{
    // The peer writes the index too: whatever it holds, it names a slot.
    const int32_t r = LoadInt(m_header + 8) % m_capacity;
    return r < 0 ? r + m_capacity : r;
}

// Called without the lock, so the answer may be out of date at once; send uses it only to decide
// whether to watch and when to stop.
bool MessageQueue::hasFreeSlot() const
{
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (LoadInt(&m_fullFlags[i]) == 0)
            return true;
    }
    return false;
}

// Polls ready for a short time and adapts to the peer's pace. Each fruitless watch doubles the
// number of later waits that skip watching: 1, 2, 4 and so on up to 64, reached at the seventh in
// a row; one success sets it back to 0. Callers ignore the result, since they test the flags again
// under the lock.
template <typename Ready>
bool MessageQueue::watch(Ready ready)
{
    // After watches that found nothing the peer is slow (or not running):
    // this wait goes straight to sleep.
    if (m_unwatchedWaits.load(std::memory_order_relaxed) > 0) {
        m_unwatchedWaits.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + kWatch;
    // With one processor the peer can only act once this process lets go of
    // it, so every look is followed by an offer of the processor.
    const int looks = ProcessorsForThisProcess(start) > 1 ? kLooksPerYield : 1;
    bool came = false;
    do {
        for (int i = 0; i < looks && !came; ++i) {
            came = ready();
            if (!came && looks > 1)
                CpuRelax();
        }
        if (came)
            break;
        sched_yield();
    } while (std::chrono::steady_clock::now() < end);
    if (came) {
        m_watchPause.store(0, std::memory_order_relaxed);
        return true;
    }
    const int32_t pause = m_watchPause.load(std::memory_order_relaxed);
    const int32_t next = pause == 0 ? 1 : (pause * 2 > kMaxWatchPause ? kMaxWatchPause : pause * 2);
    m_watchPause.store(next, std::memory_order_relaxed);
    m_unwatchedWaits.store(next, std::memory_order_relaxed);
    return false;
}

// Puts the message into the first free slot at or after the read index. The receiver frees slots
// in ring order, so the full ones form a run from that index and the first free slot is the end of
// the line. With 4 slots, read index 3 and slots 3 and 0 full, the search passes 3 and 0 and takes
// 1.
bool MessageQueue::send(const void* message, size_t length, int milliseconds)
{
    if (length > static_cast<size_t>(m_messageSize))
        throw InterProcessException("Message larger than the queue's message size");
    if (milliseconds > 0 && !hasFreeSlot())
        watch([this] { return hasFreeSlot(); });
    IMutexLock guard(m_lock);
    // Fixed once before the loop, so repeated wake-ups do not lengthen the wait.
    const timespec deadline = MonotonicDeadline(milliseconds);
    for (;;) {
        const int32_t first = readIndex();
        for (int32_t j = 0; j < m_capacity; ++j) {
            const int32_t slot = (first + j) % m_capacity;
            if (LoadInt(&m_fullFlags[slot]) != 0)
                continue;
            std::memcpy(m_slots + static_cast<size_t>(slot) * m_messageSize, message, length);
            // Set after the copy, so a full flag never announces a slot whose message is still
            // being written.
            StoreInt(&m_fullFlags[slot], 1);
            NotifySharedCondition(m_sentCondition);
            return true;
        }
        // Tested after the search, so a slot freed just as the time ran out is still used.
        if (MonotonicPassed(deadline))
            return false;
        WaitSharedCondition(m_receivedCondition, m_lock.native(), deadline);
    }
}

// Looks only at the slot under the read index, even if later ones are full; this is what keeps the
// messages in order. A time of 0 or less means one look under the lock and no wait.
bool MessageQueue::receiveImpl(void* buffer, size_t length, int milliseconds)
{
    if (milliseconds > 0 && LoadInt(&m_fullFlags[readIndex()]) == 0)
        watch([this] { return LoadInt(&m_fullFlags[readIndex()]) != 0; });
    IMutexLock guard(m_lock);
    const timespec deadline = MonotonicDeadline(milliseconds);
    for (;;) {
        const int32_t slot = readIndex();
        if (LoadInt(&m_fullFlags[slot]) != 0) {
            // The copy is bounded by both sizes: with 768-byte messages, a buffer of 1000 gets 768
            // bytes and 232 zeros, and one of 100 gets the first 100 while the rest of the message
            // is dropped.
            const size_t n = length < static_cast<size_t>(m_messageSize) ? length : static_cast<size_t>(m_messageSize);
            std::memcpy(buffer, m_slots + static_cast<size_t>(slot) * m_messageSize, n);
            if (n < length)
                std::memset(static_cast<uint8_t*>(buffer) + n, 0, length - n);
            // Signalled with the lock still held: a sleeping sender must get the lock back before
            // it goes on, and by then the slot is free and the index has moved.
            NotifySharedCondition(m_receivedCondition);
            StoreInt(&m_fullFlags[slot], 0);
            // Wraps at the end of the ring: with 10 slots, slot 9 is followed by 0.
            StoreInt(m_header + 8, (slot + 1) % m_capacity);
            return true;
        }
        if (milliseconds <= 0 || MonotonicPassed(deadline))
            return false;
        WaitSharedCondition(m_sentCondition, m_lock.native(), deadline);
    }
}

bool MessageQueue::receive(void* buffer, size_t length, int milliseconds)
{
    return receiveImpl(buffer, length, milliseconds);
}

} // namespace didora
