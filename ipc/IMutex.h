#pragma once
// The library's lock interface: NamedMutex excludes another process,
// Mutex the other threads of this one. Both are recursive for the thread
// that holds them.

namespace didora {

class IMutex {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual ~IMutex() = default;
};

/// Holds an IMutex for a scope (also when an exception leaves it).
class IMutexLock {
public:
    explicit IMutexLock(IMutex& m) : m_mutex(m) { m_mutex.lock(); }
    ~IMutexLock() { m_mutex.unlock(); }
    IMutexLock(const IMutexLock&) = delete;
    IMutexLock& operator=(const IMutexLock&) = delete;

private:
    IMutex& m_mutex;
};

} // namespace didora
