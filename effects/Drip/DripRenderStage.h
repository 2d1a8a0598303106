#pragma once
// The one pass of Drip over a chunk: one task per cell, all tasks of one
// render sharing the render's DripPrepared record. The first task of the
// render's first chunk makes it over the render's whole work area
// (DripWorkRect), the others helping with the melt; for that chunk the stage
// reads the source over the work area, for later chunks over the chunk only.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Drip/DripRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::drip {

template <typename T>
using DripRenderStage = PreparedCellRenderStage<T, DripRenderStageTask, PreparationScope::Render>;

} // namespace didora::drip
