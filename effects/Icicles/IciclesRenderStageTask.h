#pragma once
// The tasks of Icicles' two stages (IciclesRenderStage.h):
//  - IciclesPrepareTask: the single task of the set-up stage, run in the
//    first chunk of a render only (PrepareIcicles);
//  - IciclesRenderStageTask: one full-width strip of a chunk
//    (RenderIciclesStrip).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: each task runs on one worker thread of the global pool; the
// set-up task writes the render's record before any strip task of the render
// runs, the strip tasks only read it and write their own strip. Cancellation
// throws RenderAbortException; lack of memory std::bad_alloc.

#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"

#include <boost/shared_ptr.hpp>

namespace didora::icicles {

template <typename T>
class IciclesRenderStage;

template <typename T>
class IciclesPrepareTask : public TileRenderStageTask<T> {
public:
    IciclesPrepareTask(IciclesRenderStage<T>* owner, RenderContext<T>* renderContext);
    /// Prepares the render's record from the context's source and stores it.
    void Run() override;
};

template <typename T>
class IciclesRenderStageTask : public TileRenderStageTask<T> {
public:
    /// Its stage, the render context and a view of the output over its strip.
    IciclesRenderStageTask(IciclesRenderStage<T>* owner, RenderContext<T>* renderContext,
                           boost::shared_ptr<Image<T>> stripView);
    /// Renders the strip from the context's source and the render's record; a
    /// render without a record leaves the source in the strip.
    void Run() override;
};

extern template class IciclesPrepareTask<unsigned char>;
extern template class IciclesPrepareTask<unsigned short>;
extern template class IciclesRenderStageTask<unsigned char>;
extern template class IciclesRenderStageTask<unsigned short>;

} // namespace didora::icicles
