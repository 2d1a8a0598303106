#pragma once
// The one pass of Brushed Metal over a chunk: one task per cell. Every task
// reads the source under its own cell only (for the merge and the alpha).

#include "effects/BrushedMetal/BrushedMetalRenderStageTask.h"
#include "effects/framework/RenderStage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

template <typename T>
class BrushedMetalRenderPipeline;

template <typename T>
class BrushedMetalRenderStage : public RenderStage<T> {
public:
    explicit BrushedMetalRenderStage(BrushedMetalRenderPipeline<T>* owner) : pipeline(owner) {}

    /// One task per non-empty cell of Rect::SplitIntoCells(output image
    /// bounds, threadCount), each with a view of the output over its cell;
    /// none without an output image.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override;

    /// The chunk itself: the source under the output, nothing around it.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override;

    /// 1.0.
    double Weight(RenderContext<T>* context) override;

    BrushedMetalRenderPipeline<T>* pipeline; ///< not owned
};

} // namespace didora
