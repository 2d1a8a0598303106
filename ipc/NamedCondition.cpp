/*
 * Waits and notifies on a condition whose state sits in a named shared object, so separate
 * processes can use it. The constructor creates and initialises that object or opens an existing
 * one, and the waits and notify then work on its body. Relative waits become an absolute
 * CLOCK_MONOTONIC deadline, which a caller can reuse across repeated waits without extending the
 * total time.
 */
#include "ipc/NamedCondition.h"

#include "image/core/DebugSupport.h"
#include "ipc/InterProcessException.h"
#include "ipc/NamedMutex.h"
#include "ipc/SharedObjectKinds.h"
#include "ipc/SharedSync.h"
#include "platform/sharedmemory/SharedObject.h"

namespace didora {

struct NamedCondition::Shared : SharedConditionState {};

NamedCondition::NamedCondition(const std::string& name, Mode mode) : m_name(name)
{
    try {
        if (mode == Mode::Create) {
            m_object = platform::SharedObject::Create(name, kSharedConditionKind, sizeof(Shared), [](void* body) {
                InitSharedCondition(static_cast<Shared*>(body));
            });
        } else {
            m_object = platform::SharedObject::Open(name, kSharedConditionKind, sizeof(Shared));
        }
    } catch (const platform::SharedObjectError& e) {
        DebugLogString(std::string(e.what()) + "\n");
        // Failures other than MapFailed, including a failed open, share the second message; the
        // detail goes only to the debug log.
        if (e.Failure() == platform::SharedObjectFailure::MapFailed)
            throw InterProcessException("IPC cannot map view of file");
        throw InterProcessException("IPC cannot create file mapping");
    }
    m_shared = static_cast<Shared*>(m_object->Body());
}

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
    return WaitSharedCondition(m_shared, held.native(), deadline);
}

void NamedCondition::notify()
{
    NotifySharedCondition(m_shared);
}

timespec MonotonicDeadline(int milliseconds)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (milliseconds < 0)
        milliseconds = 0;
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // One carry is enough, as both parts are below a second: 1500 ms from 10.7 s gives 11 s +
    // 1.2e9 ns, hence 12.2 s.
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
    // Division truncates toward zero, so 0.5 ms left gives 0 within one second, but 1000 - 999 = 1
    // across a second boundary.
    const long long ms = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000LL +
                         (static_cast<long long>(deadline.tv_nsec) - now.tv_nsec) / 1000000LL;
    if (ms <= 0)
        return 0;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

} // namespace didora
