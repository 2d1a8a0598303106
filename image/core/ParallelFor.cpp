#include "image/core/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace didora {

namespace {

/// std::threads waiting on one queue; joined when the process ends.
class BuiltInPool : public HelperPool {
public:
    BuiltInPool()
    {
        const unsigned hardware = std::thread::hardware_concurrency();
        m_count = hardware > 1 ? static_cast<int>(hardware) - 1 : 1;
    }

    ~BuiltInPool() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    bool Start(std::function<void()> job) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return false;
        try {
            // Threads are started as the queue first needs them.
            if (static_cast<int>(m_threads.size()) < m_count && m_idle == 0)
                m_threads.emplace_back([this] { Serve(); });
            m_jobs.push_back(std::move(job));
        } catch (...) {
            return false;
        }
        m_wake.notify_one();
        return true;
    }

    int ThreadCount() const override { return m_count; }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return; // stopping
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job(); // jobs of ParallelFor never throw
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    int m_count = 1;
    int m_idle = 0;
    bool m_stopping = false;
};

std::atomic<HelperPool*> g_installed{nullptr};
thread_local HelperPool* t_scoped = nullptr;

HelperPool& BuiltIn()
{
    static BuiltInPool pool;
    return pool;
}

/// One call's parts, shared with its helpers; a helper keeps it alive, so it
/// may start after the call has returned and then claims nothing.
class Parts {
public:
    Parts(int count, const std::function<void(int)>& body) : m_count(count), m_body(&body) {}

    /// Runs parts until none is left. A part's exception is kept (the first
    /// one) and stops further claims.
    void Work()
    {
        int finished = 0;
        for (int i = m_next.fetch_add(1); i < m_count; i = m_next.fetch_add(1)) {
            if (!m_failed.load(std::memory_order_relaxed)) {
                try {
                    (*m_body)(i);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (!m_error)
                        m_error = std::current_exception();
                    m_failed.store(true);
                }
            }
            ++finished;
        }
        if (finished > 0 && m_done.fetch_add(finished) + finished == m_count) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished.notify_all();
        }
    }

    /// Waits for every claimed part, then rethrows the first exception.
    void Finish()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_finished.wait(lock, [this] { return m_done.load() == m_count; });
        }
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    const int m_count;
    const std::function<void(int)>* m_body; ///< valid until Finish returns
    std::atomic<int> m_next{0};
    std::atomic<int> m_done{0};
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::exception_ptr m_error;
};

} // namespace

void SetHelperPool(HelperPool* pool)
{
    g_installed.store(pool);
}

HelperPoolScope::HelperPoolScope(HelperPool* pool) : m_previous(t_scoped)
{
    t_scoped = pool;
}

HelperPoolScope::~HelperPoolScope()
{
    t_scoped = m_previous;
}

HelperPool& CurrentHelperPool()
{
    if (t_scoped)
        return *t_scoped;
    HelperPool* pool = g_installed.load();
    return pool ? *pool : BuiltIn();
}

int AvailableThreads()
{
    return std::max(1, CurrentHelperPool().ThreadCount() + 1);
}

void ParallelFor(int count, int threads, const std::function<void(int)>& body)
{
    if (count <= 0)
        return;
    if (threads <= 1 || count == 1) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    auto parts = std::make_shared<Parts>(count, body);
    HelperPool& pool = CurrentHelperPool();
    const int helpers = std::min(threads, count) - 1;
    for (int h = 0; h < helpers; ++h) {
        if (!pool.Start([parts] { parts->Work(); }))
            break; // fewer helpers: the caller still does every part
    }
    parts->Work();
    parts->Finish();
}

} // namespace didora
