#pragma once
// The passes of Extrude at one channel depth: one cell stage whose tasks share
// the render's preparation (ExtrudeRenderStage), rebuilt for every render;
// chunks sized for 150 MiB per 2000 x 2000 pixels.

#include "effects/Extrude/ExtrudeRenderStageTask.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora::extrude {

template <typename T>
using ExtrudeRenderPipeline = SingleStageRenderPipeline<T, ExtrudeRenderStage, 150>;

} // namespace didora::extrude
