#pragma once
// The stage shape most effects share: one pass over a chunk, one task per
// cell of the output (CreateCellTasks), weighing 1.0.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). `Task`
// is the effect's task template, made as Task<T>(stage, context, cell view)
// (a CellTask). The source the stage asks for is Task<T>::InputRect of the
// chunk: the chunk itself unless the task declares its own InputRect (see
// CellTask.h).

#include "effects/framework/RenderPipeline.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <vector>

namespace didora {

/// Cells per render thread for an effect whose cost per pixel varies over
/// the picture (its pattern's parts, its highlights, the edge of its shape):
/// threads done with light cells take further ones while others are still
/// on heavy ones, and a cell's rows stay in the processor's caches while it
/// is worked on. The output does not depend on the cells.
inline constexpr int kCellsPerThreadForUnevenWork = 16;

/// CellsPerThread: cells per render thread (see PreparedCellRenderStage).
template <typename T, template <typename> class Task, int CellsPerThread = 1>
class CellRenderStage : public RenderStage<T> {
public:
    explicit CellRenderStage(RenderPipeline<T>* owner) : pipeline(owner) {}

    /// One task per non-empty cell of Rect::SplitIntoCells(output image
    /// bounds, threadCount * CellsPerThread), each with a view of the output
    /// over its cell; none without an output image.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        CreateCellTasks(tasks, std::max(1, threadCount) * CellsPerThread, context,
                        [&](const boost::shared_ptr<Image<T>>& view) {
                            return boost::shared_ptr<RenderStageTask<T>>(new Task<T>(this, context, view));
                        });
    }

    /// Task<T>::InputRect(chunk, scaledSelectionRect, context).
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override
    {
        (void)frameSize;
        result = Task<T>::InputRect(chunk, scaledSelectionRect, context);
    }

    /// Task<T>::OutputStartsAsSource(context).
    bool OutputStartsAsSource(RenderContext<T>* context) override { return Task<T>::OutputStartsAsSource(context); }

    /// Task<T>::kAwaitsSource.
    bool TasksAwaitSource(RenderContext<T>* context) override
    {
        (void)context;
        return Task<T>::kAwaitsSource;
    }

    /// 1.0.
    double Weight(RenderContext<T>* context) override
    {
        (void)context;
        return 1.0;
    }

    RenderPipeline<T>* pipeline; ///< not owned
};

} // namespace didora
