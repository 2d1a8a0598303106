#pragma once
// A mutex shared by name between the program and the plug-in: the shared
// mutex of ipc/SharedSync.h (process-shared, robust, recursive) inside a
// shared object (platform/sharedmemory). A mutex whose holder died is taken
// over by the next lock, as an abandoned mutex is.
//
// Creating refuses a name that a live object already has (an object whose
// holders have all ended is replaced); opening finds only a mutex that some
// live process still holds. The name disappears with the last holder.
//
// Failures: std::runtime_error "Cannot create NamedMutex" / "Cannot open
// NamedMutex"; lock never reports one (a lock that cannot be had at all,
// which only a damaged object gives, throws "Cannot lock NamedMutex").

#include "ipc/IMutex.h"

#include <pthread.h>

#include <memory>
#include <string>

namespace didora {

namespace platform {
class SharedObject;
}

class NamedMutex : public IMutex {
public:
    enum class Mode { Create, Open };

    NamedMutex(const std::string& name, Mode mode);
    ~NamedMutex() override;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    static std::shared_ptr<NamedMutex> create(const std::string& name)
    {
        return std::make_shared<NamedMutex>(name, Mode::Create);
    }
    static std::shared_ptr<NamedMutex> open(const std::string& name)
    {
        return std::make_shared<NamedMutex>(name, Mode::Open);
    }

    void lock() override;
    void unlock() override;

    const std::string& name() const { return m_name; }
    /// The pthread mutex, for waits on a NamedCondition.
    pthread_mutex_t* native() const { return m_mutex; }

private:
    std::string m_name;
    std::unique_ptr<platform::SharedObject> m_object;
    pthread_mutex_t* m_mutex = nullptr;
};

} // namespace didora
