#pragma once
// The passes of Backlight at one channel depth: one BacklightRenderStage per render,
// chunks sized for 100 MiB per 2000 x 2000 pixels (SingleStageRenderPipeline).

#include "effects/Backlight/BacklightRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora {

template <typename T>
class BacklightRenderPipeline
    : public SingleStageRenderPipeline<T, BacklightRenderPipeline<T>, BacklightRenderStage<T>, 100> {
public:
    using BacklightRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;
};

} // namespace didora
