#pragma once
// The passes of Brick Wall at one channel depth: one BrickWallRenderStage per render,
// chunks sized for 100 MiB per 2000 x 2000 pixels (SingleStageRenderPipeline).

#include "effects/BrickWall/BrickWallRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora {

template <typename T>
class BrickWallRenderPipeline
    : public SingleStageRenderPipeline<T, BrickWallRenderPipeline<T>, BrickWallRenderStage<T>, 100> {
public:
    using BrickWallRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;
};

} // namespace didora
