#pragma once
// The one pass of Brick Wall over a chunk: one task per cell. Every task
// reads the source under its own cell only (for the merge and the alpha).

#include "effects/BrickWall/BrickWallRenderStageTask.h"
#include "effects/framework/RenderStage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

template <typename T>
class BrickWallRenderPipeline;

template <typename T>
class BrickWallRenderStage : public RenderStage<T> {
public:
    explicit BrickWallRenderStage(BrickWallRenderPipeline<T>* owner) : pipeline(owner) {}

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

    BrickWallRenderPipeline<T>* pipeline; ///< not owned
};

} // namespace didora
