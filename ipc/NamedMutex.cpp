/*
 * Places a pthread mutex in a named shared object, or finds the one already there, so that lock
 * and unlock afterwards work through a stored pointer without using the name again.
 */
#include "ipc/NamedMutex.h"

#include "image/core/DebugSupport.h"
#include "ipc/SharedObjectKinds.h"
#include "ipc/SharedSync.h"
#include "platform/sharedmemory/SharedObject.h"

#include <stdexcept>

namespace didora {

NamedMutex::NamedMutex(const std::string& name, Mode mode) : m_name(name)
{
    try {
        if (mode == Mode::Create) {
            m_object = platform::SharedObject::Create(name, kSharedMutexKind, sizeof(pthread_mutex_t), [](void* body) {
                InitSharedMutex(static_cast<pthread_mutex_t*>(body));
            });
        } else {
            m_object = platform::SharedObject::Open(name, kSharedMutexKind, sizeof(pthread_mutex_t));
        }
    } catch (const platform::SharedObjectError& e) {
        // The cause goes only to the debug log; the caller gets one fixed text per mode.
        DebugLogString(std::string(e.what()) + "\n");
        throw std::runtime_error(mode == Mode::Create ? "Cannot create NamedMutex" : "Cannot open NamedMutex");
    }
    // Points into the object's memory, so it is valid only while m_object lives.
    m_mutex = static_cast<pthread_mutex_t*>(m_object->Body());
}

NamedMutex::~NamedMutex() = default;

void NamedMutex::lock()
{
    LockSharedMutex(m_mutex);
}

void NamedMutex::unlock()
{
    UnlockSharedMutex(m_mutex);
}

} // namespace didora
