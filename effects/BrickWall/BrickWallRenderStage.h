#pragma once
// The one pass of Brick Wall over a chunk: one task per cell. Every task
// reads the source under its own cell only (for the merge and the alpha).

#include "effects/BrickWall/BrickWallRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"

namespace didora {

template <typename T>
class BrickWallRenderPipeline;

template <typename T>
class BrickWallRenderStage
    : public CellRenderStage<T, BrickWallRenderStage<T>, BrickWallRenderPipeline<T>, BrickWallRenderStageTask<T>> {
public:
    using BrickWallRenderStage::CellRenderStage::CellRenderStage;
};

} // namespace didora
