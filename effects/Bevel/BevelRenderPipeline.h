#pragma once
// The passes of Bevel at one channel depth: one BevelRenderStage per render,
// chunks sized for 150 MiB per 2000 x 2000 pixels (SingleStageRenderPipeline).

#include "effects/Bevel/BevelRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora {

template <typename T>
class BevelRenderPipeline
    : public SingleStageRenderPipeline<T, BevelRenderPipeline<T>, BevelRenderStage<T>, 150> {
public:
    using BevelRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;
};

} // namespace didora
