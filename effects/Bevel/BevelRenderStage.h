#pragma once
// The one pass of Bevel over a chunk: one task per cell, reading the source
// over the chunk itself.

#include "effects/Bevel/BevelRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"

namespace didora {

template <typename T>
class BevelRenderPipeline;

template <typename T>
class BevelRenderStage
    : public CellRenderStage<T, BevelRenderStage<T>, BevelRenderPipeline<T>, BevelRenderStageTask<T>> {
public:
    using BevelRenderStage::CellRenderStage::CellRenderStage;
};

} // namespace didora
