#pragma once
// A lock inside one process: the send lock of a proxy, which keeps each
// request paired with its own answer when several threads use one link.

#include "ipc/IMutex.h"

#include <mutex>

namespace didora {

class Mutex : public IMutex {
public:
    Mutex() = default;
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

} // namespace didora
