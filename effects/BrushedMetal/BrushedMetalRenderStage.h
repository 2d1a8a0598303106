#pragma once
// The one pass of Brushed Metal over a chunk: one task per cell. Every task
// reads the source under its own cell only (for the merge and the alpha).

#include "effects/BrushedMetal/BrushedMetalRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"

namespace didora {

template <typename T>
class BrushedMetalRenderPipeline;

template <typename T>
class BrushedMetalRenderStage
    : public CellRenderStage<T, BrushedMetalRenderStage<T>, BrushedMetalRenderPipeline<T>,
                             BrushedMetalRenderStageTask<T>> {
public:
    using BrushedMetalRenderStage::CellRenderStage::CellRenderStage;
};

} // namespace didora
