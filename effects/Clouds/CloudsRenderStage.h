#pragma once
// The one pass of Clouds over a chunk: one task per cell, all tasks of one
// render sharing the render's noise field, made by the first task of the
// render's first chunk and only read after it. Every task reads the source
// under its own cell only (for the merge).

#include "effects/Clouds/CloudsRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::clouds {

template <typename T>
using CloudsRenderStage =
    PreparedCellRenderStage<T, CloudsRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;

} // namespace didora::clouds
