#include "ipc/NamedCondition.h"

#include "ipc/InterProcessException.h"
#include "ipc/NamedMutex.h"
#include "ipc/SharedObjectKinds.h"
#include "image/core/DebugSupport.h"
#include "platform/sharedmemory/SharedObject.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <pthread.h>

namespace didora {

struct NamedCondition::Shared {
    pthread_cond_t condition;
    std::atomic<int32_t> waiters;
};

NamedCondition::NamedCondition(const std::string& name, Mode mode) : m_name(name)
{
    try {
        if (mode == Mode::Create) {
            m_object = platform::SharedObject::Create(name, kSharedConditionKind, sizeof(Shared), [](void* body) {
                auto* s = new (body) Shared;
                pthread_condattr_t a;
                pthread_condattr_init(&a);
                pthread_condattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
                pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
                const int rc = pthread_cond_init(&s->condition, &a);
                pthread_condattr_destroy(&a);
                if (rc != 0)
                    throw InterProcessException("Error creating event in NamedCondition");
                s->waiters.store(0);
            });
        } else {
            m_object = platform::SharedObject::Open(name, kSharedConditionKind, sizeof(Shared));
        }
    } catch (const platform::SharedObjectError& e) {
        DebugLogString(std::string(e.what()) + "\n");
        if (e.Failure() == platform::SharedObjectFailure::MapFailed)
            throw InterProcessException("IPC cannot map view of file");
        throw InterProcessException("IPC cannot create file mapping");
    }
    m_shared = static_cast<Shared*>(m_object->Body());
}

// The shared condition is never destroyed with pthread_cond_destroy: the
// other process may still wait on it, or may have died waiting on it.
NamedCondition::~NamedCondition() = default;

bool NamedCondition::timed_wait(int milliseconds, NamedMutex& held)
{
    if (milliseconds <= 0)
        return false;
    return timed_wait_until(MonotonicDeadline(milliseconds), held);
}

bool NamedCondition::timed_wait_until(const timespec& deadline, NamedMutex& held)
{
    if (MonotonicPassed(deadline))
        return false;
    m_shared->waiters.fetch_add(1);
    int rc = pthread_cond_timedwait(&m_shared->condition, held.native(), &deadline);
    m_shared->waiters.fetch_sub(1);
    if (rc == EOWNERDEAD) {
        // The other process died holding the queue's lock: it is ours now.
        pthread_mutex_consistent(held.native());
        rc = 0;
    }
    if (rc == 0)
        return true;
    if (rc == ETIMEDOUT)
        return false;
    throw InterProcessException("Wait failed in NamedCondition::timed_wait");
}

void NamedCondition::notify()
{
    if (m_shared->waiters.load() > 0)
        pthread_cond_signal(&m_shared->condition);
}

timespec MonotonicDeadline(int milliseconds)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (milliseconds < 0)
        milliseconds = 0;
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

bool MonotonicPassed(const timespec& deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

int MonotonicRemaining(const timespec& deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ms = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000LL +
                         (static_cast<long long>(deadline.tv_nsec) - now.tv_nsec) / 1000000LL;
    if (ms <= 0)
        return 0;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

} // namespace didora
