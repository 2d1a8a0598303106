#pragma once
// Whole-area work that a render does once and that every chunk and task of
// that render then reads: masks measured over the whole selection, layouts of
// seeded features, blurred copies of the whole area. Computing such data in
// every task (or every chunk) from the task's own input makes the result
// depend on how the area is cut; computing it once from a fixed rectangle
// makes every cut agree.
//
// A pipeline makes one holder in BuildStages (so it lives for one render) and
// hands it to its stages. The stage that prepares the data stores it under the
// render's context; later stages and chunks look it up by the same context.
// The context key keeps a holder from serving data to any other render that
// might reach the same stages.
//
// Thread-safety: Get and Set may be called from any thread; the data itself
// is shared through boost::shared_ptr and must not change once other tasks
// can read it (stages run one after the other, so a stage may finish data
// that an earlier stage stored).

#include <boost/shared_ptr.hpp>

#include <mutex>

namespace didora {

template <typename Data>
class PerRenderState {
public:
    /// The data stored for `render` (the address of its RenderContext), or
    /// null when none is stored for it.
    boost::shared_ptr<Data> Get(const void* render) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return render && render == m_render ? m_data : boost::shared_ptr<Data>();
    }

    /// Stores `data` for `render`, replacing what any render stored before.
    void Set(const void* render, boost::shared_ptr<Data> data)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_render = render;
        m_data = std::move(data);
    }

private:
    mutable std::mutex m_mutex;
    const void* m_render = nullptr;
    boost::shared_ptr<Data> m_data;
};

} // namespace didora
