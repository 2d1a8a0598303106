#pragma once
// The one pass of Bevel over a chunk: one task per cell, reading the source
// over the chunk itself.

#include "effects/Bevel/BevelRenderStageTask.h"
#include "effects/framework/RenderStage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

template <typename T>
class BevelRenderPipeline;

template <typename T>
class BevelRenderStage : public RenderStage<T> {
public:
    explicit BevelRenderStage(BevelRenderPipeline<T>* owner) : pipeline(owner) {}

    /// One task per non-empty cell of Rect::SplitIntoCells(output bounds,
    /// threadCount), each with a view of the output over its cell; none
    /// without an output image.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override;

    /// The chunk itself: every task starts from the source pixels of its cell.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override;

    /// 1.0.
    double Weight(RenderContext<T>* context) override
    {
        (void)context;
        return 1.0;
    }

    BevelRenderPipeline<T>* pipeline; ///< not owned
};

} // namespace didora
