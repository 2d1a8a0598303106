#pragma once
// The cell task of a Shadow render and its stage.
//
// ShadowRenderStage makes one ShadowRenderStageTask per cell of every chunk,
// all sharing one preparation for the whole render (PreparationScope::Render):
// the first task of the first chunk makes it (PrepareShadow: the working image
// of the whole effect area, faded and blurred, with the other tasks helping
// in the engines' parallel loops); every task then draws its cell from it
// (RenderShadowCell). A task made without a stage makes a preparation of its
// own from the same context, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Shadow/ShadowParameters.h"
#include "effects/Shadow/ShadowRenderer.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::shadow {

template <typename T>
class ShadowRenderStageTask : public PreparedCellTask<T, Settings, ShadowPrepared<T>> {
public:
    using ShadowRenderStageTask::PreparedCellTask::PreparedCellTask;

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
using ShadowRenderStage = PreparedCellRenderStage<T, ShadowRenderStageTask, PreparationScope::Render>;

extern template class ShadowRenderStageTask<unsigned char>;
extern template class ShadowRenderStageTask<unsigned short>;

} // namespace didora::shadow
