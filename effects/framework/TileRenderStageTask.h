#pragma once
// The base of every effect task: a task that renders one cell of the chunk's
// output image through its own view of that cell.

#include "effects/framework/RenderContext.h"
#include "effects/framework/RenderStageTask.h"
#include "image/core/Image.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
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

/// The split most effect stages use: the context's output image is cut into
/// max(1, threadCount) near-square cells (Rect::SplitIntoCells) and, for every
/// non-empty cell, `makeTask(view)` is appended, `view` being a new non-owning
/// view of the output over the cell. The list is cleared first; without an
/// output image it stays empty. `makeTask` returns a
/// boost::shared_ptr<RenderStageTask<T>> (or one convertible to it).
template <typename T, typename MakeTask>
void CreateCellTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context, MakeTask makeTask)
{
    tasks.clear();
    if (!context || !context->output)
        return;
    const Image<T>& output = *context->output;
    for (const Rect& cell : output.Bounds().SplitIntoCells(std::max(1, threadCount))) {
        if (cell.IsEmpty())
            continue;
        boost::shared_ptr<Image<T>> view(new Image<T>(output, cell));
        tasks.push_back(makeTask(view));
    }
}

} // namespace didora
