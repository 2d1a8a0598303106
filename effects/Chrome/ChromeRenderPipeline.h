#pragma once
// The passes of Chrome at one channel depth (T = unsigned char, samples
// 0..255, or unsigned short, samples 0..32768): one cell stage
// (ChromeRenderStage) whose tasks share the render's values (the reflection
// map, the measured bevel width, the light; made once per render) and the
// chunk's bevel fields (made once per chunk), rebuilt for every render, so a
// render never reads another render's preparations. The pipeline keeps the
// reflection map between renders (ReflectionMapCache: a snapshot each render
// holds while it reads it). Chunks are sized for 150 MiB per 2000 x 2000
// pixels.

#include "effects/Chrome/ChromeRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "surfaces/ReflectionMapCache.h"

namespace didora::chrome {

/// The bevel lies along the selection's edge and the flat inside costs less,
/// and a cell's shading reads the reflection map wherever its normals point:
/// cells for uneven work, so that threads done with light cells take
/// further ones while others are still on the edge, and the last cells of a
/// chunk end close together.
template <typename T>
using ChromeRenderStage =
    PreparedCellRenderStage<T, ChromeRenderStageTask, PreparationScope::Chunk, kCellsPerThreadForUnevenWork>;

template <typename T>
using ChromeRenderPipeline = CachingRenderPipeline<T, ChromeRenderStage, ReflectionMapCache, 150>;

} // namespace didora::chrome
