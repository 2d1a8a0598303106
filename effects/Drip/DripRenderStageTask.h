#pragma once
// One cell of a Drip render, composed (ComposeDripCell) from the render's
// DripPrepared record. The first task of the render makes the record over
// the render's work area: the set-up (PrepareDrip), the melt in bands of rows
// (MeltRows, the render's other tasks taking bands too) and the drip pass
// (DripPass); every other task waits for it, then only reads it. A task made
// without its stage (as tests do) prepares for itself from a source over the
// work area, with the same result.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: a task writes only its own cell; the record is written by its
// maker (the melt bands on disjoint rows) and read-only once made.
// Cancellation throws RenderAbortException; lack of memory std::bad_alloc.

#include "effects/Drip/DripParameters.h"
#include "effects/Drip/DripRenderState.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Rect.h"

namespace didora::drip {

template <typename T>
class DripRenderStageTask : public PreparedCellTask<T, Settings, DripPrepared<T>> {
public:
    using DripRenderStageTask::PreparedCellTask::PreparedCellTask;

    /// The render's work area (DripWorkRect): what the record is made from.
    static Rect PreparationInputRect(const RenderContext<T>* context);

protected:
    /// Writes the cell from the context's source and the render's record
    /// (progress 0..0.9 while the record is made, the cell after it); without
    /// a source nothing is written.
    void Render(const Settings& settings) override;
};

extern template class DripRenderStageTask<unsigned char>;
extern template class DripRenderStageTask<unsigned short>;

} // namespace didora::drip
