#pragma once
// The one pass of Icicles over a chunk: the chunk cut into full-width
// horizontal strips, one task each, all tasks of one render sharing the
// render's IciclesPrepared record. The first task of the render's first chunk
// makes it from the source over IciclesSourceRect, so for that chunk the
// stage reads the source over that rectangle, for later chunks over the chunk
// only.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Icicles/IciclesRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::icicles {

/// The ice gathers along the selection's lower edges, often in a few rows of
/// the picture: four strips per thread, so that threads done with strips
/// without ice take further strips while others are still on icy ones.
template <typename T>
using IciclesRenderStage = PreparedCellRenderStage<T, IciclesRenderStageTask, PreparationScope::Render, 4>;

} // namespace didora::icicles
