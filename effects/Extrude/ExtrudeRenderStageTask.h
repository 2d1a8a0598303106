#pragma once
// The cell task of an Extrude render and its stage.
//
// ExtrudeRenderStage makes one ExtrudeRenderStageTask per cell of every
// chunk, all sharing one preparation for the whole render
// (PreparationScope::Render): the first task of the first chunk makes it
// (PrepareExtrude: the working rectangles, the shaded face over the whole
// working rectangle, the copies of the sweep, the smoothing filter, with the
// other tasks helping in the engines' parallel loops); every task then draws
// its cell from it (RenderExtrudeCell). A task made without a stage makes a
// preparation of its own from the same context, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Extrude/ExtrudeFaces.h"
#include "effects/Extrude/ExtrudeParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::extrude {

template <typename T>
class ExtrudeRenderStageTask : public PreparedCellTask<T, Settings, ExtrudePrepared<T>> {
public:
    using ExtrudeRenderStageTask::PreparedCellTask::PreparedCellTask;

    /// The smallest rectangle holding the selection, the chunk and the front
    /// rectangle grown by ceil(3 x smoothing length), lengths at full
    /// resolution (pixel scale 1).
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    /// Draws the cell from the render's preparation (see the top of this
    /// file). Throws RenderAbortException when cancelled, std::bad_alloc when
    /// out of memory.
    void Render(const Settings& settings) override;
};

template <typename T>
using ExtrudeRenderStage =
    PreparedCellRenderStage<T, ExtrudeRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;

extern template class ExtrudeRenderStageTask<unsigned char>;
extern template class ExtrudeRenderStageTask<unsigned short>;

} // namespace didora::extrude
