#pragma once
// One cell of a chunk, run on a worker thread of the global pool. Tasks report
// failure only by exceptions (cancellation: RenderAbortException; out of
// memory: std::bad_alloc), which ProcessTask turns into KWResult codes.

#include "image/core/ProgressUpdateSink.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <utility>

namespace didora {

class PixelShelf;
template <typename T>
class RenderStage;
template <typename T>
struct RenderContext;

template <typename T>
class RenderStageTask {
public:
    RenderStageTask() = default;
    RenderStageTask(RenderStage<T>* owningStage, RenderContext<T>* renderContext)
        : stage(owningStage), context(renderContext)
    {
    }

    /// The kernel for the task's cell; the base does nothing.
    virtual void Run() {}
    /// A copy of the sink the task reports its own progress (0..1) into.
    virtual boost::shared_ptr<ProgressUpdateSink> ProgressSink() const { return progressSink; }
    /// Set by the driver before the task runs.
    virtual void SetProgressSink(boost::shared_ptr<ProgressUpdateSink> sink) { progressSink = std::move(sink); }
    virtual ~RenderStageTask() = default;

    RenderStage<T>* stage = nullptr;      ///< not owned
    RenderContext<T>* context = nullptr;  ///< not owned
    boost::shared_ptr<ProgressUpdateSink> progressSink;
    /// Working-image memory the tasks of one stage hand on to each other
    /// (ShelfImage), shared by the tasks the stage made at once; may be null.
    std::shared_ptr<PixelShelf> shelf;
};

} // namespace didora
