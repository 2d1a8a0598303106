#pragma once
// The one pass of Animal Fur over a chunk: one task per cell, and the source
// rectangle a cell needs (its roots and their strands reach beyond it).

#include "effects/AnimalFur/AnimalFurRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"

namespace didora {

template <typename T>
class AnimalFurRenderPipeline;

template <typename T>
class AnimalFurRenderStage
    : public CellRenderStage<T, AnimalFurRenderStage<T>, AnimalFurRenderPipeline<T>, AnimalFurRenderStageTask<T>> {
public:
    using AnimalFurRenderStage::CellRenderStage::CellRenderStage;

    /// The chunk grown by ceil(4 L) + 1, L the hair length in full-resolution
    /// pixels (at least what a task's roots, strands and softened pattern need
    /// at the render's scale). With "Seamless tile", a rectangle that leaves
    /// the output bounds becomes the output bounds.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override;
};

} // namespace didora
