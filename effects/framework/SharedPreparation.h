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
// Threads: Get may be called from any number of worker threads at once. The
// first caller runs `make` while the others wait (blocked, not spinning); the
// value is then immutable. When `make` throws (cancellation, out of memory),
// every caller, present and later, gets the same exception, so all tasks of
// the chunk end with the same result code and the work is not retried.

#include <exception>
#include <memory>
#include <mutex>

namespace didora {

template <typename Value>
class SharedPreparation {
public:
    SharedPreparation() = default;
    SharedPreparation(const SharedPreparation&) = delete;
    SharedPreparation& operator=(const SharedPreparation&) = delete;

    /// The prepared value; `make` is called (with no arguments, returning a
    /// std::shared_ptr<const Value> or something convertible to it) only by
    /// the first caller. Rethrows what `make` threw.
    template <typename Make>
    std::shared_ptr<const Value> Get(Make&& make)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_value)
            return m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        try {
            m_value = make();
        } catch (...) {
            m_error = std::current_exception();
            throw;
        }
        return m_value;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<const Value> m_value;
    std::exception_ptr m_error;
};

} // namespace didora
