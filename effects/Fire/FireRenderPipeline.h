#pragma once
// The passes of Fire at one channel depth: the one stage of FireRenderStage.h,
// rebuilt for every render, so that a render never sees another render's
// preparation; chunks sized for 100 MiB per 2000 x 2000 pixels.

#include "effects/Fire/FireRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora::fire {

template <typename T>
using FireRenderPipeline = SingleStageRenderPipeline<T, FireRenderStage, 100>;

} // namespace didora::fire
