#pragma once
// The base of every effect task: a task that renders one cell of the chunk's
// output image through its own view of that cell.

#include "effects/framework/RenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/ShelfImage.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace didora {

template <typename T>
class TileRenderStageTask : public RenderStageTask<T> {
public:
    TileRenderStageTask() = default;
    TileRenderStageTask(RenderStage<T>* owningStage, RenderContext<T>* renderContext,
                        boost::shared_ptr<Image<T>> cellView)
        : RenderStageTask<T>(owningStage, renderContext), tile(std::move(cellView))
    {
    }

    /// A non-owning view of the context's output restricted to the task's
    /// cell; null for tasks that render no cell (set-up tasks).
    boost::shared_ptr<Image<T>> tile;
};

/// One task per non-empty part of the context's output image: for every part
/// of `split(output bounds)` that is not empty, `makeTask(view)` is appended,
/// `view` being a new non-owning view of the output over the part. The list
/// is cleared first; without an output image it stays empty. `makeTask`
/// returns a boost::shared_ptr<RenderStageTask<T>> (or one convertible to it).
/// The tasks share one PixelShelf.
template <typename T, typename Split, typename MakeTask>
void CreateOutputPartTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, RenderContext<T>* context,
                           Split split, MakeTask makeTask)
{
    tasks.clear();
    if (!context || !context->output)
        return;
    const Image<T>& output = *context->output;
    const auto shelf = std::make_shared<PixelShelf>();
    for (const Rect& part : split(output.Bounds())) {
        if (part.IsEmpty())
            continue;
        boost::shared_ptr<Image<T>> view(new Image<T>(output, part));
        boost::shared_ptr<RenderStageTask<T>> task = makeTask(view);
        if (task)
            task->shelf = shelf;
        tasks.push_back(std::move(task));
    }
}

/// The split most effect stages use: the context's output image is cut into
/// max(1, threadCount) near-square cells (Rect::SplitIntoCells), one task
/// each (CreateOutputPartTasks); an output too small for that many disjoint
/// cells (Rect::DisjointCellCount) is one cell, so no two tasks ever draw
/// the same pixel.
template <typename T, typename MakeTask>
void CreateCellTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context, MakeTask makeTask)
{
    CreateOutputPartTasks(
        tasks, context,
        [&](const Rect& bounds) { return bounds.SplitIntoCells(bounds.DisjointCellCount(threadCount)); }, makeTask);
}

} // namespace didora
