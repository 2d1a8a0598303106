#pragma once
// The passes of Brushed Metal at one channel depth: one BrushedMetalRenderStage per render,
// chunks sized for 100 MiB per 2000 x 2000 pixels (SingleStageRenderPipeline).

#include "effects/BrushedMetal/BrushedMetalRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora {

template <typename T>
class BrushedMetalRenderPipeline
    : public SingleStageRenderPipeline<T, BrushedMetalRenderPipeline<T>, BrushedMetalRenderStage<T>, 100> {
public:
    using BrushedMetalRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;
};

} // namespace didora
