#pragma once
// One cell of a Squint render. The first task of the render makes the edge
// map every cell reads (PrepareSquintEdgeMap), helped by the others; each
// task then writes its own cell (DrawSquintCell).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: each task runs on one worker thread, writes only its own cell and
// shares the map read-only.

#include "effects/Squint/SquintEdgeMap.h"
#include "effects/Squint/SquintParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::squint {

template <typename T>
class SquintRenderStageTask : public PreparedCellTask<T, Settings, SquintEdgeMap> {
public:
    using SquintRenderStageTask::PreparedCellTask::PreparedCellTask;

    /// SquintSourceRect of the chunk: the same rectangle for every chunk of
    /// a render.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    /// Throws RenderAbortException when cancelled, std::bad_alloc when memory
    /// runs out.
    void Render(const Settings& settings) override;
};

/// One task per cell, all sharing the render's edge map.
template <typename T>
using SquintRenderStage =
    PreparedCellRenderStage<T, SquintRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;

extern template class SquintRenderStageTask<unsigned char>;
extern template class SquintRenderStageTask<unsigned short>;

} // namespace didora::squint
