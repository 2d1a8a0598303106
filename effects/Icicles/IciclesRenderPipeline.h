#pragma once
// The passes of Icicles at one channel depth: the one stage of
// IciclesRenderStage.h, rebuilt for every render, so that a render never sees
// another render's preparation; chunks sized for 100 MiB per 2000 x 2000
// pixels.

#include "effects/Icicles/IciclesRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora::icicles {

template <typename T>
using IciclesRenderPipeline = SingleStageRenderPipeline<T, IciclesRenderStage, 100>;

} // namespace didora::icicles
