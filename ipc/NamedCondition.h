#pragma once
// A condition shared by name between two processes: the shared condition of
// ipc/SharedSync.h (a process-shared pthread condition on the monotonic
// clock with its waiters count) inside one shared object named exactly like
// the condition. Waits release and retake a NamedMutex.
//
// A waiter raises the count while it holds the mutex, and a notifier
// notifies while it holds it, so no notification falls between a waiter's
// check and its sleep. Waits may end early (a spurious wake-up); every
// caller re-checks its state. (A message queue keeps its conditions inside
// its own mapping, not as named objects.)
//
// The ownership flag is kept for the release hand-over between the two
// processes; the object itself lives as long as either process holds it
// and disappears with the last holder, whatever the flag says.
//
// Failures: InterProcessException "IPC cannot create file mapping" / "IPC
// cannot map view of file" (the shared object cannot be created or found),
// "Error creating event in NamedCondition" (the condition cannot be set up),
// "Wait failed in NamedCondition::timed_wait".

#include <ctime>
#include <memory>
#include <string>

namespace didora {

class NamedMutex;

namespace platform {
class SharedObject;
}

class NamedCondition {
public:
    enum class Mode { Create, Open };

    NamedCondition(const std::string& name, Mode mode);
    ~NamedCondition();
    NamedCondition(const NamedCondition&) = delete;
    NamedCondition& operator=(const NamedCondition&) = delete;

    static std::shared_ptr<NamedCondition> create(const std::string& name)
    {
        return std::make_shared<NamedCondition>(name, Mode::Create);
    }
    static std::shared_ptr<NamedCondition> open(const std::string& name)
    {
        return std::make_shared<NamedCondition>(name, Mode::Open);
    }

    /// With `held` locked once by the caller: waits up to `milliseconds`
    /// (0 returns at once) and returns with `held` locked again; true when
    /// woken by a notification.
    bool timed_wait(int milliseconds, NamedMutex& held);
    /// The same up to an absolute CLOCK_MONOTONIC time.
    bool timed_wait_until(const timespec& deadline, NamedMutex& held);
    /// Wakes one waiter, if any; called with the queue's lock held.
    void notify();

    bool ownership() const { return m_ownership; }
    void setOwnership(bool flag) { m_ownership = flag; }
    const std::string& name() const { return m_name; }

private:
    struct Shared;

    std::string m_name;
    std::unique_ptr<platform::SharedObject> m_object;
    Shared* m_shared = nullptr;
    bool m_ownership = false;
};

/// The CLOCK_MONOTONIC time `milliseconds` from now.
timespec MonotonicDeadline(int milliseconds);
/// True once CLOCK_MONOTONIC has reached `deadline`.
bool MonotonicPassed(const timespec& deadline);
/// Milliseconds from now until `deadline` (0 when passed).
int MonotonicRemaining(const timespec& deadline);

} // namespace didora
