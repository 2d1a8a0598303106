#pragma once
// One pass of an effect over a chunk: makes the tasks that render it, says
// which source pixels it needs, may ask for a further source buffer, and
// weighs its share of a chunk's progress. Stages hold no render state of their
// own between chunks; the render's state lives in the RenderContext.

#include "effects/framework/RenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

template <typename T>
class RenderStage {
public:
    virtual ~RenderStage() = default;

    /// Appends the tasks that render the current chunk (the context's output).
    /// Most stages make one task per cell of CreateCellTasks; stages that only
    /// prepare data make a single task.
    virtual void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                             RenderContext<T>* context) = 0;

    /// The source pixels this stage needs to render `chunk`, written into
    /// `result`, which the caller passes as the empty rect (0, 0, 0, 0). The
    /// base leaves it untouched: the stage reads no source.
    virtual void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                              const IntPoint& frameSize, Rect& result)
    {
        (void)chunk;
        (void)scaledSelectionRect;
        (void)context;
        (void)frameSize;
        (void)result;
    }

    /// A buffer (owned by the stage) the driver fills with source pixels at a
    /// scale at which the whole source frame has the buffer's size, or null.
    virtual KWImageBuffer* ExtraInputBuffer(const PixelFormat& format, RenderContext<T>* context)
    {
        (void)format;
        (void)context;
        return nullptr;
    }

    /// Whether the output starts as the source where the two meet (the driver
    /// copies it before the tasks run). A stage whose tasks copy what they
    /// keep of the source themselves says false: the driver then leaves the
    /// output's memory untouched until the tasks write it.
    virtual bool OutputStartsAsSource(RenderContext<T>* context)
    {
        (void)context;
        return true;
    }

    /// Whether the stage's tasks wait themselves for a source whose pixels
    /// are still arriving (AwaitSource, RenderContext::sourceArrival) before
    /// they read any of them, so that what they make from the selection alone
    /// is made meanwhile. False: the driver waits before it sets the stage
    /// up. Either way the driver waits first when it copies the source into
    /// the output (OutputStartsAsSource) or reads it into a buffer.
    virtual bool TasksAwaitSource(RenderContext<T>* context)
    {
        (void)context;
        return false;
    }

    /// The stage's share of a chunk's progress relative to the other stages.
    virtual double Weight(RenderContext<T>* context)
    {
        (void)context;
        return 1.0;
    }
};

} // namespace didora
