#include "ipc/NamedMutex.h"

#include "ipc/SharedObjectKinds.h"
#include "image/core/DebugSupport.h"
#include "platform/sharedmemory/SharedObject.h"

#include <cerrno>
#include <stdexcept>

namespace didora {

NamedMutex::NamedMutex(const std::string& name, Mode mode) : m_name(name)
{
    try {
        if (mode == Mode::Create) {
            m_object = platform::SharedObject::Create(name, kSharedMutexKind, sizeof(pthread_mutex_t), [](void* body) {
                pthread_mutexattr_t a;
                pthread_mutexattr_init(&a);
                pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
                pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
                pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
                const int rc = pthread_mutex_init(static_cast<pthread_mutex_t*>(body), &a);
                pthread_mutexattr_destroy(&a);
                if (rc != 0)
                    throw std::runtime_error("Cannot create NamedMutex");
            });
        } else {
            m_object = platform::SharedObject::Open(name, kSharedMutexKind, sizeof(pthread_mutex_t));
        }
    } catch (const platform::SharedObjectError& e) {
        DebugLogString(std::string(e.what()) + "\n");
        throw std::runtime_error(mode == Mode::Create ? "Cannot create NamedMutex" : "Cannot open NamedMutex");
    }
    m_mutex = static_cast<pthread_mutex_t*>(m_object->Body());
}

NamedMutex::~NamedMutex() = default;

void NamedMutex::lock()
{
    const int rc = pthread_mutex_lock(m_mutex);
    if (rc == 0)
        return;
    if (rc == EOWNERDEAD) {
        // The holder died: the mutex is ours now, like an abandoned one.
        pthread_mutex_consistent(m_mutex);
        return;
    }
    throw std::runtime_error("Cannot lock NamedMutex");
}

void NamedMutex::unlock()
{
    pthread_mutex_unlock(m_mutex);
}

} // namespace didora
