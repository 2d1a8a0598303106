#pragma once
// The two passes of a Shadow render and their tasks.
//
// ShadowPrepareStage makes one ShadowPrepareTask in a render's first chunk:
// it prepares the render (PrepareShadow: the working image of the whole
// effect area, faded and blurred, on the chunk's threads) and stores it for
// that render. Later chunks find it and make no task; the stage then reads
// no source. ShadowRenderStage makes one ShadowRenderStageTask per cell of
// every chunk; each draws its cell from the render's preparation
// (RenderShadowCell). A cell task without a preparation (made without a
// stage, as tests do) prepares one of its own from the same context, with
// the same result.
//
// The preparation is keyed by the render's context (PerRenderState), so a
// render never reads another's, even when a second render rebuilt the
// pipeline's stages meanwhile.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Shadow/ShadowParameters.h"
#include "effects/Shadow/ShadowRenderer.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/PerRenderState.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/RenderStageTask.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::shadow {

template <typename T>
using ShadowRenderState = PerRenderState<const ShadowPrepared<T>>;

template <typename T>
class ShadowPrepareTask : public RenderStageTask<T> {
public:
    ShadowPrepareTask(RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<ShadowRenderState<T>> state,
                      int threads)
        : RenderStageTask<T>(stage, context), m_state(std::move(state)), m_threads(threads)
    {
    }

    /// Prepares the render unless it is prepared; progress 0..1. Throws
    /// RenderAbortException and std::bad_alloc; nothing is stored then.
    void Run() override;

private:
    boost::shared_ptr<ShadowRenderState<T>> m_state;
    int m_threads;
};

template <typename T>
class ShadowPrepareStage : public RenderStage<T> {
public:
    explicit ShadowPrepareStage(boost::shared_ptr<ShadowRenderState<T>> state) : m_state(std::move(state)) {}

    /// One ShadowPrepareTask, using the chunk's thread count, while the
    /// render is not prepared; none after.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override;
    /// The effect area while a shadow in the selection's colours is to be
    /// prepared (the only preparation that reads source pixels); else nothing.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override;
    /// 1 while the render is to be prepared, 0 afterwards.
    double Weight(RenderContext<T>* context) override;

private:
    boost::shared_ptr<ShadowRenderState<T>> m_state;
};

template <typename T>
class ShadowRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

    /// The chunk and the whole effect area: every cell samples the shape
    /// over all of it.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context)
    {
        (void)context;
        return Rect::United(chunk, scaledSelectionRect);
    }

protected:
    /// Draws the cell from the render's preparation (see the top of this
    /// file). Throws RenderAbortException when cancelled, std::bad_alloc when
    /// out of memory.
    void Render(const Settings& settings) override;
};

template <typename T>
class ShadowRenderStage : public CellRenderStage<T, ShadowRenderStageTask> {
public:
    /// Without a state every task prepares its own.
    explicit ShadowRenderStage(RenderPipeline<T>* owner, boost::shared_ptr<ShadowRenderState<T>> renderState = nullptr)
        : CellRenderStage<T, ShadowRenderStageTask>(owner), state(std::move(renderState))
    {
    }

    boost::shared_ptr<ShadowRenderState<T>> state;
};

extern template class ShadowPrepareTask<unsigned char>;
extern template class ShadowPrepareTask<unsigned short>;
extern template class ShadowPrepareStage<unsigned char>;
extern template class ShadowPrepareStage<unsigned short>;
extern template class ShadowRenderStageTask<unsigned char>;
extern template class ShadowRenderStageTask<unsigned short>;

} // namespace didora::shadow
