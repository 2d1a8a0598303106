#pragma once
// The passes of Glass at one channel depth (T = unsigned char, samples
// 0..255, or unsigned short, samples 0..32768): one cell stage
// (GlassRenderStage) whose tasks share the render's preparation (the
// reflection map, the bevel of the whole selection, the shadow sources),
// made by the first task of the render's first chunk, rebuilt for every
// render, so a render never reads another render's preparation. The pipeline
// keeps the reflection map between renders (ReflectionMapCache: a snapshot
// each render holds while it reads it). Chunks are sized for 200 MiB per
// 2000 x 2000 pixels.

#include "effects/Glass/GlassRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "surfaces/ReflectionMapCache.h"

namespace didora::glass {

template <typename T>
using GlassRenderStage =
    PreparedCellRenderStage<T, GlassRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;

template <typename T>
using GlassRenderPipeline = CachingRenderPipeline<T, GlassRenderStage, ReflectionMapCache, 200>;

} // namespace didora::glass
