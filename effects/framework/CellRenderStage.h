#pragma once
// The stage shape most effects share: one pass over a chunk, one task per
// cell of the output (CreateCellTasks), reading the source under the chunk
// itself and weighing 1.0.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// `Derived` is the effect's own stage class (it derives from this one and is
// what its tasks are made with), `Pipeline` the effect's pipeline class (not
// owned; may be incomplete here), `Task` the effect's task class, made as
// Task(Derived*, RenderContext<T>*, boost::shared_ptr<Image<T>> cellView).
// An effect whose tasks read beyond their cell overrides InputRectFor.

#include "effects/framework/RenderContext.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/TileRenderStageTask.h"
#include "image/core/Image.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

template <typename T, typename Derived, typename Pipeline, typename Task>
class CellRenderStage : public RenderStage<T> {
public:
    explicit CellRenderStage(Pipeline* owner) : pipeline(owner) {}

    /// One task per non-empty cell of Rect::SplitIntoCells(output image
    /// bounds, threadCount), each with a view of the output over its cell;
    /// none without an output image.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        Derived* self = static_cast<Derived*>(this);
        CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
            return boost::shared_ptr<RenderStageTask<T>>(new Task(self, context, view));
        });
    }

    /// The chunk itself: every task starts from the source pixels of its cell
    /// and reads nothing around it.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override
    {
        (void)scaledSelectionRect;
        (void)context;
        (void)frameSize;
        result = chunk;
    }

    /// 1.0.
    double Weight(RenderContext<T>* context) override
    {
        (void)context;
        return 1.0;
    }

    Pipeline* pipeline; ///< not owned
};

} // namespace didora
