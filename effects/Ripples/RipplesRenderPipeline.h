#pragma once
// The pass of Ripples at one channel depth (T = unsigned char, samples
// 0..255, or unsigned short, samples 0..32768): one cell stage over every
// chunk, rebuilt for every render, whose tasks share what the render
// prepares once (RipplesRenderStageTask.h). The pipeline keeps the
// reflection map between renders (ReflectionMapCache: a snapshot each render
// holds while it reads it, so a preview and a final render may overlap).
// Chunks are sized for 100 MiB per 2000 x 2000 pixels.

#include "effects/Ripples/RipplesRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "surfaces/ReflectionMapCache.h"

namespace didora::ripples {

template <typename T>
using RipplesRenderStage =
    PreparedCellRenderStage<T, RipplesRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;

template <typename T>
class RipplesRenderPipeline : public SingleStageRenderPipeline<T, RipplesRenderStage, 100> {
public:
    explicit RipplesRenderPipeline(Filter* owner) : SingleStageRenderPipeline<T, RipplesRenderStage, 100>(owner) {}

    /// The map kept between renders.
    ReflectionMapCache maps;
};

} // namespace didora::ripples
