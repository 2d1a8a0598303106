#pragma once
// The four stages of a Drip render, in order: set-up, melt, drips and cells.
// The first three prepare the render's DripPrepared record once, in the
// render's first chunk, over the render's whole work area (DripWorkRect);
// in later chunks they make no task and read no source. The cell stage makes
// one task per cell of every chunk and reads the source under the chunk.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Drip/DripRenderState.h"
#include "effects/Drip/DripRenderStageTask.h"
#include "effects/framework/RenderStage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::drip {

template <typename T>
class DripRenderPipeline;

enum class DripPhase {
    SetUp, ///< one task: settings, masks, work image, shapes of the mask
    Melt,  ///< one task per band of rows of the work area
    Drips, ///< one task: glow, edge regions, drip layout and drawing
    Cells  ///< one task per cell: the composition
};

template <typename T>
class DripRenderStage : public RenderStage<T> {
public:
    DripRenderStage(DripRenderPipeline<T>* owner, DripPhase pass, boost::shared_ptr<DripRenderState<T>> renderState)
        : pipeline(owner), phase(pass), state(std::move(renderState))
    {
    }

    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override;
    /// Set-up and melt: the work area while the render's record is still to
    /// be made; cells: the chunk; otherwise nothing.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override;
    /// The preparing stages weigh 0.1, 1 and 1 while the record is being
    /// made, 0 afterwards; the cell stage 1.
    double Weight(RenderContext<T>* context) override;

    /// The render's record, or null before the set-up stage has run.
    boost::shared_ptr<DripPrepared<T>> Prepared(const RenderContext<T>* context) const
    {
        return state ? state->Get(context) : boost::shared_ptr<DripPrepared<T>>();
    }

    DripRenderPipeline<T>* pipeline; ///< not owned
    DripPhase phase;
    boost::shared_ptr<DripRenderState<T>> state;

private:
    /// True while the render's record is missing or not yet complete.
    bool Preparing(const RenderContext<T>* context) const;
};

extern template class DripRenderStage<unsigned char>;
extern template class DripRenderStage<unsigned short>;

} // namespace didora::drip
