#pragma once
// Runs one task on a worker and turns every way it can end into a KWResult,
// so that no exception leaves a worker thread: normal end 0, cancellation
// (RenderAbortException) 1, out of memory (std::bad_alloc) -108, anything else
// (RenderException included) -1. The handlers are tried in this order, so a
// cancellation is never reported as a failure.

#include "effects/framework/RenderStageTask.h"
#include "effects/framework/core/RenderException.h"
#include "image/core/KWResult.h"

#include <boost/shared_ptr.hpp>

#include <new>

namespace didora {

template <typename T>
class ProcessTask {
public:
    using result_type = KWResult; // what QtConcurrent's map step looks for

    virtual ~ProcessTask() = default;

    /// The task is taken by value so it stays alive while it runs. A null task
    /// counts as a failure.
    virtual KWResult operator()(boost::shared_ptr<RenderStageTask<T>> task) const
    {
        if (!task)
            return KWResult::Failed;
        try {
            task->Run();
            return KWResult::Done;
        } catch (const RenderAbortException&) {
            return KWResult::Cancelled;
        } catch (const std::bad_alloc&) {
            return KWResult::OutOfMemory;
        } catch (...) {
            return KWResult::Failed;
        }
    }
};

} // namespace didora
