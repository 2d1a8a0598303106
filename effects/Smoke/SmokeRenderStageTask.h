#pragma once
// One cell of a Smoke render.
//
// Every task draws the smoke of its own cell from the render's preparation
// (SmokePreparation.h): for each drawn column in the search's order, the
// pixels of the cell its box reaches gain density and light (the type's
// kernel, SmokeWispy.h or SmokeBillowing.h); then the final pass turns them
// into the smoke colour and alpha and composites the smoke over the cell,
// which holds the source pixels (under them where the layer's transparency is
// the shape and Mask selection is set; elsewhere with Mask selection its
// alpha is cut by the selection). Pixels no column reaches, and pixels whose
// smoke alpha is 0, keep their values exactly.
//
// The cell is drawn in bands of rows, each walking every column and then
// compositing its rows; idle render threads help with the bands
// (ParallelFor), since smoke often covers only a few cells of a render. Each
// pixel sees the columns in the same order whatever the bands.
//
// Prepare once: the first task of the render's first chunk makes the
// preparation, the other tasks of that chunk helping with the search's
// parallel loops; every later task of the render reads it (SmokeRenderStage
// shares it render-wide). A task made without a stage, as tests make them,
// prepares its own.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum and the mask depth.
//
// Threads: each task runs on one worker thread and writes only its cell; the
// preparation, the context and the masks are shared read-only.

#include "effects/Smoke/SmokeParameters.h"
#include "effects/Smoke/SmokePreparation.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::smoke {

template <typename T>
class SmokeRenderStageTask : public PreparedCellTask<T, Settings, SmokePrepared> {
public:
    using SmokeRenderStageTask::PreparedCellTask::PreparedCellTask;

protected:
    /// Draws the smoke of the cell. Progress 0.1..0.25 while preparing,
    /// 0.3..1 over the bands. Throws RenderAbortException when cancelled (at
    /// every column and row), std::bad_alloc when out of memory; the cell is
    /// then partly drawn, and the driver writes none of its chunk.
    void Render(const Settings& settings) override;
};

extern template class SmokeRenderStageTask<unsigned char>;
extern template class SmokeRenderStageTask<unsigned short>;

} // namespace didora::smoke
