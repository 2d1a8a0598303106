#pragma once
// The one pass of Marble over a chunk: one task per cell, all tasks of one
// render sharing one preparation, made by the first chunk's tasks and only
// read by every later chunk of the same render; a render that reaches this
// stage with another context gets a preparation of its own.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Marble/MarbleRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::marble {

template <typename T>
using MarbleRenderStage =
    PreparedCellRenderStage<T, MarbleRenderStageTask, PreparationScope::Render, kCellsPerThreadForUnevenWork>;

} // namespace didora::marble
