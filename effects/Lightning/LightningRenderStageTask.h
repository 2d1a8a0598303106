#pragma once
// One cell of a Lightning render.
//
// The bolt: the main arc from the start point to the end point of 'LIip'
// (full-resolution pixels measured from the selection's corner, or the
// image's when nothing is selected), split into pieces of at most 4 pixels
// and grown side branches, every random draw seeded from 'LIrs'; the bolt
// renderer draws its core, a glow blurred from it, flashes at the flagged
// ends and the colour ramp from the outer to the inner colour over the
// source. The selection neither cuts nor dims the bolt.
//
// Seams: the bolt and its glow depend only on the parameters, the render's
// rectangles and absolute coordinates; cells and chunks join without seams
// and the output does not depend on the number of threads.
//
// Prepare once: the bolt and its coverage (core, glow, blur, flashes) are the
// same for every cell of a chunk; the first task of the chunk makes them with
// the help of the chunk's other tasks (PreparedCellTask; progress 0..0.8) and
// composites the whole chunk's output in bands of rows on all of them
// (0.8..1): the bolt crosses only a few cells, whose compositing would
// otherwise keep a few threads busy while the rest idle. A task's cell is
// then drawn once the preparation is made.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum.

#include "effects/Lightning/LightningParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Rect.h"

namespace didora::lightning {

/// The rectangle Lightning's points are measured against and from: the
/// render's full-resolution selection rectangle, or its image rectangle when
/// the selection is empty. Taken from the render context, never from the
/// host, so a task on a worker thread sees the render's own image.
template <typename T>
Rect LightningReferenceRect(const RenderContext<T>& context)
{
    return context.selectionRect.IsEmpty() ? context.imageRect : context.selectionRect;
}

/// What the tasks of one chunk share: only that the chunk's output is drawn.
struct ChunkComposited {};

/// The tasks of one chunk share the drawing of the chunk.
template <typename T>
class LightningRenderStageTask : public PreparedCellTask<T, Settings, ChunkComposited> {
public:
    using LightningRenderStageTask::PreparedCellTask::PreparedCellTask;

protected:
    /// Renders the cell (see the top of this file). Throws
    /// RenderAbortException when cancelled, std::bad_alloc when memory runs
    /// out.
    void Render(const Settings& settings) override;
};

extern template class LightningRenderStageTask<unsigned char>;
extern template class LightningRenderStageTask<unsigned short>;

} // namespace didora::lightning
