#pragma once
// The lock and the condition the messaging library shares between two
// processes, as they lie inside a shared mapping: a process-shared, robust,
// recursive pthread mutex (a holder that died leaves it to the next lock, as
// an abandoned mutex is), and a process-shared condition on the monotonic
// clock with a count of its sleepers. NamedMutex and NamedCondition give
// them a name of their own; a message queue keeps its lock and its two
// conditions inside its own mapping, so that no name of it can be taken
// between the creation of its parts.
//
// A waiter raises the sleepers count while it holds the lock, and a notifier
// notifies while it holds the lock, so no notification falls between a
// waiter's check and its sleep. Waits may end early (a spurious wake-up);
// every caller re-checks its state.
//
// Failures: std::runtime_error "Cannot create NamedMutex" (a mutex that
// cannot be set up) and "Cannot lock NamedMutex" (only a damaged mutex);
// InterProcessException "Error creating event in NamedCondition" and "Wait
// failed in NamedCondition::timed_wait".

#include "ipc/IMutex.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace didora {

/// Sets up a mutex in shared memory (zero-filled, not yet in use).
void InitSharedMutex(pthread_mutex_t* mutex);
/// Takes the mutex; one whose holder died is made consistent and taken.
void LockSharedMutex(pthread_mutex_t* mutex);
void UnlockSharedMutex(pthread_mutex_t* mutex);

/// A mutex that lives in shared memory, as an IMutex.
class SharedMutexRef : public IMutex {
public:
    explicit SharedMutexRef(pthread_mutex_t* mutex = nullptr) : m_mutex(mutex) {}
    void lock() override { LockSharedMutex(m_mutex); }
    void unlock() override { UnlockSharedMutex(m_mutex); }
    pthread_mutex_t* native() const { return m_mutex; }

private:
    pthread_mutex_t* m_mutex;
};

/// A condition as it lies in shared memory.
struct SharedConditionState {
    pthread_cond_t condition;
    std::atomic<int32_t> sleepers;
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "lock-free atomics across processes");

/// Sets up a condition in shared memory (zero-filled, not yet in use).
void InitSharedCondition(SharedConditionState* state);
/// With `held` locked once by the caller: sleeps until notified or until
/// the CLOCK_MONOTONIC `deadline`; returns with `held` locked again. True
/// when woken by a notification (or a spurious wake-up).
bool WaitSharedCondition(SharedConditionState* state, pthread_mutex_t* held, const timespec& deadline);
/// Wakes one sleeper, if any; called with the lock held.
void NotifySharedCondition(SharedConditionState* state);
/// Whether a waiter sleeps on the condition now.
inline bool HasSleepers(const SharedConditionState* state)
{
    return state->sleepers.load(std::memory_order_relaxed) > 0;
}

} // namespace didora
