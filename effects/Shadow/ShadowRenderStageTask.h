#pragma once
// The two passes of a Shadow render and their tasks.
//
// The set-up stage (PerRenderPreparationStage) prepares the render once, in
// its first chunk (PrepareRender: the working image of the whole effect area,
// faded and blurred, on the chunk's threads). ShadowRenderStage makes one
// ShadowRenderStageTask per cell of every chunk; each draws its cell from the
// render's preparation (RenderShadowCell). A cell task without a preparation
// (made without a stage, as tests do) prepares one of its own from the same
// context, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Shadow/ShadowParameters.h"
#include "effects/Shadow/ShadowRenderer.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/PerRenderPreparationStage.h"
#include "effects/framework/PerRenderState.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::shadow {

template <typename T>
using ShadowRenderState = PerRenderState<const ShadowPrepared<T>>;

/// The render's preparation from its setting (PrepareShadow): what the
/// set-up stage (PerRenderPreparationStage) makes once per render.
template <typename T>
boost::shared_ptr<const ShadowPrepared<T>> PrepareRender(const RenderContext<T>& context, int threads,
                                                         AbortTester& abort, ProgressUpdateSink& progress);

/// The source the preparation reads: the effect area for a shadow in the
/// selection's colours (the only one that reads source pixels), else none.
template <typename T>
Rect PreparationSource(const Rect& scaledSelectionRect, const RenderContext<T>& context);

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
using ShadowRenderStage = PerRenderCellStage<T, ShadowRenderStageTask, ShadowPrepared<T>>;

extern template class ShadowRenderStageTask<unsigned char>;
extern template class ShadowRenderStageTask<unsigned short>;

} // namespace didora::shadow
