#pragma once
// The two tasks of a Fire render.
//
// FirePrepareTask (one per render, run by FirePrepareStage before the first
// chunk's flames) makes the render's FirePreparation: the edge analysis of
// the whole selection, the noise fields and the colour table.
// FireRenderStageTask (one per cell) draws the flames of its cell from it.
// A cell task without a prepared render (made without a stage, as tests do)
// prepares its own from the same context, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each task runs on one worker thread; cell tasks write only their
// own cell and share the preparation read-only.

#include "effects/Fire/FireFlames.h"
#include "effects/Fire/FireParameters.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/RenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"

#include <boost/shared_ptr.hpp>

#include <mutex>

namespace didora::fire {

/// The preparation of one render, made by the first chunk's set-up stage and
/// read by every cell task after it. Safe on any thread.
template <typename T>
class FirePreparedRender {
public:
    boost::shared_ptr<const FirePreparation<T>> Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_prepared;
    }
    void Set(boost::shared_ptr<const FirePreparation<T>> prepared)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_prepared = std::move(prepared);
    }

private:
    mutable std::mutex m_mutex;
    boost::shared_ptr<const FirePreparation<T>> m_prepared;
};

template <typename T>
class FirePrepareTask : public RenderStageTask<T> {
public:
    FirePrepareTask(RenderStage<T>* stage, RenderContext<T>* context,
                    boost::shared_ptr<FirePreparedRender<T>> preparedRender)
        : RenderStageTask<T>(stage, context), prepared(std::move(preparedRender))
    {
    }

    /// Prepares the render into `prepared` unless it holds one already.
    /// Progress 0..1. Throws RenderAbortException and std::bad_alloc; nothing
    /// is kept then.
    void Run() override;

    boost::shared_ptr<FirePreparedRender<T>> prepared;
};

template <typename T>
class FireRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

protected:
    /// Draws the flames of the cell (DrawFireCell) from the stage's prepared
    /// render, or from one of its own when there is none. Throws
    /// RenderAbortException when cancelled, std::bad_alloc when out of
    /// memory.
    void Render(const Settings& settings) override;
};

extern template class FirePrepareTask<unsigned char>;
extern template class FirePrepareTask<unsigned short>;
extern template class FireRenderStageTask<unsigned char>;
extern template class FireRenderStageTask<unsigned short>;

} // namespace didora::fire
