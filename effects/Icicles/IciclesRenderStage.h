#pragma once
// The two stages of an Icicles render: the set-up stage prepares the render's
// IciclesPrepared record once, in the render's first chunk, from the source
// over IciclesSourceRect (in later chunks it makes no task and reads no
// source); the strip stage cuts every chunk into full-width horizontal strips,
// one task each, and reads the source under the chunk.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Icicles/IciclesRenderState.h"
#include "effects/Icicles/IciclesRenderStageTask.h"
#include "effects/framework/RenderStage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::icicles {

template <typename T>
class IciclesRenderPipeline;

template <typename T>
class IciclesRenderStage : public RenderStage<T> {
public:
    IciclesRenderStage(IciclesRenderPipeline<T>* owner, bool setUpStage,
                       boost::shared_ptr<IciclesRenderState<T>> renderState)
        : pipeline(owner), setUp(setUpStage), state(std::move(renderState))
    {
    }

    /// Set-up: one task while the render has no record. Strips: without an
    /// output image none; otherwise Rect::SplitIntoStrips(output bounds,
    /// threadCount), one task per non-empty strip.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override;
    /// Set-up: IciclesSourceRect while the render has no record, else nothing;
    /// strips: the chunk.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override;
    /// Set-up: 1 while the render has no record, else 0; strips: 1.
    double Weight(RenderContext<T>* context) override;

    boost::shared_ptr<IciclesPrepared<T>> Prepared(const RenderContext<T>* context) const
    {
        return state ? state->Get(context) : boost::shared_ptr<IciclesPrepared<T>>();
    }

    IciclesRenderPipeline<T>* pipeline; ///< not owned
    bool setUp;
    boost::shared_ptr<IciclesRenderState<T>> state;
};

extern template class IciclesRenderStage<unsigned char>;
extern template class IciclesRenderStage<unsigned short>;

} // namespace didora::icicles
