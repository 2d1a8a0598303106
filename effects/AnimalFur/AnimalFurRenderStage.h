#pragma once
// The one pass of Animal Fur over a chunk: one task per cell, and the source
// rectangle a cell needs (its roots and their strands reach beyond it).

#include "effects/AnimalFur/AnimalFurRenderStageTask.h"
#include "effects/framework/RenderStage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

template <typename T>
class AnimalFurRenderPipeline;

template <typename T>
class AnimalFurRenderStage : public RenderStage<T> {
public:
    explicit AnimalFurRenderStage(AnimalFurRenderPipeline<T>* owner) : pipeline(owner) {}

    /// One task per non-empty cell of Rect::SplitIntoCells(output bounds,
    /// threadCount), each with a view of the output over its cell; none
    /// without an output image.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override;

    /// The chunk grown by ceil(4 L) + 1, L the hair length in full-resolution
    /// pixels (at least what a task's roots, strands and softened pattern need
    /// at the render's scale). With "Seamless tile", a rectangle that leaves
    /// the output bounds becomes the output bounds.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override;

    AnimalFurRenderPipeline<T>* pipeline; ///< not owned
};

} // namespace didora
