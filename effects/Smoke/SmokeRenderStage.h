#pragma once
// The one stage of Smoke: a task per cell of the output, all tasks of all
// chunks of one render sharing one preparation (made by the first task of the
// first chunk, the others helping), rebuilt for every render.

#include "effects/Smoke/SmokeRenderStageTask.h"
#include "effects/framework/PreparedCellRenderStage.h"

namespace didora::smoke {

template <typename T>
using SmokeRenderStage = PreparedCellRenderStage<T, SmokeRenderStageTask, PreparationScope::Render>;

} // namespace didora::smoke
