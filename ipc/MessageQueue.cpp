#include "ipc/MessageQueue.h"

#include "ipc/IPCMemoryBuffer.h"
#include "ipc/InterProcessException.h"
#include "ipc/NamedCondition.h"
#include "ipc/NamedMutex.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace didora {

namespace {

constexpr int32_t kHeaderBytes = 12;
// Far beyond the protocol's 10 x 768; keeps every size product in range.
constexpr int32_t kMaxCapacity = 4096;
constexpr int32_t kMaxMessageSize = 1 << 20;

int32_t LoadInt(const void* p)
{
    return __atomic_load_n(static_cast<const int32_t*>(p), __ATOMIC_ACQUIRE);
}

void StoreInt(void* p, int32_t v)
{
    __atomic_store_n(static_cast<int32_t*>(p), v, __ATOMIC_RELEASE);
}

// Before a waiting side goes to sleep it watches the shared flags for a
// short while: a peer that is running answers within microseconds, and a
// sleep and wake-up through the kernel costs more than that.
constexpr auto kSpin = std::chrono::microseconds(30);

bool SpinningHelps()
{
    static const bool several = ::sysconf(_SC_NPROCESSORS_ONLN) > 1;
    return several;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <typename Ready>
void SpinBriefly(Ready ready)
{
    if (!SpinningHelps())
        return;
    const auto end = std::chrono::steady_clock::now() + kSpin;
    do {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return;
            CpuRelax();
        }
    } while (std::chrono::steady_clock::now() < end);
}

int64_t StorageBytes(int32_t capacity, int32_t messageSize)
{
    return (static_cast<int64_t>(messageSize) + 4) * capacity + kHeaderBytes;
}

} // namespace

std::shared_ptr<MessageQueue> MessageQueue::create(const std::string& name, int32_t capacity, int32_t messageSize)
{
    if (capacity < 1 || capacity > kMaxCapacity || messageSize < 1 || messageSize > kMaxMessageSize)
        throw InterProcessException("IPC cannot create file mapping");
    std::shared_ptr<MessageQueue> q(new MessageQueue);
    q->m_name = name;
    q->m_owner = true;
    q->m_lock = NamedMutex::create(name + "_mutex");
    q->m_sentCondition = NamedCondition::create(name + "_sentCond");
    q->m_receivedCondition = NamedCondition::create(name + "_receivedCond");
    IMutexLock guard(*q->m_lock);
    q->m_storage = std::make_shared<IPCMemoryBuffer>(name, std::string(), static_cast<int32_t>(StorageBytes(capacity, messageSize)),
                                                     false);
    uint8_t* payload = q->m_storage->data();
    q->attach(payload, capacity, messageSize);
    StoreInt(payload, capacity);
    StoreInt(payload + 4, messageSize);
    for (int32_t i = 0; i < capacity; ++i)
        StoreInt(&q->m_fullFlags[i], 0);
    StoreInt(payload + 8, 0);
    return q;
}

std::shared_ptr<MessageQueue> MessageQueue::open(const std::string& name)
{
    std::shared_ptr<MessageQueue> q(new MessageQueue);
    q->m_name = name;
    q->m_owner = false;
    q->m_lock = NamedMutex::open(name + "_mutex");
    q->m_sentCondition = NamedCondition::open(name + "_sentCond");
    q->m_receivedCondition = NamedCondition::open(name + "_receivedCond");
    IMutexLock guard(*q->m_lock);
    q->m_storage = std::make_shared<IPCMemoryBuffer>(false);
    q->m_storage->open(name);
    uint8_t* payload = q->m_storage->data();
    const int32_t available = q->m_storage->size();
    if (available < kHeaderBytes)
        throw InterProcessException("IPC queue header does not fit its storage");
    const int32_t capacity = LoadInt(payload);
    const int32_t messageSize = LoadInt(payload + 4);
    // The creator's header is the peer's word: it must describe storage that fits.
    if (capacity < 1 || capacity > kMaxCapacity || messageSize < 1 || messageSize > kMaxMessageSize ||
        StorageBytes(capacity, messageSize) > available)
        throw InterProcessException("IPC queue header does not fit its storage");
    q->attach(payload, capacity, messageSize);
    return q;
}

MessageQueue::~MessageQueue() = default;

void MessageQueue::attach(uint8_t* payload, int32_t capacity, int32_t messageSize)
{
    m_capacity = capacity;
    m_messageSize = messageSize;
    m_header = payload;
    m_fullFlags = reinterpret_cast<int32_t*>(payload + kHeaderBytes);
    m_slots = payload + kHeaderBytes + 4 * static_cast<size_t>(capacity);
}

int32_t MessageQueue::readIndex() const
{
    // The peer writes the index too: whatever it holds, it names a slot.
    const int32_t r = LoadInt(m_header + 8) % m_capacity;
    return r < 0 ? r + m_capacity : r;
}

bool MessageQueue::send(const void* message, size_t length, int milliseconds)
{
    if (length > static_cast<size_t>(m_messageSize))
        throw InterProcessException("Message larger than the queue's message size");
    if (milliseconds > 0)
        SpinBriefly([this] {
            for (int32_t i = 0; i < m_capacity; ++i) {
                if (LoadInt(&m_fullFlags[i]) == 0)
                    return true;
            }
            return false;
        });
    IMutexLock guard(*m_lock);
    const timespec deadline = MonotonicDeadline(milliseconds);
    for (;;) {
        const int32_t first = readIndex();
        for (int32_t j = 0; j < m_capacity; ++j) {
            const int32_t slot = (first + j) % m_capacity;
            if (LoadInt(&m_fullFlags[slot]) != 0)
                continue;
            std::memcpy(m_slots + static_cast<size_t>(slot) * m_messageSize, message, length);
            StoreInt(&m_fullFlags[slot], 1);
            m_sentCondition->notify();
            return true;
        }
        if (MonotonicPassed(deadline))
            return false;
        m_receivedCondition->timed_wait_until(deadline, *m_lock);
    }
}

bool MessageQueue::receiveImpl(void* buffer, size_t length, int milliseconds)
{
    if (milliseconds > 0)
        SpinBriefly([this] { return LoadInt(&m_fullFlags[readIndex()]) != 0; });
    IMutexLock guard(*m_lock);
    const timespec deadline = MonotonicDeadline(milliseconds);
    for (;;) {
        const int32_t slot = readIndex();
        if (LoadInt(&m_fullFlags[slot]) != 0) {
            const size_t n = length < static_cast<size_t>(m_messageSize) ? length : static_cast<size_t>(m_messageSize);
            std::memcpy(buffer, m_slots + static_cast<size_t>(slot) * m_messageSize, n);
            if (n < length)
                std::memset(static_cast<uint8_t*>(buffer) + n, 0, length - n);
            m_receivedCondition->notify();
            StoreInt(&m_fullFlags[slot], 0);
            StoreInt(m_header + 8, (slot + 1) % m_capacity);
            return true;
        }
        if (milliseconds <= 0 || MonotonicPassed(deadline))
            return false;
        m_sentCondition->timed_wait_until(deadline, *m_lock);
    }
}

bool MessageQueue::receive(void* buffer, size_t length, int milliseconds)
{
    return receiveImpl(buffer, length, milliseconds);
}

#if defined(DIDORA_IPC_SERVER_BUILD)
bool MessageQueue::tryReceive(void* buffer, size_t length)
{
    return receiveImpl(buffer, length, 0);
}
#endif

void MessageQueue::setOwnership(bool flag)
{
    m_owner = flag;
    m_storage->setOwner(flag);
    m_sentCondition->setOwnership(flag);
    m_receivedCondition->setOwnership(flag);
}

} // namespace didora
