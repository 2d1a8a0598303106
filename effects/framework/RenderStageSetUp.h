#pragma once
// What every driver of a render pipeline does around one stage of one area,
// whether it waits for the stage in a nested event loop (the final render) or
// watches it from the UI thread (the preview passes): the source rectangle
// the stage asks for, the stage's input and extra buffer, the area's output
// starting as a copy of the source, the tasks with their own progress values,
// the stages' weights and the least progress of a stage's tasks.
//
// Where the source comes from is the driver's business: it hands in two
// readers. Everything here runs on the thread that drives the render.

#include "effects/framework/ParallelCopy.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/RenderStageTask.h"
#include "effects/framework/RenderStageTaskProgress.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace didora {

template <typename T>
using StageTaskList = std::vector<boost::shared_ptr<RenderStageTask<T>>>;

/// How a driver supplies the pixels a stage reads.
template <typename T>
struct StageSources {
    /// Sets `image` to the source over `area` (render pixels, inside the
    /// frame) at the render's depth and format; any result but 0 ends the
    /// stage with it.
    std::function<KWResult(const Rect& area, boost::shared_ptr<Image<T>>& image)> readArea;
    /// Fills a stage's extra buffer with the whole source scaled to the
    /// buffer's size; any result but 0 ends the stage with it.
    std::function<KWResult(KWImageBuffer& buffer)> readWhole;
};

/// Readies `context` for `stage` over `area` (render pixels) and makes the
/// stage's tasks:
///   - the stage's input rectangle (RenderStage::InputRectFor with the
///     context's scaled selection), clipped to the frame (0, 0, frameSize);
///     when it is not empty the context's `source` is what `readArea` gives
///     and `output` takes the source's pixels where the two meet (copied in
///     bands by up to `threads` threads) unless the stage copies them itself
///     (RenderStage::OutputStartsAsSource); otherwise the context has no
///     source;
///   - the stage's extra buffer, filled by `readWhole`;
///   - the context's `output` = `output`;
///   - `tasks` = the stage's tasks for `threads` threads, each with a fresh
///     RenderStageTaskProgress as its sink.
/// Returns the first reader result that is not 0 (the context then has no
/// source and `tasks` is empty), else 0. Exceptions of the stage or the
/// readers (std::bad_alloc among them) leave to the caller.
template <typename T>
KWResult SetUpStage(RenderStage<T>& stage, const Rect& area, const IntPoint& frameSize, RenderContext<T>& context,
                    const boost::shared_ptr<Image<T>>& output, int threads, const StageSources<T>& sources,
                    StageTaskList<T>& tasks)
{
    tasks.clear();
    context.source.reset();
    Rect input;
    stage.InputRectFor(area, context.scaledSelectionRect, &context, frameSize, input);
    input = Rect::Intersection(input, Rect(0, 0, frameSize.x, frameSize.y));
    if (!input.IsEmpty()) {
        boost::shared_ptr<Image<T>> sourceImage;
        const KWResult read = sources.readArea(input, sourceImage);
        if (read.Code() != KWResult::Done)
            return read;
        context.source = sourceImage;
        if (output && sourceImage && stage.OutputStartsAsSource(&context))
            CopyRectInBands(output->buffer, sourceImage->buffer, output->Bounds(), threads);
    }
    if (KWImageBuffer* extra = stage.ExtraInputBuffer(output ? output->format : PixelFormat(), &context)) {
        const KWResult read = sources.readWhole(*extra);
        if (read.Code() != KWResult::Done) {
            context.source.reset();
            return read;
        }
    }
    context.output = output;
    stage.CreateTasks(tasks, threads, &context);
    for (const auto& task : tasks) {
        if (task)
            task->SetProgressSink(boost::shared_ptr<ProgressUpdateSink>(new RenderStageTaskProgress));
    }
    return KWResult::Done;
}

/// The sum of the stages' weights for `context`; false when a stage is null.
template <typename T>
bool SumStageWeights(const std::vector<boost::shared_ptr<RenderStage<T>>>& stages, RenderContext<T>& context,
                     double& total)
{
    total = 0.0;
    for (const auto& stage : stages) {
        if (!stage)
            return false;
        total += stage->Weight(&context);
    }
    return true;
}

/// The least progress (0..1) of the tasks whose sink is a
/// RenderStageTaskProgress; 1 when no task has one. A NaN or negative value
/// counts as nothing done.
template <typename T>
double LeastTaskProgress(const StageTaskList<T>& tasks)
{
    double least = 1.0;
    for (const auto& task : tasks) {
        if (!task)
            continue;
        const boost::shared_ptr<ProgressUpdateSink> sink = task->ProgressSink();
        if (const auto* p = dynamic_cast<const RenderStageTaskProgress*>(sink.get())) {
            const double v = p->Value();
            least = std::min(least, v >= 0.0 ? v : 0.0);
        }
    }
    return least;
}

} // namespace didora
