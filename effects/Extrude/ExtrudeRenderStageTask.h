#pragma once
// The two passes of an Extrude render and the cell task.
//
// The set-up stage (PerRenderPreparationStage) prepares the render once, in
// its first chunk (PrepareRender: the working rectangles, the shaded face
// over the whole working rectangle, the copies of the sweep, the smoothing
// filter), on the chunk's threads. ExtrudeRenderStage makes one
// ExtrudeRenderStageTask per cell of every chunk; each draws its cell from
// the render's preparation (RenderExtrudeCell). A cell task without a
// preparation (made without a stage, as tests do) prepares one of its own
// from the same context, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Extrude/ExtrudeFaces.h"
#include "effects/Extrude/ExtrudeParameters.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/PerRenderPreparationStage.h"
#include "effects/framework/PerRenderState.h"

#include <boost/shared_ptr.hpp>

namespace didora::extrude {

template <typename T>
using ExtrudeRenderState = PerRenderState<const ExtrudePrepared<T>>;

/// The render's preparation from its setting (PrepareExtrude).
template <typename T>
boost::shared_ptr<const ExtrudePrepared<T>> PrepareRender(const RenderContext<T>& context, int threads,
                                                          AbortTester& abort, ProgressUpdateSink& progress);

/// The source the preparation reads: the selection and the front rectangle
/// (PreparationArea).
template <typename T>
Rect PreparationSource(const Rect& scaledSelectionRect, const RenderContext<T>& context);

template <typename T>
class ExtrudeRenderStageTask : public CellTask<T, Settings> {
public:
    using CellTask<T, Settings>::CellTask;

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
using ExtrudeRenderStage = PerRenderCellStage<T, ExtrudeRenderStageTask, ExtrudePrepared<T>>;

extern template class ExtrudeRenderStageTask<unsigned char>;
extern template class ExtrudeRenderStageTask<unsigned short>;

} // namespace didora::extrude
