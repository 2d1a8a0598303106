#pragma once
// The tasks of Drip's four stages (DripRenderStage.h):
//  - DripPrepareTask: the single task of the set-up stage (PrepareDrip) or of
//    the drip stage (DripPass), run in the first chunk of a render only;
//  - DripMeltTask: one band of rows of the work area for the melt stage;
//  - DripRenderStageTask: one cell of a chunk, composed from what the render
//    prepared (ComposeDripCell).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each task runs on one worker thread of the global pool. The
// preparing tasks write the render's DripPrepared record (melt tasks disjoint
// rows of it); the cell tasks only read it and write their own cell.
// Cancellation throws RenderAbortException; lack of memory std::bad_alloc.

#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

namespace didora::drip {

template <typename T>
class DripRenderStage;

template <typename T>
class DripPrepareTask : public TileRenderStageTask<T> {
public:
    DripPrepareTask(DripRenderStage<T>* owner, RenderContext<T>* renderContext);
    /// The set-up stage: prepares a new record from the context's source and
    /// stores it for the render. The drip stage: runs the drip pass over the
    /// render's record and marks it complete.
    void Run() override;
};

template <typename T>
class DripMeltTask : public TileRenderStageTask<T> {
public:
    DripMeltTask(DripRenderStage<T>* owner, RenderContext<T>* renderContext, const Rect& rows);
    /// Melts the rows of the band into the render's record.
    void Run() override;

    Rect band;
};

template <typename T>
class DripRenderStageTask : public TileRenderStageTask<T> {
public:
    /// Made as every cell task: its stage, the render context and a view of
    /// the output over its cell.
    DripRenderStageTask(DripRenderStage<T>* owner, RenderContext<T>* renderContext,
                        boost::shared_ptr<Image<T>> cellView);
    /// Writes the cell from the context's source and the render's record; a
    /// render without a complete record leaves the source in the cell.
    void Run() override;
};

extern template class DripPrepareTask<unsigned char>;
extern template class DripPrepareTask<unsigned short>;
extern template class DripMeltTask<unsigned char>;
extern template class DripMeltTask<unsigned short>;
extern template class DripRenderStageTask<unsigned char>;
extern template class DripRenderStageTask<unsigned short>;

} // namespace didora::drip
