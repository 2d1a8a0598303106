#pragma once
// The passes of Drip at one channel depth: the one stage of DripRenderStage.h,
// rebuilt for every render, so that a render never sees another render's
// preparation; chunks sized for 200 MiB per 2000 x 2000 pixels.

#include "effects/Drip/DripRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora::drip {

template <typename T>
using DripRenderPipeline = SingleStageRenderPipeline<T, DripRenderStage, 200>;

} // namespace didora::drip
