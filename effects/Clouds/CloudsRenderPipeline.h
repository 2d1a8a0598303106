#pragma once
// The passes of Clouds at one channel depth: one CloudsRenderStage per render,
// chunks sized for 100 MiB per 2000 x 2000 pixels (SingleStageRenderPipeline).

#include "effects/Clouds/CloudsRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora {

template <typename T>
class CloudsRenderPipeline
    : public SingleStageRenderPipeline<T, CloudsRenderPipeline<T>, CloudsRenderStage<T>, 100> {
public:
    using CloudsRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;
};

} // namespace didora
