#pragma once
// Work that every task of a chunk needs and that does not depend on the task
// (arcs seeded over the whole selection, a glow blurred over the whole chunk):
// made once, by the first task that asks for it, and then only read.
//
// A stage makes one SharedPreparation per CreateTasks call and hands the same
// shared pointer to every task it makes, so the prepared value belongs to that
// chunk of that render alone: a second render on the same pipeline (a preview
// overlapping a final render) makes its own.
//
// The tasks that arrive while the value is being made do not sit idle: the
// maker splits the parts of its work that divide into independent pieces
// (bands of rows, say) through the ParallelFor it is given, and every waiting
// task runs pieces beside it. While it makes the value, the maker's thread
// also lends the waiting tasks to the engines as its helper pool
// (HelperPoolScope), so an engine's own parallel loops (a distance transform
// in tiles, a blur split by lines) run on them too. The CPU time is that of
// one maker; the wall time shrinks with the number of tasks that help.
//
// Threads: Get may be called from any number of worker threads at once. The
// value is immutable once made. When making it throws (cancellation, out of
// memory), every caller, present and later, gets the same exception, so all
// tasks of the chunk end with the same result code and the work is not
// retried.

#include "image/core/ParallelFor.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace didora {

template <typename Value>
class SharedPreparation {
public:
    using Body = std::function<void(int index)>;
    /// Runs body(0) .. body(count - 1), in any order and partly on the tasks
    /// waiting for the value, and returns once all have run. When a body
    /// throws, the pieces not yet started are skipped and the first exception
    /// is rethrown here.
    using ParallelFor = std::function<void(int count, const Body& body)>;

    SharedPreparation() : m_waiting(*this) {}
    SharedPreparation(const SharedPreparation&) = delete;
    SharedPreparation& operator=(const SharedPreparation&) = delete;

    /// How many tasks share the preparation (the stage tells it when it makes
    /// them): the helper pool lent to the engines counts the others.
    void SetSharers(int count) { m_sharers.store(count > 1 ? count : 1); }
    /// The threads the maker can use: itself and the other sharers.
    int Threads() const { return m_sharers.load(); }

    /// Whether the value is made (and making it did not throw).
    bool Made()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished && !m_error;
    }

    /// The prepared value. The first caller runs `make(parallelFor)` (it
    /// returns a std::shared_ptr<const Value>, or something convertible to
    /// it); later callers help with its parallel pieces until it is done.
    /// Rethrows what `make` threw.
    template <typename Make>
    std::shared_ptr<const Value> Get(Make&& make)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_started) {
            m_started = true;
            lock.unlock();
            std::shared_ptr<const Value> value;
            std::exception_ptr error;
            try {
                const ParallelFor parallelFor = [this](int count, const Body& body) { RunShared(count, body); };
                const HelperPoolScope lent(&m_waiting);
                value = make(parallelFor);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_value = value;
            m_error = error;
            m_finished = true;
            m_changed.notify_all();
            if (error)
                std::rethrow_exception(error);
            return value;
        }
        for (;;) {
            if (m_finished) {
                if (m_error)
                    std::rethrow_exception(m_error);
                return m_value;
            }
            if (!m_helpJobs.empty()) {
                const std::function<void()> help = std::move(m_helpJobs.front());
                m_helpJobs.pop_front();
                lock.unlock();
                help();
                lock.lock();
                continue;
            }
            if (m_job && m_job->next.load() < m_job->count) {
                const std::shared_ptr<Job> job = m_job;
                lock.unlock();
                Work(*job);
                lock.lock();
                continue;
            }
            m_changed.wait(lock);
        }
    }

private:
    /// The tasks waiting for the value, seen by the engines as a helper pool.
    class WaitingTasks : public HelperPool {
    public:
        explicit WaitingTasks(SharedPreparation& owner) : m_owner(owner) {}
        bool Start(std::function<void()> job) override
        {
            {
                std::lock_guard<std::mutex> lock(m_owner.m_mutex);
                if (m_owner.m_finished)
                    return false;
                m_owner.m_helpJobs.push_back(std::move(job));
            }
            m_owner.m_changed.notify_all();
            return true;
        }
        int ThreadCount() const override { return m_owner.m_sharers.load() - 1; }

    private:
        SharedPreparation& m_owner;
    };

    struct Job {
        int count = 0;
        const Body* body = nullptr;
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        int done = 0; ///< guarded by m_mutex
        std::exception_ptr error;
    };

    void RunShared(int count, const Body& body)
    {
        if (count <= 0)
            return;
        const auto job = std::make_shared<Job>();
        job->count = count;
        job->body = &body;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = job;
        }
        m_changed.notify_all();
        Work(*job);
        std::unique_lock<std::mutex> lock(m_mutex);
        // Helpers still running a piece use `body`: it must outlive them.
        m_changed.wait(lock, [&] { return job->done == job->count; });
        m_job.reset();
        if (job->error)
            std::rethrow_exception(job->error);
    }

    void Work(Job& job)
    {
        for (;;) {
            const int index = job.next.fetch_add(1);
            if (index >= job.count)
                return;
            std::exception_ptr error;
            if (!job.failed.load()) {
                try {
                    (*job.body)(index);
                } catch (...) {
                    error = std::current_exception();
                    job.failed.store(true);
                }
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            if (error && !job.error)
                job.error = error;
            if (++job.done == job.count)
                m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    WaitingTasks m_waiting;
    std::atomic<int> m_sharers{1};
    std::deque<std::function<void()>> m_helpJobs; ///< guarded by m_mutex
    bool m_started = false;
    bool m_finished = false;
    std::shared_ptr<Job> m_job;
    std::shared_ptr<const Value> m_value;
    std::exception_ptr m_error;
};

/// The object `value` points to as a std::shared_ptr that keeps `value` (and
/// so the object) alive while any copy of it lives: for makers whose result
/// comes as a boost::shared_ptr. Null for null.
template <typename V>
std::shared_ptr<V> SharedFromBoost(boost::shared_ptr<V> value)
{
    V* const object = value.get();
    if (!object)
        return nullptr;
    return std::shared_ptr<V>(object, [held = std::move(value)](V*) mutable { held.reset(); });
}

} // namespace didora
