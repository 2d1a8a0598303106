#include "ipc/SharedSync.h"

#include "ipc/InterProcessException.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace didora {

void InitSharedMutex(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(mutex, &a);
    pthread_mutexattr_destroy(&a);
    if (rc != 0)
        throw std::runtime_error("Cannot create NamedMutex");
}

void LockSharedMutex(pthread_mutex_t* mutex)
{
    const int rc = pthread_mutex_lock(mutex);
    if (rc == 0)
        return;
    if (rc == EOWNERDEAD) {
        // The holder died: the mutex is ours now, like an abandoned one.
        pthread_mutex_consistent(mutex);
        return;
    }
    throw std::runtime_error("Cannot lock NamedMutex");
}

void UnlockSharedMutex(pthread_mutex_t* mutex)
{
    pthread_mutex_unlock(mutex);
}

void InitSharedCondition(SharedConditionState* state)
{
    new (state) SharedConditionState;
    pthread_condattr_t a;
    pthread_condattr_init(&a);
    pthread_condattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
    const int rc = pthread_cond_init(&state->condition, &a);
    pthread_condattr_destroy(&a);
    if (rc != 0)
        throw InterProcessException("Error creating event in NamedCondition");
    state->sleepers.store(0);
}

// The shared condition is never destroyed with pthread_cond_destroy: the
// other process may still wait on it, or may have died waiting on it.
bool WaitSharedCondition(SharedConditionState* state, pthread_mutex_t* held, const timespec& deadline)
{
    state->sleepers.fetch_add(1);
    int rc = pthread_cond_timedwait(&state->condition, held, &deadline);
    state->sleepers.fetch_sub(1);
    if (rc == EOWNERDEAD) {
        // The other process died holding the lock: it is ours now.
        pthread_mutex_consistent(held);
        rc = 0;
    }
    if (rc == 0)
        return true;
    if (rc == ETIMEDOUT)
        return false;
    throw InterProcessException("Wait failed in NamedCondition::timed_wait");
}

void NotifySharedCondition(SharedConditionState* state)
{
    if (state->sleepers.load() > 0)
        pthread_cond_signal(&state->condition);
}

} // namespace didora
