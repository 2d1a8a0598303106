#pragma once
// The passes of Shadow at one channel depth: one cell stage whose tasks share
// the render's preparation (ShadowRenderStage), rebuilt for every render;
// chunks sized for 50 MiB per 2000 x 2000 pixels.

#include "effects/Shadow/ShadowRenderStageTask.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora::shadow {

template <typename T>
using ShadowRenderPipeline = SingleStageRenderPipeline<T, ShadowRenderStage, 50>;

} // namespace didora::shadow
